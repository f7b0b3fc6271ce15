// The game's start-up, run by the shell: every module brought up in its fixed order behind the
// loading screen, and the loading screen itself (intro movies, splash, progress and status). The
// modules below report their progress to the screen through the renderer's loading-screen hooks
// (rnlogoSetStatus, rnLogoPump), which the shell installs here.
#pragma once

// Brings every game module up in order behind the loading screen; non-zero on success.
int rnmainInit();
// The start-up background picture ("BACK.PCX"), -1 before it loads.
int rnGetBackgroundTexture();

// The loading screen's parts of the renderer's view service (rn/viewservice.h): shows a status key
// (localised when the string table has it) and pumps the screen, the network and the quit check.
void splashShowStatus(const char* key);
void splashPump();
// Plays the intro, shows the splash screen and opens the loading screen; 1.
int rnLogoShow();
// Closes the loading screen and stores the load time ("app.loadtime"); the store's result.
int rnLogoFinish();
void rnLogoClearFlag();
// The frame driver's one-shot start-up callback: hands the loop to the frame callback; 1.
int rnStartupFrame();
// Polls input once: 1 when a key or button went down.
int rnAnyInput();
// What the loading screen shows: the progress value, the expected load time and the status
// text (null while the screen is closed).
float rnLogoProgress();
int rnLogoExpectedLoadTime();
const wchar_t* rnLogoStatus();

// Installs the tables the vehicles, weapons, effects and animated models reach the persona, the
// interface, the lessons and the input map through (at start-up, and in the tests of the code
// that calls up through them).
void startupInstallSimulationUplinks();
// Every module's part of the game's network handlers (client/nethandlers.h), filled before the
// first connection.
void startupInstallClientHandlers();
// The world objects' scene service and the terrain's world service (ob/sceneservice.h,
// trn/worldservice.h), filled before the world list loads.
void startupInstallWorldHooks();
// The service the sky reaches the player's vehicle, the effects and the ground-surface table
// through (sky/simulationservice.h), filled before the sky loads.
void startupInstallSkyUplinks();
// The shell service (app/core/shellservice.h): the settings store, the surface size, the pump of
// the loading screen while a file is parsed; installed when the settings load (cfgLoad) and in the
// tests' support.
void startupInstallShellService();
// Whether every service that records its installation (app/core/services.h) is installed; prints
// "QX3OL start-up: not installed: <names>" when one is not. At the end of start-up and in the tests'
// support.
bool startupCheckServices();
// The tables the strategic map, the interface and the persona reach the interface modules above
// them through (map/hostservice.h, ui/playerservice.h), filled before the
// interface starts.
void startupInstallInterfaceUplinks();
