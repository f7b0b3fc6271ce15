// The chat window in the world, offline, as a player reads it: lines typed on the offline screen
// fill the taller menu window (each line goes out on its own, even when all of them reach the
// program between two frames); in the world's shorter window a line typed there shows as the
// player's own line at the bottom of the list, and every text row drawn is whole (none cut by the
// list's top, no wrapped row drawn into the next one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// The chat list's place as the program logs it: left, bottom, right and top in window pixels from
// the lower left, and the height of a text row.
struct ListPlace {
    int left = 0, bottom = 0, right = 0, top = 0, row = 0;
};

// The last "[chat] list" line of the text from `from` on; false when there is none.
bool lastListPlace(const std::string& text, size_t from, ListPlace& place)
{
    const std::string key = "[chat] list ";
    const size_t at = text.rfind(key);
    if (at == std::string::npos || at < from)
        return false;
    return std::sscanf(text.c_str() + at + key.size(), "%d %d %d %d, text rows %d px", &place.left, &place.bottom,
                       &place.right, &place.top, &place.row) == 5 &&
           place.row > 0 && place.top > place.bottom;
}

bool textPixel(const uint8_t* c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; }

// Text pixels of the list's pixel rows y0 (inclusive) to y1 (exclusive), counted from its bottom.
int textPixels(const Picture& p, const ListPlace& l, int y0, int y1)
{
    if (y1 <= y0)
        return 0;
    return p.count(l.left, p.height - (l.bottom + y1), l.right, p.height - (l.bottom + y0), textPixel);
}

// The window's own backdrop (#102030) over most of the list: the chat line is open.
bool chatLineOpen(const Picture& p, const ListPlace& l)
{
    const int backdrop = p.count(l.left, p.height - l.top, l.right, p.height - l.bottom, [](const uint8_t* c) {
        return std::abs(c[0] - 0x10) < 12 && std::abs(c[1] - 0x20) < 12 && std::abs(c[2] - 0x30) < 12;
    });
    return backdrop * 10 > (l.right - l.left) * (l.top - l.bottom) * 6;
}

// Return on the chat line in the world, as a person opens it; true once the line is open.
bool openLine(Child& child, const std::string& window, const ListPlace& l)
{
    Picture p;
    run("xdotool windowfocus --sync " + window + " key --clearmodifiers Return 2>/dev/null");
    return grabUntil(child, window, p, [&](const Picture& q) { return chatLineOpen(q, l); }, 60);
}

// The text typed on the open line, then Return: true once the program has sent it and the line
// has closed.
bool send(Child& child, const std::string& window, const ListPlace& l, const std::string& text)
{
    const size_t from = child.text.size();
    run("xdotool windowfocus --sync " + window + " type --delay 80 '" + text + "' 2>/dev/null; xdotool windowfocus --sync " +
        window + " key --clearmodifiers Return 2>/dev/null");
    Picture p;
    return child.waitFor(saidLine(text), 60, from) &&
           grabUntil(child, window, p, [&](const Picture& q) { return !chatLineOpen(q, l); }, 60);
}

// A line said in the world as a person types it: Return, and once the line is open the text,
// then Return sends it and the line closes.
bool say(Child& child, const std::string& window, const ListPlace& l, const std::string& text)
{
    return openLine(child, window, l) && send(child, window, l, text);
}

// On the menus: a click on the entry line gives it the keys, then the text and Return.
void sayOnTheMenus(const std::string& window, int width, int height, const std::string& text)
{
    clickDesign(window, width, height, 270, 748);
    run("xdotool windowfocus --sync " + window + " type --delay 80 '" + text + "' 2>/dev/null; xdotool windowfocus --sync " +
        window + " key --clearmodifiers Return 2>/dev/null");
}

// The list's pixel rows y0 to y1 (from its bottom) of one picture against rows y0 + dy to y1 + dy
// of another: the pixels that differ.
int shiftedDifference(const Picture& a, const Picture& b, const ListPlace& l, int y0, int y1, int dy)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = l.left; x < l.right; ++x) {
            const uint8_t *p = a.at(x, a.height - 1 - (l.bottom + y)), *q = b.at(x, b.height - 1 - (l.bottom + y + dy));
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90;
        }
    return n;
}

TEST_F(Program, OfflineInTheWorldTheNewestChatLineShowsWholeAtTheBottom)
{
    QX3_NEEDS_X();
    const int width = kWindowWidth, height = kWindowHeight;
    // Each letter typed once, however long a busy machine keeps xdotool from letting its key go.
    const KeyRepeatOff once;
    Child child;
    const std::string window = startOfflineWindow(child, env, width, height);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(child.waitFor("[chat] list ", 60)) << child.text;
    ListPlace menus;
    ASSERT_TRUE(lastListPlace(child.text, 0, menus)) << child.text;

    // The command list twice and a line of the player's: more than the menus' list holds. They
    // are typed while the program is held, so that all of it (each click on the entry line, the
    // letters and each Return) reaches it between two frames, as on a busy machine: still each
    // line goes out on its own.
    const std::vector<std::string> lines = {".help", ".help", "ready on the offline screen"};
    std::string expected;
    for (const std::string& line : lines)
        expected += "\"" + line + "\" ";
    const size_t typed = child.text.size();
    ASSERT_TRUE(whileHeld(child, [&] {
        for (const std::string& line : lines)
            sayOnTheMenus(window, width, height, line);
    }));
    EXPECT_TRUE(child.waitUntil([&] { return linesSaid(child.text, typed) == expected; }, 60))
        << "the lines sent: " << linesSaid(child.text, typed);
    Picture filled;
    EXPECT_TRUE(grabUntil(child, window, filled, [&](const Picture& p) {
        return textPixels(p, menus, 0, menus.row) > 30;
    }, 60)) << "the player's line is not shown on the offline screen";
    keepOnFailure(filled, home.path(), "chat-offline-screen.ppm");

    // Into the world: the window takes its shorter height there.
    const size_t spawned = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, width, height, kSpawnTank)) << child.text.substr(spawned);
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, spawned)) << child.text.substr(spawned);
    ListPlace world;
    for (int i = 0; i < 60 && !(lastListPlace(child.text, spawned, world) &&
                                world.top - world.bottom < menus.top - menus.bottom); ++i)
        child.waitFor("\x01", 1);
    ASSERT_LT(world.top - world.bottom, menus.top - menus.bottom) << child.text.substr(spawned);
    const int H = world.top - world.bottom, p = world.row;
    // The whole text rows stand from the list's bottom up; above them the list stays empty.
    const int whole = H / p * p;

    // The command list fills the list, then two lines of the player's come in turn at its
    // bottom. The pictures are taken with the line open: every line shows at full strength then,
    // however long ago it came (with the line closed a line fades from ten seconds on, and a busy
    // machine may take longer than that from one picture to the next).
    ASSERT_TRUE(say(child, window, world, ".help")) << "the chat line did not open, send and close";
    ASSERT_TRUE(say(child, window, world, "first line from the range"));
    ASSERT_TRUE(openLine(child, window, world));
    Picture first;
    EXPECT_TRUE(grabUntil(child, window, first, [&](const Picture& q) {
        return chatLineOpen(q, world) && textPixels(q, world, 0, p) > 30;
    }, 60));
    keepOnFailure(first, home.path(), "chat-world-first.ppm");
    ASSERT_TRUE(send(child, window, world, "and the second one"));
    ASSERT_TRUE(openLine(child, window, world));
    Picture second;
    EXPECT_TRUE(grabUntil(child, window, second, [&](const Picture& q) {
        return chatLineOpen(q, world) && shiftedDifference(first, q, world, 0, p, 0) > 30;
    }, 60));
    keepOnFailure(second, home.path(), "chat-world-second.ppm");

    const int moved = shiftedDifference(first, second, world, 0, p, p);
    std::printf("[ list %d px high, rows %d px: %d text pixels in the newest row, %d changed there; the row above "
                "differs from the first picture's bottom row in %d; %d text pixels above the whole rows ]\n",
                H, p, textPixels(second, world, 0, p), shiftedDifference(first, second, world, 0, p, 0), moved,
                textPixels(second, world, whole + 1, H));
    EXPECT_GT(textPixels(second, world, 0, p), 30) << "the newest row holds no text";
    EXPECT_GT(shiftedDifference(first, second, world, 0, p, 0), 30) << "the line typed is not the bottom row";
    EXPECT_LT(moved, 20) << "the bottom row did not move up a row when the next line came";
    for (const Picture* q : {&first, &second})
        EXPECT_EQ(textPixels(*q, world, whole + 1, H), 0) << "a row cut by the list's top";
    // Each row's letters stand apart from the next row's: no band of text pixel rows runs
    // taller than a row (a wrapped row drawn into the next one merges them).
    int band = 0, tallest = 0;
    for (int y = 0; y < whole; ++y) {
        band = textPixels(second, world, y, y + 1) > 0 ? band + 1 : 0;
        tallest = std::max(tallest, band);
    }
    EXPECT_LE(tallest, p) << "rows of text run into each other";

    child.waitFor("\x01", 0);
    expectNoFaults(child);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace

