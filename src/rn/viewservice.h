// The renderer's view service: what the renderer shows that only the layers above it know. Each
// frame the camera asks for the player's eye and view angles (the persona), the vehicle's motion
// tilt of the view, the end of the frame's camera shake and where the weapons' round drawer
// stands; the spawn view asks for the ground's height (the terrain); during start-up every
// module's steps report to the loading screen, which belongs to the shell (its status line and its
// pump). The shell installs it once, before the graphics layer starts (sysmainInstallViewer), for
// the life of the process; the neutral table leaves every part out (the eye at the origin, no
// tilt, no ground, no loading screen).
#pragma once

#include "app/core/servicelist.h"
#include "ogl/pi.h"

// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define RN_VIEW_SERVICE_ENTRIES(ENTRY)                                                                       \
  ENTRY(void, eyeView, (piVECTOR* position, piVECTOR* angles))                                               \
  ENTRY(void, tiltView, (piMATRIX* inOut))                                                                   \
  ENTRY(void, shakeDone, ())                                                                                 \
  ENTRY(void, placeRoundDrawer, (const float eye[3], const float viewAxis[3]))                               \
  /* The ground's height under a render-space point (z down), non-zero when that ground is loaded: the spawn \
     view stands on it; without it no ground is known and the spawn view waits. */                           \
  ENTRY(int, groundHeight, (float x, float y, float* height))                                                \
  /* Shows a status key on the loading screen (localised when the table has it). */                          \
  ENTRY(void, status, (const char* key))                                                                     \
  /* Redraws the loading screen, keeps the network alive, notices a quit. */                                 \
  ENTRY(void, pump, ())

struct RN_VIEW_SERVICE {
  RN_VIEW_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// The installed table, or the neutral one.
const RN_VIEW_SERVICE& rnViewService();
// Installs the table (null puts back the neutral one).
void rnViewServiceInstall(const RN_VIEW_SERVICE* service);
