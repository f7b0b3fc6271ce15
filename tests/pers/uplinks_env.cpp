// The physics' and the soldier's calls up reach the persona and the interface here, as in the
// program.
#include <gtest/gtest.h>

#include "pers/pers_uplinks_fp.h"
#include "pers/pers_uplinks_ml.h"
#include "ui/ui_uplinks_fp.h"
#include "ui/ui_uplinks_ml.h"

namespace {

class Uplinks : public ::testing::Environment {
  void SetUp() override
  {
    persInstallMlUplinks();
    uiInstallMlUplinks();
    persInstallFpUplinks();
    uiInstallFpUplinks();
  }
};

const ::testing::Environment* const kUplinks = ::testing::AddGlobalTestEnvironment(new Uplinks);

}  // namespace
