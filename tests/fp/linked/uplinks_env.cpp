// The soldier's and the physics' calls up reach the program's own persona and interface here.
#include <gtest/gtest.h>

#include "pers/pers_uplinks_fp.h"
#include "pers/pers_uplinks_ml.h"
#include "ui/ui_uplinks_fp.h"
#include "ui/ui_uplinks_ml.h"

namespace {

class Uplinks : public ::testing::Environment {
  void SetUp() override
  {
    persInstallFpUplinks();
    persInstallMlUplinks();
    uiInstallMlUplinks();
    uiInstallFpUplinks();
  }
};

const ::testing::Environment* const kUplinks = ::testing::AddGlobalTestEnvironment(new Uplinks);

}  // namespace
