// The physics' calls up: what reaches an installed table, and the neutral answers without one.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/chatsink.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mluplinks.h"
#include "pers/pers_uplinks_ml.h"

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
    persInstallMlUplinks();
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
  mlSetPersonaOps(nullptr);
  const ML_PERSONA_OPS& p = mlPersona();
  EXPECT_EQ(p.isCrewDead(0), 0);
  EXPECT_EQ(p.gunsightElevation(nullptr, "AP", 400.0f), 0) << "no firing solution";
  float ability = 0.5f;
  int unconscious = 1;
  p.controlAbility(&ability, &unconscious);
  EXPECT_EQ(ability, 0.5f) << "the caller's own value stands";
  EXPECT_EQ(unconscious, 1);
  // Nothing to show and nobody to show it to: no crash.
  mlChatPrintf("%s", "nobody reads this");
  chatLoc(0, 1);
  const ML_INFANTRY_OPS* infantrySaved = &mlInfantry();
  mlSetInfantryOps(nullptr);
  double start[3] = {}, end[3] = {};
  EXPECT_EQ(mlInfantry().useSegment(start, end), 0) << "no use trace";
  EXPECT_EQ(mlInfantry().controlInput(1, 5, 0), 0) << "the key is not taken";
  EXPECT_EQ(mlInfantry().lastUseTime(), 0);
  mlInfantry().clearMountFlags();
  mlSetInfantryOps(infantrySaved);
}

// The soldier's physics step moves his body through the infantry's table, with the step in
// seconds, and a zone hit of the step throws him off his mount first.
std::vector<std::string> gInfantryCalls;
double gBodyStep = 0.0;
int spyBodyStep(mlVEHICLE*, double dt)
{
  gInfantryCalls.push_back("body");
  gBodyStep = dt;
  return 0;
}
void spyClearMount() { gInfantryCalls.push_back("mount"); }

TEST_F(MlUplinkTest, TheSoldiersStepReachesTheInfantryThroughItsTable)
{
  const ML_INFANTRY_OPS* saved = &mlInfantry();
  ML_INFANTRY_OPS spy = *saved;
  spy.updateBody = spyBodyStep;
  spy.clearMountFlags = spyClearMount;
  mlSetInfantryOps(&spy);
  mlSetPersonaOps(nullptr);
  auto soldier = std::make_unique<mlVEHICLE>();
  struct Case {
    int zoneHits, stepMs;
    std::vector<std::string> calls;
  } cases[] = {{0, 20, {"body"}}, {1, 50, {"mount", "body"}}};
  for (const Case& c : cases) {
    gInfantryCalls.clear();
    soldier->zoneHits[1] = c.zoneHits;
    mlStepInfantryBody(soldier.get(), c.stepMs);
    EXPECT_EQ(gInfantryCalls, c.calls) << "zone hits " << c.zoneHits;
    EXPECT_DOUBLE_EQ(gBodyStep, c.stepMs / 1000.0);
  }
  mlSetInfantryOps(saved);
}

}  // namespace
