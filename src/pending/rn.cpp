// Renderer start-up is not built yet: the game runs offline with an empty world.
#include "rn/rn.h"

#include "app/gameloop.h"
#include "ob/ob.h"
#include "ui/ui.h"

int rnOnline = 0;
int rnLoadingScreenShown = 0;

// No game server can be reached yet: always offline.
int rnConnectParams() {
  rnOnline = 0;
  return 1;
}

// Until the renderer's start-up exists, the object start-up, the material file, the camera reset,
// the interface's start-up and the frame loop's own load-time step are the whole start-up (the
// real rnmainInit runs them around the world's loading); non-zero on success.
int rnmainInit() {
  if (!obmainInit()) return 0;
  obLoadMaterials();
  rnCameraReset();
  uiInit();
  if (gameloopInit() != 0) return 0;
  uiLoadGameScript();
  uiLoadScreen(rnOnline ? "persona" : "offline", true, true);
  return 1;
}

// The first frame hands the loop to the frame callback and restarts the frame-rate count.
int rnFirstFrame() {
  piSetStartupCallback(nullptr);
  piSetFrameCallback(gameloopFrame);
  piResetFrameRate();
  rnLoadingScreenShown = 0;
  return 1;
}

void rnlogoSetStatus(const char* format, ...) {}

void rnLogoPump() {}

int rnLogoHide() { return 1; }

void rnLogoClearLoading() { rnLoadingScreenShown = 0; }

// The near distance of the projection until the sky sets it.
int rnGetSkyLevel(float* out) {
  if (out) *out = 0.25f;
  return 0;
}

int rnCameraUpdate() { return 1; }

void rnSetCamera(const piMATRIX* placement) {}

int rnSetFog(piRGBA colour, float start, float end) { return 1; }
