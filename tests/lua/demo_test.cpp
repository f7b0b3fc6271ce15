// The demo data's tutorial "basic.infantry": greets the player, waits for the map key and
// completes its first lesson.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/lessonsink.h"
#include "app/core/file.h"
#include "app/gameloop.h"
#include "lua/lua.h"
#include "support/uplinks_env.h"
#include "support/data_dir.h"

namespace {

std::vector<std::string> printed;
void capture(const char* line) { printed.push_back(line); }

TEST(DemoTutorial, GreetsWaitsForTheMapKeyAndCompletes) {
  qx3test::DataDir data;  // restores the data prefix and source mode afterwards
  fileSetDataPrefix(qx3test::demoDataRoot().c_str());
  printed.clear();
  luaSetPrintSink(capture);
  TutorialManager* tm = TutorialManager::GetInstance();
  gameloopTime = 1000;
  ASSERT_EQ(tm->Start("basic.infantry", nullptr), 0);
  ASSERT_TRUE(TutorialManager::IsRunning());
  EXPECT_TRUE(lessonRunning());  // every module reads it through the lesson sink
  ASSERT_EQ(printed.size(), 1u);
  // The greeting names the map key (through the input package).
  EXPECT_EQ(printed[0].rfind("Welcome, soldier. Press ", 0), 0u) << printed[0];
  EXPECT_NE(printed[0].find(" to see where you are."), std::string::npos) << printed[0];
  EXPECT_EQ(printed[0].find("Press  to"), std::string::npos) << printed[0];

  tm->PostEvent(TUT_EVENT_INPUT, {32, 1});  // another control: still waiting
  EXPECT_EQ(printed.size(), 1u);
  tm->PostEvent(TUT_EVENT_INPUT, {768, 1});
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_TRUE(tm->IsComplete("basic.infantry", 0));
  EXPECT_TRUE(tm->StopPending());
  gameloopTime += 16;
  tm->Update();
  EXPECT_FALSE(TutorialManager::IsRunning());
  EXPECT_FALSE(lessonRunning());
  luaSetPrintSink(nullptr);
}

}  // namespace
