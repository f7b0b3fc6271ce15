// The renderer's view service: what the renderer shows that only the layers above it know. Each
// frame the camera asks for the player's eye and view angles (the persona), the vehicle's motion
// tilt of the view, the end of the frame's camera shake and where the weapons' round drawer
// stands; the spawn view asks for the ground's height (the terrain); during start-up every
// module's steps report to the loading screen, which belongs to the shell (its status line and its
// pump). The shell installs it once, before the graphics layer starts (sysmainInstallViewer), for
// the life of the process; the neutral table leaves every part out (the eye at the origin, no
// tilt, no ground, no loading screen).
#pragma once

#include "ogl/pi.h"

struct RN_VIEW_SERVICE {
  void (*eyeView)(piVECTOR* position, piVECTOR* angles) = nullptr;
  void (*tiltView)(piMATRIX* inOut) = nullptr;
  void (*shakeDone)() = nullptr;
  void (*placeRoundDrawer)(const float eye[3], const float viewAxis[3]) = nullptr;
  // The ground's height under a render-space point (z down), non-zero when that ground is loaded:
  // the spawn view stands on it; without it no ground is known and the spawn view waits.
  int (*groundHeight)(float x, float y, float* height) = nullptr;
  // Shows a status key on the loading screen (localised when the table has it).
  void (*status)(const char* key) = nullptr;
  // Redraws the loading screen, keeps the network alive, notices a quit.
  void (*pump)() = nullptr;
};
// The installed table, or the neutral one.
const RN_VIEW_SERVICE& rnViewService();
// Installs the table (null puts back the neutral one).
void rnViewServiceInstall(const RN_VIEW_SERVICE* service);
