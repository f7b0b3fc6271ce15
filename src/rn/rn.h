// Renderer start-up, the splash and loading screen, the camera and the frame's fog values.
#pragma once

#include "ogl/pi.h"

// The game's online flag: 1 while the game runs connected to a game host, 0 offline.
extern int rnOnline;
// Set while the start-up loading screen is showing; the text parser pumps the screen meanwhile.
extern int rnLoadingScreenShown;

// Reads the game-server connection parameters from the options (bypass, ticket, serverip) and
// sets rnOnline; 0 when the given parameters are bad, 1 otherwise (also offline).
int rnConnectParams();
// Brings every game module up in order behind the loading screen; non-zero on success.
int rnmainInit();
// Start-up callback of the first game frame: hands the loop to the frame callback; 1.
int rnFirstFrame();

// Formats a status key (at most 127 characters), localises it and shows it on the loading screen.
void rnlogoSetStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Services the start-up loading screen once while it shows.
void rnLogoPump();
// Removes the splash view and stores the load time ("app.loadtime").
int rnLogoHide();
// Clears the loading-screen flag.
void rnLogoClearLoading();

// Copies the near-distance level that the sky sets each frame; 0.
int rnGetSkyLevel(float* out);
// Per frame: recomputes the camera motion values when the 50 ms ticks advanced; 1.
int rnCameraUpdate();
// Publishes the camera's view transform to the frustum tests and the graphics layer.
void rnSetCamera(const piMATRIX* placement);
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
