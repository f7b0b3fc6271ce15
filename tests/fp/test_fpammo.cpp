// The soldier's ammunition: clip refills, ammunition questions, fire permission, reloading,
// automatic reload, resupply with its lock-out and the oversupply area.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/chatsink.h"
#include "app/gameloop.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "fpstubs.h"
#include "fx/fx.h"
#include "lua/lua.h"
#include "pers/pers.h"
#include "ui/chat.h"
#include "ui/ui.h"

// ---- the neighbours, recorded ----------------------------------------------------------------------

namespace fptest {
Calls calls;
// Reserve rounds weapResupplyWeapon adds to a slot it tops up when oversupply is allowed. At 0 a
// resupply leaves the reserves as they were.
int extraRounds = 0;
bool tutorialRunning = false;
int carrierCategory = 0;
int roomAnswer = -1;
int overheadAnswer = 0;
}  // namespace fptest
using fptest::calls;

// Zeroes the whole object, so a fresh station starts with no rounds, no reserve and a next fire
// time of 0. This holds only while the type has no virtual functions and no members that need real
// construction.
weapWeapon::weapWeapon() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
// Raises each of the four round slots to the given fraction of its capacity and returns how many
// slots it raised. A slot with capacity 60 and 4 rounds goes to 30 at fraction 0.5; one that
// already holds 30 or more is left alone, so a resupply takes nothing away.
int weapResupplyWeapon(weapWeapon* weapon, float fraction, int allowOversupply) {
  calls.resupplyFractions.push_back(fraction);
  int given = 0;
  for (int k = 0; k < 4; ++k) {
    // The cast cuts off the remainder: a capacity of 3 at 0.5 gives a target of 1.
    const int target = int(float(weapon->roundsCapacity[k]) * fraction);
    // A negative count means unlimited. It has to be skipped explicitly, because -1 is below any
    // target and would otherwise be overwritten with an ordinary number.
    if (weapon->roundsCapacity[k] == 0 || weapon->roundsLoaded[k] < 0 || weapon->roundsLoaded[k] >= target) continue;
    weapon->roundsLoaded[k] = int16_t(target);
    // The reserve grows only for a slot that has just been raised, so a full slot gets no
    // oversupply either.
    if (allowOversupply) weapon->roundsReserve[k] = uint16_t(weapon->roundsReserve[k] + fptest::extraRounds);
    ++given;
  }
  // Zero tells the caller that nothing was handed out, which the resupply tests expect to suppress
  // both the chat line and the game events.
  return given;
}
void persShakeHead() { ++calls.headShakes; }
// Packs name, priority and range into one string, so a test compares a single value such as
// "kar_reload.wav@7/200". The range loses its fraction; the position and the object are not
// recorded.
void fxSoundPlayOnObject(const char* name, int priority, float, float maxDistance, double, double, double, OBJECT*) {
  calls.sounds.push_back(std::string(name) + "@" + std::to_string(priority) + "/" + std::to_string(int(maxDistance)));
}
bool TutorialManager::IsRunning() { return fptest::tutorialRunning; }
// Records the event code and its formatted argument text in two parallel lists, so eventArgs[i]
// belongs to events[i].
int uiGameEvent(int code, const char* format, ...) {
  calls.events.push_back(code);
  std::string arg;
  if (format) {
    va_list ap;
    va_start(ap, format);
    // vsnprintf cuts longer texts to 255 characters and still terminates them.
    char buffer[256];
    vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    arg = buffer;
  }
  // Pushed even when there is no format, as an empty string; otherwise the two lists would drift
  // apart.
  calls.eventArgs.push_back(arg);
  return code;
}
// The chat lines the soldier posts, as the chat shows them: texts widened, the resupply key's
// template filled with its first argument. Installed for every test of this executable.
void showSoldierChat(const CHATLINE& line) {
  // The first source that is set wins: UTF-8 text, then wide text, then a key. A key other than
  // the resupply one shows as "?", so an unexpected template stands out in a failing comparison.
  std::wstring text;
  // Each byte becomes one wide character, which is right for ASCII text but does not decode longer
  // UTF-8 sequences.
  if (line.utf8) text.assign(line.utf8, line.utf8 + std::strlen(line.utf8));
  else if (line.text) text = line.text;
  else if (line.key) text = std::string(line.key) == "resupply.received" ? L"Resupplied by {1}." : L"?";
  const size_t at = text.find(L"{1}");
  // Three is the length of "{1}". Without a first argument the placeholder stays visible in the
  // recorded line.
  if (line.args && line.args[0] && at != std::wstring::npos) text.replace(at, 3, line.args[0]);
  calls.chat.push_back(text);
}
// A namespace-scope initialiser, so the sink is installed before main starts the first test.
const CHATSINK kChatBefore = chatSetSink(showSoldierChat);
// Latin-1 conversions are enough for these tests.
const char* uiWideToUtf8(const wchar_t* text) {
  // The static buffer keeps the returned pointer valid after the call, but the next call
  // overwrites it. A caller that needs two results must copy the first.
  static std::string out;
  out.clear();
  for (; *text; ++text) out += char(*text);
  return out.c_str();
}
const wchar_t* uiUtf8ToWide(const char* text) {
  static std::wstring out;
  out.clear();
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233 rather than a
  // sign-extended value where char is signed.
  for (; *text; ++text) out += wchar_t(static_cast<unsigned char>(*text));
  return out.c_str();
}

namespace {

using Ammo = fptest::Body;

// ---- clips and questions ------------------------------------------------------------------------------

TEST_F(Ammo, ClipShowsTheSelectedRoundsUpToOneClip) {
  // The clip gets the smaller of the slot's rounds and the clip size of 10: 37 rounds give 10, 4
  // give 4. The ammoSlot column names a round slot; -1 leaves the choice to the selected slot, or
  // to slot 0 when the cup is fitted.
  struct Case {
    int rounds, selected, ammoSlot, auxFitted, expected;
  } cases[] = {
      {37, 0, -1, 0, 10},   // a full clip of many
      {4, 0, -1, 0, 4},     // the last rounds
      {0, 0, -1, 0, 0},     // dry
      {-1, 0, -1, 0, 10},   // unlimited
      {9, 1, -1, 0, 3},     // the selected slot (1 holds 3)
      {9, 1, -1, 1, 9},     // cup fitted: slot 0
      {9, 1, 7, 0, 3},      // outside the four slots: the selected one
      {9, 1, 2, 0, 0},      // a named slot
  };
  for (const Case& c : cases) {
    station(0).roundsLoaded[0] = int16_t(c.rounds);
    station(0).roundsLoaded[1] = 3;
    station(0).currentSlot = uint16_t(c.selected);
    data(KAR98K).auxFitted = c.auxFitted;
    // No case expects -7, so a refill that leaves the clip untouched shows up as a failure.
    data(KAR98K).clipBullets = -7;
    fpFPSRefillClip(0, nullptr, c.ammoSlot);
    EXPECT_EQ(data(KAR98K).clipBullets, c.expected) << c.rounds << " " << c.selected << " " << c.ammoSlot;
  }
  // Slots outside the loadout or without an instance type change nothing.
  data(KAR98K).clipBullets = 5;
  fpFPSRefillClip(-1, nullptr, -1);
  // Passing a real station does not help: the loadout slot number is checked in its own right.
  fpFPSRefillClip(10, &station(0), -1);
  fpFPSRefillClip(2, nullptr, -1);
  fpFPSRefillClip(40, nullptr, -1);
  EXPECT_EQ(data(KAR98K).clipBullets, 5);
}

// For this weapon type a refill may also change the selected round slot. Slot 0 is dry and slot 2
// holds 4, so the selection moves to 2 before the clip is filled from it.
TEST_F(Ammo, MortarMovesToAFilledRoundSlot) {
  data(LUGER).weaponType = FPS_WEAPONTYPE_LTMORTAR;
  station(1).roundsLoaded[0] = 0;
  station(1).roundsLoaded[2] = 4;
  fpFPSRefillClip(1, nullptr, -1);
  EXPECT_EQ(station(1).currentSlot, 2);
  EXPECT_EQ(data(LUGER).clipBullets, 4);
  station(1).roundsLoaded[2] = 0;  // nothing anywhere: the slot stays
  fpFPSSelectMortarRound(1, &station(1));
  EXPECT_EQ(station(1).currentSlot, 2);
}

TEST_F(Ammo, QuestionsAboutTheSlotUnderTheCursor) {
  // 37 rounds, clip 10 of 10, no oversupply.
  EXPECT_EQ(info(0), 10);
  // 37 rounds less the 10 in the clip leave 27, which counts as three spare clips because a
  // part-filled one is included.
  EXPECT_EQ(info(1), 3);
  EXPECT_EQ(info(2), 10);
  EXPECT_EQ(info(3), 0);
  EXPECT_EQ(info(4), -1);  // no rifle grenades granted
  EXPECT_EQ(info(5), -1);  // no cup
  types[0].ClipType = 1;
  EXPECT_EQ(info(6), 1);
  EXPECT_EQ(info(7), -1);  // no sight ranges
  data(KAR98K).numConvDists = 4;
  data(KAR98K).startConvDists = 100;
  data(KAR98K).incConvDists = 50;
  data(KAR98K).convergenceIndex = 2;
  // The sight range is start plus index times step: 100 + 2 * 50 = 200.
  EXPECT_EQ(info(7), 200);
  // A question number outside the known ones gives -1000, distinct from the -1 that means a known
  // question has no answer here.
  EXPECT_EQ(info(8), -1000);
  EXPECT_EQ(info(-1), -1000);

  // Spare clips round up and oversupply clips round down: 41 rounds leave 31, so 4 clips, while a
  // reserve of 25 gives 2. With a clip size of 1 the loaded round is not subtracted, so 5 rounds
  // read as 5. Unlimited rounds and a clip size of 0 both give -1, the latter without a division.
  struct Case {
    int rounds, reserve, size, clip, reserveClips, oversupply;
  } cases[] = {
      {37, 0, 10, 10, 3, 0}, {40, 0, 10, 10, 3, 0}, {41, 0, 10, 10, 4, 0}, {-1, 0, 10, 10, -1, 0},
      {37, 25, 10, 10, 3, 2}, {5, 0, 1, 1, 5, 0},   {5, 3, 1, 1, 5, 3},     {5, 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    station(0).roundsLoaded[0] = int16_t(c.rounds);
    station(0).roundsReserve[0] = uint16_t(c.reserve);
    types[0].NumRoundsInClip = c.size;
    data(KAR98K).clipBullets = c.clip;
    EXPECT_EQ(info(1), c.reserveClips) << c.rounds << "/" << c.reserve << "/" << c.size;
    EXPECT_EQ(info(3), c.oversupply) << c.rounds << "/" << c.reserve << "/" << c.size;
  }

  // The cursor, not the current slot, picks the weapon.
  fpFPSTrooper.selectionCursor = 1;
  fpFPSRefillClip(1, nullptr, -1);
  EXPECT_EQ(info(0), 8);
  EXPECT_EQ(fpFPSGetAmmoInfo(0), 8);  // the script's form
}

TEST_F(Ammo, QuestionsWithoutAnAnswer) {
  int out = 0;
  // The return value separates two situations. A cursor on something without ammunition returns 1
  // with -1 written; a soldier without a weapon instance or a body returns 0.
  for (int cursor : {9, 2, 10, -3, 1000}) {  // binoculars, no instance type, outside the slots
    fpFPSTrooper.selectionCursor = cursor;
    EXPECT_EQ(fpFPSGetAmmoInfo(0, &out), 1) << cursor;
    EXPECT_EQ(out, -1) << cursor;
  }
  fpFPSTrooper.selectionCursor = 0;
  fpFPSLocalTrooper.currentWeaponInstance = nullptr;
  EXPECT_EQ(fpFPSGetAmmoInfo(0, &out), 0);
  EXPECT_EQ(out, -1);
  // Puts a weapon back in hand, so that the next refusal comes from the missing body alone.
  select(0);
  fpFPSSetLocalBlock(nullptr);  // no soldier body
  EXPECT_EQ(fpFPSGetAmmoInfo(0, &out), 0);
  EXPECT_EQ(fpFPSGetAmmoInfo(0, nullptr), 0);
}

TEST_F(Ammo, RifleGrenadeQuestions) {
  // Until the grenades are granted, question 4 answers -1 whatever round slot 1 holds. Question 5
  // likewise needs the cup fitted, and then tells whether a grenade sits on it.
  data(KAR98K).auxGranted = 1;
  station(0).roundsLoaded[1] = 6;
  EXPECT_EQ(info(4), 6);
  data(KAR98K).auxFitted = 1;
  EXPECT_EQ(info(5), 0);
  data(KAR98K).auxAltConnect = 1;
  EXPECT_EQ(info(5), 1);
}

TEST_F(Ammo, EmptinessAndTheFallBackSlot) {
  // A null station counts as empty, so callers may ask without checking first.
  EXPECT_EQ(fpFPSIsWeaponEmpty(nullptr), 1);
  EXPECT_EQ(fpFPSIsWeaponEmpty(&station(0)), 0);
  EXPECT_EQ(fpFPSIsWeaponEmpty(&station(2)), 1);
  // The rounds in slot 0 are not spare ammunition; a single round in another slot is enough to
  // change the answer.
  EXPECT_EQ(fpFPSHasNoSpareAmmo(&station(0)), 1);
  station(0).roundsLoaded[2] = 1;
  EXPECT_EQ(fpFPSHasNoSpareAmmo(&station(0)), 0);
  EXPECT_EQ(fpFPSCurrentWeaponHasAmmo(), 1);

  // From slot 0: slot 1 has rounds.
  fpFPSFindSlotWithAmmo();
  EXPECT_EQ(fpFPSTrooper.pendingSlot, 1);
  // Slot 1 dry: slot 3 is unlimited.
  station(1).roundsLoaded[0] = 0;
  fpFPSFindSlotWithAmmo();
  EXPECT_EQ(fpFPSTrooper.pendingSlot, 3);
  // Nothing else: the last resort, or -1 when that is the current slot.
  station(3).roundsLoaded[0] = 0;
  fpFPSFindSlotWithAmmo();
  // The default slot is offered even though it is dry as well. Pointing it at the current slot
  // leaves nowhere to go, hence the -1 below.
  EXPECT_EQ(fpFPSTrooper.pendingSlot, 3);
  fpFPSTrooper.defaultSlot = 0;
  fpFPSFindSlotWithAmmo();
  EXPECT_EQ(fpFPSTrooper.pendingSlot, -1);
}

// ---- fire permission --------------------------------------------------------------------------------

TEST_F(Ammo, FirePermission) {
  // The clip has to be filled by hand here, since an empty one is itself a reason to refuse.
  data(KAR98K).clipBullets = 10;
  EXPECT_EQ(fpFPSCanFire(), 1);
  // Each entry spoils one condition of a soldier who could otherwise fire. The clock stands at
  // 100.0 seconds, so a next fire time of 100.5 still blocks the shot.
  struct Case {
    const char* what;
    void (*apply)(Ammo&);
  } refusals[] = {
      {"reloading", [](Ammo&) { fpFPSLocalTrooper.weaponState = RELOAD; }},
      {"lowered", [](Ammo&) { fpFPSLocalTrooper.weaponState = LOWER; }},
      {"deployed reload", [](Ammo&) { fpFPSLocalTrooper.weaponState = DEPLOYED_RELOAD; }},
      {"recycle", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_RECYCLE; }},
      {"wind-up", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_WINDUP; }},
      {"deploying", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_DEPLOYING; }},
      {"switching", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_SWITCHING; }},
      {"no rounds", [](Ammo& a) { a.station(0).roundsLoaded[0] = 0; }},
      {"empty clip", [](Ammo&) { data(KAR98K).clipBullets = 0; }},
      {"stance change", [](Ammo&) { fpFPSLocalTrooper.position = FPS_POSITION_CROUCH; }},
      {"bolt not back", [](Ammo& a) { a.station(0).nextFireTime = 100.5; }},
      {"not deployed", [](Ammo&) { data(KAR98K).flags |= FPS_WEAPFLAG_ONLY_FIRE_DEPLOYED; }},
      {"cup without grenade", [](Ammo&) { data(KAR98K).auxFitted = 1; }},
      {"cup while moving",
       [](Ammo&) {
         // The grenade is put on the cup too, so that the movement is the one reason left to
         // refuse.
         data(KAR98K).auxFitted = data(KAR98K).auxAltConnect = 1;
         fpFPSLocalTrooper.forwardSpeed = 1.0f;
       }},
      {"no instance", [](Ammo&) { fpFPSLocalTrooper.currentWeaponInstance = nullptr; }},
  };
  for (const Case& c : refusals) {
    // Starts every case from a fresh soldier; without it the first refusal would hide all the
    // later ones.
    SetUp();
    data(KAR98K).clipBullets = 10;
    c.apply(*this);
    EXPECT_EQ(fpFPSCanFire(), 0) << c.what;
  }

  // Fires: an unlimited slot, a cup with its grenade standing still, a bolt that is back.
  SetUp();
  station(0).roundsLoaded[0] = -1;
  data(KAR98K).auxFitted = data(KAR98K).auxAltConnect = 1;
  // An empty clip does not stop this shot, unlike in the table above, because the cup is fitted
  // and has its grenade.
  data(KAR98K).clipBullets = 0;
  station(0).nextFireTime = 99.9;
  EXPECT_EQ(fpFPSCanFire(), 1);

  // A one-round weapon refills its clip before the test.
  SetUp();
  types[0].NumRoundsInClip = 1;
  data(KAR98K).clipBullets = 0;
  EXPECT_EQ(fpFPSCanFire(), 1);
  EXPECT_EQ(data(KAR98K).clipBullets, 1);

  // Binoculars never fire; ammunition may not be handed out while an offer is pending.
  SetUp();
  fpFPSTrooper.slotWeapons[0] = BINOCS;
  select(0);
  EXPECT_EQ(fpFPSCanFire(), 0);
  SetUp();
  fpFPSTrooper.slotWeapons[0] = AMMO;
  // This weapon's data row is reset here before the test relies on it; the clip is then set by
  // hand.
  fpFPSResetWeaponData(&data(AMMO));
  data(AMMO).clipBullets = 1;
  select(0);
  EXPECT_EQ(fpFPSCanFire(), 1);
  // Any pending resupply target blocks the ammunition item, although the same item could fire a
  // moment earlier.
  fpFPSLocalTrooper.resupplyTarget = 7;
  EXPECT_EQ(fpFPSCanFire(), 0);
  EXPECT_EQ(fpFPSGetSelectedAmmoSlot(), 0);
}

// ---- reloading -----------------------------------------------------------------------------------------

TEST_F(Ammo, ReloadStartsWithClipAnimationFlagsAndSound) {
  // With 6 rounds left for a clip of 10, the reload yields 6. The clip is filled as the reload
  // starts, not when its animation ends.
  station(0).roundsLoaded[0] = 6;
  data(KAR98K).clipBullets = 0;
  // Set beforehand so the test can see the reload clear it.
  fpFPSLocalTrooper.stateFlags |= FPS_ST_RECYCLE;
  fpFPSReloadKey();
  EXPECT_EQ(data(KAR98K).clipBullets, 6);
  EXPECT_EQ(calls.animations, std::vector<int>{RELOAD});
  EXPECT_EQ(fpFPSLocalTrooper.weaponState, RELOAD);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELOADING);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE);
  // The station keeps seconds, while gameloopTime counts milliseconds.
  EXPECT_DOUBLE_EQ(station(0).reloadStart, 100.0);
  EXPECT_EQ(calls.sounds, std::vector<std::string>{"kar_reload.wav@7/200"});

  // While it reloads, further requests do nothing.
  fpFPSRequestReload();
  EXPECT_EQ(calls.animations.size(), 1u);

  // Deployed: the deployed reload.
  SetUp();
  fpFPSLocalTrooper.stateFlags |= FPS_ST_DEPLOYED;
  fpFPSRequestReload();
  EXPECT_EQ(calls.animations, std::vector<int>{DEPLOYED_RELOAD});
}

TEST_F(Ammo, ReloadRefusedOrWaiting) {
  struct Case {
    const char* what;
    void (*apply)(Ammo&);
  } refusals[] = {
      {"dead", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_DEAD; }},
      {"emote", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_EMOTE; }},
      {"switching", [](Ammo&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_SWITCHING; }},
      {"undeploying", [](Ammo&) { fpFPSLocalTrooper.weaponState = UNDEPLOYING; }},
      {"free fall", [](Ammo&) { fpFPSTrooper.freeFall = 1; }},
      {"binoculars", [](Ammo& a) { a.select(9); }},
      {"no instance", [](Ammo&) { fpFPSLocalTrooper.currentWeaponInstance = nullptr; }},
  };
  for (const Case& c : refusals) {
    SetUp();
    c.apply(*this);
    fpFPSRequestReload();
    EXPECT_TRUE(calls.animations.empty()) << c.what;
    EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELOADING) << c.what;
  }

  // Muzzle rise or a shot too recent: the reload waits for the weapon frame.
  SetUp();
  // The muzzle rise holds back a reload for weapons with this flag. The request is remembered in
  // FPS_AUX_RELOAD_WAIT rather than dropped.
  data(KAR98K).flags |= FPS_WEAPFLAG_RISE_STOPS_RELOAD;
  fpFPSTrooper.muzzleRiseAccumulators[1] = 0.2f;
  fpFPSRequestReload();
  EXPECT_TRUE(fpFPSLocalTrooper.auxFlags & FPS_AUX_RELOAD_WAIT);
  EXPECT_TRUE(calls.animations.empty());
  fpFPSTrooper.muzzleRiseAccumulators[1] = 0.0f;
  data(KAR98K).delayAfterFire = 0.5f;
  // The last shot was 0.4 s ago and the delay is 0.5 s, so the reload still waits. Another 100 ms
  // makes exactly 0.5 s, which is enough.
  fpFPSTrooper.lastShotTime = gameloopTime - 400;
  fpFPSStartReload();
  EXPECT_TRUE(calls.animations.empty());
  gameloopTime += 100;
  fpFPSStartReload();
  EXPECT_EQ(calls.animations, std::vector<int>{RELOAD});
  EXPECT_FALSE(fpFPSLocalTrooper.auxFlags & FPS_AUX_RELOAD_WAIT);
}

TEST_F(Ammo, ReloadKeyByWeaponKind) {
  // The anti-tank rifle type appears twice because the key reloads it only when deployed.
  // Grenades, satchels, knives, items and the mortar ignore the key.
  struct Case {
    int kind;
    bool deployed;
    bool reloads;
  } cases[] = {
      {FPS_WEAPONTYPE_RIFLE, false, true},   {FPS_WEAPONTYPE_SMG, false, true},
      {FPS_WEAPONTYPE_GRENADE, false, false}, {FPS_WEAPONTYPE_SATCHEL, false, false},
      {FPS_WEAPONTYPE_KNIFE, false, false},   {FPS_WEAPONTYPE_ITEM, false, false},
      {FPS_WEAPONTYPE_LTMORTAR, false, false}, {FPS_WEAPONTYPE_ATR, false, false},
      {FPS_WEAPONTYPE_ATR, true, true},
  };
  for (const Case& c : cases) {
    SetUp();
    data(KAR98K).weaponType = c.kind;
    if (c.deployed) fpFPSLocalTrooper.stateFlags |= FPS_ST_DEPLOYED;
    fpFPSReloadKey();
    EXPECT_EQ(!calls.animations.empty(), c.reloads) << c.kind;
  }
  // Nothing left to load: nothing happens.
  SetUp();
  station(0).roundsLoaded[0] = 0;
  fpFPSReloadKey();
  EXPECT_TRUE(calls.animations.empty());
}

TEST_F(Ammo, RifleGrenadeReloadShakesTheHeadWithoutAGrenade) {
  data(KAR98K).auxFitted = 1;
  data(KAR98K).rgReloadSound = "cup_load.wav";
  fpFPSRequestReload();  // no rifle grenades
  // Back to idle, so that only the grenade already on the cup can refuse the second request.
  fpFPSLocalTrooper.weaponState = IDLE;
  station(0).roundsLoaded[1] = 2;
  data(KAR98K).auxAltConnect = 1;
  fpFPSRequestReload();  // one already sits on the cup
  EXPECT_EQ(calls.headShakes, 2);
  EXPECT_TRUE(calls.animations.empty());
  data(KAR98K).auxAltConnect = 0;
  data(KAR98K).clipBullets = 3;
  fpFPSRequestReload();
  EXPECT_EQ(calls.animations, std::vector<int>{RELOAD});
  EXPECT_EQ(data(KAR98K).clipBullets, 3);  // the cup's reload leaves the clip
  EXPECT_EQ(calls.sounds, std::vector<std::string>{"cup_load.wav@7/200"});
}

TEST_F(Ammo, AutomaticReload) {
  // Each check below changes one condition and the next lines undo it, so every 0 has a single
  // cause. Keep that order when adding a condition.
  data(KAR98K).clipBullets = 0;
  EXPECT_EQ(fpFPSTrooper.autoreload, 0u);
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 0), 0);
  fpFPSToggleAutoreload();
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 0), 1);
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 1), 0);  // nothing in that slot
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 4), 0);
  EXPECT_EQ(fpFPSShouldAutoReload(nullptr, 0), 0);
  data(KAR98K).clipBullets = 1;
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 0), 0);
  data(KAR98K).clipBullets = 0;
  fpFPSTrooper.freeFall = 1;
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 0), 0);
  fpFPSTrooper.freeFall = 0;
  data(KAR98K).auxFitted = 1;
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 0), 0);
  data(KAR98K).auxFitted = 0;
  data(KAR98K).weaponType = FPS_WEAPONTYPE_GRENADE;
  EXPECT_EQ(fpFPSShouldAutoReload(&station(0), 0), 0);
  fpFPSToggleAutoreload();
  EXPECT_EQ(calls.chat, (std::vector<std::wstring>{L"Infantry autoreload enabled", L"Infantry autoreload disabled"}));
  EXPECT_EQ(fpFPSTrooper.autoreload, 0u);
}

// ---- resupply --------------------------------------------------------------------------------------------

TEST_F(Ammo, ResupplyLockOut) {
  // The lock-out lasts through 5000 ms inclusive; 5001 is the first accepted gap. A refused
  // attempt leaves lastResupplyTime alone, so repeated tries do not prolong the wait.
  struct Case {
    int gap;
    bool accepted;
  } cases[] = {{5000, false}, {5001, true}, {100, false}};
  for (const Case& c : cases) {
    SetUp();
    fpFPSLocalTrooper.lastResupplyTime = 90000;
    gameloopTime = 90000 + c.gap;
    station(0).roundsLoaded[0] = 2;
    fpFPSResupply(L"Sam");
    EXPECT_EQ(station(0).roundsLoaded[0], c.accepted ? 60 : 2) << c.gap;
    EXPECT_EQ(fpFPSLocalTrooper.lastResupplyTime, c.accepted ? gameloopTime : 90000) << c.gap;
  }
}

TEST_F(Ammo, ResupplyGivesRoundsAndSaysWho) {
  // The fraction belongs to the weapon in each row. Row 1 at 0 receives nothing, whereas row 0 at
  // 0 is treated as a full 1.0 further down.
  types[1].InfResupply = 0.0f;  // slot 1 gets nothing from a supplier
  types[0].InfResupply = 0.5f;
  station(0).roundsLoaded[0] = 4;
  station(1).roundsLoaded[0] = 2;
  data(KAR98K).clipBullets = 4;
  fpFPSResupply(L"Sam");
  EXPECT_EQ(station(0).roundsLoaded[0], 30);
  EXPECT_EQ(data(KAR98K).clipBullets, 10);
  EXPECT_EQ(station(1).roundsLoaded[0], 2);
  // One event is sent per weapon that received rounds, but the chat line is posted once for the
  // whole resupply.
  EXPECT_EQ(calls.events, (std::vector<int>{17, 17}));  // rows 0 and 9; no oversupply
  EXPECT_EQ(calls.eventArgs[0], "'Sam'");
  EXPECT_EQ(calls.chat, std::vector<std::wstring>{L"Resupplied by Sam."});

  // Row 0 with no fraction counts as a full one.
  SetUp();
  types[0].InfResupply = 0.0f;
  fpFPSResupply(L"Sam");
  EXPECT_EQ(calls.resupplyFractions.front(), 1.0f);

  // Nothing given: no text, no event, but the clips are refilled and the lock-out restarts.
  SetUp();
  // Fills every row that has a weapon, including the unlimited row 3, so no slot lies below its
  // target and the resupply returns 0 for each.
  for (int row : {0, 1, 3, 9}) station(row).roundsLoaded[0] = 60;
  data(KAR98K).clipBullets = 0;
  fpFPSResupply(L"Sam");
  EXPECT_TRUE(calls.chat.empty());
  EXPECT_TRUE(calls.events.empty());
  EXPECT_EQ(data(KAR98K).clipBullets, 10);
  EXPECT_EQ(fpFPSLocalTrooper.lastResupplyTime, gameloopTime);

  // A tutorial keeps the game events quiet.
  SetUp();
  fptest::tutorialRunning = true;
  station(0).roundsLoaded[0] = 0;
  fpFPSResupply(L"Sam");
  EXPECT_TRUE(calls.events.empty());
  EXPECT_EQ(calls.chat.size(), 1u);

  // The script's form takes UTF-8.
  SetUp();
  station(0).roundsLoaded[0] = 0;
  fpFPSResupplySelf("Supply depot");
  EXPECT_EQ(calls.chat, std::vector<std::wstring>{L"Resupplied by Supply depot."});
  fpFPSResupplySelf(nullptr);  // within the lock-out: nothing
  EXPECT_EQ(calls.chat.size(), 1u);
}

TEST_F(Ammo, OversupplyAreaWarnsAndTakesItBack) {
  fptest::extraRounds = 20;
  station(0).roundsLoaded[0] = 0;
  fpFPSResupply(L"Sam");
  // Receiving oversupply anchors the area at the soldier's position at that moment; the walk below
  // is measured from this point.
  EXPECT_FLOAT_EQ(fpFPSLocalTrooper.resupplyAnchor[0], 1000.0f);
  EXPECT_FLOAT_EQ(fpFPSLocalTrooper.resupplyAnchor[1], 2000.0f);
  ASSERT_FALSE(calls.events.empty());
  EXPECT_EQ(calls.events.front(), 4);
  calls.events.clear();

  // Radius 100: walk out to 30 m (warned once), back to 10 m (all clear), out past the radius
  // (the latch stays until the next anchor is set).
  struct Step {
    // Offsets are metres from the anchor, and advanceMs is the time since the previous step. The
    // check runs again after 200 ms, so the first 100 ms step is ignored and the second, making
    // 200 in total, gives the all clear (22).
    double east, north;
    int advanceMs;
    std::vector<int> events;
    int warning;
  } walk[] = {
      {10, 0, 200, {}, 0},   {30, 0, 200, {5}, 1},   {0, 35, 200, {}, 1},  {10, 0, 100, {}, 1},  // too soon
      {10, 0, 100, {22}, 0}, {0, -95, 200, {5}, 1},  {110, 0, 200, {6}, 1}, {0, 0, 200, {}, 1},  // no anchor
  };
  for (const Step& s : walk) {
    calls.events.clear();
    gameloopTime += s.advanceMs;
    position[0] = 1000.0 + s.east;
    position[1] = 2000.0 + s.north;
    fpFPSCheckSupplyArea(nullptr);
    EXPECT_EQ(calls.events, s.events) << s.east << "," << s.north;
    EXPECT_EQ(fpFPSSupplyWarning(), s.warning) << s.east << "," << s.north;
  }
  // A zero anchor means there is no area. Leaving the radius at 110 m sent event 6 and cleared the
  // anchor, so returning to the centre brings neither the area nor the reserve rounds back.
  EXPECT_EQ(fpFPSLocalTrooper.resupplyAnchor[0], 0.0f);
  for (const weapWeapon& w : stations)
    for (uint16_t reserve : w.roundsReserve) EXPECT_EQ(reserve, 0);
}

}  // namespace
