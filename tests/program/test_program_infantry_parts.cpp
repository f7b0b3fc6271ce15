// The soldier's sights and rides in the running program. Offline, the rifleman's sight-range keys
// (PageUp, PageDown) step his rifle's sight through its ranges: each step names the range and the
// sight's lift, and the rifle's bore rises by that lift, so his rounds carry farther. Online, a
// friendly lorry the test host parks beside the rifleman offers him the seats on its bed: the ride
// key (E) seats him there, above the ground he stood on, and takes him off again onto the bed,
// where he stands on the lorry as on ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {


// The bore elevations (degrees) of the rifle's shots logged from the offset `from` on.
std::vector<double> boresFrom(const std::string& text, size_t from) {
    std::vector<double> bores;
    const std::string shot = "fpFPSFireStep: weapon 6 fired, ";
    const std::string bore = ", the bore ";
    for (size_t at = text.find(shot, from); at != std::string::npos; at = text.find(shot, at + 1)) {
        const size_t end = text.find('\n', at);
        const size_t b = text.find(bore, at);
        if (b == std::string::npos || b > end) continue;
        bores.push_back(std::atof(text.c_str() + b + bore.size()));
    }
    return bores;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Fires the rifle (space) until `shots` more shots are logged after `from`; their bores.
std::vector<double> fire(Child& child, const std::string& window, size_t from, size_t shots) {
    for (int i = 0; i < 40 && boresFrom(child.text, from).size() < shots; ++i) {
        run("xdotool windowfocus --sync " + window + " keydown space sleep 0.2 keyup space 2>/dev/null");
        child.waitFor("\x01", 1);
    }
    return boresFrom(child.text, from);
}

// Fires until the last three shots' bores agree within 0.02 degrees (his body may still be
// settling into the ground after lying down, or the sight still stepping), at most 12 shots; the
// bores of those last three.
std::vector<double> fireSteady(Child& child, const std::string& window, size_t from) {
    std::vector<double> bores;
    for (size_t n = 3; n <= 12; ++n) {
        bores = fire(child, window, from, n);
        if (bores.size() < n) break;
        const std::vector<double> last(bores.end() - 3, bores.end());
        if (*std::max_element(last.begin(), last.end()) - *std::min_element(last.begin(), last.end()) < 0.02)
            return last;
    }
    return bores.size() > 3 ? std::vector<double>(bores.end() - 3, bores.end()) : bores;
}

TEST_F(Program, TheRiflemansSightRangeKeysLiftHisAim) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnRifleman, kRiflemanSetUp);
    ASSERT_FALSE(window.empty());
    // Lying down he holds the rifle steadier.
    EXPECT_TRUE(holdUntil(child, window, "z", "[fpFPSUpdateView] stance 2 reached: the eye at ")) << child.text;

    // At the sight's first range (100 m) the sight sits at its zero.
    size_t from = child.text.size();
    const std::vector<double> low = fireSteady(child, window, from);
    ASSERT_GE(low.size(), 3u) << child.text.substr(from);

    // PageUp steps the range (50 m a step while it is held): the sight lifts more at each range,
    // up to its farthest, 650 m.
    const std::string step = "[fpFPSStepSightRange] weapon 6 sighted for ";
    from = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "Page_Up", step + "650 m: ", 0.3, 30)) << child.text.substr(from);
    double lift650 = 0, last = -1;
    int steps = 0;
    for (size_t a = child.text.find(step, from); a != std::string::npos; a = child.text.find(step, a + 1)) {
        int range = 0;
        double lift = 0;
        ASSERT_EQ(std::sscanf(child.text.c_str() + a + step.size(), "%d m: %lf", &range, &lift), 2);
        std::printf("[ %d m: %.3f degrees ]\n", range, lift);
        if (range == 100) {
            last = -1;  // round to the nearest range again
            continue;
        }
        EXPECT_GT(lift, last) << range << " m";
        last = lift;
        ++steps;
        if (range == 650) {
            lift650 = lift;
            break;
        }
    }
    EXPECT_GE(steps, 11);
    EXPECT_GT(lift650, 0.3);
    EXPECT_LT(lift650, 5.0);
    // A held key may have gone on past it: the sight stands at the last range stepped to, and
    // further presses bring it to one of 400 m or more.
    auto liftBefore = [&](size_t at, int* range) {
        const size_t a = child.text.rfind(step, at);
        double lift = 0;
        *range = 0;
        return a != std::string::npos &&
                       std::sscanf(child.text.c_str() + a + step.size(), "%d m: %lf", range, &lift) == 2
                   ? lift
                   : 0.0;
    };
    int range = 0;
    for (int i = 0; i < 30 && (liftBefore(std::string::npos, &range), range < 400); ++i) {
        run("xdotool windowfocus --sync " + window + " keydown Page_Up sleep 0.15 keyup Page_Up 2>/dev/null");
        child.waitFor("\x01", 1);
    }
    ASSERT_GE(range, 400) << child.text.substr(from);

    // His shots now leave with the bore raised by the sight's lift (three steady shots each way),
    // held against the range the sight stood at when the last of them left: a key press the
    // program took late may still have stepped it after the presses above.
    from = child.text.size();
    const std::vector<double> high = fireSteady(child, window, from);
    ASSERT_GE(high.size(), 3u) << child.text.substr(from);
    const size_t lastShot = child.text.rfind("fpFPSFireStep: weapon 6 fired, ");
    const double lift = liftBefore(lastShot, &range);
    const double rise = median(high) - median(low);
    std::printf("[ sighted for %d m, the bore rose %.3f degrees ]\n", range, rise);
    EXPECT_GE(range, 400) << "the sight stood at " << range << " m at the shots:\n" << child.text.substr(from);
    EXPECT_NEAR(rise, lift, 0.15) << "bores at 100 m " << low[0] << " " << low[1] << " " << low[2] << ", after "
                                  << high[0] << " " << high[1] << " " << high[2] << ":\n"
                                  << child.text.substr(from);
    Picture view;
    if (grabWindow(window, view)) keepOnFailure(view, home.path(), "sight-range.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, TheRiflemanRidesAFriendlyLorry) {
    QX3_NEEDS_X();
    if (!haveTestHost()) GTEST_SKIP() << "tools/testhost is not built";
    Child host;
    // No hit and no forced exit; one other player's tank drives to and fro, and a friendly lorry
    // stands beside the player's vehicle.
    const int authPort = startTestHost(host, {"-hitafter", "0", "-exitafter", "0", "-players", "1", "-parked"});
    ASSERT_GT(authPort, 0) << host.text;
    ASSERT_TRUE(writeSettings(home.path() + "/config", authPort));
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    ASSERT_TRUE(loginOnline(child, host)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("chat login", 300)) << host.text << child.text;
    const std::string window = waitForWindow(child, "^QX3OL$");
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    for (int i = 0; i < 10 && !host.waitFor("persona 1001 chosen", 3); ++i) clickDesign(window, kWindowWidth, kWindowHeight, 512, 180);
    ASSERT_NE(host.text.find("persona 1001 chosen"), std::string::npos) << host.text << child.text;
    ASSERT_TRUE(spawnThroughHost(child, window, kWindowWidth, kWindowHeight, kSpawnRifleman)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("own state of vehicle ", 60)) << host.text << child.text;
    ASSERT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up", 120)) << child.text;
    Picture standing;
    ASSERT_TRUE(grabWindow(window, standing));

    // E seats him on the lorry's bed (its seat joints), once the lorry is there.
    size_t from = child.text.size();
    const std::string seated = "[fpFPSRideUnride] the soldier takes seat ";
    ASSERT_TRUE(holdUntil(child, window, "e", seated, 0.2, 30)) << child.text.substr(from);
    const size_t at = child.text.find(seated, from);
    int seat = -1, carrier = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + seated.size(), "%d of vehicle %d", &seat, &carrier), 2)
        << child.text.substr(at, 80);
    EXPECT_EQ(carrier, 6901);
    EXPECT_GE(seat, 0);
    EXPECT_LT(seat, 4);
    // Seated, he looks out from the bed: his view is not the one he had standing beside it. The
    // view moves to the seat in the frames after the seat is logged, which nothing logs: two
    // seconds of the program's output pass before the picture.
    child.waitFor("\x01", 2);
    Picture riding;
    ASSERT_TRUE(grabWindow(window, riding));
    keepOnFailure(standing, home.path(), "ride-standing.ppm");
    keepOnFailure(riding, home.path(), "ride-seated.ppm");
    ASSERT_EQ(standing.rgb.size(), riding.rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < riding.rgb.size(); i += 3)
        differing += std::abs(int(standing.rgb[i]) - int(riding.rgb[i])) +
                         std::abs(int(standing.rgb[i + 1]) - int(riding.rgb[i + 1])) >
                     24;
    EXPECT_GT(differing, riding.rgb.size() / 3 / 10) << "the seated view looks like the standing one";
    // The lorry stands still: E again takes him off, onto its bed, where he stands on the deck
    // (the lorry is his ground) and stays.
    from = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "e", "[fpFPSRideUnride] the soldier gets off vehicle 6901", 0.2, 10))
        << child.text.substr(from);
    const std::string onDeck = "[fpFPSUpdateBody] the soldier stands on the deck of vehicle 6901, ";
    ASSERT_TRUE(child.waitFor(onDeck, 30, from)) << "he did not come to stand on the lorry's bed: "
                                                 << child.text.substr(from);
    const size_t stood = child.text.find(onDeck, from);
    const std::string off = "[fpFPSUpdateBody] the soldier steps off the deck of vehicle 6901";
    child.waitFor(off, 3, stood);  // he stands still: he stays on it
    EXPECT_EQ(child.text.find(off, stood), std::string::npos) << "he fell off the lorry's bed: "
                                                              << child.text.substr(stood);
    Picture onBed;
    if (grabWindow(window, onBed)) keepOnFailure(onBed, home.path(), "ride-on-the-bed.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
