// What the infantry weapon code calls outside the module, recorded by the test executable, and a
// loaded weapon to hand the soldier.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/localplayer.h"
#include "app/gameloop.h"
#include "fp/fpdata.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "weap/weap.h"

namespace StratDB {
class StratObject;
}

namespace fptest {

struct Calls {
  std::vector<int> animations;        // states played
  std::vector<int> events;            // game event codes
  std::vector<std::string> eventArgs;
  std::vector<std::wstring> chat;     // wide and short chat lines
  std::vector<std::string> sounds;
  std::vector<float> resupplyFractions;
  int headShakes = 0;
  int uiSounds = 0;
  std::vector<std::string> played;    // "model name loops easeIn easeOut speed"
  std::vector<std::string> steps;     // later stages reached
};
extern Calls calls;

// What the resupply fake does: fills each slot with a capacity up to capacity x fraction and, when
// extraRounds is set and oversupply allowed, adds that many to the slot's reserve.
extern int extraRounds;
extern bool tutorialRunning;
// What the stance probes answer: -1 as the test file's own neighbour says, else this (1: they
// touch something, no room to change stance).
extern int roomAnswer;
// What the rising probe answers (1: something over his head, no room to rise).
extern int overheadAnswer;
// The soldier's ATP level as the persona reports it (1 rested), set in the local player's record.
inline void setAtp(float level) {
  LocalPlayerPhysiology body = localPlayer().crew.physiology;
  body.energy = level;
  localPlayerSetPhysiology(body);
}
// The popup module's two switches as the capture code last set them.
extern int popupMode, popupOption;
// The one strategic object the strategic database finds (by its full id); null: it finds none.
extern StratDB::StratObject* strategicObject;
// The category of the vehicle of id 77 (the only vehicle the manager finds).
extern int carrierCategory;

// A weapon type and one instance of it: ammunition slot 0 holds `rounds` of a capacity of 60.
struct LoadedWeapon {
  weaponType type{};
  weapWeapon instance;
  LoadedWeapon() = default;
  LoadedWeapon(const LoadedWeapon&) = delete;
  LoadedWeapon& operator=(const LoadedWeapon&) = delete;
  void load(int rounds, int clipSize = 10) {
    type = weaponType{};
    type.NumRoundsInClip = clipSize;
    type.InfResupply = 1.0f;
    instance = weapWeapon();
    instance.type = &type;
    instance.roundsLoaded[0] = int16_t(rounds);
    instance.roundsCapacity[0] = 60;
  }
};

// A soldier with a body of 16 weapon rows: slot 0 a rifle of 10-round clips with 37 rounds, slot 1
// a pistol, slot 3 the last resort; standing still at game time 100 s.
class Body : public ::testing::Test {
 public:
  void SetUp() override {
    fpFPSCloseCapture();  // no capture is left over from another test
    fptest::roomAnswer = -1;
    fptest::overheadAnswer = 0;
    calls = fptest::Calls();
    fptest::extraRounds = 0;
    fptest::tutorialRunning = false;
    fptest::carrierCategory = 0;
    fpFPSLocalTrooper = fpFPSTrooperState();
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | FPS_ST_STAND;
    fpFPSLocalTrooper.weaponState = IDLE;
    fpFPSResetTrooperData(&fpFPSTrooper);
    fpFPSTrooper.supplyRadius = 100.0f;
    fpFPSTrooper.defaultSlot = 3;
    for (int w : {NO_WEAPON, KAR98K, LUGER, BINOCS, RG_G30}) fpFPSResetWeaponData(&fpFPSWeaponDataTable[w]);
    fpFPSWeaponDataTable[KAR98K].weaponType = FPS_WEAPONTYPE_RIFLE;
    fpFPSWeaponDataTable[KAR98K].reloadSound = "kar_reload.wav";
    fpFPSWeaponDataTable[LUGER].weaponType = FPS_WEAPONTYPE_AUTO_PISTOL;
    fpFPSTrooper.slotWeapons[0] = KAR98K;
    fpFPSTrooper.slotWeapons[1] = LUGER;
    fpFPSTrooper.slotWeapons[3] = LUGER;
    fpFPSTrooper.slotWeapons[9] = BINOCS;
    for (auto& type : types) type = weaponType{};
    for (auto& w : stations) w = weapWeapon();
    for (int row : {0, 1, 3, 9}) {
      types[row].NumRoundsInClip = 10;
      types[row].InfResupply = 1.0f;
      station(row).type = &types[row];
      station(row).roundsCapacity[0] = 60;
    }
    station(0).roundsLoaded[0] = 37;
    station(1).roundsLoaded[0] = 8;
    station(3).roundsLoaded[0] = -1;
    position[0] = 1000.0;
    position[1] = 2000.0;
    const fpFPSBody body{stations, position, reinterpret_cast<OBJECT*>(&modelStandIn), &heading, nullptr, nullptr, nullptr};
    fpFPSCurrentModels = fpFPSModelSet{};
    for (gr2Control*& control : fpFPSWeaponControls) control = nullptr;
    heading = 0.0;
    fpFPSSetLocalBody(&body);
    fpFPSSetLocalBlock(&block);
    select(0);
    fpFPSRefillClip(0, nullptr, -1);
    gameloopTime = 100000;
  }
  void TearDown() override {
    fpFPSSetLocalBody(nullptr);
    fpFPSSetLocalBlock(nullptr);
  }
  weapWeapon& station(int row) { return stations[row * 4]; }
  // The body with a physics model (a stand-in the code does not read).
  void withPhysicsModel() {
    const fpFPSBody body{stations, position, reinterpret_cast<OBJECT*>(&modelStandIn), &heading, nullptr,
                         reinterpret_cast<mlVEHICLE*>(&modelStandIn), nullptr};
    fpFPSSetLocalBody(&body);
  }
  void select(int slot) {
    fpFPSTrooper.currentSlot = fpFPSTrooper.selectionCursor = slot;
    fpFPSLocalTrooper.weapon = fpFPSTrooper.slotWeapons[slot];
    fpFPSLocalTrooper.currentWeaponInstance = &station(slot);
  }
  static fpFPSWeaponData& data(int weapon) { return fpFPSWeaponDataTable[weapon]; }
  static int info(int type) {
    int out = 12345;
    const int result = fpFPSGetAmmoInfo(type, &out);
    return result ? out : -1000;
  }

  weaponType types[16];
  weapWeapon stations[64];
  double position[3] = {};
  double heading = 0.0;
  fpInfantryBlock block{};
  int modelStandIn = 0;
};

}  // namespace fptest
