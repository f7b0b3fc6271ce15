// The infantry text files: the key/value splitter, the weapon files with their default files, the
// trooper data file and the full load, read from small data folders written here.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "fp/fpdata.h"
#include "support/data_dir.h"

namespace {

using qx3test::DataDir;

const std::string kWeapons = "vehicles/ground/groundman/weapons/";
const std::string kTrooper = "vehicles/ground/groundman/fpsData.txt";

struct SplitCase {
  const char* line;
  const char* key;    // null: no key
  const char* value;  // null: no value
};

TEST(InfantryKeyValue, SplitsLinesInPlace) {
  const SplitCase cases[] = {
      {"fireDelay = 0.1", "fireDelay", "0.1"},
      {"  weaponType   =   rifle  ", "weaponType", "rifle"},
      {"fireDelay=0.1=5", "fireDelay", "0.1"},
      {"==key=value", "key", "value"},
      {"key=", "key", nullptr},
      {"key =   ", "key", nullptr},
      {"no equals here", "no equals here", nullptr},
      {"   = value", nullptr, "value"},
      {"", nullptr, nullptr},
      {"a\tb = c d", "a\tb", "c d"},  // only spaces are trimmed
  };
  for (const SplitCase& c : cases) {
    char line[64];
    std::strcpy(line, c.line);
    char* key = reinterpret_cast<char*>(1);
    char* value = reinterpret_cast<char*>(1);
    EXPECT_EQ(fpSplitKeyValue(&key, &value, line), 0);
    SCOPED_TRACE(c.line);
    if (c.key) {
      ASSERT_NE(key, nullptr);
      EXPECT_STREQ(key, c.key);
    } else {
      EXPECT_EQ(key, nullptr);
    }
    if (c.value) {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.value);
    } else {
      EXPECT_EQ(value, nullptr);
    }
  }
  // "= value": the leading '=' is skipped, so the rest is a key without a value.
  char line[] = "= value";
  char *key, *value;
  fpSplitKeyValue(&key, &value, line);
  EXPECT_STREQ(key, "value");
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(fpSplitKeyValue(&key, &value, nullptr), 0);
  EXPECT_EQ(key, nullptr);
}

// A fresh load of the table through the trooper data file naming one weapon file per weapon given.
void loadWith(const DataDir& d, const std::string& trooper) {
  d.write(kTrooper, trooper);
  fpFPSLoadData();
}

TEST(InfantryWeaponFiles, FieldsByKindDefaultsAndFlags) {
  DataDir d;
  d.write(kWeapons + "default_RIFLE.txt",
          "clipBullets = 5\nfireDelay = 1.5\nreloadSound = default_reload\nleanFireOK = 1\n");
  d.write(kWeapons + "kar98k.txt",
          "# a comment line = ignored\n"
          "clipBullets = 30\n"           // before the type line: the default overwrites it
          "  WEAPONTYPE =  rifle  \n"
          "fireDelay = 0.1 = 5\n"        // after it: overrides the default
          "bulletJitter = 0.1\n"
          "sniperScopeDelay = 0.1\n"
          "weaponModel = kar98k\\kar98k\n"
          "clipModel = clip\n"
          "hudIconType = 7abc\n"
          "holdfire = -3\n"
          "suppressAim = 4294967295\n"
          "muzzleRise = not a number\n"
          "weapDeployUpAngleProne = 12.5\n"
          "numConvDists = 3\n"
          "unknownKey = 99\n"
          "staticDeploy = 3\n"
          "leanFireOK = 2\n"
          "speedMultiplier\n"
          "aimFOV =\n");
  loadWith(d, "kar98kFile = kar98k.txt\n");
  const fpFPSWeaponData& w = fpFPSWeaponDataTable[KAR98K];
  EXPECT_EQ(w.weaponType, FPS_WEAPONTYPE_RIFLE);
  EXPECT_EQ(w.clipBullets, 5);
  EXPECT_FLOAT_EQ(w.fireDelay, 0.1f);
  EXPECT_STREQ(w.reloadSound, "default_reload");
  EXPECT_EQ(w.bulletJitter, double(0.1f));   // rounded to single precision
  EXPECT_EQ(w.sniperScopeDelay, 0.1);        // full double precision
  EXPECT_STREQ(w.weaponModel, "FPS\\kar98k\\kar98k");
  EXPECT_STREQ(w.clipModel, "FPS\\clip");
  EXPECT_EQ(w.hudIconType, 7);
  EXPECT_EQ(w.holdfire, -3);
  EXPECT_EQ(w.suppressAim, 4294967295u);
  EXPECT_EQ(w.muzzleRise, 0.0f);
  EXPECT_FLOAT_EQ(w.weapDeployUpAngle[FPS_POSITION_PRONE], 12.5f);
  EXPECT_EQ(w.weapDeployUpAngle[3], 0.0f);
  EXPECT_EQ(w.numConvDists, 3);
  EXPECT_EQ(w.startConvDists, 100);
  EXPECT_EQ(w.incConvDists, 100);
  EXPECT_EQ(w.flags, uint32_t(FPS_WEAPFLAG_STATIC_DEPLOY));  // leanFireOK 1 then 2 clears it
  EXPECT_EQ(w.speedMultiplier, 1.0f);
  EXPECT_EQ(w.aimFOV, 0.0f);
}

TEST(InfantryWeaponFiles, UnnamedWeaponKeepsResetValues) {
  DataDir d;
  d.write(kWeapons + "mp40.txt", "weaponType = SMG\nnumConvDists = 0\nstartConvDists = 0\n");
  loadWith(d, "mp40File = mp40.txt\n");
  EXPECT_EQ(fpFPSWeaponDataTable[MP40].startConvDists, 0);  // no steps: no 100 default
  EXPECT_EQ(fpFPSWeaponDataTable[MP40].incConvDists, 0);

  const fpFPSWeaponData& w = fpFPSWeaponDataTable[LUGER];
  EXPECT_EQ(w.weaponType, FPS_WEAPONTYPE_SMG);
  for (float one : {w.speedMultiplier, w.unaimedDispersionMod, w.controlability, w.weaponMoveMultiplier,
                    w.weaponHeartMultiplier, w.weaponBreathMultiplier, w.weaponPoseMultiplier})
    EXPECT_EQ(one, 1.0f);
  EXPECT_EQ(w.fireDelay, 0.0f);
  EXPECT_EQ(w.clipBullets, 0);
  EXPECT_EQ(w.weaponModel, nullptr);
  EXPECT_EQ(w.flags, 0u);
}

TEST(InfantryWeaponFiles, TypeNamesAndHostileDefaults) {
  DataDir d;
  // A default file naming its own type, and one naming the next in a loop, must end.
  d.write(kWeapons + "default_LMG.txt", "weaponType = lmg\nclipBullets = 47\n");
  d.write(kWeapons + "default_ATR.txt", "weaponType = ltmortar\n");
  d.write(kWeapons + "default_LTMORTAR.txt", "weaponType = atr\nfireDelay = 2\n");
  d.write(kWeapons + "bren.txt", "weaponType = LMG\n");
  d.write(kWeapons + "boys.txt", "weaponType = atr\n");
  d.write(kWeapons + "webley.txt", "weaponType = revolverish\nweaponType = \n");
  d.write(kWeapons + "long.txt", "fireDelay = 1" + std::string(260, ' ') + "\nclipBullets=9\n");
  d.write(kWeapons + "huge.txt", "fireDelay = 1e999\nclipBullets = 99999999999\nmuzzleRise = -1e40\n");
  d.write("vehicles/ground/groundman/escape.txt", "clipBullets = 66\n");
  loadWith(d,
           "brenFile = bren.txt\nboysmk1File = boys.txt\nwebleyFile = webley.txt\nlugerFile = long.txt\n"
           "thompsonFile = huge.txt\nmp40File = ..\\escape.txt\nmasFile = missing.txt\n");
  EXPECT_EQ(fpFPSWeaponDataTable[BREN].weaponType, FPS_WEAPONTYPE_LMG);
  EXPECT_EQ(fpFPSWeaponDataTable[BREN].clipBullets, 47);
  EXPECT_FLOAT_EQ(fpFPSWeaponDataTable[BOYSMK1].fireDelay, 2.0f);
  EXPECT_EQ(fpFPSWeaponDataTable[WEBLEY].weaponType, FPS_WEAPONTYPE_SMG);  // unknown names change nothing
  EXPECT_FLOAT_EQ(fpFPSWeaponDataTable[LUGER].fireDelay, 1.0f);            // the cut line still counts
  EXPECT_EQ(fpFPSWeaponDataTable[LUGER].clipBullets, 9);
  EXPECT_TRUE(std::isfinite(fpFPSWeaponDataTable[THOMPSON].fireDelay));
  EXPECT_TRUE(std::isfinite(fpFPSWeaponDataTable[THOMPSON].muzzleRise));
  EXPECT_EQ(fpFPSWeaponDataTable[THOMPSON].clipBullets, INT32_MAX);
  EXPECT_EQ(fpFPSWeaponDataTable[MP40].clipBullets, 0);  // names leaving the folder are not read
  EXPECT_EQ(fpFPSWeaponDataTable[MAS].clipBullets, 0);

  // Calls with weapons or names outside the table change nothing.
  d.write(kWeapons + "x.txt", "clipBullets = 3\n");
  fpFPSLoadWeaponFile(-1, "x.txt");
  fpFPSLoadWeaponFile(NUM_WEAPONS, "x.txt");
  fpFPSLoadWeaponFile(MAS, nullptr);
  fpFPSLoadWeaponFile(MAS, "");
  fpFPSLoadWeaponFile(MAS, "/etc/passwd");
  fpFPSSetWeaponType(NUM_WEAPONS, "RIFLE");
  fpFPSSetWeaponType(MAS, nullptr);
  EXPECT_EQ(fpFPSWeaponDataTable[MAS].clipBullets, 0);
  EXPECT_EQ(fpFPSWeaponDataTable[MAS].weaponType, FPS_WEAPONTYPE_SMG);
}

// Counts the default files opened while it is installed.
int defaultFilesOpened = 0;
void countDefaultFiles(const char* opened) {
  if (std::strstr(opened, "default_") != nullptr) ++defaultFilesOpened;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A weapon file reads at most eight default files, those pulled in by default files included; the
// rest are told of once per weapon file. Twelve type lines over a default file naming its own type
// twice read 180 files before the bound (the depth of four alone allowed it).
TEST(InfantryWeaponFiles, AWeaponFileReadsAtMostEightDefaultFiles) {
  DataDir d;
  d.write(kWeapons + "default_RIFLE.txt", "weaponType = RIFLE\nclipBullets = 7\nweaponType = rifle\n");
  d.write(kWeapons + "default_SMG.txt", "weaponType = smg\nclipBullets = 30\n");
  std::string many;
  for (int i = 0; i < 12; ++i) many += "weaponType = Rifle\n";
  d.write(kWeapons + "many.txt", many + "fireDelay = 3\n");
  d.write(kWeapons + "one.txt", "weaponType = SMG\n");
  const struct {
    const char* trooper;
    int opened;
    size_t told;
    int type, clip;
  } cases[] = {
      {"kar98kFile = many.txt\n", 8, 1, FPS_WEAPONTYPE_RIFLE, 7},
      // each weapon file has its own eight
      {"kar98kFile = many.txt\nenfieldFile = many.txt\n", 16, 2, FPS_WEAPONTYPE_RIFLE, 7},
      {"kar98kFile = one.txt\n", 4, 0, FPS_WEAPONTYPE_SMG, 30},  // a chain four deep, as before
  };
  fileSetOpenWatch(countDefaultFiles);
  for (const auto& c : cases) {
    defaultFilesOpened = 0;
    testing::internal::CaptureStdout();
    loadWith(d, c.trooper);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(defaultFilesOpened, c.opened) << c.trooper;
    EXPECT_EQ(occurrences(out, "pulls in more than 8 default files"), c.told) << c.trooper << out;
    EXPECT_EQ(fpFPSWeaponDataTable[KAR98K].weaponType, c.type) << c.trooper;
    EXPECT_EQ(fpFPSWeaponDataTable[KAR98K].clipBullets, c.clip) << c.trooper;
  }
  loadWith(d, "kar98kFile = many.txt\n");
  EXPECT_FLOAT_EQ(fpFPSWeaponDataTable[KAR98K].fireDelay, 3.0f);  // the lines after the type lines still count
  // The message names the weapon file, the count refused and the first of them.
  testing::internal::CaptureStdout();
  fpFPSLoadWeaponFile(MP40, "many.txt");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("many.txt pulls in more than 8 default files; 12 more not read, the first default_RIFLE.txt"),
            std::string::npos)
      << out;
  // A type set outside any weapon file has eight of its own.
  const struct {
    const char* type;
    int opened;
    size_t told;
  } direct[] = {{"smg", 4, 0}, {"rifle", 8, 1}};
  for (const auto& c : direct) {
    defaultFilesOpened = 0;
    testing::internal::CaptureStdout();
    fpFPSSetWeaponType(MP40, c.type);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(defaultFilesOpened, c.opened) << c.type;
    EXPECT_EQ(occurrences(out, "pulls in more than 8 default files"), c.told) << c.type << out;
  }
  EXPECT_NE(out.find("default_RIFLE.txt pulls in more than 8 default files; 1 more not read"), std::string::npos) << out;
  fileSetOpenWatch(nullptr);
}

TEST(InfantryTrooperData, EveryKeyIsKnownInAnyCase) {
  DataDir d;
  std::string trooper = "verticalGainx = 1\nverticalGai = 1\nzzz = 1\n";  // near misses count nothing
  for (int i = 0; i < fpFPSTrooperKeyCount(); ++i) {
    std::string key = fpFPSTrooperKeyName(i);
    if (i % 2) for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    trooper += key + " = 0.5\n";
  }
  testing::internal::CaptureStdout();
  loadWith(d, trooper);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(": " + std::to_string(fpFPSTrooperKeyCount()) + " keys, 37 weapon files named"), std::string::npos)
      << out;
  EXPECT_EQ(fpFPSTrooper.verticalGain, 0.5f);
  EXPECT_EQ(fpFPSTrooper.damageMultiplier, 0.5f);
  EXPECT_EQ(fpFPSTrooper.yawLimit, 0.5);
}

TEST(InfantryTrooperData, KeyHash) {
  struct {
    const char* key;
    uint64_t hash;
  } cases[] = {
      {"a", 0}, {"b", 1}, {"ab", 1}, {"AB", 1},
      {"ukltmortarFile", 0x5E3382F0ull}, {"frltmortarFile", 0x293382F0ull},
      {"deltmortarFile", 0x143382F0ull}, {"m1935aFile", 0xFFFFFFFFFFF271F0ull},
  };
  for (const auto& c : cases) EXPECT_EQ(fpFPSKeyHash(c.key, std::strlen(c.key)), c.hash) << c.key;
  // Every key the reader knows is one of the file's documented names.
  ASSERT_GT(fpFPSTrooperKeyCount(), 150);
  EXPECT_EQ(fpFPSTrooperKeyName(fpFPSTrooperKeyCount()), nullptr);
}

TEST(InfantryTrooperData, ValuesRunTimeResetAndCanopy) {
  DataDir d;
  fpFPSTrooper.binocularsGranted = 1;
  fpFPSTrooper.autoreload = 1;
  fpFPSTrooper.slotWeapons[3] = KAR98K;
  d.write(kWeapons + "mortar.txt", "weaponType = LTMORTAR\nclipBullets = 1\n");
  loadWith(d,
           "# tuning\n"
           "FIELDOFVIEW = 75\n"
           "   zoomRate = 9\n"          // indented: matches nothing
           "yawLimit = 0.1\n"
           "poseTimeProneCrouch = 1.25\n"
           "speedBackwardsCrouch = 1.5\n"
           "breathHoldFraction = 0.5\n"
           "impactSoundHeavy = thud.wav\n"
           "landingSoundWater = splash.wav\n"
           "atpRiding = -0.25\n"
           "backwardsLevel = 0.3\n"
           "freeFallTime = 2\ncanopySpeed = 5\ncanopyDistance = 100\n"
           "ukltmortarFile = mortar.txt\n"
           "switchTime\n");
  const fpFPSTrooperData& t = fpFPSTrooper;
  EXPECT_EQ(t.fieldOfView, 75.0f);
  EXPECT_EQ(t.zoomRate, 0.0f);
  EXPECT_EQ(t.yawLimit, double(0.1f));
  EXPECT_EQ(t.poseTransitionTimes[FPS_POSITION_PRONE][FPS_POSITION_CROUCH], 1.25f);
  EXPECT_EQ(t.speeds[FPS_SPEED_BACKWARDS_CROUCH], 1.5f);
  EXPECT_EQ(t.swayParameters[18], 0.5f);
  EXPECT_STREQ(t.impactSounds[3], "thud.wav");
  EXPECT_STREQ(t.landingSounds[1], "splash.wav");
  EXPECT_EQ(t.atpRates[17], -0.25f);
  EXPECT_EQ(t.movementCosts[3], 0.3f);
  EXPECT_EQ(t.axisFactor, 0.05729576041450061);
  EXPECT_EQ(t.minDispersionAtp, 0.4f);
  EXPECT_NEAR(t.canopyTime, 2 + 2 * (100 - 19.6) / (5 + 19.6), 1e-4);
  EXPECT_EQ(t.binocularsGranted, 1u);  // kept across the load
  EXPECT_EQ(t.autoreload, 0u);
  EXPECT_EQ(t.slotWeapons[3], 0);
  EXPECT_EQ(fpFPSWeaponDataTable[LTMORTAR_UK].weaponType, FPS_WEAPONTYPE_LTMORTAR);
  EXPECT_EQ(fpFPSWeaponDataTable[LTMORTAR_UK].clipBullets, 1);
  EXPECT_STREQ(fpFPSTorsoMeshes[GERMAN_PARA_PACK], "german_torso");
  EXPECT_STREQ(fpFPSParaTorsoMeshes[FRENCH_PARA_PACK], "french_torso_para");
  EXPECT_EQ(fpFPSTorsoMeshes[BRITISH_INFANTRY], nullptr);
  fpFPSTrooper.binocularsGranted = 0;
}

TEST(InfantryTrooperData, MissingFileLeavesDefaults) {
  DataDir d;
  fpFPSLoadData();
  EXPECT_EQ(fpFPSTrooper.fieldOfView, 0.0f);
  EXPECT_EQ(fpFPSTrooper.axisFactor, 0.05729576041450061);
  EXPECT_TRUE(std::isfinite(fpFPSTrooper.canopyTime));  // no canopy values: no division by zero
  EXPECT_EQ(fpFPSWeaponDataTable[THOMPSON].controlability, 1.0f);
}

}  // namespace
