// The model's calls up reach the real persona and interface in these tests, as in the program.
#include <gtest/gtest.h>

#include "pers/pers_uplinks_ml.h"
#include "ui/ui_uplinks_ml.h"

namespace {

class MlUplinks : public ::testing::Environment {
  void SetUp() override
  {
    persInstallMlUplinks();
    uiInstallMlUplinks();
  }
};

const ::testing::Environment* const kMlUplinks = ::testing::AddGlobalTestEnvironment(new MlUplinks);

}  // namespace
