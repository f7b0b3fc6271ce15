// The soldier's sights and rides in the running program. Offline, the rifleman's sight-range keys
// (PageUp, PageDown) step his rifle's sight through its ranges: each step names the range and the
// sight's lift, and the rifle's bore rises by that lift, so his rounds carry farther. Online, a
// friendly lorry the test host parks beside the rifleman offers him the seats on its bed: the ride
// key (E) seats him there, above the ground he stood on, and takes him off again onto the bed,
// where he stands on the lorry as on ground. A rifleman who enters the world at the dock boards a
// friendly launch moored there the same way, stands and walks on its deck and rides it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {


// The rifle's shots logged from the offset `from` on: where each line starts and its bore's
// elevation (degrees).
struct Shot {
    size_t at;
    double bore;
};
std::vector<Shot> shotsFrom(const std::string& text, size_t from) {
    std::vector<Shot> shots;
    const std::string shot = "fpFPSFireStep: weapon 6 fired, ";
    const std::string bore = ", the bore ";
    for (size_t at = text.find(shot, from); at != std::string::npos; at = text.find(shot, at + 1)) {
        const size_t end = text.find('\n', at);
        const size_t b = text.find(bore, at);
        if (b == std::string::npos || b > end) continue;
        shots.push_back({at, std::atof(text.c_str() + b + bore.size())});
    }
    return shots;
}

double median(const std::vector<Shot>& shots) {
    std::vector<double> v;
    for (const Shot& s : shots) v.push_back(s.bore);
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string bores(const std::vector<Shot>& shots) {
    std::string text;
    char one[32];
    for (const Shot& s : shots) {
        std::snprintf(one, sizeof one, " %.3f", s.bore);
        text += one;
    }
    return text;
}

// A sight step as logged, at the start of its line: the log's later "[log] N more times: ..."
// counts of a repeated step name earlier steps and must not be read as the sight's range now.
const std::string kSightStep = "\n[fpFPSStepSightRange] weapon 6 sighted for ";

// Fires the rifle (space) until `shots` shots are logged after `from`; those shots.
std::vector<Shot> fire(Child& child, const std::string& window, size_t from, size_t shots) {
    for (int i = 0; i < 40 && shotsFrom(child.text, from).size() < shots; ++i) {
        // A person's tap of the trigger; the shot is waited for below.
        run("xdotool windowfocus --sync " + window + " keydown space sleep 0.2 keyup space 2>/dev/null");
        // Aimed shots a second apart, as a person fires them: the bolt worked and the muzzle's
        // rise from the last shot gone before the next (the bores are compared).
        child.waitFor("\x01", 1);
    }
    return shotsFrom(child.text, from);
}

// Fires until the last three shots are steady, at most 12 shots: their bores agree within 0.02
// degrees (his body may still be settling into the ground after lying down) and no sight step was
// logged between the first of them and the last (a key press the program took late steps the
// sight between shots). Those three, or none when they never were.
std::vector<Shot> fireSteady(Child& child, const std::string& window, size_t from, std::string* seen) {
    std::vector<Shot> shots;
    for (size_t n = 3; n <= 12; ++n) {
        shots = fire(child, window, from, n);
        if (shots.size() < n) break;
        const std::vector<Shot> last(shots.end() - 3, shots.end());
        double low = last[0].bore, high = last[0].bore;
        for (const Shot& s : last) low = std::min(low, s.bore), high = std::max(high, s.bore);
        const size_t step = child.text.find(kSightStep, last.front().at);
        if (high - low < 0.02 && (step == std::string::npos || step > last.back().at)) return last;
    }
    *seen = "bores" + bores(shots);
    return {};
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
    std::string seen;
    const std::vector<Shot> low = fireSteady(child, window, from, &seen);
    ASSERT_EQ(low.size(), 3u) << "no three steady shots at 100 m: " << seen << "\n" << child.text.substr(from);

    // PageUp steps the range (50 m a step while it is held): the sight lifts more at each range,
    // up to its farthest, 650 m.
    const std::string& step = kSightStep;
    from = child.text.size() - 1;  // the step lines start after this newline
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
    // The sight's range and lift as last logged before the offset `at`.
    auto liftBefore = [&](size_t at, int* range) {
        const size_t a = child.text.rfind(step, at);
        double lift = 0;
        *range = 0;
        return a != std::string::npos &&
                       std::sscanf(child.text.c_str() + a + step.size(), "%d m: %lf", range, &lift) == 2
                   ? lift
                   : 0.0;
    };
    auto stepsLogged = [&] {
        size_t n = 0;
        for (size_t a = child.text.find(step, from); a != std::string::npos; a = child.text.find(step, a + 1)) ++n;
        return n;
    };

    // A held key may have gone on past 650 m (round to 100 m): single presses bring the sight to
    // a range of 400 m or more, each waited for until its step is logged, so that no press the
    // program takes late steps the sight on. His shots then leave with the bore raised by the
    // sight's lift (three steady shots each way), held against the range the sight stood at when
    // they left. A step that still came late, round past 650 m, is stepped on again.
    int range = 0;
    double lift = 0;
    std::vector<Shot> high;
    for (int round = 0; round < 3 && range < 400; ++round) {
        for (int i = 0; i < 30 && (liftBefore(std::string::npos, &range), range < 400); ++i) {
            const size_t logged = stepsLogged();
            // A person's tap; the step line is waited for.
            run("xdotool windowfocus --sync " + window + " keydown Page_Up sleep 0.15 keyup Page_Up 2>/dev/null");
            child.waitUntil([&] { return stepsLogged() > logged; }, 10);
        }
        ASSERT_GE(range, 400) << child.text.substr(from);
        const size_t firing = child.text.size();
        high = fireSteady(child, window, firing, &seen);
        ASSERT_EQ(high.size(), 3u) << "no three steady shots with the sight raised: " << seen << "\n"
                                   << child.text.substr(firing);
        lift = liftBefore(high.front().at, &range);
    }
    const double rise = median(high) - median(low);
    std::printf("[ sighted for %d m, the bore rose %.3f degrees ]\n", range, rise);
    EXPECT_GE(range, 400) << "the sight stood at " << range << " m at the shots:\n" << child.text.substr(from);
    EXPECT_NEAR(rise, lift, 0.15) << "bores at 100 m" << bores(low) << ", at " << range << " m" << bores(high)
                                  << ":\n" << child.text.substr(from);
    Picture view;
    if (grabWindow(window, view)) keepOnFailure(view, home.path(), "sight-range.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, TheRiflemanRidesAFriendlyLorry) {
    QX3_NEEDS_X();
    if (!haveTestHost()) GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    // No hit and no forced exit; one other player's tank drives to and fro, and a friendly lorry
    // stands beside the player's vehicle.
    std::string why;
    const std::string window = riflemanOnline(
        host, child, {"-hitafter", "0", "-exitafter", "0", "-players", "1", "-parked"}, env, home.path(), why);
    ASSERT_FALSE(window.empty()) << why;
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
    // view moves to the seat in the frames after the seat is logged, which nothing logs: the
    // window is looked at until it shows a view that differs from the standing one.
    auto differing = [&](const Picture& riding) {
        size_t n = 0;
        for (size_t i = 0; i < riding.rgb.size() && riding.rgb.size() == standing.rgb.size(); i += 3)
            n += std::abs(int(standing.rgb[i]) - int(riding.rgb[i])) +
                     std::abs(int(standing.rgb[i + 1]) - int(riding.rgb[i + 1])) >
                 24;
        return n;
    };
    Picture riding;
    EXPECT_TRUE(grabUntil(child, window, riding, [&](const Picture& p) { return differing(p) > p.rgb.size() / 3 / 10; },
                          60))
        << "the seated view looks like the standing one: " << differing(riding) << " pixels differ";
    keepOnFailure(standing, home.path(), "ride-standing.ppm");
    keepOnFailure(riding, home.path(), "ride-seated.ppm");
    ASSERT_EQ(standing.rgb.size(), riding.rgb.size());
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

// Online, a rifleman who enters the world at the dock on the pond (the host's reservation names
// it) swims beside a friendly launch moored there. The ride key (E) takes him aboard to a seat on
// its deck and, pressed again, stands him on the deck, over the water. He walks on it and stays
// on it; when the launch goes out it carries him with it over the pond.
TEST_F(Program, TheRiflemanBoardsTheLaunchStandsOnItsDeckAndRidesWithIt) {
    QX3_NEEDS_X();
    if (!haveTestHost()) GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    std::string why;
    const std::string window = riflemanOnline(host, child, atTheDockBesideALaunch(), env, home.path(), why);
    ASSERT_FALSE(window.empty()) << why;
    ASSERT_TRUE(host.waitFor(" at spawn building 25 ", 60)) << "not reserved at the dock\n" << host.text;
    ASSERT_TRUE(child.waitFor("[mlGetWaterBelow] the soldier's footing: surface 9, water", 60))
        << "he did not come into the water at the dock: " << child.text;
    // The launch is laid beside the place where he comes to rest, swimming at the surface.
    const std::string rested = " comes to rest at ";
    ASSERT_TRUE(host.waitFor(rested, 60)) << "he did not come to rest in the water: " << host.text;
    double x0 = 0, y0 = 0, z0 = 0;
    ASSERT_EQ(std::sscanf(host.text.c_str() + host.text.find(rested) + rested.size(), "%lf %lf %lf", &x0, &y0, &z0), 3)
        << host.text;
    // Swimming, he holds his head out of the water: the pale sky above the horizon, the darker
    // water below it (the middle columns, clear of the HUD's panels).
    Picture swimming;
    double sky = 0, water = 0;
    const bool skyOverWater = grabUntil(child, window, swimming, [&](const Picture& p) {
        const int x0 = p.width / 2, x1 = p.width * 3 / 4;
        auto level = [&](int y0, int y1) {
            return (p.mean(0, x0, y0, x1, y1) + p.mean(1, x0, y0, x1, y1) + p.mean(2, x0, y0, x1, y1)) / 3;
        };
        sky = level(p.height / 10, p.height * 3 / 10);
        water = level(p.height * 7 / 10, p.height * 17 / 20);
        return sky > water + 40;
    }, 30);
    std::printf("[ swimming: the view's level %.0f above the horizon, %.0f below ]\n", sky, water);
    EXPECT_TRUE(skyOverWater) << "the swimmer's view is not sky over water";
    keepOnFailure(swimming, home.path(), "swimmer-view.ppm");

    // E takes him aboard, to a seat on the deck, once the launch is there.
    size_t from = child.text.size();
    const std::string seated = "[fpFPSRideUnride] the soldier takes seat ";
    ASSERT_TRUE(holdUntil(child, window, "e", seated, 0.2, 30)) << child.text.substr(from);
    int seat = -1, carrier = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + child.text.find(seated, from) + seated.size(), "%d of vehicle %d", &seat,
                          &carrier),
              2);
    EXPECT_EQ(carrier, 6902);
    // E again stands him on the deck, over the water he swam in.
    from = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "e", "[fpFPSRideUnride] the soldier gets off vehicle 6902", 0.2, 10))
        << child.text.substr(from);
    const std::string onDeck = "[fpFPSUpdateBody] the soldier stands on the deck of vehicle 6902, ";
    ASSERT_TRUE(child.waitFor(onDeck, 30, from)) << "he did not come to stand on the launch's deck: "
                                                 << child.text.substr(from);
    const size_t stood = child.text.find(onDeck, from);
    const double deck = std::atof(child.text.c_str() + stood + onDeck.size());
    std::printf("[ swimming at %.2f m, on the launch's deck at %.2f m ]\n", z0, deck);
    EXPECT_GT(deck - z0, 1.5) << "the deck he stands on is not the launch's, over the water";
    Picture aboard;
    if (grabWindow(window, aboard)) keepOnFailure(aboard, home.path(), "launch-deck.ppm");

    // He walks along the deck and stays on it. A person taps W until he has gone a step: each
    // tap's walk is logged when he comes to rest, and the walks, straight ahead, add up. A tap
    // walks him 0.2 m or so at a good frame rate and further at a slow one, where each frame's
    // step lasts longer (a longer hold there took him over the bow).
    from = child.text.size();
    const std::string rest = "[fpFPSUpdateBody] the soldier comes to rest ";
    double walked = 0.0;
    for (int tap = 0; tap < 8 && walked <= 0.2; ++tap) {
        const size_t before = child.text.size();
        run("xdotool windowfocus --sync " + window + " keydown w sleep 0.25 keyup w 2>/dev/null");
        if (child.waitFor(rest, 10, before))
            walked += std::atof(child.text.c_str() + child.text.find(rest, before) + rest.size());
    }
    EXPECT_GT(walked, 0.2) << "his walks along the deck did not add up to a step: " << child.text.substr(from);
    const std::string off = "[fpFPSUpdateBody] the soldier steps off the deck of vehicle 6902";
    EXPECT_EQ(child.text.find(off, stood), std::string::npos) << "he fell off the launch: " << child.text.substr(stood);

    // The launch goes out (the host moves it 40 s after his first state): it carries him along.
    const std::string carried = "[fpFPSUpdateBody] the deck of vehicle 6902 has carried the soldier 15 m";
    EXPECT_TRUE(child.waitFor(carried, 180, stood)) << "the launch did not carry him: " << child.text.substr(stood);
    EXPECT_EQ(child.text.find(off, stood), std::string::npos) << "he fell off the launch: " << child.text.substr(stood);
    Picture riding;
    if (grabWindow(window, riding)) keepOnFailure(riding, home.path(), "launch-riding.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
