// The interfaces of the subsystems not built yet: every declared name links exactly once, and
// the neutral values that callers depend on hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file.h"
#include "app/gameloop.h"
#include "app/sys.h"
#include "fp/fp.h"
#include "fx/fx.h"
#include "kaui/src/MessageHandler.h"
#include "kaui/src/ScriptObject.h"
#include "kaui/src/View.h"
#include "lua/lua.h"
#include "map/map.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "ui/ui.h"
#include "veh/veh.h"

namespace {

// Collects the addresses of every declared function and variable, so a name without a
// definition fails the link.
struct Linked {
  // One entry per streamed name, in streaming order. Only the final loop of the link test reads
  // it.
  std::vector<bool> seen;
  // The template takes each address with its own type, so functions of different signatures and
  // plain variables can share one chain. An overloaded name could not be streamed this way,
  // because T could not be deduced from it.
  template <class T>
  Linked& operator<<(T address) {
    // Taking the address at the call is what makes the linker demand a definition; the stored flag
    // only gives the test something to check at run time.
    seen.push_back(address != nullptr);
    return *this;
  }
};

TEST(PendingTest, EveryDeclaredNameIsDefined) {
  Linked l;
  // World objects and renderer start-up.
  l << &obWorldMatrix << &obShadersInit << &obSetDrawHook << &obDrawObjects
    << &obShadersUpdate << &obmainUpdate << &obProcessDeferred << &obUpdateCollisionList
    << &obMgrLoadModel << &obRegisterMaterial << &popupFrame << &obLensFlareReset << &obLensFlareDraw;
  // The chain mixes variables with functions: rnOnline is an integer, so its & is needed to pass a
  // pointer that can be compared with nullptr.
  l << &rnOnline << &rnLoadingScreenShown << &rnReadConnectionParams << &rnmainInit << &rnStartupFrame
    << &rnlogoSetStatus << &rnLogoPump << &rnLogoFinish << &rnLogoClearFlag << &rnGetSkyLevel
    << &rnCameraFrame << &rnSetFog;
  // Vehicle physics model, vehicles, infantry.
  l << &mlInitControlTables << &mlInit << &mlUpdateControls << &mlDrawFastEngineParts
    << &mlSetSpawnObject << &mlSetSpawnPosition;
  l << &vehmainInit << &vehmainUpdate << &vehPositionUpdateTick << &vehmainPostRender
    << &vehtagSetMode << &vehtagDraw << &vehtagShowUntil << &autogunInit << &autogunUpdate
    << &vehTypeGetBySpec << &vehcommRequestVehicle << &vehcommProcessVehicleRequestResponse
    << &vehProcessPositionUpdate << &vehRemoveVehicle << &vehProcessVehicleHit
    << &vehProcessMobileSpawnUpdate << &vehmainDespawn
    << &vehmainFindVehicleByChatHandle << &vehmainRemoveSTO;
  l << &fpFPSFrame << &fpLoadWeaponData << &fpFPSResupply << &fpFPSSetTableContact;
  // Effects and sound.
  l << &fxUpdate << &fxMirrorUpdate << &fxDrawClutter << &fxDrawSpritePass << &uiSoundUpdate
    << &fxSpawnEffect << &fxKillEffect << &fxSoundAlloc << &fxSoundSetName
    << &fxSoundSetPosition << &fxSoundSetPriority << &fxSoundSetPlayMode << &fxSoundSetVolume
    << &fxSoundSetPitch << &fxSoundSetPositionMode << &fxSoundSetMaxDistance
    << &fxSoundSetRefDistance << &fxSoundSetFlags << &fxSoundSetMaxPlayTime
    << &fxSoundSetEndCallback << &fxSoundSetCallbackData << &fxSoundStart;
  // Persona.
  l << &persLoadSettings << &persPersonaUpdate << &persSightInit << &persBombsightInit
    << &persSightUpdate << &persSpawnEyeSprites << &persComputeEyeView << &persDrawScreenEffects
    << &persDrawScreenOverlays << &persDrawSightNodes << &persReadoutReset << &persHUDSampleFrameTime
    << &persRankGet << &persRankName << &persGetVehicle << &persKillCrew
    << &persGetLocalMLModel;
  // Strategic map, sky, tutorial.
  l << &uiMapSetPlayerIconState;
  l << &treeShaderEnabled << &trnSkyUpdate << &trnSkyDraw << &trnSkyDrawStars
    << &trnSkyDrawClouds << &skyCloudsUpdate;

  // By the time this runs the link has already succeeded, so a missing definition shows up as a
  // build error and not as a failed expectation here.
  for (bool s : l.seen) EXPECT_TRUE(s);

  // Classes whose constructors and destructors are pending too.
  kaui::View view;
  kaui::MessageLoop loop;
  EXPECT_EQ(view.FindView("anything"), nullptr);
}

// The frame's stages must succeed offline with nothing built.
TEST(PendingTest, OfflineFrameStagesSucceed) {
  EXPECT_NE(fpFPSFrame(), 0);
  EXPECT_NE(trnSkyDraw(), 0);
  EXPECT_NE(obDrawObjects(1), 0);
  EXPECT_NE(obLensFlareDraw(), 0);
}

// Only the address matters to the test, as a hook that is not null; the result code checked below
// belongs to obSetDrawHook.
int hookCalls(int before) { return 1; }

// "Nothing there" differs by function: 0 for a spawned effect, -1 for a sound, a texture or a
// posted message, and null for a vehicle or rank record. A caller testing for the wrong one would
// take a failure for a valid handle.
TEST(PendingTest, ResultCodesFollowTheirConventions) {
  EXPECT_EQ(obSetDrawHook(nullptr, 1), 0);
  EXPECT_EQ(obSetDrawHook(&hookCalls, 2), 1);

  // The values outside 0 to 2 must read back as 0. Mode 3 comes right after 2, so its 0 shows that
  // a bad mode resets the setting and does not keep the previous one.
  struct { int mode, result; } modes[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}};
  for (auto m : modes) {
    // The cast turns -1 into the largest unsigned value, so it is tested as a mode far above the
    // range.
    vehtagSetMode(unsigned(m.mode));
    EXPECT_EQ(vehtagGetMode(), m.result) << m.mode;
  }

  FLOAT64VECTOR at{1.0, 2.0, 3.0};
  piVECTOR dir{0.0f, 0.0f, 1.0f};
  EXPECT_EQ(fxSpawnEffect("smoke", &at, &dir, 0), 0);
  EXPECT_EQ(fxSoundAlloc(), -1);
  EXPECT_EQ(uiGetTexture("ui/none.bmp"), -1);
  EXPECT_EQ(persGetVehicle(), nullptr);
  EXPECT_EQ(persRankGet(1), nullptr);
  // The comparison also fails on a null pointer, so the name has to be a real, empty wide string.
  EXPECT_STREQ(persRankName(1, 1, 1), L"");
  // The event code comes back unchanged, 7 for 7, even with no data attached.
  EXPECT_EQ(uiGameEvent(7, nullptr), 7);
  EXPECT_EQ(kaui::MessageLoop().PostMessage(nullptr, nullptr, nullptr), -1);
}

TEST(PendingTest, OutArgumentsAreFilledOrLeftAloneSafely) {
  // The nines make a skipped write visible, since an untouched component would fail the comparison
  // with 0.
  piVECTOR eye{9.0f, 9.0f, 9.0f}, angles{9.0f, 9.0f, 9.0f};
  persComputeEyeView(&eye, &angles);
  EXPECT_EQ(eye.x, 0.0f);
  EXPECT_EQ(angles.z, 0.0f);
  // Both outputs are optional; this call passes simply by returning.
  persComputeEyeView(nullptr, nullptr);

  // Starting below zero proves the level is written even though the function returns 0.
  float level = -1.0f;
  EXPECT_EQ(rnGetSkyLevel(&level), 0);
  EXPECT_GT(level, 0.0f);
  EXPECT_EQ(rnGetSkyLevel(nullptr), 0);
}

TEST(PendingTest, AwayMessageSwitchKeepsItsValue) {
  EXPECT_EQ(uiGetAfkTime(), 0);
  uiSetAfkSent(true);
  EXPECT_TRUE(uiGetAfkSent());
  // Switching back off checks the other direction and leaves the flag, which outlives this test,
  // cleared.
  uiSetAfkSent(false);
  EXPECT_FALSE(uiGetAfkSent());
}

}  // namespace
