// What the program tests share: a started program with its output on a pipe, shell commands,
// the program's windows found by title, the launcher's "Play offline", the window's quit request,
// a picture of a window read from the X server, and for the online tests the loopback test host
// on ports the system chooses, a settings store naming its authentication server and the
// launcher's login on "Play online".
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/tempdir.h"

// The program and the loopback test host under test ("" when the build has no test host). The build
// writes their paths into a source of their own, so that the test files compile to the same objects
// whatever folder the checkout is in (and a fresh checkout reuses the compiler cache's results).
extern const char* const qx3ProgramPath;
extern const char* const qx3TestHostPath;
// The program's data folder as the build makes it (the packed demo data), and the checkout.
extern const char* const qx3ProgramDataPath;
extern const char* const qx3SourcePath;
#define QX3_PROGRAM qx3ProgramPath
#define QX3_TESTHOST qx3TestHostPath

namespace qx3prog {

// A started program with its standard output (and error) on a pipe.
class Child {
public:
    pid_t pid = -1;
    int out = -1;
    std::string text;

    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env);
    // Reads output until `needle` has appeared (at or after the offset `from` of the text) with
    // the rest of its line, or the time is up (0: only what is there now).
    bool waitFor(const std::string& needle, int seconds, size_t from = 0);
    // Reads output until `done()` holds or the time is up; true when it held. For conditions on
    // more than one line (a count of lines, the step log's lines after a point).
    bool waitUntil(const std::function<bool()>& done, int seconds);
    // Reads what the program prints for `milliseconds`: keeps the pipe drained (a full pipe
    // would stop the program) while the test waits on something other than its output.
    void read(int milliseconds);
    // Reads what comes within `milliseconds`, returning soon after the first output: the wait of a
    // loop that checks the output again as soon as there is more.
    void readSome(int milliseconds);
    // Waits for the exit; the exit status, or -1 on a signal or time-out (then it is killed).
    int waitExit(int seconds);
    // Why this run may log faults (a text key not found, a script error); empty: the run fails
    // the test when its output holds one (checked when the child is destroyed).
    std::string faultsAllowed;
    ~Child();
};

// Fails the running test with each fault line (a text key the program could not resolve, a
// script error) in the program's output, unless `child.faultsAllowed` says why they are expected.
void expectNoFaults(const Child& child);

// Output of a shell command (its standard output), or empty.
std::string run(const std::string& command);

// The id of the child's visible window whose title matches `pattern`, or empty.
std::string findWindow(pid_t pid, const std::string& pattern);

// The game window's size in most program tests.
constexpr int kWindowWidth = 640, kWindowHeight = 480;

// The launcher's "Play offline" up to the game window; the window's id, or empty.
std::string startOffline(Child& child);
// Starts the program in a window of that size with `env` and goes through the launcher's "Play
// offline" (startOffline); the game window's id, or "" when either step failed.
std::string startOfflineWindow(Child& child, const std::vector<std::string>& env, int width = kWindowWidth,
                               int height = kWindowHeight);

// The child's visible window whose title matches, waited for up to `seconds`; empty when none came.
std::string waitForWindow(const Child& child, const std::string& pattern, int seconds = 180);

// The port printed after `label` + " 127.0.0.1:" in a test host's output, or 0.
int portAfter(const std::string& text, const std::string& label);

// Types any name and password into the launcher (Alt+U, Alt+P) and presses "Play online" (Alt+O)
// until the test host `host` logs the launcher's credentials; true then.
bool playOnline(Child& child, Child& host);

// True when tools/testhost is built (else the test should skip).
bool haveTestHost();
// Starts the test host for 900 seconds on ports of the system's choice; the authentication
// server's port, or 0 when the host did not start.
int startTestHost(Child& host, const std::vector<std::string>& extra = {});
// A settings store that names the authentication server (and is authoritative, so no legacy
// settings file is imported over it).
bool writeSettings(const std::string& configHome, int authPort);
// Adds one value (its name, type and value text) to the settings store; false when it cannot.
bool addSetting(const std::string& configHome, const char* name, const char* type, const char* value);
// A settings store (authoritative) that turns the named switches on; false when it was not written.
bool writeSwitchesOn(const std::string& configHome, const std::vector<std::string>& names);
// playOnline, then true when the host has answered the credentials (logged the launcher's login
// and its reply 1).
bool loginOnline(Child& child, Child& host);

// How an online test starts: the test host with `hostArgs` (the ports of the system's choice), a
// settings store in `configHome` naming its authentication server, the program in a window of
// that size logged in on "Play online", the game and chat hosts' logins and the game window (its id
// in *window); with `loaded`, up to the end of the loading screen too. Fails the test (fatally) at
// the first step that does not come, saying which; call it in ASSERT_NO_FATAL_FAILURE.
struct OnlineStart {
    std::vector<std::string> hostArgs;
    bool loaded = true;
    int width = kWindowWidth, height = kWindowHeight;
};
void startOnline(Child& host, Child& child, const std::vector<std::string>& env, const std::string& configHome,
                 const OnlineStart& how, std::string* window);

// The offline screen's spawn choice: the buttons of the spawnable vehicle types in the order of
// "vehicles/vehicles.xml" (the British tank, lorry, towed gun, fighter, rifleman and launch).
// Clicks the type's button (the town is the first one, Ashford) until the program logs the spawn
// request ("[spawn] vehicle type N at ..."); true then.
// The offline rifleman's model and rifle are set up: his spawn is complete.
inline const std::string kRiflemanSetUp = "[fpFPSLoadModels] soldier of kind 0 set up with weapon 6 in slot 0";
constexpr int kSpawnTank = 0, kSpawnLorry = 2, kSpawnGun = 4, kSpawnFighter = 6, kSpawnRifleman = 8, kSpawnLaunch = 10;
bool spawnOffline(Child& child, const std::string& window, int width, int height, int vehicle);
// The same on the persona screen online, where the game host grants the sortie: until the program
// logs that the host reserved the weapon ("[spawn] reserved ..."). The buttons there are the game
// host's spawn list for the British persona, its own types in the same order: `vehicle` counts as
// on the offline screen, and a German type's index names the British button of its kind.
bool spawnThroughHost(Child& child, const std::string& window, int width, int height, int vehicle);
// Starts the test host with `hostArgs` and the program, logs in, chooses the persona and spawns a
// rifleman through the host; the program's window, or empty after a failure (the reason added to
// `why`).
std::string riflemanOnline(Child& host, Child& child, const std::vector<std::string>& hostArgs,
                           const std::vector<std::string>& env, const std::string& home, std::string& why);
// The test host's arguments for a rifleman who enters the world at the dock on the pond, beside a
// friendly launch moored there (its origin 0.5 m over his place), with one other player's tank,
// no hit and no forced exit; `extra` is added.
std::vector<std::string> atTheDockBesideALaunch(const std::vector<std::string>& extra = {});

// The program started offline in a window of that size, the world loaded and `vehicle` spawned from
// the offline screen until the program logs `line` after the spawn request; the window's id, or ""
// with the test failed (saying which step did not come).
std::string spawnedOffline(Child& child, const std::vector<std::string>& env, int vehicle, const std::string& line,
                           int width = kWindowWidth, int height = kWindowHeight);

// One "[mlUpdateVehicle]" line of the own vehicle's step log: the steps of a game second and the
// vehicle's position and speed at its end, whether it floats on water and the frames drawn in it.
struct StepLine {
    int steps = 0, second = 0, frames = 0;
    double x = 0, y = 0, z = 0, speed = 0;
    double heading = 0;  // degrees clockwise from north
    double bank = 0;     // degrees, the right wing down positive
    bool afloat = false;
    double overWater = NAN;  // afloat: the vehicle's height over the drawn water under it
};
// The step lines of the text from the offset `from` on.
std::vector<StepLine> stepLines(const std::string& text, size_t from);
// Reads output until the step log has `count` lines from the offset `from` on, at most `seconds`;
// true then. The first line after a key's release tells that the game seconds of the hold are
// logged.
bool waitForSteps(Child& child, size_t from, size_t count, int seconds = 120);

// Waits until the game has drawn `frames` frames after the offset `from` of its output (its
// vehicle's step lines count them), at most two minutes, so that a picture shows what happened there.
bool waitForFrames(Child& child, size_t from, int frames);

// Holds `keys` down together in the window until `done` answers true (read as the program prints),
// at most `seconds`, then lets them go; whether `done` came. A person holds a key until the
// vehicle has done what they wanted, whatever the machine's speed.
bool holdKeysUntil(Child& child, const std::string& window, const std::vector<std::string>& keys,
                   const std::function<bool()>& done, int seconds = 120);

// Taps a key in the window until the program logs `line` after the first tap, at most 20 taps
// four seconds apart; true then.
bool pressUntil(Child& child, const std::string& window, const std::string& key, const std::string& line);

// Says a line in chat as a fast typist does: Return and the line in one burst of keys 5 ms apart
// (several to a frame), then the Return that sends it; true when the test host logs it whole ("chat line \"<line>\"") within a
// minute. `cut` gets each line the host logged that is only the start of it (a line cut short on
// the way).
bool sayInChat(Child& host, const std::string& window, const std::string& said, std::string* cut);

// Presses a key in the window (held `hold` seconds) until `watched` (the program, or the test host)
// has logged `line`, at most `tries` times; true then.
bool holdUntil(Child& watched, const std::string& window, const std::string& key, const std::string& line,
               double hold = 0.2, int tries = 20);

// Clicks a point of the 1024 x 768 design screen (counted from its top left) with the cursor key
// (Left Alt) held, as a person clicks the HUD's buttons in play, until the program logs `line`
// after the first click, at most `tries` clicks, each held longer than the one before (a slow
// frame must see the key down) and given only once the game has run three seconds past the last
// without the line; true then.
bool altClickDesignUntil(Child& child, const std::string& window, int width, int height, int x, int yFromTop,
                         const std::string& line, int tries = 15);
// Leaves the vehicle by the HUD's "Menu" button (120 x 32 at (892, 724) of the design screen),
// clicked with Left Alt held: it asks first, and the question's "Leave" (120 x 32 at (382, 350))
// is clicked the same way until the program logs "[hud] leaving the vehicle"; true then.
bool leaveByHudMenu(Child& child, const std::string& window, int width, int height);

// Waits until the offline screen is back after `from` and the program has freed the pointer
// (its last "[mouse]" line says so), at most `seconds`; true then. Freeing it puts the pointer back
// where the X server had it just before: a click given earlier can be put back onto the spot of the
// last click in the world (the question's "Leave" lies over the offline screen's "Settings").
bool backOnOfflineScreen(Child& child, size_t from, int seconds = 60);

// Sends the window the user's quit request (Super+Q) until "QX3OL Quit" is printed; true then.
bool quitProgram(Child& child, const std::string& window);
// Clicks a point of the window (pixels from its top left corner).
void clickAt(const std::string& window, int x, int y);
// Clicks a point of the 1024 x 768 design screen, scaled to the window's size.
void clickDesign(const std::string& window, int width, int height, int x, int yFromTop);
// Clicks a point of the design screen until the program logs `line` after the first click; true
// then. A busy program may miss a click, so it is given again, but only after 20 s without the
// line: a second click that came while the first was still on its way would undo what the first
// did (a menu opened and closed again).
bool clickDesignUntil(Child& child, const std::string& window, int width, int height, int x, int yFromTop,
                      const std::string& line);

// A window's pixels as the X server shows them, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // How many distinct colours (quantised to 4 bits a channel) the rectangle holds.
    int colours(int x0, int y0, int x1, int y1) const;
    // How many pixels (r, g, b) of the rectangle `match` accepts.
    int count(int x0, int y0, int x1, int y1, bool (*match)(const uint8_t* rgb)) const;
    // Mean of one channel (0 red, 1 green, 2 blue) over the rectangle.
    double mean(int channel, int x0, int y0, int x1, int y1) const;
    // Writes a binary PPM (for a look at a failing test); false when it cannot.
    bool save(const std::string& path) const;
};

// Reads the window `windowId` (as xdotool prints it) from the display in DISPLAY; false when the
// window is gone or cannot be read (an X error is reported, never fatal to the test).
bool grabWindow(const std::string& windowId, Picture& picture);

// Reads the window while the program is held still (stopped, then let go again): the picture is
// the last frame it drew before it stopped, and `child.text` then holds all it printed before.
// For a frame that stays on the screen only briefly (a short loading's stages).
bool grabHeld(Child& child, const std::string& windowId, Picture& picture);
// Stops the program, runs `action` (clicks, keys) and lets the program go on: all the action gave
// reaches it between two frames, as on a machine too busy to draw in between. False when the
// program could not be stopped (the action is not run then).
bool whileHeld(Child& child, const std::function<void()>& action);

// The X server's key repeat on the test's display turned off while it lives. A key xdotool holds
// longer than it meant to (its process not run for a while on a busy machine) then types its
// letter once, as the person it stands for would.
class KeyRepeatOff {
public:
    KeyRepeatOff();
    ~KeyRepeatOff();
    KeyRepeatOff(const KeyRepeatOff&) = delete;
    KeyRepeatOff& operator=(const KeyRepeatOff&) = delete;
};

// What the program logs for a line the player sends.
std::string saidLine(const std::string& text);
// Every "[chat] the player says" line of the text from the offset `from` on, each in its quotes
// and followed by a space.
std::string linesSaid(const std::string& text, size_t from);

// Grabs the window again and again (reading the program's output meanwhile) until `done` holds
// for the picture or `seconds` have passed; true when it held. `picture` is the last one grabbed,
// for the checks and the failure message. For what the program draws a while after an event (a
// screen change, a world that streams in, a moved clock) on a machine of any speed. `gapMs` is the
// most it reads between two grabs: a short gap for what shows only a few frames (a gun's flash).
bool grabUntil(Child& child, const std::string& window, Picture& picture,
               const std::function<bool(const Picture&)>& done, int seconds = 120, int gapMs = 300);
// Grabs the window until two pictures a second apart agree within the rectangle (fewer than one
// pixel in a hundred differs by more than `tolerance` in a channel) or `seconds` have passed;
// true when they agreed. The drawing there has settled: what streams in has come.
bool grabSettled(Child& child, const std::string& window, Picture& picture, int x0, int y0, int x1, int y1,
                 int seconds = 120, int tolerance = 24);

// The offline screen's "Play": waits until the screen's menu panel is drawn, then clicks the
// button until the panel is gone (a busy program may miss a click), leaving the world in view;
// true then. `picture` is the last one grabbed (the menu when it never went).
bool playOffline(Child& child, const std::string& window, int width, int height, Picture& picture,
                 int seconds = 180);

// Whether the settings dialog shows its About tab: its four lines of dark text, one under the
// other (the Interface tab, open first, has text in that part of the page too, but not in every
// one of those lines' rows).
bool settingsAboutShown(const Picture& picture);

// Whether the offline screen's menu panel is gone from the picture (as playOffline waits for it).
bool offlineMenuGone(const Picture& picture);

// The demo tank's olive paint in the sun (neither a black screen, the brown ground, the green grass
// nor the sky).
bool tankPaint(const uint8_t* p);

// The start view's fire: red high, green well below red but not dark, blue low (an orange the sky,
// the terrain and the buildings never show).
bool fireOrange(const uint8_t* p);

// Saves the picture as `name` beside the test's temporary folder `folder` when the test has failed,
// and into the folder QX3_PICTURES names whenever that is set (to look at the screens).
void keepOnFailure(const Picture& picture, const std::string& folder, const char* name);

// Out of the world through the HUD's "Menu" button (120 x 32 at (892, 724) of the design screen,
// clicked with left Alt held for the cursor) until the offline screen is back; true then.
bool backToOfflineScreen(Child& child, const std::string& window, int width = kWindowWidth,
                         int height = kWindowHeight);
// Steps the offline screen's town button (168 x 28 at (10, 370) of the spawn panel) until the
// program logs `chosen` (e.g. "[spawn] town Ashford chosen"); true then.
bool stepTownUntil(Child& child, const std::string& window, const std::string& chosen, int width = kWindowWidth,
                   int height = kWindowHeight);

// The fixture: its own settings and documents folders; skips when the program is not built.
class Program : public ::testing::Test {
protected:
    qx3test::TempDir home;
    std::vector<std::string> env;
    void SetUp() override;
    // True when an X display and xdotool are there (else the test should skip).
    static bool haveX();
};

}  // namespace qx3prog

// Skips the test when there is no X display or no xdotool.
#define QX3_NEEDS_X()                                  \
    do {                                               \
        if (!qx3prog::Program::haveX())                \
            GTEST_SKIP() << "no X display or xdotool"; \
    } while (0)
