// The player's tank online as a person plays it: after one round from the gunner's seat the tank
// and later its hulk stand where they stand; killed,
// the player is told so and what to do next, and the death view stays on the wreck. As the
// rifleman, a round of his makes the soldier it strikes flinch.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

constexpr int kPlayWidth = 640, kPlayHeight = 480;

// The personas of the host's list and their rows on the persona screen (from the top of the
// design screen).
struct Persona {
    int id, row;
};
constexpr Persona kBritishArmy{1001, 180}, kGermanAirforce{1002, 192};

// The test host with `extra` options, the program started straight into the game host (past the
// launcher), the persona (the first by default) chosen and the tank (or `kind`; none when
// negative) spawned through the game host; the game window's id ("" on a failure). (Through the
// launcher's login the killed player's death view below looks at bare ground: to be traced.)
std::string spawnOnline(Child& host, Child& child, const std::vector<std::string>& env,
                        const std::vector<std::string>& extra, int kind = kSpawnTank, Persona persona = kBritishArmy)
{
    std::vector<std::string> args = {QX3_TESTHOST, "-authport", "0", "-gameport", "0", "-chatport", "0", "-seconds",
                                     "400"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!host.start(args, {}) || !host.waitFor(" s\n", 30))
        return "";
    const int gamePort = portAfter(host.text, "game host");
    if (gamePort <= 0 ||
        !child.start({QX3_PROGRAM, "-window", "1", "-width", std::to_string(kPlayWidth), "-height",
                      std::to_string(kPlayHeight), "-serverip", "127.0.0.1", "-serverport", std::to_string(gamePort),
                      "-serverotp", "1"},
                     env) ||
        !child.waitUntil([&] { return host.waitFor("chat login", 0); }, 400) ||
        !child.waitFor("[loading] finished", 600))
        return "";
    const std::string window = waitForWindow(child, "^QX3OL$");
    if (window.empty())
        return "";
    const std::string chosen = "persona " + std::to_string(persona.id) + " chosen";
    for (int i = 0; i < 10 && !host.waitFor(chosen, 3); ++i)
        clickDesign(window, kPlayWidth, kPlayHeight, 512, persona.row);
    if (host.text.find(chosen) == std::string::npos)
        return "";
    if (kind < 0)
        return window;
    return spawnThroughHost(child, window, kPlayWidth, kPlayHeight, kind) ? window : "";
}

// The own vehicle's speeds in the last `count` whole game seconds logged from `from` on (after
// waiting for `count` + 2 of them), and the text of those lines for a failure message.
std::vector<double> lastSpeeds(Child& child, size_t from, size_t count, std::string& seen)
{
    waitForSteps(child, from, count + 2, 180);
    const std::vector<StepLine> lines = stepLines(child.text, from);
    std::vector<double> speeds;
    seen.clear();
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        speeds.push_back(lines[i].speed);
        char text[160];
        std::snprintf(text, sizeof text, "second %d: %.2f %.2f %.2f m, %.3f m/s\n", lines[i].second, lines[i].x,
                      lines[i].y, lines[i].z, lines[i].speed);
        seen += text;
    }
    return speeds;
}

// The host's soldier stands 3 m ahead of the rifleman (who spawns facing the range wall behind
// the capture table, some 4.5 m off), on the hangar's floor in his aim: a round fired at him
// strikes him and he flinches. The host sets him down only once the rifleman's states agree on
// where he stands (the first ones, sent while he is set down, put the target up to 2 m over the
// floor, and the round passed under his feet). (His idle motion changes his figure in pictures
// about as much as the flinch does: the pictures are kept for a person to look at, not compared.)
TEST_F(Program, TheHostsSoldierFlinchesWhenTheRiflemansRoundStrikesHim)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window =
        spawnOnline(host, child, env, {"-hitafter", "0", "-exitafter", "0", "-standahead", "3"}, kSpawnRifleman);
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(child.waitFor(kRiflemanSetUp, 120)) << child.text;
    ASSERT_TRUE(host.waitFor("[testhost] the first soldier stands at ", 60)) << host.text;
    ASSERT_TRUE(child.waitFor("[gr2AnimDrawSoldier] the first soldier is drawn", 60)) << child.text;
    // His body's colour (the British side's, on his sunlit edges) about the middle of the view.
    auto british = [](const uint8_t* p) {
        return std::abs(p[0] - 150) <= 12 && std::abs(p[1] - 120) <= 12 && std::abs(p[2] - 60) <= 12;
    };
    auto figure = [&](const Picture& p) {
        int n = 0;
        for (int y = kPlayHeight / 2 - 230; y < kPlayHeight / 2 + 60; ++y)
            for (int x = kPlayWidth / 2 - 60; x < kPlayWidth / 2 + 60; ++x)
                n += british(p.at(x, y));
        return n;
    };
    Picture rest, flinch;
    const bool seen = grabUntil(child, window, rest, [&](const Picture& p) {
        return p.width == kPlayWidth && figure(p) >= 30;
    });
    keepOnFailure(rest, home.path(), "flinch-rest.ppm");
    ASSERT_TRUE(seen) << "his figure never showed about the aim: " << figure(rest) << " pixels";
    // A round at him: the fire key pressed until it strikes him and he flinches.
    const size_t from = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "space", "[gr2AnimPlayHitReaction] a struck soldier flinches", 0.3, 20))
        << child.text.substr(from);
    // The session's first strikes are logged ("the first bullet strikes", "bullet 2 strikes", ...): on a
    // slow machine the host's tank may have fired first, so his is the first strike after the shots.
    std::string line;
    for (size_t at = child.text.find("[weapAmmo] ", from); at != std::string::npos && line.empty();
         at = child.text.find("[weapAmmo] ", at + 1)) {
        const std::string l = child.text.substr(at, child.text.find('\n', at) - at);
        if (l.find(" strikes ") != std::string::npos)
            line = l;
    }
    ASSERT_FALSE(line.empty()) << "no strike logged after the shots\n" << child.text.substr(from);
    const size_t stands = host.text.find("[testhost] the first soldier stands at ");
    EXPECT_NE(line.find("strikes trooperObject at "), std::string::npos)
        << "the round struck something else: " << line << "\n"
        << host.text.substr(stands, host.text.find('\n', stands) - stands);
    ASSERT_TRUE(waitForFrames(child, child.text.size(), 2)) << child.text.substr(from);
    if (grabWindow(window, flinch))
        keepOnFailure(flinch, home.path(), "flinch.ppm");
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(from);
}

// The host's British soldier stands 3 m ahead of the rifleman. To the British rifleman he is a
// friend: looked at, his name shows over his head in the friends' colour, blue by default, right of his rank
// icon. To the German rifleman he is a foe: a soldier of the other side carries no tag at all, at
// any distance, however long he is looked at (it would show in the enemies' red). Each tag is
// measured as the columns of its colour over his head: the rank icon alone spans a fifth of what
// the name does, the host's fighter crossing there a few. Neither login logs a refused vehicle:
// the host's soldiers come only once the player has a vehicle to see them from.
TEST_F(Program, AFriendlySoldierAheadCarriesHisNameTagAndAFoeNone)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    // The columns (of the middle half) above his head that hold the colour.
    auto columns = [](const Picture& p, bool (*colour)(const uint8_t*)) {
        int n = 0;
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
            bool any = false;
            for (int y = p.height / 20; y < p.height * 42 / 100 && !any; ++y)
                any = colour(p.at(x, y));
            n += any;
        }
        return n;
    };
    auto blue = [](const uint8_t* p) { return p[2] > 150 && p[0] < 90 && p[1] < 90; };
    auto red = [](const uint8_t* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; };
    const int plate = kPlayWidth * 12 / 100;
    const struct {
        Persona persona;
        bool friendly;
        const char* picture;
    } cases[] = {{kBritishArmy, true, "tag-friend.ppm"}, {kGermanAirforce, false, "tag-foe.ppm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        Child host, child;
        const std::string window = spawnOnline(host, child, env, {"-hitafter", "0", "-exitafter", "0", "-standahead", "3"},
                                               kSpawnRifleman, c.persona);
        ASSERT_FALSE(window.empty()) << host.text << child.text;
        ASSERT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind ", 120)) << child.text;
        ASSERT_TRUE(host.waitFor("[testhost] the first soldier stands at ", 60)) << host.text;
        ASSERT_TRUE(child.waitFor("[gr2AnimDrawSoldier] the first soldier is drawn", 60)) << child.text;
        Picture seen;
        if (c.friendly) {
            const bool tagged = grabUntil(child, window, seen, [&](const Picture& p) {
                return p.width == kPlayWidth && columns(p, blue) >= plate;
            });
            keepOnFailure(seen, home.path(), c.picture);
            EXPECT_TRUE(tagged) << "no name over the friend: " << columns(seen, blue) << " blue columns of " << plate;
        } else {
            // Looked at for two game seconds (a friend's tag shows within one) and then for 20
            // pictures more: none shows a tag in the enemies' colour.
            ASSERT_TRUE(waitForSteps(child, child.text.size(), 2)) << child.text;
            int pictures = 0, most = 0;
            grabUntil(child, window, seen, [&](const Picture& p) {
                most = std::max(most, columns(p, red));
                return ++pictures >= 20 || most >= plate;
            });
            keepOnFailure(seen, home.path(), c.picture);
            EXPECT_LT(most, plate) << "a tag over the foe: " << most << " red columns";
        }
        EXPECT_EQ(child.text.find(" refused\n"), std::string::npos) << child.text;
        quitProgram(child, window);
        EXPECT_EQ(child.waitExit(120), 0) << child.text;
    }
}

// After one round from the gunner's seat the tank stands (its recoil's kick dies away within a few
// seconds), and so does its hulk later. Road wheels that handed their grip to their drive wheels a
// step late once kept the tracks swinging against the hull, and the tank crept on at 0.3 m/s.
TEST_F(Program, TheOnlineTankAndItsHulkStandStillAfterFiring)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    // The host's killing hit comes 60 s after the first own state; it never forces the player out.
    const std::string window = spawnOnline(host, child, env, {"-hitafter", "60", "-exitafter", "0"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[mlPlaceVehicle] placed at ", 120)) << child.text;
    const size_t placed = child.text.rfind("[mlPlaceVehicle] placed at ");
    ASSERT_TRUE(child.waitFor("[mlUpdateVehicle]", 120, placed)) << "the tank is never stepped\n"
                                                                  << child.text.substr(placed);

    // One round from the gunner's seat.
    EXPECT_TRUE(holdUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    const size_t beforeShot = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "space", "[mlWeaponMountUpdate] maingun fired at", 0.3, 20))
        << child.text.substr(beforeShot);
    const size_t fired = child.text.find("[mlWeaponMountUpdate] maingun fired at", beforeShot);
    std::string seen;
    const std::vector<double> afterShot = lastSpeeds(child, fired, 4, seen);
    ASSERT_EQ(afterShot.size(), 4u) << child.text.substr(fired);
    for (double speed : afterShot)
        EXPECT_LT(speed, 0.02) << "the tank moves after its shot:\n" << seen;

    // The host's killing hit makes it a hulk; the hulk stands too.
    ASSERT_TRUE(host.waitFor("killing hit on vehicle 5001", 240)) << host.text;
    ASSERT_TRUE(child.waitFor("[vehSwitchToHulk] vehicle 5001 shows its hulk", 60, fired)) << child.text.substr(fired);
    const size_t hulk = child.text.find("[vehSwitchToHulk] vehicle 5001 shows its hulk", fired);
    const std::vector<double> asHulk = lastSpeeds(child, hulk, 4, seen);
    ASSERT_EQ(asHulk.size(), 4u) << child.text.substr(hulk);
    for (double speed : asHulk)
        EXPECT_LT(speed, 0.02) << "the hulk slides:\n" << seen;
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(hulk);
}

// Killed online, the player is told so and what to do next (the table's texts, the cursor key
// named), and long after the death view's 4 s climb the camera still looks at the wreck.
TEST_F(Program, ThePlayerKilledOnlineIsToldWhatToDoNextAndTheViewStaysOnTheWreck)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window = spawnOnline(host, child, env, {"-hitafter", "20", "-exitafter", "0"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[mlPlaceVehicle] placed at ", 120)) << child.text;
    const size_t placed = child.text.rfind("[mlPlaceVehicle] placed at ");
    ASSERT_TRUE(host.waitFor("killing hit on vehicle 5001", 240)) << host.text;
    ASSERT_TRUE(child.waitFor("[vehSwitchToHulk] vehicle 5001 shows its hulk", 60, placed))
        << child.text.substr(placed);
    const size_t hulk = child.text.find("[vehSwitchToHulk] vehicle 5001 shows its hulk", placed);

    const std::string told = "[persona] the player is told (online): ";
    ASSERT_TRUE(child.waitFor(told, 60, hulk)) << child.text.substr(hulk);
    const size_t at = child.text.find(told, hulk);
    const std::string notice = child.text.substr(at + told.size(), child.text.find('\n', at) - at - told.size());
    EXPECT_EQ(notice.rfind("You were killed. Hold ", 0), 0u) << notice;
    EXPECT_NE(notice.find(" and click Menu to leave the world"), std::string::npos) << notice;
    EXPECT_EQ(notice.find('?'), std::string::npos) << "the cursor key is not named: " << notice;

    // 14 game seconds on, the wreck (rust: red well over green and blue) is still in the picture
    // (small at 640 x 480, and sliding while the creep above is open: a few hundred pixels).
    waitForSteps(child, hulk, 14, 240);
    auto rust = [](const uint8_t* c) { return c[0] > c[1] + 30 && c[0] > c[2] + 40; };
    int best = 0;
    Picture picture;
    grabUntil(child, window, picture, [&](const Picture& p) {
        best = std::max(best, p.count(0, 0, p.width, p.height, rust));
        return best >= 300;
    }, 60);
    keepOnFailure(picture, home.path(), "online-death-view.ppm");
    std::printf("[ the death view %zu game seconds on: %d rust pixels ]\n", stepLines(child.text, hulk).size(), best);
    EXPECT_GE(best, 300) << "the death view has drifted away from the wreck";
    // The tank dies in its hangar. The camera keeps under the roof and looks down at the wreck:
    // the roof's shaded underside (near black) does not band the top of the view, and the hangar's
    // notice board and capture table (brown, a stock and a hand at a glance) stand behind it, not
    // in the lower right corner.
    const int w = picture.width, h = picture.height;
    auto shade = [](const uint8_t* c) { return c[0] < 50 && c[1] < 50 && c[2] < 50; };
    auto wood = [](const uint8_t* c) { return c[0] > c[2] + 50 && c[0] > 90 && c[1] > c[2] + 15; };
    const int top = picture.count(0, 0, w, h / 3, shade), corner = picture.count(w * 3 / 4, h * 3 / 4, w, h, wood);
    std::printf("[ the death view: %d shaded pixels in its top third, %d wood pixels in its lower right ]\n", top,
                corner);
    EXPECT_LT(top, w * h / 3 / 20) << "a dark band lies over the top of the death view";
    EXPECT_LT(corner, w * h / 16 / 20) << "the lower right corner of the death view shows wood close up";
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(hulk);
}

}  // namespace

namespace {

using namespace qx3prog;

// A tank that arrives destroyed (the test host's first target tank, a hulk from its first record on,
// 15 m ahead of the player's tank) is drawn as its burnt-out hulk: rust (red well over green and
// blue) in the middle of the driver's view, and nothing of the intact tank (its olive hull, turret or
// road wheels) beside it.
TEST_F(Program, ATankThatArrivesDestroyedIsDrawnAsItsHulk)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window =
        spawnOnline(host, child, env, {"-hitafter", "0", "-exitafter", "0", "-players", "3", "-target", "-wrecked"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[vehSwitchToHulk] vehicle 6003 shows its hulk", 120)) << child.text;
    const size_t hulk = child.text.find("[vehSwitchToHulk] vehicle 6003 shows its hulk");
    ASSERT_TRUE(waitForFrames(child, hulk, 20)) << child.text.substr(hulk);
    // The middle of the picture, above the player's own gun barrel at the bottom right.
    const int x0 = kPlayWidth / 4, x1 = 3 * kPlayWidth / 4, y0 = kPlayHeight / 3, y1 = 2 * kPlayHeight / 3;
    auto rust = [](const uint8_t* c) { return c[0] > c[1] + 30 && c[0] > c[2] + 40; };
    auto olive = [](const uint8_t* c) { return c[0] > c[2] + 35 && c[1] > c[2] + 35; };
    Picture picture;
    grabUntil(child, window, picture, [&](const Picture& p) { return p.count(x0, y0, x1, y1, rust) >= 1000; }, 60);
    keepOnFailure(picture, home.path(), "online-arrived-hulk.ppm");
    const int rusty = picture.count(x0, y0, x1, y1, rust);
    // The intact tank's parts would stand where the hulk stands: the olive pixels are counted over
    // the hulk's extent and a few pixels beside and below it (its road wheels), not above its top,
    // where other players' vehicles pass along the horizon behind it.
    int hx0 = x1, hx1 = x0, hy0 = y1, hy1 = y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (rust(picture.at(x, y))) {
                hx0 = std::min(hx0, x), hx1 = std::max(hx1, x + 1);
                hy0 = std::min(hy0, y), hy1 = std::max(hy1, y + 1);
            }
    const int intact = hx0 < hx1 ? picture.count(std::max(x0, hx0 - 4), hy0 + 2, std::min(x1, hx1 + 4),
                                                 std::min(y1, hy1 + 4), olive)
                                 : 0;
    std::printf("[ the tank that arrived destroyed: %d rust pixels in the middle of the view, %d olive over its hulk ]\n",
                rusty, intact);
    EXPECT_GE(rusty, 1000) << "no hulk where the destroyed tank stands";
    EXPECT_LT(intact, 50) << "parts of the intact tank are drawn with its hulk";
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(hulk);
}

// Online the launch enters the world where it does offline: the host reserves it at the dock on the
// pond, it floats there, and the README's keys (R first gear, W twice half throttle) run it.
TEST_F(Program, TheLaunchSpawnedOnlineFloatsAtTheDockAndRuns)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window = spawnOnline(host, child, env, {"-hitafter", "0", "-exitafter", "0"}, kSpawnLaunch);
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    EXPECT_TRUE(host.waitFor(" at spawn building 25 ", 60)) << "not reserved at the dock\n" << host.text;
    ASSERT_TRUE(child.waitFor("[mlPlaceVehicle] placed at ", 120)) << child.text;
    const size_t placed = child.text.rfind("[mlPlaceVehicle] placed at ");
    ASSERT_TRUE(waitForSteps(child, placed, 3, 180)) << "the launch is never stepped\n" << child.text.substr(placed);
    const StepLine rest = stepLines(child.text, placed).back();
    EXPECT_TRUE(rest.afloat) << "the launch stands on dry land\n" << child.text.substr(placed);

    const size_t from = child.text.size();
    for (const char* key : {"r", "w", "w"})  // a person's taps; the steps after them are waited for
        run(std::string("xdotool windowfocus --sync ") + window + " keydown " + key + " sleep 0.2 keyup " + key +
            " 2>/dev/null");
    ASSERT_TRUE(waitForSteps(child, from, 8, 180)) << child.text.substr(from);
    const StepLine run1 = stepLines(child.text, from).back();
    const double ran = std::hypot(run1.x - rest.x, run1.y - rest.y);
    std::printf("[ online, the launch ran %.1f m in 8 s at half throttle ]\n", ran);
    EXPECT_GT(ran, 5) << child.text.substr(from);
    EXPECT_TRUE(run1.afloat) << child.text.substr(from);
    Picture view;
    if (grabWindow(window, view)) keepOnFailure(view, home.path(), "online-launch.ppm");
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text.substr(from);
}

// The host's first persona is British: the spawn screen offers the host's list for his side, six
// British vehicles, and no German one; clicks where the German tank and launch stood before the
// list came from the host (the seventh and twelfth places) spawn nothing, and the British tank is
// reserved at the host.
TEST_F(Program, TheBritishPersonaSpawnsOnlyBritishVehiclesOnline)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window = spawnOnline(host, child, env, {"-hitafter", "0", "-exitafter", "0"}, -1);
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[spawn] buttons: ", 120)) << child.text;
    const size_t from = child.text.size();
    for (int place : {7, 11})
        clickDesign(window, kPlayWidth, kPlayHeight, 130, 768 - 542 + 26 * place);
    // The British tank is reserved at the host.
    ASSERT_TRUE(spawnThroughHost(child, window, kPlayWidth, kPlayHeight, kSpawnTank)) << child.text;
    EXPECT_TRUE(host.waitFor("weapon 1.2.2.1 reserved as ", 60)) << host.text;
    // The clicks came before the tank's: none of them spawned anything.
    for (const char* german : {"Panzerwagen", "Hafenboot", " is not a vehicle of the British persona"})
        EXPECT_EQ(child.text.find(german, from), std::string::npos) << german << "\n" << child.text.substr(from);
    EXPECT_EQ(host.text.find("weapon 4."), std::string::npos) << host.text;
    Picture offered;
    if (grabWindow(window, offered)) keepOnFailure(offered, home.path(), "british-persona-offered.ppm");
    quitProgram(child, window);
    EXPECT_EQ(child.waitExit(120), 0) << child.text;
}

}  // namespace

namespace {

// The red rim a hit flashes round the view (the right edge's middle, clear of the HUD).
bool redRim(const uint8_t* p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; }

// The host's first tank fires at the player's tank now and then, and the host (with -strikes)
// reports each shot as a light hit on its hull: each is heard (the armour's hit sound) and seen (a red flash round
// the view).
TEST_F(Program, AHitOnThePlayersTankIsSeenAndHeard)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    const std::string window = spawnOnline(host, child, env, {"-hitafter", "0", "-exitafter", "0", "-strikes"});
    ASSERT_FALSE(window.empty()) << host.text << child.text;
    const int w = kPlayWidth, h = kPlayHeight;
    const int x0 = w - 30, y0 = h / 2 - 60, x1 = w - 5, y1 = h / 2 + 60, area = (x1 - x0) * (y1 - y0);
    Picture before, flash;
    ASSERT_TRUE(grabWindow(window, before));
    EXPECT_LT(before.count(x0, y0, x1, y1, redRim), area / 10) << "red at the rim before any hit";
    // The flash fades within a second: a busy machine may miss one in its pictures, so up to
    // three strikes are watched.
    bool seen = false;
    for (int strike = 0; strike < 3 && !seen; ++strike) {
        const size_t hostFrom = host.text.size();
        ASSERT_TRUE(host.waitFor("[testhost] the round strikes vehicle 5001's hull", 60, hostFrom)) << host.text;
        seen = grabUntil(child, window, flash, [&](const Picture& p) { return p.count(x0, y0, x1, y1, redRim) > area / 3; }, 3);
    }
    keepOnFailure(before, home.path(), "hit-before.ppm");
    keepOnFailure(flash, home.path(), "hit-flash.ppm");
    EXPECT_TRUE(seen) << "red pixels at the rim: " << flash.count(x0, y0, x1, y1, redRim) << " of " << area;
    EXPECT_TRUE(child.waitFor("[vehhit] vehicle 5001 hit on 1 zones", 30)) << child.text;
    EXPECT_TRUE(child.waitFor("[persona] a hit on the player's Warden_Mk1 sounds sounds\\hit_armour_", 30)) << child.text;
    EXPECT_TRUE(child.waitFor("snd: sounds/hit_armour_", 30)) << child.text;
    // A hit that glances off the hull leaves the tank alive.
    EXPECT_EQ(child.text.find("You were killed"), std::string::npos) << child.text;
}

}  // namespace
