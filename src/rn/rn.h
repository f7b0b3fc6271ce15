// Renderer start-up, the splash and loading screen, the camera and the frame's fog values.
#pragma once

#include <cstdint>

#include "client/online.h"
#include "ogl/pi.h"

// Set while the start-up loading screen is showing; the text parser pumps the screen meanwhile.
extern int rnLoadingScreenShown;


// The start-up steps of every module report to the loading screen through these (the renderer's
// view service, rn/viewservice.h); without an installed screen both calls do nothing.
// Formats a status key (at most 127 characters) and shows it on the loading screen.
void rnlogoSetStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Services the start-up loading screen once while it shows.
void rnLogoPump();

// Copies the near-distance level that the sky sets each frame; 0.
int rnGetSkyLevel(float* out);
// Stores the fog start and end (the end is the far culling distance) and applies the fog
// render states; 1.
int rnSetFog(piRGBA colour, float start, float end);

// ---- camera and view matrices ---------------------------------------------------------------

// The camera values published each frame.
struct RNCAMERA {
  float angles[3];       // radians, as the persona code gave them
  float position[3];     // the eye's drawing-space position negated
  float axes[3][3];      // columns 0, 1 and 2 of the camera rotation
  float translation[3];  // row 3 of the camera matrix
};
extern RNCAMERA rnCamera;

// matrix = matrix x Rz(angles[2]) x Ry(angles[1]) x Rx(angles[0]); returns matrix.
piMATRIX* rnBuildRotation(piMATRIX* matrix, const float angles[3]);
// The per-frame camera step: eye, camera matrix, published values, frustum, view matrices.
void rnUpdateCamera();
// The camera step of the world update; 1.
int rnCameraFrame();
// Zero angles and position, identity view matrix, then one camera step.
void rnCameraReset();
// The view the camera takes while the persona has no vehicle in the world: from the world
// position (x, y), `height` world units above the ground there (while that ground is not loaded,
// above its height when last loaded, 0 before), looking toward `heading` (radians from north
// toward east), `pitch` radians below the horizon.
void rnSetSpawnView(double worldX, double worldY, float heading, float pitch, float height);
void rnClearSpawnView();
// While the camera looks from the spawn view (no player in the world), where the world origin and
// the terrain's cells are to follow: the spawn point as a negated render-space eye across the
// ground, as the persona's eye view gives its eye; known before the ground there is loaded (the
// cells load because the viewer stands there). False while the camera is the player's.
bool rnSpawnViewViewer(float* negEyeX, float* negEyeY);
// ---- start-up and loading screen -------------------------------------------------------------

// The connection parameters: reads bypass, ticket file or server options and sets rnOnline; 0
// when the given parameters are bad, 1 otherwise (also offline).
int rnReadConnectionParams();
// The parameters read (address in host order).
void rnGetConnectionParams(uint32_t* address, uint32_t* account, uint32_t* oneTime, uint16_t* port);
// Overwrites the address, port and one-time value once the login is done: they are not kept.
void rnForgetConnectionParams();
int rnSetDefaultStates();
// Fog from the terrain's view distance (0.3 and 0.95 of it) and the configured colour; 1.
int rnInitFog();
void rnSetFogNear(float value);
void rnSetFogFar(float value);
void rnSetFogColor(piRGBA colour);
float rnGetFogNear();
float rnGetFogFar();
int rnGetFogSettings(piRGBA* colour, float* start, float* end);
int rnSetSkyLevel(float value);
// Fills the loading screen's part of the game's network handlers (client/nethandlers.h); part of
// the start-up.
void rnRegisterClientHandlers();
