// The tables the vehicles, weapons, effects and animated models reach the modules above them
// through: what the vehicle code hands them, and the neutral answers when none is installed.
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/chatsink.h"
#include "fx/fxuplinks.h"
#include "support/table_entries.h"
#include "gr2/gr2uplinks.h"
#include "ml/mlrecords.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehuplinks.h"
#include "veh/vehuplinks_sim.h"
#include "weap/weapuplinks.h"

namespace {

struct ChatSeen {
  int colour;
  std::wstring text;
};
std::vector<ChatSeen> gChat;
int gDialogsOpened = 0;
int gDeathView = 0;

void seeChat(const CHATLINE& line) { gChat.push_back({int(line.colour), line.text ? line.text : L""}); }
void openDialog() { ++gDialogsOpened; }
int deathView() { return gDeathView; }

// Installs spies for the interface and the persona's death view, and puts back what was
// installed before (the program's tables) afterwards.
class VehUplinks : public testing::Test {
 protected:
  void SetUp() override {
    savedInterface_ = &vehInterface();
    savedPersona_ = &vehPersona();
    gChat.clear();
    gDialogsOpened = 0;
    gDeathView = 0;
    interface_ = *savedInterface_;
    savedChat_ = chatSetSink(seeChat);
    interface_.openExitDialog = openDialog;
    persona_ = *savedPersona_;
    persona_.inDeathView = deathView;
    vehSetInterfaceOps(&interface_);
    vehSetPersonaOps(&persona_);
  }
  void TearDown() override {
    vehSetInterfaceOps(savedInterface_);
    vehSetPersonaOps(savedPersona_);
    chatSetSink(savedChat_);
  }
  CHATSINK savedChat_ = nullptr;

  const VEH_INTERFACE_OPS* savedInterface_ = nullptr;
  const VEH_PERSONA_OPS* savedPersona_ = nullptr;
  VEH_INTERFACE_OPS interface_{};
  VEH_PERSONA_OPS persona_{};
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
    gDeathView = c.deathView;
    EXPECT_EQ(vehmainExitKey(c.value), 0);
    EXPECT_EQ(gDialogsOpened, c.opened) << "key value " << c.value << ", death view " << c.deathView;
  }
}

// With no table installed each module still runs: no player vehicle, crew position 0 able and
// alive, full hearing, the blackout effect started, not in the game, no chat line.
TEST(SimulationUplinks, NullInstallsTheNeutralAnswers) {
  const VEH_PERSONA_OPS* vehPersonaSaved = &vehPersona();
  const VEH_INTERFACE_OPS* vehInterfaceSaved = &vehInterface();
  const VEH_INPUT_MAP_OPS* vehInputSaved = &vehInputMap();
  const WEAP_PERSONA_OPS* weapPersonaSaved = &weapPersona();
  const WEAP_INFANTRY_OPS* weapInfantrySaved = &weapInfantry();
  const FX_PERSONA_OPS* fxPersonaSaved = &fxPersona();
  const FX_INTERFACE_OPS* fxInterfaceSaved = &fxInterface();
  const FX_SIMULATION_OPS* fxSimulationSaved = &fxSimulation();
  const GR2_PERSONA_OPS* gr2PersonaSaved = &gr2Persona();
  const GR2_PHYSICS_OPS* gr2PhysicsSaved = &gr2Physics();
  const VEH_MODEL_OPS* vehModelsSaved = &vehModelOps();
  const VEH_INFANTRY_OPS* vehInfantrySaved = &vehInfantry();
  vehSetModelOps(nullptr);
  vehSetInfantryOps(nullptr);
  vehSetPersonaOps(nullptr);
  vehSetInterfaceOps(nullptr);
  vehSetInputMapOps(nullptr);
  weapSetPersonaOps(nullptr);
  weapSetInfantryOps(nullptr);
  fxSetPersonaOps(nullptr);
  fxSetInterfaceOps(nullptr);
  fxSetSimulationOps(nullptr);
  gr2SetPersonaOps(nullptr);
  gr2SetPhysicsOps(nullptr);

  float ability = 0.0f;
  int unconscious = 1;
  vehPersona().controlAbility(&ability, &unconscious);
  EXPECT_EQ(ability, 1.0f);
  EXPECT_EQ(unconscious, 0);
  EXPECT_EQ(vehPersona().crewIncapacitated(), 0);
  EXPECT_EQ(vehIsExitDialogOpen(), 0);
  EXPECT_STREQ(vehInterface().toWide("Tiger"), L"");
  vehChatPrintf(0, L"nobody hears %d", 1);
  vehInputMap().unbindAll();
  // Without a soldier nothing changes a shot: he may fire, throws at full strength, takes a
  // blast's full harm and never reloads of himself.
  EXPECT_EQ(weapInfantry().canFire(), 1);
  EXPECT_EQ(weapInfantry().throwStrength(), 1.0f);
  EXPECT_EQ(weapInfantry().damageMultiplier(), 1.0f);
  EXPECT_EQ(weapInfantry().dispersion(), 0.0f);
  EXPECT_EQ(weapInfantry().shouldAutoReload(nullptr, 0), 0);
  EXPECT_EQ(fxPersona().crewDead(0), 0);
  float hearing = 0.0f, threshold = 1.0f;
  fxPersona().hearing(&hearing, &threshold);
  EXPECT_EQ(hearing, 1.0f);
  float velocity[3] = {5, 5, 5};
  fxPersona().vehicleVelocity(velocity);
  EXPECT_EQ(velocity[0] + velocity[1] + velocity[2], 0.0f);
  EXPECT_EQ(fxPersona().blackoutInit(), 1);
  EXPECT_FALSE(fxInterface().inGame());
  vehVehicle someVehicle{};
  double place[3] = {7, 7, 7}, motion[3] = {7, 7, 7};
  EXPECT_FALSE(fxSimulation().vehicleLive(&someVehicle));
  EXPECT_EQ(fxSimulation().vehicleCategory(&someVehicle), -1);
  EXPECT_FALSE(fxSimulation().vehicleMotion(&someVehicle, place, motion));
  EXPECT_EQ(place[0], 7.0);
  int slots = 9;
  EXPECT_EQ(fxSimulation().vehicleEngineSounds(&someVehicle, &slots), nullptr);
  EXPECT_EQ(slots, 0);
  const char* effect = nullptr;
  float first = 0, second = 0;
  EXPECT_NE(fxSimulation().surfaceByTexture(&effect, &first, &second, "grass"), 0);
  EXPECT_EQ(gr2Persona().inDeathView(), 0);
  auto someModel = std::make_unique<mlVEHICLE>();
  double aim[3] = {};
  EXPECT_FALSE(gr2Physics().modelAim(someModel.get(), aim));
  EXPECT_FALSE(gr2Physics().modelMotion(someModel.get(), place, motion));
  EXPECT_EQ(gr2Physics().surfaceOf(nullptr), -1);
  // Without the physics module no model instance is made and the slot keeps what it held;
  // without the infantry no soldier's block is hung on a model, and there is no local soldier.
  mlObjectData* slot = reinterpret_cast<mlObjectData*>(&someVehicle);
  EXPECT_NE(vehModelOps().createModel(&slot, "tank.flt", 0, &someVehicle, 0, nullptr, 1), 0);
  EXPECT_EQ(slot, reinterpret_cast<mlObjectData*>(&someVehicle));
  EXPECT_EQ(vehModelOps().controlActions(), nullptr);
  EXPECT_EQ(vehInfantry().createInfantryBlock(&someVehicle), 0);
  EXPECT_EQ(vehInfantry().localSoldier(), nullptr);
  EXPECT_EQ(vehInfantry().isDead(), 0u);

  vehSetModelOps(vehModelsSaved);
  vehSetInfantryOps(vehInfantrySaved);
  vehSetPersonaOps(vehPersonaSaved);
  vehSetInterfaceOps(vehInterfaceSaved);
  vehSetInputMapOps(vehInputSaved);
  weapSetPersonaOps(weapPersonaSaved);
  weapSetInfantryOps(weapInfantrySaved);
  fxSetPersonaOps(fxPersonaSaved);
  fxSetInterfaceOps(fxInterfaceSaved);
  fxSetSimulationOps(fxSimulationSaved);
  gr2SetPersonaOps(gr2PersonaSaved);
  gr2SetPhysicsOps(gr2PhysicsSaved);
}

// Start-up installs the vehicles' tables of the physics module and the infantry, every entry filled.
TEST(SimulationUplinks, StartUpFillsEveryEntryOfTheVehiclesTables) {
  EXPECT_EQ(qx3test::emptyEntries(vehModelOps()), std::vector<size_t>{}) << "the physics module's entries left empty";
  EXPECT_EQ(qx3test::emptyEntries(vehInfantry()), std::vector<size_t>{}) << "the infantry's entries left empty";
  const VEH_MODEL_OPS* models = &vehModelOps();
  const VEH_INFANTRY_OPS* infantry = &vehInfantry();
  vehSetModelOps(nullptr);
  vehSetInfantryOps(nullptr);
  EXPECT_NE(models, &vehModelOps()) << "start-up left the neutral physics-module table";
  EXPECT_NE(infantry, &vehInfantry()) << "start-up left the neutral infantry table";
  vehSetModelOps(models);
  vehSetInfantryOps(infantry);
}

// A wreck's damageable components: every live one with a visual-damage part is destroyed and its
// part handed on, in the model's order; one without a part, an inactive and a destroyed one are
// passed over, and a model without components hands nothing.
TEST(SimulationUplinks, AWreckDestroysEachLiveComponentWithADamagePartInOrder) {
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
  vehModelOps().destroyDamageableComponents(model.get(), seen, &handed);
  EXPECT_TRUE(handed.empty()) << "a model without components";
  model->components = &list;
  vehModelOps().destroyDamageableComponents(model.get(), seen, &handed);
  EXPECT_EQ(handed, (std::vector<std::string>{"turret", "engine"}));
  for (size_t i = 0; i < components.size(); ++i) EXPECT_EQ(components[i].state, rows[i].after) << rows[i].part;
  handed.clear();
  vehModelOps().destroyDamageableComponents(model.get(), seen, &handed);
  EXPECT_TRUE(handed.empty()) << "each component is destroyed once";
  vehModelOps().destroyDamageableComponents(nullptr, seen, &handed);
  EXPECT_TRUE(handed.empty());
  model->components = nullptr;
}

// The effects read a vehicle through the program's table as the vehicle code keeps it: its
// category from its type (-1 without one), its place and speed from its own record without a
// physics model, every engine sound slot.
TEST(SimulationUplinks, TheEffectsReadAVehicleAsTheVehicleCodeKeepsIt) {
  vehType sea{};
  sea.Type = VEH_TYPE_SEA;
  vehVehicle boat{};
  EXPECT_EQ(fxSimulation().vehicleCategory(&boat), -1);
  EXPECT_EQ(fxSimulation().vehicleCategory(nullptr), -1);
  boat.type = &sea;
  EXPECT_EQ(fxSimulation().vehicleCategory(&boat), VEH_TYPE_SEA);
  for (int k = 0; k < 3; ++k) {
    boat.position[k] = 10.0 + k;
    boat.velocity[k] = 1.0 + k;
  }
  double place[3] = {}, speed[3] = {};
  ASSERT_TRUE(fxSimulation().vehicleMotion(&boat, place, speed));
  EXPECT_EQ(place[2], 12.0);
  EXPECT_EQ(speed[1], 2.0);
  EXPECT_FALSE(fxSimulation().vehicleMotion(nullptr, place, speed));
  int count = 0;
  int* slots = fxSimulation().vehicleEngineSounds(&boat, &count);
  EXPECT_EQ(slots, &boat.anim.engineSound[0][0]);
  EXPECT_EQ(count, int(sizeof boat.anim.engineSound / sizeof(int32_t)));
}

// The animated soldier takes his aim from his physics model's aim pairs through the program's
// table: the first pair's pitch and sideways value, the second pair's pitch; none without a model.
TEST(SimulationUplinks, TheAnimationReadsASoldiersAimFromHisModel) {
  auto soldier = std::make_unique<mlVEHICLE>();
  soldier->aim[0][0][0] = 0.25;
  soldier->aim[0][0][1] = -0.5;
  soldier->aim[0][1][1] = 0.75;
  double aim[3] = {};
  ASSERT_TRUE(gr2Physics().modelAim(soldier.get(), aim));
  EXPECT_EQ(aim[0], -0.5);
  EXPECT_EQ(aim[1], 0.25);
  EXPECT_EQ(aim[2], 0.75);
  EXPECT_FALSE(gr2Physics().modelAim(nullptr, aim));
}

}  // namespace
