// What the infantry weapon code calls outside the module, recorded by the test executable, and a
// loaded weapon to hand the soldier.
#pragma once

#include <string>
#include <vector>

#include "weap/weap.h"

namespace fptest {

struct Calls {
  std::vector<int> animations;        // states played
  std::vector<int> events;            // game event codes
  std::vector<std::string> eventArgs;
  std::vector<std::wstring> chat;     // wide and short chat lines
  std::vector<std::string> sounds;
  std::vector<float> resupplyFractions;
  int headShakes = 0;
};
extern Calls calls;

// What the resupply fake does: fills each slot with a capacity up to capacity x fraction and, when
// extraRounds is set and oversupply allowed, adds that many to the slot's reserve.
extern int extraRounds;
extern bool tutorialRunning;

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

}  // namespace fptest
