// The physics' calls up: what reaches an installed table, and the neutral answers without one;
// the soldier's body stepped by his physics model.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/chatsink.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/ml.h"
#include "pers/pers.h"
#include "veh/crewservice.h"

namespace {

std::vector<std::string> texts;
std::vector<std::wstring> templateArgs;

// The chat lines the physics posts: their UTF-8 texts and their templates' first arguments.
void recordChat(const CHATLINE& line)
{
    if (line.utf8)
        texts.push_back(line.utf8);
    if (line.args && line.args[0])
        templateArgs.push_back(line.args[0]);
}

class MlUplinkTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    texts.clear();
    templateArgs.clear();
    savedChat = chatSetSink(recordChat);
  }
  // The other tests of this executable see the real persona and interface again.
  void TearDown() override
  {
    persInstallCrewService();
    chatSetSink(savedChat);
  }
  CHATSINK savedChat = nullptr;
};

TEST_F(MlUplinkTest, FormattedLinesAreCutWhereTheChatCutsAShortLine)
{
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"gun", "Loading AP for gun next"},
      {std::string(300, 'x'), ("Loading AP for " + std::string(300, 'x')).substr(0, 255)},
  };
  for (const Case& c : cases) {
    texts.clear();
    mlChatPrintf("Loading %s for %s next", "AP", c.name.c_str());
    ASSERT_EQ(texts.size(), 1u) << c.name.size();
    EXPECT_EQ(texts[0], c.expected) << "name of " << c.name.size() << " characters";
  }
}

TEST_F(MlUplinkTest, TheRangeFinderHandsTheRangeToTheTemplate)
{
  mlVEHICLE v{};
  v.rangeFound = 350;
  v.rangeDue = 100;
  EXPECT_EQ(mlShowDueRange(&v, 50), 0) << "shown before it is due";
  EXPECT_TRUE(templateArgs.empty());
  EXPECT_EQ(mlShowDueRange(&v, 100), 1);
  ASSERT_EQ(templateArgs.size(), 1u);
  EXPECT_EQ(templateArgs[0], L"350");
}

TEST_F(MlUplinkTest, WithoutTablesTheAnswersAreNeutral)
{
  crewServiceInstall(nullptr);
  const CREW_SERVICE& p = crewService();
  EXPECT_EQ(p.gunsightElevation(nullptr, "AP", 400.0f), 0) << "no firing solution";
  // Nothing to show and nobody to show it to: no crash.
  mlChatPrintf("%s", "nobody reads this");
  chatLoc(0, 1);
}

// The soldier's physics step moves his body, with the step in seconds, and a zone hit of the step
// throws him off his mount first (the soldier's two calls are watched here, and passed on to the
// soldier when no test watches).
std::vector<std::string> gInfantryCalls;
double gBodyStep = 0.0;
bool gWatchInfantry = false;

TEST_F(MlUplinkTest, TheSoldiersStepMovesHisBodyAfterAHitThrowsHimOffHisMount)
{
  crewServiceInstall(nullptr);
  auto soldier = std::make_unique<mlVEHICLE>();
  struct Case {
    int zoneHits, stepMs;
    std::vector<std::string> calls;
  } cases[] = {{0, 20, {"body"}}, {1, 50, {"mount", "body"}}};
  gWatchInfantry = true;
  for (const Case& c : cases) {
    gInfantryCalls.clear();
    soldier->zoneHits[1] = c.zoneHits;
    mlStepInfantryBody(soldier.get(), c.stepMs);
    EXPECT_EQ(gInfantryCalls, c.calls) << "zone hits " << c.zoneHits;
    EXPECT_DOUBLE_EQ(gBodyStep, c.stepMs / 1000.0);
  }
  gWatchInfantry = false;
}

}  // namespace

extern "C" int __real__Z15fpFPSUpdateBodyP9mlVEHICLEd(mlVEHICLE* model, double dt);
extern "C" int __wrap__Z15fpFPSUpdateBodyP9mlVEHICLEd(mlVEHICLE* model, double dt)
{
  if (!gWatchInfantry) return __real__Z15fpFPSUpdateBodyP9mlVEHICLEd(model, dt);
  gInfantryCalls.push_back("body");
  gBodyStep = dt;
  return 0;
}
extern "C" void __real__Z20fpFPSClearMountFlagsv();
extern "C" void __wrap__Z20fpFPSClearMountFlagsv()
{
  if (!gWatchInfantry) return __real__Z20fpFPSClearMountFlagsv();
  gInfantryCalls.push_back("mount");
}
