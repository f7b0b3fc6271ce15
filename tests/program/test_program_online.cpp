// The program online against the loopback test host: tools/testhost runs the authentication
// server, the game host and the chat host on 127.0.0.1; the launcher, pointed at the
// authentication server by its "launcher.authserver" setting, logs in with a typed name and
// password on "Play online"; the game connects to the game host and its chat host behind the
// loading screen and then shows the persona screen. There the player chooses a persona that the
// game host confirms, spawns the tank through the game host (a mission joined, the weapon
// reserved, the spawn answered and the connection moved to the world host), shoots at a host tank
// standing ahead (the host logs the hit zone by zone; a second hit destroys it and its hulk
// shows), fires into the hangar's side (the host logs the building's damage and drops a shell onto the tank), sees
// the host's tank drive near (its wheels and tracks turning) and its fighter's tracers, chats, is
// fired at and hit by the host's tank, leaves the vehicle and gets the host's mission results; then spawns again as the rifleman,
// fires, throws a grenade (which the host is told of), and leaves again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// The turret's damage hides the turret and its gun with it (the barrel does not hang in the
// air), and the hulk switch that follows hides the rest of the tank's body and leaves nothing
// of the gun to hide.
void checkTurretTakesItsGun(Child& child, size_t from)
{
    const std::string line = "[vehmodel] vehicle 5001: turret hides gun, turret";
    EXPECT_TRUE(child.waitFor(line, 60, from)) << child.text.substr(from);
}

void checkHulkHidesTheBody(Child& child, size_t from)
{
    const std::string line = "[vehmodel] vehicle 5001: the hulk hides ";
    ASSERT_TRUE(child.waitFor(line, 60, from)) << child.text.substr(from);
    const size_t at = child.text.find(line, from);
    const std::string hidden = child.text.substr(at, child.text.find('\n', at) - at);
    EXPECT_NE(hidden.find("body"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("gun"), std::string::npos) << hidden;
}

// The shell the host dropped onto the player's tank damaged its turret beyond its failure level:
// the physics model's visual damage destroys the turret component, and the vehicle manager shows
// its damage and throws the turret's piece off.
void checkOwnTurretDamaged(Child& child, size_t from)
{
    for (const char* line : {"[mlShowVisualDamage] \"turret\" destroys turret",
                             "[vehThrowDebris] vehicle 5001: 1 pieces of its turret fly off"})
        EXPECT_TRUE(child.waitFor(line, 60, from)) << line << "\n" << child.text.substr(from);
    checkTurretTakesItsGun(child, from);
}

// The host's killing hit strikes the tank's hull, where its rounds are stowed: their damage shows
// and burns the tank out. It turns into its hulk (the crew are killed), and the death view's
// outside camera, which looks down at it, shows the hulk burnt to rust (red well over green and
// blue, sunlit or shaded) in the middle of the picture.
void checkOwnTankBurnsOut(Child& child, const std::string& window, const std::string& folder, size_t from)
{
    for (const char* line : {"[mlStepComponent] ammunition shows its damage",
                             "[mlShowVisualDamage] \"ammunition\" destroys ammunition",
                             "[mlShowVisualDamage] ammunition turns the vehicle into its hulk",
                             "[vehSwitchToHulk] vehicle 5001 shows its hulk"})
        EXPECT_TRUE(child.waitFor(line, 60, from)) << line << "\n" << child.text.substr(from);
    checkHulkHidesTheBody(child, from);
    auto rust = [](const uint8_t* c) { return c[0] > c[1] + 30 && c[0] > c[2] + 40; };
    int best = 0;
    Picture picture;
    grabUntil(child, window, picture, [&](const Picture& p) {
        const int w = p.width, h = p.height;
        best = std::max(best, p.count(3 * w / 8, 3 * h / 8, 5 * w / 8, 5 * h / 8, rust));
        return best >= 1000;
    }, 60);
    std::printf("[ the death view: at most %d rust pixels in the middle of the picture ]\n", best);
    keepOnFailure(picture, folder, "online-own-hulk.ppm");
    EXPECT_GE(best, 1000) << "the tank's hulk is not drawn in the middle of the death view";
}

// The host's records of the player's tank at rest: each own state carries the tank's centre of
// mass, which the placement put a known height above the tank's origin (on the ground under its
// middle); taken back by that height, the records keep the origin within 0.5 m of the ground the
// placement found under it: the tank rests on its running gear.
void checkRestsOnTheGround(Child& child, Child& host, size_t placedAt)
{
    const std::string groundLine = "[mlPlaceVehicle] the origin ";
    const size_t at = child.text.find(groundLine, placedAt);
    double above = 0, ground = 0, centre = 0;
    ASSERT_NE(at, std::string::npos) << child.text.substr(placedAt);
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + groundLine.size(),
                          "%lf m above the ground at %lf m, the centre of mass %lf m above it", &above, &ground,
                          &centre),
              3)
        << child.text.substr(at, 120);
    const std::string record = "[testhost] own state: vehicle 5001 at ";
    child.waitUntil([&] {
        host.waitFor("\x01", 0);
        size_t n = 0;
        for (size_t r = host.text.find(record); r != std::string::npos; r = host.text.find(record, r + 1))
            ++n;
        return n >= 20;
    }, 120);
    int records = 0;
    double lowest = 1e9, highest = -1e9;
    for (size_t r = host.text.find(record); r != std::string::npos && records < 20; r = host.text.find(record, r + 1)) {
        double x = 0, y = 0, z = 0;
        if (std::sscanf(host.text.c_str() + r + record.size(), "%lf %lf %lf", &x, &y, &z) != 3)
            continue;
        ++records;
        lowest = std::min(lowest, z - centre - ground);
        highest = std::max(highest, z - centre - ground);
        EXPECT_NEAR(z - centre, ground, 0.5) << "own state " << records << " at " << z << " m";
    }
    std::printf("[ the host's first %d records put the tank's origin %.2f to %.2f m above the ground at %.2f m ]\n",
                records, lowest, highest, ground);
    EXPECT_GE(records, 20);
}

// The host's first tank ("Gegner", vehicle 6001) fires its gun at the player's vehicle now and
// then: its updates lay its turret on the player and carry its gun station's fire bit, and the
// client fires the round from the tank's gun here, towards the player's vehicle. Its killing hit
// on the player's vehicle comes right after one of its shots.
void checkHostTankFires(Child& child, Child& host)
{
    EXPECT_TRUE(host.waitFor("[testhost] tank 6001 fires its gun at the player's vehicle", 30)) << host.text;
    const std::string shot = "[vehUpdateWeaponFire] vehicle 6001 (Panzerwagen_1) fires station 1: a ";
    ASSERT_TRUE(child.waitFor(shot, 30)) << child.text;
    const size_t at = child.text.find(shot);
    const std::string line = child.text.substr(at, child.text.find('\n', at) - at);
    std::printf("[ %s ]\n", line.c_str());
    double bearing = 0, distance = 0, towards = 0;
    const size_t from = line.find(" on bearing "), off = line.find("; the player's vehicle ");
    ASSERT_TRUE(from != std::string::npos && off != std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + from, " on bearing %lf", &bearing), 1) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + off, "; the player's vehicle %lf m off on bearing %lf", &distance, &towards), 2)
        << line;
    EXPECT_LT(distance, 120) << line;
    EXPECT_LT(std::fabs(std::remainder(bearing - towards, 360.0)), 15) << line;
    // The host's killing hit on the player's vehicle follows a shot of the tank.
    const size_t hit = host.text.find("[testhost] killing hit on vehicle 5001");
    ASSERT_NE(hit, std::string::npos) << host.text;
    const std::string before = host.text.substr(0, hit);
    const size_t fired = before.rfind("[testhost] tank 6001 fires its gun at the player's vehicle\n");
    EXPECT_TRUE(fired != std::string::npos && before.find('\n', fired) + 1 == before.size()) << host.text;
}

// The journey's steps, shared by the tests of its two sorties: the test host and the program,
// logged in online through the launcher; the persona chosen; the player's vehicle left through
// the HUD, with the host's mission results; the results screen left for the persona screen.
class OnlineJourney : public Program {
protected:
    Child host;
    Child child;
    std::string window;
    int sorties = 0;

    // The test host with `hostArgs`; the program started with its settings naming the host and
    // logged in on "Play online", up to its window (the loading screen may still be up).
    void login(const std::vector<std::string>& hostArgs)
    {
        ASSERT_NO_FATAL_FAILURE(startOnline(host, child, env, home.path() + "/config", {hostArgs, false}, &window));
    }

    // The first persona row (at the top of the list, 168 from the top of the design screen) is
    // chosen; the game host confirms it.
    void choosePersona()
    {
        for (int i = 0; i < 20 && !host.waitFor("persona 1001 chosen", 5); ++i)
            clickDesign(window, 640, 480, 512, 180);
        ASSERT_NE(host.text.find("persona 1001 chosen"), std::string::npos) << host.text << child.text;
        EXPECT_TRUE(child.waitFor("[client] persona 1001 confirmed by the game host", 60)) << child.text;
    }

    // How often a line is in the program's output from an offset on, and in the host's.
    int countFrom(const std::string& line, size_t from) const
    {
        int n = 0;
        for (size_t at = child.text.find(line, from); at != std::string::npos; at = child.text.find(line, at + 1))
            ++n;
        return n;
    }
    int hostCount(const std::string& line) const
    {
        int n = 0;
        for (size_t at = host.text.find(line); at != std::string::npos; at = host.text.find(line, at + 1))
            ++n;
        return n;
    }

    // A picture of the window with more than `colours` colours, kept under its name.
    void snapshot(const char* name, int colours)
    {
        Picture picture;
        ASSERT_TRUE(grabWindow(window, picture));
        EXPECT_GT(picture.colours(0, 0, picture.width, picture.height), colours) << name;
        keepOnFailure(picture, home.path(), name);
    }

    // The HUD's menu button asks, and the question's "Leave" (each clicked while the cursor key,
    // left Alt, shows the cursor) leaves the vehicle: the host takes the world exit and sends the
    // mission results, and the results screen comes.
    void leave()
    {
        ++sorties;
        const size_t from = child.text.size();
        ASSERT_TRUE(leaveByHudMenu(child, window, kWindowWidth, kWindowHeight)) << child.text.substr(from);
        // The host answers each world exit with the results, takes the player out of the world and
        // moves him back to the game host; once moved, the client tells it he is back in the menus.
        for (const char* line : {"mission results sent to 1 connections", "the player is back in the menus"}) {
            child.waitUntil([&] { return host.waitFor("\x01", 0), hostCount(line) >= sorties; }, 120);
            EXPECT_EQ(hostCount(line), sorties) << line << "\n" << host.text;
        }
        for (const char* line : {"[results] Mission 501: accomplished", "[uiShowDespawnScreen] missionresults"}) {
            child.waitFor(line, 120, from);
            EXPECT_EQ(countFrom(line, from), 1) << line << "\n" << child.text.substr(from);
        }
        // The cursor key is let go on the results screen, outside play.
        run("xdotool windowfocus --sync " + window + " keyup alt 2>/dev/null");
    }

    // The results screen's button (120 x 36 at 240, 20 of the 600 x 400 screen at 212, 184, from
    // the bottom) goes back to the persona screen.
    void backToPersonas()
    {
        const size_t from = child.text.size();
        for (int i = 0; i < 20 && !child.waitFor("[results] back to the persona screen", 0, from); ++i) {
            clickDesign(window, 640, 480, 212 + 240 + 60, 768 - (184 + 20 + 18));
            child.waitFor("[results] back to the persona screen", 4, from);
        }
        ASSERT_TRUE(child.waitFor("[results] back to the persona screen", 0, from)) << child.text.substr(from);
    }

    // The gunner fires at a target until `watched` logs `line`, laying the gun by the fall of his
    // shot as a person does: a round that strikes nothing it should is followed by a touch of the
    // down arrow, which lowers the gun a little, while its muzzle stands higher than `lowest` m on
    // the vehicle. True once the line came; *seen gets each round's muzzle line. The fire key is
    // held until the round leaves, however long a busy machine takes to fire it.
    bool fireLaying(Child& watched, const std::string& line, double lowest, int rounds, std::string* seen)
    {
        const std::string fired = "[mlWeaponMountUpdate] maingun fired at ";
        for (int round = 0; round < rounds && !watched.waitFor(line, 0); ++round) {
            const size_t from = child.text.size();
            holdKeysUntil(child, window, {"space"}, [&] { return child.waitFor(fired, 0, from); }, 60);
            const size_t at = child.text.find(fired, from);
            if (at == std::string::npos)
                break;
            const std::string shot = child.text.substr(at, child.text.find('\n', at) - at);
            *seen += shot + "\n";
            // The round's flight and the host's word: the line, or three game seconds of the step
            // log after the shot without it (however long a busy machine takes for them).
            const size_t after = child.text.size();
            child.waitUntil([&] { return watched.waitFor(line, 0) || stepLines(child.text, after).size() >= 3; }, 120);
            if (watched.waitFor(line, 0))
                break;
            double x = 0, y = 0, z = 0;
            const size_t muzzle = shot.find("the muzzle at ");
            if (muzzle != std::string::npos && std::sscanf(shot.c_str() + muzzle, "the muzzle at %lf %lf %lf", &x, &y, &z) == 3 &&
                z > lowest)
                run("xdotool windowfocus --sync " + window + " keydown Down sleep 0.4 keyup Down 2>/dev/null");
        }
        return watched.waitFor(line, 0);
    }

    // Each spawn and each exit moved the player's game connection once.
    void checkMoves()
    {
        host.waitFor("\x01", 0);
        EXPECT_EQ(hostCount("moved to the world host"), 2 * sorties) << host.text;
    }

    // The program is asked to quit and ends well (after any failure too, so that it leaves no
    // window behind).
    void TearDown() override
    {
        if (!window.empty() && child.pid > 0 && child.text.find("QX3OL Quit") == std::string::npos) {
            EXPECT_TRUE(quitProgram(child, window)) << child.text;
            EXPECT_EQ(child.waitExit(60), 0) << child.text;
        }
        Program::TearDown();
    }
};

// The first sortie: the loading screen and the persona screen online, the persona chosen, the
// tank spawned through the game host, its fights and its end, and the mission results.
TEST_F(OnlineJourney, PlayOnlineFromThePersonaScreenThroughASortieToTheMissionResults)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    // The host's killing hit on the player's first vehicle comes 70 s after the player's first
    // state (on a slow machine it may come before the sortie's other events are through: its
    // lines are looked for from the spawn on); the forced exit stays off: the player leaves by the
    // HUD's button. Besides its moving tank and fighter, a third vehicle, a tank, stands 15 m
    // ahead of the player's, to be shot at.
    ASSERT_NO_FATAL_FAILURE(login({"-hitafter", "70", "-exitafter", "0", "-players", "3", "-target"}));

    // The loading screen is up while the start-up goes on past the logins: a drawn picture,
    // not a cleared window.
    // (The window is there from the splash on, so the picture is taken within moments of the
    // chat login; the checks stand only when the start-up had not finished around the grab.)
    // The splash and the intro come first: the picture is taken again until the loading layout
    // shows or the start-up is over.
    Picture loading;
    bool grabbed = false;
    for (int i = 0; i < 240 && !grabbed; ++i) {
        child.waitFor("\x01", 0);  // reads what the program printed so far
        const bool loadingBefore = child.text.find("[loading] finished") == std::string::npos;
        ASSERT_TRUE(grabWindow(window, loading));
        child.waitFor("\x01", 0);
        if (!loadingBefore || child.text.find("[loading] finished") != std::string::npos)
            break;
        grabbed = loading.mean(2, 0, 0, loading.width, loading.height) >
                  loading.mean(0, 0, 0, loading.width, loading.height) + 30;
        if (!grabbed)
            child.read(250);
    }
    if (grabbed) {
        EXPECT_EQ(loading.width, 640);
        EXPECT_GT(loading.colours(0, 0, loading.width, loading.height), 4);
        keepOnFailure(loading, home.path(), "online-loading.ppm");
    } else {
        std::printf("note: the start-up finished before the loading screen was grabbed\n");
    }
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // Online the first screen is the persona screen, filled from the host's persona list. The
    // persona list (500 x 400 at (262, 200) of the 1024 x 768 design screen, from the bottom)
    // holds rows of light text on the black page: the picture is taken until they show.
    Picture persona;
    grabUntil(child, window, persona, [](const Picture& p) {
        return p.width == 640 && p.colours(0, 0, p.width, p.height) > 4 &&
               p.colours(164, 480 - 600 * 480 / 768, 476, 480 - 200 * 480 / 768) > 1;
    });
    EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("does not parse"), std::string::npos) << child.text;
    ASSERT_EQ(persona.width, 640);
    EXPECT_GT(persona.colours(0, 0, persona.width, persona.height), 4);
    EXPECT_GT(persona.colours(164, 480 - 600 * 480 / 768, 476, 480 - 200 * 480 / 768), 1);
    keepOnFailure(persona, home.path(), "online-persona.ppm");

    // The chat host learned the player's chat preferences once, after the chat login.
    EXPECT_TRUE(host.waitFor("chat preferences", 30)) << host.text;
    // A second report would come soon after the first: it is given two seconds (nothing marks
    // that none comes).
    host.waitFor("\x01", 2);
    size_t preferences = 0;
    for (size_t at = host.text.find("chat preferences"); at != std::string::npos;
         at = host.text.find("chat preferences", at + 1))
        ++preferences;
    EXPECT_EQ(preferences, 1u) << host.text;


    // Its refresh button (200 x 36 at (560, 110) of the design screen) asks the game host for the
    // persona list again, which the host answers.
    const int x = (560 + 100) * 640 / 1024, y = 480 - (110 + 18) * 480 / 768;
    for (int i = 0; i < 20 && !host.waitFor("map request 1", 4); ++i)
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.3 click 1 2>/dev/null");
    EXPECT_NE(host.text.find("map request 1"), std::string::npos) << host.text;
    // The host then sends its feed again: the news of the town is shown as its game message,
    // and the line with a listed word is masked by the language filter, loaded online.
    EXPECT_TRUE(host.waitFor("[testhost] chat feed to the interface sent", 30)) << host.text;
    EXPECT_TRUE(child.waitFor("[news] game message 129: Ashford", 30)) << child.text;
    EXPECT_TRUE(child.waitFor("[chat] the language filter masked a received line", 30)) << child.text;

    ASSERT_NO_FATAL_FAILURE(choosePersona());

    // The spawn choice beside the persona list spawns through the game host: the player joins the
    // mission from the chosen town (Ashford), reserves the tank at the mission's origin and spawns
    // into it; the host answers with the spawn position at the town's spawn hangar and the
    // activation, and moves the game connection to its world host, where the client, once moved,
    // places the tank and asks for it: the host grants it under its vehicle id and the player's
    // vehicle is made with its physics model.
    const size_t spawned = child.text.size();
    ASSERT_TRUE(spawnThroughHost(child, window, 640, 480, kSpawnTank)) << child.text;
    EXPECT_TRUE(host.waitFor("mission 501 joined", 60)) << host.text << child.text;
    EXPECT_TRUE(host.waitFor("weapon 1.2.2.1 reserved as 7001 at spawn building 20 of cell 13, 235", 60)) << host.text;
    EXPECT_NE(child.text.find("[spawn] reserved Warden_Mk1 for mission 501, spawning", spawned), std::string::npos)
        << child.text.substr(spawned);
    EXPECT_TRUE(host.waitFor("spawn of weapon 7001 on connection", 60)) << host.text;
    EXPECT_TRUE(host.waitFor("moved to the world host as connection", 60)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("vehicle request for type 1.2.2.1 granted as vehicle 5001", 60)) << host.text << child.text;
    EXPECT_TRUE(child.waitFor("[vehcomm] own vehicle 5001: Warden_Mk1, crew position 0, with its physics model", 60))
        << child.text;
    // The granted tank is placed at the spawn point the host named and rests on the ground: its
    // height in the step log stays by the placement's.
    const std::string placed = "[mlPlaceVehicle] placed at ";
    ASSERT_TRUE(child.waitFor(placed, 60)) << child.text.substr(spawned);
    const size_t placedAt = child.text.find(placed, spawned);
    double px = 0, py = 0, pz = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + placedAt + placed.size(), "%lf %lf %lf", &px, &py, &pz), 3);
    EXPECT_NE(child.text.find("spawn object 20 of cell", placedAt), std::string::npos) << child.text.substr(placedAt);
    child.waitUntil([&] { return stepLines(child.text, placedAt).size() >= 5; }, 120);
    const std::vector<StepLine> steps = stepLines(child.text, placedAt);
    ASSERT_GE(steps.size(), 5u) << child.text.substr(placedAt);
    std::printf("[ the granted tank placed at %.2f %.2f %.2f m; %zu s later at %.2f %.2f %.2f m ]\n", px, py, pz,
                steps.size(), steps.back().x, steps.back().y, steps.back().z);
    for (const StepLine& l : steps) {
        EXPECT_NEAR(l.z, pz, 3) << "game second " << l.second;
        EXPECT_NEAR(std::hypot(l.x - px, l.y - py), 0, 5) << "game second " << l.second;
    }
    EXPECT_EQ(child.text.find("Cannot find strat spawn object"), std::string::npos) << child.text.substr(spawned);

    // The player's state reaches the host, whose tank ("Gegner") then drives near the player: it
    // arrives; the host's soldier is seen moving.
    ASSERT_TRUE(host.waitFor("own state of vehicle 5001", 60)) << host.text << child.text;
    checkRestsOnTheGround(child, host, placedAt);
    EXPECT_TRUE(child.waitFor(" of Gegner, side", 60)) << child.text;
    // Its soldier ("Baker") comes with his identity, now that the player has a vehicle to see him
    // from: none of the host's vehicles came before the client knew their types.
    EXPECT_TRUE(child.waitFor("arrives: UK_Rifleman of Baker", 60)) << child.text;
    EXPECT_EQ(child.text.find(" refused\n"), std::string::npos) << child.text;
    EXPECT_TRUE(child.waitFor("[comm] remote vehicle 9001 moved", 60)) << child.text;
    // Its model's wheels turn and its tracks run as it drives.
    EXPECT_TRUE(child.waitFor("12 wheels and 2 track parts turn with its travel", 60)) << child.text;
    // The host's walking riflemen near the start get their animated trooper objects.
    EXPECT_TRUE(child.waitFor("[gr2AnimCreateTrooperObject] the first soldier's trooper object is made", 60))
        << child.text;
    // The host walks the first of them into the start view: his animated figure is drawn.
    EXPECT_TRUE(host.waitFor("[testhost] the first soldier walks from ", 30)) << host.text;
    EXPECT_TRUE(child.waitFor("[gr2AnimDrawSoldier] the first soldier is drawn", 30)) << child.text;
    // The host's fighter fires a burst now and then: its rounds fly with their tracers.
    EXPECT_TRUE(child.waitFor("[weapTracerSprites] the first tracer: tracer_792", 30)) << child.text;
    snapshot("online-play.ppm", 8);

    // A third tank of the host stands 15 m ahead of the player's; the player, in the gunner's seat
    // (key 2), fires the gun at it, the round strikes it and the hit is reported to the host, which
    // logs it. The host then sends the tank's turret destroyed: its piece flies off as debris.
    EXPECT_NE(child.text.find(" of Gegner2, side"), std::string::npos) << child.text;
    // The gun stands level over the tank's turret top at that range: the gunner lowers it round by
    // round until a round strikes (the muzzle stands 2.4 m up on the tank when level; at 1.9 m the
    // line meets the ground short of the target).
    EXPECT_TRUE(holdUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    std::string rounds;
    EXPECT_TRUE(fireLaying(host, "[testhost] hit on vehicle 6003 by vehicle 5001", 1.9, 12, &rounds))
        << rounds << host.text << child.text;
    // The report reaches the host zone by zone as the client sent it: each struck damage zone with
    // its hits and energy code.
    {
        const std::string sentLine = "[vehhit] hit report on vehicle 6003 sent, zones";
        const std::string hostLine = "[testhost] zones of the hit on vehicle 6003:";
        EXPECT_TRUE(child.waitFor(sentLine, 60)) << child.text;
        EXPECT_TRUE(host.waitFor(hostLine, 60)) << host.text;
        auto restOf = [](const std::string& text, const std::string& line) {
            const size_t at = text.find(line);
            if (at == std::string::npos)
                return std::string();
            return text.substr(at + line.size(), text.find('\n', at) - at - line.size());
        };
        const std::string zones = restOf(child.text, sentLine);
        EXPECT_EQ(restOf(host.text, hostLine), zones) << host.text;
        // The first zone: its number, then "c" when it is a component's, "x" hits "/" energy code.
        unsigned zone = 0, hits = 0, code = 0;
        const size_t x = zones.find('x');
        EXPECT_TRUE(std::sscanf(zones.c_str(), " %u", &zone) == 1 && x != std::string::npos &&
                    std::sscanf(zones.c_str() + x, "x%u/%u", &hits, &code) == 2)
            << zones;
        EXPECT_TRUE(zone >= 1 && zone <= 127 && hits >= 1) << zones;
        // The code is the energy the round left in the zone. From the gunner's seat at 15 m the round
        // may glance off the turret and leave less than the zone takes (its minimum): then the code
        // is 0, and the client said what energy the round brought, which is more than none.
        if (code == 0) {
            const std::string under = "[vehhit] vehicle 6003 zone " + std::to_string(zone) + ": ";
            const size_t at = child.text.find(under);
            double joules = 0;
            EXPECT_TRUE(at != std::string::npos && std::sscanf(child.text.c_str() + at + under.size(), "%lf J", &joules) == 1)
                << "energy code 0 with no glancing round logged: " << zones << "\n" << child.text;
            EXPECT_GT(joules, 0) << "the round brought no energy: " << zones;
        }
    }
    EXPECT_TRUE(child.waitFor("[mlWeaponMountUpdate] maingun fired at", 60)) << child.text;
    EXPECT_TRUE(host.waitFor("[testhost] vehicle 6003 loses its turret", 60)) << host.text;
    EXPECT_TRUE(child.waitFor("[vehThrowDebris] vehicle 6003: ", 20)) << child.text;
    snapshot("online-debris.ppm", 8);
    // A second hit destroys it: the host sends its hulk state and the player sees its hulk. With its
    // turret gone the gun is laid lower on its hull.
    rounds.clear();
    EXPECT_TRUE(fireLaying(host, "[testhost] vehicle 6003 is destroyed", 1.9, 12, &rounds))
        << rounds << host.text << child.text;
    EXPECT_TRUE(child.waitFor("[vehSwitchToHulk] vehicle 6003 shows its hulk", 20)) << child.text;
    snapshot("online-hulk.ppm", 8);
    // The gunner (seat 2) turns the turret a quarter turn to the right (the arrow held 4.5 s of its
    // 18 s a turn), away from the tanks; back in seat 1 the gun fires into the hangar's side: the
    // building's damage is summed and goes to the host with the next own state, and the host logs
    // it. The gun showed its flash when it first fired.
    auto pressFor = [&](const char* key, const std::string& line) {
        const size_t from = child.text.size();
        for (int i = 0; i < 10 && child.text.find(line, from) == std::string::npos; ++i) {
            run("xdotool windowfocus --sync " + window + " key " + key + " 2>/dev/null");
            child.waitFor(line, 4, from);
        }
        return child.text.find(line, from) != std::string::npos;
    };
    EXPECT_TRUE(pressFor("2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    // A person's hold of Right: the turret turns away a while, by however much the machine runs.
    run("xdotool windowfocus --sync " + window + " keydown Right sleep 4.5 keyup Right 2>/dev/null");
    // Only the gunner fires the tank's gun: the round leaves from this seat.
    const size_t dropped = child.text.size();  // the shell the host answers with comes after this
    EXPECT_TRUE(holdUntil(child, window, "space", "[vehApplyHit] vehicle 5001 damages object ", 0.5, 20))
        << child.text;
    EXPECT_TRUE(host.waitFor("[testhost] building ", 60)) << host.text;
    EXPECT_NE(child.text.find("[weapMuzzleEffect] the first gun flash: ap_2pdr"), std::string::npos) << child.text;
    // The host answers with a field-gun shell dropped onto the tank. Its copy here strikes the
    // tank and is reported as a hit on its damage zones; the tank's owner (crew position 0) applies
    // the report to its own physics model and sends none (another crew member's client would send
    // it to the host for the owner).
    EXPECT_TRUE(host.waitFor("[testhost] ordnance 7 fired down at the player's vehicle", 60)) << host.text;
    EXPECT_TRUE(child.waitFor("[weapAmmo] relayed he_field struck vehicle 5001 in zone ", 20)) << child.text;
    child.waitFor("[vehhit] vehicle 5001 hit on ", 60, dropped);
    EXPECT_NE(child.text.find("[vehhit] vehicle 5001 hit on ", dropped), std::string::npos)
        << child.text.substr(dropped);
    EXPECT_EQ(child.text.find("[vehhit] hit report on vehicle 5001 sent"), std::string::npos) << child.text;
    EXPECT_EQ(host.text.find("[testhost] hit on vehicle 5001"), std::string::npos) << host.text;
    // The physics model's component step takes the hit on the components of the struck zones.
    child.waitFor("[mlStepComponent] turret takes ", 60, dropped);
    EXPECT_NE(child.text.find("[mlStepComponent] turret takes ", dropped), std::string::npos)
        << child.text.substr(dropped);
    // The shell's damage is beyond the turret's failure level: its damage piece shows.
    EXPECT_TRUE(child.waitFor("[mlStepComponent] turret shows its damage", 60, dropped)) << child.text.substr(dropped);
    checkOwnTurretDamaged(child, dropped);
    EXPECT_TRUE(pressFor("1", "[persEnterVehicle] crew position 1: eye node found")) << child.text;

    // Chat in play: Return gives the chat window's entry line the keys, the typed line goes to the
    // chat host on the second Return, and the host's answer, which repeats it, is shown through the
    // language filter (the line carries a listed word: the client logs that it masked it).
    const std::string masked = "[chat] the language filter masked a received line";
    const size_t chatFrom = child.text.size();
    const std::string said = "darn, a tank";
    std::string cut;
    EXPECT_TRUE(sayInChat(host, window, said, &cut)) << host.text << child.text;
    EXPECT_EQ(cut, "") << "lines cut short at the host";
    child.waitFor(masked, 60, chatFrom);
    EXPECT_EQ(countFrom(masked, chatFrom), 1) << child.text.substr(chatFrom);

    // The host's tank hits the player's: the hit is applied to the tank's damage zones and shown.
    // (Its lines are looked for from the spawn on: only the killing hit burns the tank out.)
    ASSERT_TRUE(host.waitFor("killing hit on vehicle 5001", 240)) << host.text;
    EXPECT_TRUE(child.waitFor("[vehhit] vehicle 5001 hit on 3 zones", 60)) << child.text;
    checkOwnTankBurnsOut(child, window, home.path(), placedAt);
    checkHostTankFires(child, host);
    snapshot("online-hit.ppm", 8);

    ASSERT_NO_FATAL_FAILURE(leave());
    // The results screen, drawn once its line is logged: a picture of more than a cleared window.
    Picture results;
    grabUntil(child, window, results, [](const Picture& p) { return p.colours(0, 0, p.width, p.height) > 4; }, 60);
    snapshot("online-results.ppm", 4);
    ASSERT_NO_FATAL_FAILURE(backToPersonas());
    checkMoves();
    // Back on the persona screen after the sortie, a line said in chat reaches the host whole.
    const size_t heard = host.text.size();
    std::string cutAfter;
    EXPECT_TRUE(sayInChat(host, window, "hello from the sortie", &cutAfter)) << host.text.substr(heard);
    EXPECT_EQ(cutAfter, "") << "lines cut short at the host";
    EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;
}

// The second sortie, after a short first one in the tank: as the rifleman, who fires, watches the
// host's soldier walk, aim, die and leave his body, throws a grenade (which the host is told of),
// and leaves again.
TEST_F(OnlineJourney, TheSecondSortieAsTheRiflemanSeesTheHostsSoldierAndThrowsAGrenade)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    // As in the first sortie's test, without the killing hit (the tank only comes and goes): the
    // host moves its soldier's last round into the view of the player's second vehicle.
    ASSERT_NO_FATAL_FAILURE(login({"-hitafter", "0", "-exitafter", "0", "-players", "3", "-target"}));
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_NO_FATAL_FAILURE(choosePersona());
    ASSERT_TRUE(spawnThroughHost(child, window, 640, 480, kSpawnTank)) << child.text;
    ASSERT_TRUE(host.waitFor("granted as vehicle 5001", 120)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("own state of vehicle 5001", 120)) << host.text << child.text;
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_NO_FATAL_FAILURE(backToPersonas());

    // Spawning again, as the rifleman: the host grants the second vehicle and its traffic comes to
    // him; his rifle fires.
    ASSERT_TRUE(spawnThroughHost(child, window, 640, 480, kSpawnRifleman)) << host.text << child.text;
    EXPECT_TRUE(host.waitFor("reserved as 7002 at spawn building 20", 60)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("granted as vehicle 5002", 60)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("own state of vehicle 5002", 60)) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up", 120)) << child.text;
    EXPECT_TRUE(holdUntil(child, window, "space", "fpFPSFireStep: weapon 6 fired")) << child.text;
    snapshot("online-fire.ppm", 8);
    // The host's soldier walks his circle in the rifleman's view: his body's colour (the British
    // side's, drawn unlit) fills the place where he stands. (From the tank's sight nothing of
    // the ground ahead shows.)
    auto british = [](const uint8_t* p) {
        return std::abs(p[0] - 150) <= 12 && std::abs(p[1] - 120) <= 12 && std::abs(p[2] - 60) <= 12;
    };
    // His figure is looked for above the rifleman's own weapon (whose stock has the same colour).
    struct Figure {
        int count = 0, x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // British pixels and their box
    };
    const int skyline = 290;
    // Only columns left..right count (the whole width by default): once he stands, other things of
    // his colour elsewhere in the view (the other soldier walking, the burning hulk's light) are
    // kept out by looking near where he was.
    auto figureIn = [&](const Picture& p, int left = 0, int right = 1 << 20) {
        Figure f;
        f.x0 = p.width;
        f.y0 = skyline;
        for (int y = 0; y < skyline; ++y)
            for (int x = std::max(0, left); x < std::min(p.width, right + 1); ++x)
                if (british(p.at(x, y))) {
                    ++f.count;
                    f.x0 = std::min(f.x0, x), f.x1 = std::max(f.x1, x);
                    f.y0 = std::min(f.y0, y), f.y1 = std::max(f.y1, y);
                }
        return f;
    };
    int figure = 0;
    {
        Picture picture;
        grabUntil(child, window, picture, [&](const Picture& p) {
            figure = std::max(figure, figureIn(p).count);
            return figure >= 40;
        });
        keepOnFailure(picture, home.path(), "online-soldier.ppm");
    }
    EXPECT_GE(figure, 40) << "pixels of the host's soldier";
    // He fires while he aims (10 s of his 40 s round): the shot is shown at his weapon's fire
    // point, which his body places at his shoulders' height a little in front of him, with its
    // flash and sound.
    const std::string soldierShot = "fired from his weapon's fire point, ";
    ASSERT_TRUE(child.waitFor(soldierShot, 60)) << child.text;
    double height = 0, out = 0;
    EXPECT_EQ(std::sscanf(child.text.c_str() + child.text.find(soldierShot) + soldierShot.size(),
                          "%lf m above his feet and %lf m out", &height, &out),
              2);
    std::printf("[ the host's soldier fills %d pixels; his shot leaves %.2f m above his feet, %.2f m out ]\n", figure,
                height, out);
    EXPECT_GT(height, 0.8);
    EXPECT_LT(height, 2.4);
    EXPECT_LT(out, 1.8);
    // His first shot of a round comes while he moves crouched, his rifle down: it waits until the
    // rifle is up.
    EXPECT_TRUE(child.waitFor("raised his weapon: his held shot shows now", 60)) << child.text;
    // In his last round the host's soldier walks, stands, falls dead and is removed.
    auto shot = [&](const char* name, Picture& p, int left = 0, int right = 1 << 20) {
        EXPECT_TRUE(grabWindow(window, p));
        keepOnFailure(p, home.path(), name);
        return figureIn(p, left, right);
    };
    // Walking, two shots 0.3 s apart differ where he stands (his box, a few pixels wider). The
    // client shows the walk a moment after the host logs it: pairs of shots are taken through his
    // 15 s walk until one shows him and his move.
    ASSERT_TRUE(host.waitFor("[testhost] the first soldier's last round: he walks", 200)) << host.text;
    Picture walk1, walk2;
    Figure walking;
    int changed = 0;
    for (int pair = 0; pair < 30 && (walking.count < 20 || changed < 10); ++pair) {
        if (pair > 0 && host.waitFor("[testhost] the first soldier's last round: he stands", 0))
            break;
        walking = shot("online-walk1.ppm", walk1);
        // The pair's spacing: his walk moves him within it.
        child.read(300);
        shot("online-walk2.ppm", walk2);
        changed = 0;
        if (walking.count > 0 && walk1.width == walk2.width && walk1.height == walk2.height)
            for (int y = std::max(0, walking.y0 - 4); y <= std::min(walk1.height - 1, walking.y1 + 4); ++y)
                for (int x = std::max(0, walking.x0 - 4); x <= std::min(walk1.width - 1, walking.x1 + 4); ++x)
                    changed += std::memcmp(walk1.at(x, y), walk2.at(x, y), 3) != 0;
    }
    EXPECT_GE(walking.count, 20) << "pixels of the walking soldier";
    EXPECT_GE(changed, 10) << "pixels that changed where he walks";
    // Standing and then dead at the same place: his dead figure lies lower, and stays. When the
    // host removes him, his body is kept.
    // His figure in two shots `apart` milliseconds apart, from `left` to `right`, until both show
    // him with the same box (he has come to rest), at most `seconds`; the later one. Two shots
    // agree also when no frame was drawn between them, so the later one waits for the game to have
    // drawn one after the earlier: two step lines logged after it (the frame of the first line's
    // step is drawn before the second line's step).
    auto atRest = [&](const char* name, Picture& p, int seconds, int apart, int left = 0, int right = 1 << 20) {
        Figure before = shot(name, p, left, right), now = before;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            child.waitFor("\x01", 0);
            const size_t shotAt = child.text.size();
            child.read(apart);
            EXPECT_TRUE(waitForSteps(child, shotAt, 2, 60)) << "no frame drawn after a shot of " << name;
            now = shot(name, p, left, right);
            if (now.count >= 10 && std::abs(now.y0 - before.y0) <= 1 && std::abs(now.y1 - before.y1) <= 1 &&
                std::abs(now.x0 - before.x0) <= 1 && std::abs(now.x1 - before.x1) <= 1)
                break;
            before = now;
        }
        return now;
    };
    ASSERT_TRUE(host.waitFor("[testhost] the first soldier's last round: he stands and aims", 30)) << host.text;
    // His deaths of the earlier rounds were logged long before this (the second soldier's deaths
    // name his own vehicle).
    child.waitFor("\x01", 0);
    const size_t aiming = child.text.size();
    // He stands where his walk ended: his colour elsewhere (a shell's fire before the rifleman) is
    // kept out by looking within his height of where he walked.
    Picture picture;
    const int stride = walking.count >= 20 ? walking.y1 - walking.y0 + 1 : 1 << 20;
    const Figure standing = atRest("online-stand.ppm", picture, 12, 500, walking.x0 - stride, walking.x1 + stride);
    ASSERT_TRUE(host.waitFor("[testhost] the first soldier's last round: he falls dead", 30)) << host.text;
    // The host's first soldier is vehicle 9001.
    EXPECT_TRUE(child.waitFor("[gr2AnimSetState] the soldier of vehicle 9001 dies", 30, aiming)) << child.text;
    // He falls within his height of where he stood; once his fall has ended (two shots a second
    // apart agree), the later shot is the dead figure, and one more a second on shows him still.
    const int reach = standing.y1 - standing.y0 + 1;
    const Figure dead = atRest("online-dead.ppm", picture, 7, 1000, standing.x0 - reach, standing.x1 + reach);
    // The second's spacing the check is about: he stays where he lies.
    child.read(1000);
    const Figure still = shot("online-still.ppm", picture, standing.x0 - reach, standing.x1 + reach);
    ASSERT_TRUE(host.waitFor("[testhost] the first soldier's last round: he is removed", 30)) << host.text;
    EXPECT_TRUE(child.waitFor("[gr2AnimMakeCorpse] a body stays for", 30)) << child.text;
    // The body is drawn by the bodies' pass from the next frames on, at the top detail level: that
    // body is normal-mapped and lit (the sun, a muzzle's flash), so from one run to the next it may
    // be as dark as his rifle. His pixels are those of the box where he lay that stand out from the
    // ground just below it.
    auto bodyIn = [&](const Picture& p) {
        const int x0 = std::max(0, dead.x0 - 2), x1 = std::min(p.width - 1, dead.x1 + 2);
        const int below = std::min(p.height - 1, dead.y1 + 4), base = std::min(p.height - 1, dead.y1 + 7);
        const double ground[3] = {p.mean(0, x0, below, x1 + 1, base + 1), p.mean(1, x0, below, x1 + 1, base + 1),
                                  p.mean(2, x0, below, x1 + 1, base + 1)};
        int n = 0;
        for (int y = std::max(0, dead.y0 - 2); y <= std::min(p.height - 1, dead.y1 + 2); ++y)
            for (int x = x0; x <= x1; ++x) {
                const uint8_t* c = p.at(x, y);
                n += std::abs(c[0] - ground[0]) + std::abs(c[1] - ground[1]) + std::abs(c[2] - ground[2]) > 60;
            }
        return n;
    };
    grabUntil(child, window, picture, [&](const Picture& p) { return bodyIn(p) >= dead.count / 2; }, 30);
    const Figure corpse = shot("online-corpse.ppm", picture);
    const int tall = standing.y1 - standing.y0 + 1;
    EXPECT_GE(tall, 10) << "rows of the standing soldier";
    EXPECT_GE(dead.count, 10) << "pixels of the dead soldier";
    EXPECT_GT(dead.y0, standing.y0 + tall / 3) << "the dead soldier's top";
    EXPECT_LT(dead.y1 - dead.y0 + 1, tall * 2 / 3) << "the dead soldier's rows";
    EXPECT_GE(still.count, dead.count / 2) << "pixels of the dead soldier 1 s later";
    EXPECT_NEAR(still.y0, dead.y0, 2) << "the dead soldier's top 1 s later";
    EXPECT_NEAR(still.x0, dead.x0, 2) << "the dead soldier's left 1 s later";
    // After the removal his body lies on where he fell, drawn by the bodies' pass.
    const int body = bodyIn(picture);
    const size_t made = child.text.find("[gr2AnimMakeCorpse]");
    std::printf("[ the soldier's box: standing %d..%d, dead %d..%d, %d..%d 1 s later; after his removal %d pixels "
                "of his colour, %d standing out where he lay (%s); walking %d pixels changed ]\n",
                standing.y0, standing.y1, dead.y0, dead.y1, still.y0, still.y1, corpse.count, body,
                made == std::string::npos ? "" : child.text.substr(made, child.text.find('\n', made) - made).c_str(),
                changed);
    EXPECT_GE(body, dead.count / 2) << "pixels of his body after the removal";
    // Fired rounds are announced to the host (as server-tracked ordnance, chat 244) only for types
    // that ask for it: none of the tank's shells nor of the rifle's bullets was; the grenade that
    // the third slot's key takes in hand and the fire key throws is.
    const std::string announced = "[testhost] server-tracked object of kind 2 from connection";
    EXPECT_EQ(host.text.find(announced), std::string::npos) << host.text;
    EXPECT_TRUE(holdUntil(child, window, "3", "[fpFPSWeaponFrame] weapon 10 in hand from slot 2", 0.2, 5))
        << child.text;
    EXPECT_TRUE(holdUntil(host, window, "space", announced, 0.5, 10)) << host.text << child.text;
    ASSERT_NO_FATAL_FAILURE(leave());
    EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;

    checkMoves();
}

}  // namespace
