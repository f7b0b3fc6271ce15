// The program offline over the demo world: the sky above the horizon at noon and at dusk (the
// world clock moved by the offline time key, F11, one hour a press), and the three tuning panels
// opened by their developer variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "program_support.h"

namespace {

using namespace qx3prog;

struct Means {
    double r, g, b;
    double sum() const { return r + g + b; }
};

Means means(const Picture& p, int x0, int y0, int x1, int y1)
{
    return {p.mean(0, x0, y0, x1, y1), p.mean(1, x0, y0, x1, y1), p.mean(2, x0, y0, x1, y1)};
}

TEST_F(Program, OfflineSkyAtNoonAndDuskAndTheTuningPanels)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    env.push_back("QX3_TUNING_PANELS=light,cloud,water");
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", std::to_string(width), "-height",
                             std::to_string(height)},
                            env));
    std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // The panels open on the first sky update with the interface up, each with all its views.
    ASSERT_TRUE(child.waitFor("[Sky] tuning panels open", 60)) << child.text;
    EXPECT_NE(child.text.find("tuning panels open: light 93, cloud 29, water 51 views"), std::string::npos)
        << child.text;

    // "Play" leaves the world in view; the panels, rebuilt when the screen change took their views,
    // stay over it. The sky, the panels and the pond come with the frames after the screen
    // change: the picture is taken until all three show.
    Picture noon;
    ASSERT_TRUE(playOffline(child, window, width, height, noon)) << "the offline screen's menu did not go\n"
                                                                 << child.text;
    // The light panel's yellow labels over the top left of the world.
    auto yellowIn = [&](const Picture& p) {
        int n = 0;
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                const uint8_t* c = p.at(x, y);
                n += c[0] > 180 && c[1] > 180 && c[2] < 90;
            }
        return n;
    };
    // The demo pond a few hundred units ahead: a blue band of water just below the horizon,
    // where the ground is otherwise green (about 3000 such pixels in this band).
    auto waterIn = [&](const Picture& p) {
        int n = 0;
        for (int y = height * 11 / 24; y < height / 2; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* c = p.at(x, y);
                n += c[2] > c[1] + 10 && c[2] > c[0] + 30;
            }
        return n;
    };
    // Above the horizon, right of the panels' columns: a daylight sky, blue over red, not black.
    const int x0 = width - 150, x1 = width - 10, y0 = 10, y1 = height / 4;
    const bool drawn = grabUntil(child, window, noon, [&](const Picture& p) {
        const Means sky = means(p, x0, y0, x1, y1);
        return p.width == width && yellowIn(p) > 50 && sky.sum() > 300 && sky.b > sky.r && waterIn(p) > 800;
    });
    // The program is still there (a crash would end the test's X connection at the grab).
    ASSERT_FALSE(findWindow(child.pid, ".").empty()) << child.text;
    ASSERT_EQ(noon.width, width);
    EXPECT_TRUE(drawn) << "the panels, the daylight sky and the pond did not all come into view";
    EXPECT_GT(yellowIn(noon), 50) << child.text.substr(child.text.size() > 3000 ? child.text.size() - 3000 : 0);
    const Means day = means(noon, x0, y0, x1, y1);
    EXPECT_GT(day.sum(), 300) << day.r << " " << day.g << " " << day.b;
    EXPECT_GT(day.b, day.r) << day.r << " " << day.g << " " << day.b;
    EXPECT_GT(waterIn(noon), 800);

    // Six presses of the time key: 18:00, the sun on the horizon. The developer keys read the key
    // state, which the program keeps only while its window is the active one: each press is given
    // until the program logs the hour it set (after a few lost ones a click in the sky makes the
    // window active again). The sky darkens with the next frames.
    const std::string set = "[clock] time set to ";
    auto presses = [&] {
        int n = 0;
        for (size_t at = child.text.find(set); at != std::string::npos; at = child.text.find(set, at + 1))
            ++n;
        return n;
    };
    for (int press = 1; press <= 6; ++press) {
        for (int i = 0; i < 20 && presses() < press; ++i) {
            if (i > 0 && i % 4 == 0)
                run("xdotool mousemove --window " + window + " " + std::to_string(width - 60) +
                    " 30 sleep 0.3 click 1 sleep 0.5 2>/dev/null");
            // A person's tap: a key let go within one slow frame is still down for that frame.
            run("xdotool windowfocus --sync " + window + " keydown F11 sleep 0.2 keyup F11 2>/dev/null");
            child.waitUntil([&] { return presses() >= press; }, 5);
        }
        ASSERT_GE(presses(), press) << "press " << press << " of the time key set no hour\n"
                                    << child.text.substr(child.text.size() > 3000 ? child.text.size() - 3000 : 0);
    }
    Picture dusk;
    const bool darker = grabUntil(child, window, dusk, [&](const Picture& p) {
        return p.width == width && means(p, x0, y0, x1, y1).sum() < day.sum() - 1.0;
    });
    EXPECT_TRUE(darker) << "the sky did not change after the clock was set to 18:00";
    const Means evening = means(dusk, x0, y0, x1, y1);
    EXPECT_GT(evening.sum(), 30) << evening.r << " " << evening.g << " " << evening.b;
    EXPECT_LT(evening.sum(), day.sum()) << evening.r << " " << evening.g << " " << evening.b;
    // The ground takes the sun's light: clearly brighter at noon than at 18:00.
    const int gy0 = height * 3 / 4, gy1 = height - 20;
    const Means groundNoon = means(noon, x0, gy0, x1, gy1), groundDusk = means(dusk, x0, gy0, x1, gy1);
    EXPECT_GT(groundNoon.sum(), groundDusk.sum() * 1.2) << groundNoon.sum() << " " << groundDusk.sum();

    keepOnFailure(noon, home.path(), "sky_noon.ppm");
    keepOnFailure(dusk, home.path(), "sky_dusk.ppm");
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// With the water and grass programs switched on in the settings the program chooses the water
// programs at terrain start-up and draws the demo pond through them below a daylight sky, with the
// demo cloud ahead of the start point (models read from the data folder).
TEST_F(Program, OfflineWaterThroughItsPrograms)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    ASSERT_TRUE(writeSwitchesOn(home.path() + "/config", {"app.enableh2oshaders", "app.grassshader"}));
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-data", "1", "-window", "1", "-width", std::to_string(width),
                             "-height", std::to_string(height)},
                            env));
    std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_NE(child.text.find("[Water] drawing with the water programs"), std::string::npos) << child.text;
    Picture picture;
    ASSERT_TRUE(playOffline(child, window, width, height, picture)) << "the offline screen's menu did not go\n"
                                                                    << child.text;
    // The pond in the band just below the horizon: water-coloured pixels where the ground is green.
    auto waterIn = [&](const Picture& p) {
        int n = 0;
        for (int y = height * 11 / 24; y < height / 2; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* c = p.at(x, y);
                n += c[2] > c[1] && c[2] > c[0] + 15;
            }
        return n;
    };
    // The cloud: white, grey-balanced pixels above the horizon and below the buttons (the haze
    // there is bluer; about 4700 such pixels).
    auto cloudIn = [&](const Picture& p) {
        int n = 0;
        for (int y = 40; y < height * 2 / 5; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* c = p.at(x, y);
                n += c[0] > 200 && c[1] > 200 && c[2] > 200 && std::abs(int(c[2]) - int(c[0])) < 20;
            }
        return n;
    };
    // The sky, the pond and the cloud come with the frames after the screen change.
    const bool drawn = grabUntil(child, window, picture, [&](const Picture& p) {
        return p.width == width && means(p, width - 150, 10, width - 10, height / 4).sum() > 300 && waterIn(p) > 400 &&
               cloudIn(p) > 1000;
    });
    ASSERT_FALSE(findWindow(child.pid, ".").empty()) << child.text;
    keepOnFailure(picture, home.path(), "water_programs.ppm");
    ASSERT_EQ(picture.width, width);
    EXPECT_TRUE(drawn) << "the daylight sky, the pond and the cloud did not all come into view";
    const Means sky = means(picture, width - 150, 10, width - 10, height / 4);
    EXPECT_GT(sky.sum(), 300) << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(waterIn(picture), 400);
    EXPECT_GT(cloudIn(picture), 1000);
    EXPECT_EQ(child.text.find("Shader program failed to compile"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The start view looks north-east over the demo's burning farm: its smoke stands over it as a soft
// grey column that thins with height and lets the sky through, with no hard edge and no dark solid
// disc in the sky.
TEST_F(Program, TheStartViewsBurningFarmSmokesAsASoftColumn)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    Child child;
    const std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    Picture view;
    ASSERT_TRUE(playOffline(child, window, width, height, view)) << "the offline screen's menu did not go\n"
                                                                 << child.text;
    // The middle half of the view, where the farm stands (the demo cloud lies further left).
    const int x0 = width / 4, x1 = width * 3 / 4;
    // High above the horizon, the column's top: sky-lit grey, less blue than the clear sky around
    // it (whose blue stands 50 or more over its red).
    auto smoke = [](const uint8_t* c) { return c[0] > 150 && int(c[2]) - int(c[0]) < 40; };
    // Near black: no solid dark shape stands in the sky.
    auto nearBlack = [](const uint8_t* c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
    // Soft: the sky band above the horizon holds hardly any sharp steps between neighbouring pixels
    // (a puff whose rim hid the sprites drawn after it showed as a stepped edge; the clear sky
    // here gives some 40 of them, from the far cloud's edge).
    auto steps = [&](const Picture& p) {
        int n = 0;
        for (int y = 40; y < height * 3 / 8; ++y)
            for (int x = x0; x + 1 < x1; ++x) {
                const uint8_t *a = p.at(x, y), *b = p.at(x + 1, y);
                n += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 15;
            }
        return n;
    };
    const bool drawn = grabUntil(child, window, view, [&](const Picture& p) {
        return p.width == width && means(p, width - 150, 10, width - 10, height / 4).sum() > 300 &&
               p.count(x0, 40, x1, height / 4, smoke) > 400;
    });
    ASSERT_FALSE(findWindow(child.pid, ".").empty()) << child.text;
    keepOnFailure(view, home.path(), "start_view_smoke.ppm");
    ASSERT_EQ(view.width, width);
    EXPECT_TRUE(drawn) << "no smoke column rises over the farm in the start view";
    EXPECT_LT(view.count(x0, 40, x1, height * 2 / 5, nearBlack), 200) << "a dark shape stands in the sky";
    EXPECT_LT(steps(view), 100) << "the smoke shows hard, stepped edges";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
