// Small helpers the soldier's sources share: the local soldier's state, the data of a weapon and
// of the one in hand, the frame clock in seconds.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "app/core/frameclock.h"
#include "fp/fpdata.h"
#include "fp/fpsoldier.h"
#include "app/core/localplayer.h"
#include "veh/crewservice.h"

struct weapWeapon;

namespace fplocal {

constexpr int kSlots = 10;  // loadout slots
constexpr int kRows = 16;   // weapon rows of a soldier's body
constexpr double kPi = 3.1415927410125732;  // the single-precision value
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kEyeHeight = 1.7;
constexpr uint32_t kOwnSoldierMark = 0x200000;  // second flag word: the local soldier's body

inline fpFPSTrooperState& trooper() { return fpFPSLocalTrooper; }
// A weapon number inside the table (anything else is no weapon).
inline int validWeapon(int w) { return w >= 0 && w < NUM_WEAPONS ? w : NO_WEAPON; }
inline fpFPSWeaponData& dataOf(int w) { return fpFPSWeaponDataTable[validWeapon(w)]; }
inline fpFPSWeaponData& currentData() { return dataOf(trooper().weapon); }
inline weapWeapon* currentInstance() { return static_cast<weapWeapon*>(trooper().currentWeaponInstance); }
inline double nowSeconds() { return gameloopTime / 1000.0; }
inline bool named(const char* text) { return text && *text; }
inline bool isOneOf(int value, std::initializer_list<int> values) {
  for (int v : values)
    if (v == value) return true;
  return false;
}
// The soldier's stamina level.
inline float atpLevel() { return localPlayer().crew.physiology.energy; }
// A weapon that deploys standing on its mount is deployed.
inline bool staticDeployed() {
  return (trooper().stateFlags & FPS_ST_DEPLOYED) && (currentData().flags & FPS_WEAPFLAG_STATIC_DEPLOY);
}
inline void identity(float m[16]) { fpMatrixIdentity(m); }
inline void multiply(float out[16], const float a[16], const float b[16]) { fpMatrixMultiply(out, a, b); }

}  // namespace fplocal
