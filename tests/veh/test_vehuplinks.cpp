// The services the simulation reaches the modules above it through: what the vehicle code hands
// them, and the neutral answers when none is installed.
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fx/fxsimulation.h"
#include "app/core/chatsink.h"
#include "app/core/localplayer.h"
#include "gr2/gr2vehicle.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"
#include "veh/veh.h"

namespace {

struct ChatSeen {
  int colour;
  std::wstring text;
};
std::vector<ChatSeen> gChat;
int gDialogsOpened = 0;

void seeChat(const CHATLINE& line) { gChat.push_back({int(line.colour), line.text ? line.text : L""}); }
void openDialog() { ++gDialogsOpened; }

// Installs a spy for the interface's exit dialog, and puts back what was installed before (the
// program's table) and the death view afterwards.
class VehUplinks : public testing::Test {
 protected:
  void SetUp() override {
    savedScreens_ = &screensService();
    gChat.clear();
    gDialogsOpened = 0;
    screens_ = *savedScreens_;
    savedChat_ = chatSetSink(seeChat);
    screens_.openExitDialog = openDialog;
    screensServiceInstall(&screens_);
  }
  void TearDown() override {
    screensServiceInstall(savedScreens_);
    localPlayerSetDeathView(false);
    chatSetSink(savedChat_);
  }
  CHATSINK savedChat_ = nullptr;

  const SCREENS_SERVICE* savedScreens_ = nullptr;
  SCREENS_SERVICE screens_{};
};

TEST_F(VehUplinks, ChatLinesReachTheInterfaceFormattedInTheirColour) {
  vehChatPrintf(int(0xff0000ffu), L"The vehicle request was refused (%d).", 7);
  vehChatPrintf(0x00ff00ff, L"Enemy aircraft spotted at %d o'clock.", 12);
  std::wstring longest(4000, L'x');
  vehChatPrintf(1, L"%ls", longest.c_str());
  ASSERT_EQ(gChat.size(), 3u);
  EXPECT_EQ(gChat[0].colour, int(0xff0000ffu));
  EXPECT_EQ(gChat[0].text, L"The vehicle request was refused (7).");
  EXPECT_EQ(gChat[1].colour, 0x00ff00ff);
  EXPECT_EQ(gChat[1].text, L"Enemy aircraft spotted at 12 o'clock.");
  EXPECT_EQ(gChat[2].text, longest);
}

TEST_F(VehUplinks, ExitKeyOpensTheDialogOnPressOnlyAndOfflineEvenInTheDeathView) {
  ASSERT_FALSE(vehOnline());
  struct Case {
    int value, deathView, opened;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {2, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    gDialogsOpened = 0;
    localPlayerSetDeathView(c.deathView != 0);
    EXPECT_EQ(vehmainExitKey(c.value), 0);
    EXPECT_EQ(gDialogsOpened, c.opened) << "key value " << c.value << ", death view " << c.deathView;
  }
}

// With no service installed the simulation still runs: crew position 0 able and alive, a still
// listener, no exit dialog, no chat line.
TEST(SimulationUplinks, NullInstallsTheNeutralAnswers) {
  const CREW_SERVICE* crewSaved = &crewService();
  const SCREENS_SERVICE* screensSaved = &screensService();
  crewServiceInstall(nullptr);
  screensServiceInstall(nullptr);

  EXPECT_EQ(crewService().crewIncapacitated(), 0);
  EXPECT_EQ(vehIsExitDialogOpen(), 0);
  vehChatPrintf(0, L"nobody hears %d", 1);
  screensService().unbindAll();
  float velocity[3] = {5, 5, 5};
  crewService().vehicleVelocity(velocity);
  EXPECT_EQ(velocity[0] + velocity[1] + velocity[2], 0.0f);

  crewServiceInstall(crewSaved);
  screensServiceInstall(screensSaved);
}

// A wreck's damageable components: every live one with a visual-damage part is destroyed and its
// part handed on, in the model's order; one without a part, an inactive and a destroyed one are
// passed over, and a model without components hands nothing.
TEST(SimulationCore, AWreckDestroysEachLiveComponentWithADamagePartInOrder) {
  struct Row {
    const char* part;
    int state;
    int after;
  } rows[] = {{"turret", ML_STATE_LIVE, ML_STATE_DESTROYED},
              {"", ML_STATE_LIVE, ML_STATE_LIVE},
              {"gun", ML_STATE_INACTIVE, ML_STATE_INACTIVE},
              {"hull", ML_STATE_DESTROYED, ML_STATE_DESTROYED},
              {"engine", ML_STATE_LIVE, ML_STATE_DESTROYED}};
  std::vector<mlCOMPONENT> components(std::size(rows));
  for (size_t i = 0; i < components.size(); ++i) {
    std::snprintf(components[i].visualDamage[0], sizeof components[i].visualDamage[0], "%s", rows[i].part);
    components[i].state = rows[i].state;
  }
  mlCOMPONENT_LIST list{uint32_t(components.size()), components.data()};
  auto model = std::make_unique<mlVEHICLE>();
  std::vector<std::string> handed;
  auto seen = [](void* context, const char* part) { static_cast<std::vector<std::string>*>(context)->push_back(part); };
  mlDestroyDamageableComponents(model.get(), seen, &handed);
  EXPECT_TRUE(handed.empty()) << "a model without components";
  model->components = &list;
  mlDestroyDamageableComponents(model.get(), seen, &handed);
  EXPECT_EQ(handed, (std::vector<std::string>{"turret", "engine"}));
  for (size_t i = 0; i < components.size(); ++i) EXPECT_EQ(components[i].state, rows[i].after) << rows[i].part;
  handed.clear();
  mlDestroyDamageableComponents(model.get(), seen, &handed);
  EXPECT_TRUE(handed.empty()) << "each component is destroyed once";
  mlDestroyDamageableComponents(nullptr, seen, &handed);
  EXPECT_TRUE(handed.empty());
  model->components = nullptr;
}

// The effects read a vehicle as the vehicle code keeps it: its
// category from its type (-1 without one), its place and speed from its own record without a
// physics model, every engine sound slot.
TEST(SimulationCore, TheEffectsReadAVehicleAsTheVehicleCodeKeepsIt) {
  vehType sea{};
  sea.Type = VEH_TYPE_SEA;
  vehVehicle boat{};
  EXPECT_EQ(fxVehicleCategory(&boat), -1);
  EXPECT_EQ(fxVehicleCategory(nullptr), -1);
  boat.type = &sea;
  EXPECT_EQ(fxVehicleCategory(&boat), VEH_TYPE_SEA);
  for (int k = 0; k < 3; ++k) {
    boat.position[k] = 10.0 + k;
    boat.velocity[k] = 1.0 + k;
  }
  double place[3] = {}, speed[3] = {};
  ASSERT_TRUE(fxVehicleMotion(&boat, place, speed));
  EXPECT_EQ(place[2], 12.0);
  EXPECT_EQ(speed[1], 2.0);
  EXPECT_FALSE(fxVehicleMotion(nullptr, place, speed));
  int count = 0;
  int* slots = fxVehicleEngineSounds(&boat, &count);
  EXPECT_EQ(slots, &boat.anim.engineSound[0][0]);
  EXPECT_EQ(count, int(sizeof boat.anim.engineSound / sizeof(int32_t)));
}

// The animated soldier takes his aim from his physics model's aim pairs: the first pair's pitch
// and sideways value, the second pair's pitch; none without a model.
TEST(SimulationCore, TheAnimationReadsASoldiersAimFromHisModel) {
  auto soldier = std::make_unique<mlVEHICLE>();
  soldier->aim[0][0][0] = 0.25;
  soldier->aim[0][0][1] = -0.5;
  soldier->aim[0][1][1] = 0.75;
  double aim[3] = {};
  ASSERT_TRUE(gr2ModelAim(soldier.get(), aim));
  EXPECT_EQ(aim[0], -0.5);
  EXPECT_EQ(aim[1], 0.25);
  EXPECT_EQ(aim[2], 0.75);
  EXPECT_FALSE(gr2ModelAim(nullptr, aim));
}

}  // namespace
