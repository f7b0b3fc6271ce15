// The settings page opened from the offline screen: a box clicked there changes its setting, and
// the page shows the changed setting again after the program is started anew (pictures of the
// window read from the X server); the readout box turned off there hides the readout in play.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {

// Window pixels of a point of the 1024 x 768 design screen (y from the bottom) in the 640 x 480
// window (y from the top).
int wx(double x) { return int(x * 640 / 1024); }
int wy(double y) { return 480 - int(y * 480 / 768); }

// The settings button of the offline screen: 200 x 40 at (150, 200) of the backdrop at (262, 140).
constexpr double kSettingsX = 262 + 150 + 100, kSettingsY = 140 + 200 + 20;
// The dialog at (312, 184), its tab view at (20, 70), the tooltips box at (10, 200) of the tab,
// 24 high with its square at the left.
constexpr double kBoxLeft = 312 + 20 + 10, kBoxBottom = 184 + 70 + 200;

// The tooltips box's square in window pixels.
struct Box {
    int x0 = wx(kBoxLeft), x1 = wx(kBoxLeft + 24), y0 = wy(kBoxBottom + 24), y1 = wy(kBoxBottom);
};

double boxLight(const Picture& p) {
    const Box b;
    return p.mean(0, b.x0, b.y0, b.x1, b.y1) + p.mean(1, b.x0, b.y0, b.x1, b.y1) +
           p.mean(2, b.x0, b.y0, b.x1, b.y1);
}

// Starts the program offline up to the offline screen, opens the settings page and returns the
// picture with the page open, its tooltips box drawn and settled. The page is known to be open by
// its log line ("[settings] boxes: ..." as it reads the settings): the window's pixels alone could
// not tell the page from the offline screen still drawing itself.
bool openSettings(Child& child, const std::vector<std::string>& env, std::string* window, Picture* page,
                  const std::string& keep) {
    *window = startOfflineWindow(child, env);
    if (window->empty() || !child.waitFor("[loading] finished", 600)) return false;
    // Clicks until the page opens (the first click may come before the screen takes input, or a
    // busy program may miss one): each click is given 10 s to open it.
    const std::string opened = "[settings] boxes: ";
    const size_t from = child.text.size();
    for (int i = 0; i < 10 && !child.waitFor(opened, 0, from); ++i) {
        clickAt(*window, wx(kSettingsX), wy(kSettingsY));
        child.waitFor(opened, 10, from);
    }
    const Box b;
    if (!child.waitFor(opened, 0, from) || !grabSettled(child, *window, *page, b.x0, b.y0, b.x1, b.y1, 60)) {
        page->save(keep + "-nodialog.ppm");
        return false;
    }
    return true;
}

// The readout box turned off on the open settings page takes effect in play: the HUD that the
// start view loads hides its readout.
void turnTheReadoutOffAndPlay(Child& child, const std::string& window) {
    SCOPED_TRACE("the readout box turned off hides the readout in play");
    ASSERT_NE(child.text.find(", showreadout 1\n"), std::string::npos) << "the readout box is on by default\n"
                                                                        << child.text;
    // The readout box stands 150 below the tooltips box; the page's Back button (120 x 36 at (140,
    // 20) of the dialog) closes it; the offline screen's Play button is at (512, 440).
    const std::vector<std::pair<std::pair<double, double>, std::string>> clicks = {
        {{kBoxLeft + 12, kBoxBottom - 150 + 12}, "[settings] showreadout off"},
        {{312 + 140 + 60, 184 + 20 + 18}, "[settings] closed"},
        {{512, 440}, "[hud] shown"},
    };
    for (const auto& [at, line] : clicks) {
        const size_t from = child.text.size();
        for (int i = 0; i < 10 && !child.waitFor(line, 0, from); ++i) {
            clickAt(window, wx(at.first), wy(at.second));
            child.waitFor(line, 10, from);
        }
        ASSERT_TRUE(child.waitFor(line, 0, from)) << "no \"" << line << "\" after the click\n" << child.text.substr(from);
    }
    const size_t shown = child.text.rfind("[hud] shown");
    EXPECT_TRUE(child.waitFor("[hud] readout off", 30, shown)) << "the HUD shows the readout\n" << child.text.substr(shown);
}

}  // namespace

// The box's click is known to have taken by the page's log line, not by the picture alone: the
// box under the pointer is drawn lit, which changed the picture whether or not the click took.
// The pictures compared are taken with the pointer where it rests after opening the page.
TEST_F(Program, ASettingChangedOnTheSettingsPageStaysChangedAfterARestart) {
    QX3_NEEDS_X();
    std::string window;
    Picture shown, changed, again;
    const std::string keep = home.path() + "/settings";
    const Box b;
    auto moveAway = [&] {
        run("xdotool mousemove --window " + window + " " + std::to_string(wx(kSettingsX)) + " " +
            std::to_string(wy(kSettingsY)) + " 2>/dev/null");
    };
    {
        Child child;
        ASSERT_TRUE(openSettings(child, env, &window, &shown, keep)) << child.text;
        ASSERT_NE(child.text.find("[settings] boxes: tooltips 1"), std::string::npos) << child.text;
        // The tooltips box is on by default; one click turns it off (a click a busy program
        // missed is given again).
        const std::string off = "[settings] tooltips off";
        for (int i = 0; i < 10 && !child.waitFor(off, 0); ++i) {
            clickAt(window, wx(kBoxLeft + 12), wy(kBoxBottom + 12));
            child.waitFor(off, 10);
        }
        ASSERT_TRUE(child.waitFor(off, 0)) << "the box's click never took\n" << child.text;
        moveAway();
        grabUntil(child, window, changed,
                  [&](const Picture& p) { return std::abs(boxLight(p) - boxLight(shown)) > 20; }, 60);
        grabSettled(child, window, changed, b.x0, b.y0, b.x1, b.y1, 60);
        EXPECT_GT(std::abs(boxLight(changed) - boxLight(shown)), 20)
            << "the box did not change: " << (shown.save(keep + "-shown.ppm"), changed.save(keep + "-changed.ppm"));
        ASSERT_TRUE(quitProgram(child, window)) << child.text;
        EXPECT_EQ(child.waitExit(60), 0) << child.text;
    }
    {
        Child child;
        ASSERT_TRUE(openSettings(child, env, &window, &again, keep)) << child.text;
        moveAway();
        grabSettled(child, window, again, b.x0, b.y0, b.x1, b.y1, 60);
        if (getenv("QX3_KEEP_PICTURES")) {
            shown.save(std::string(getenv("QX3_KEEP_PICTURES")) + "/shown.ppm");
            changed.save(std::string(getenv("QX3_KEEP_PICTURES")) + "/changed.ppm");
            again.save(std::string(getenv("QX3_KEEP_PICTURES")) + "/again.ppm");
        }
        // The page after the restart reads the box as it was left, and shows it so.
        EXPECT_NE(child.text.find("[settings] boxes: tooltips 0"), std::string::npos) << child.text;
        EXPECT_LT(std::abs(boxLight(again) - boxLight(changed)), 10)
            << (again.save(keep + "-again.ppm"), changed.save(keep + "-changed.ppm"));
        EXPECT_GT(std::abs(boxLight(again) - boxLight(shown)), 20);
        // The same run goes on into play with the readout box turned off.
        ASSERT_NO_FATAL_FAILURE(turnTheReadoutOffAndPlay(child, window));
        ASSERT_TRUE(quitProgram(child, window)) << child.text;
        EXPECT_EQ(child.waitExit(60), 0) << child.text;
    }
}

// A display mode clicked in the vehicles tab's list is the mode the game opens in from its next
// start. The tab's header lies right of the controls tab's, whose width follows its label: the
// header strip is clicked from there on until a row's click is taken (the rows' place on the other
// tabs holds only captions).
TEST_F(Program, ADisplayModeClickedInTheSettingsIsStored) {
    QX3_NEEDS_X();
    std::string window;
    Picture shown;
    Child child;
    ASSERT_TRUE(openSettings(child, env, &window, &shown, home.path() + "/settings")) << child.text;
    const std::string chosen = "[settings] display mode ";
    // The list's first row: the list spans 10-66 of the tab at (20, 70) of the dialog.
    const double rowX = 312 + 20 + 60, rowY = 184 + 70 + 66 - 8;
    for (int i = 0; i < 20 && !child.waitFor(chosen, 0); ++i) {
        clickAt(window, wx(470 + 12 * (i % 8)), wy(184 + 70 + 260 + 14));
        clickAt(window, wx(rowX), wy(rowY));
        child.waitFor(chosen, 5);
    }
    const size_t at = child.text.find(chosen);
    ASSERT_NE(at, std::string::npos) << "no click on the display modes took\n" << child.text;
    // The mode clicked, and the settings store's resolution read back after it.
    const std::string line = child.text.substr(at + chosen.size(), child.text.find('\n', at) - at - chosen.size());
    const size_t comma = line.find(", stored ");
    ASSERT_NE(comma, std::string::npos) << line;
    EXPECT_FALSE(line.substr(0, comma).empty()) << line;
    EXPECT_EQ(line.substr(comma + 9), line.substr(0, comma)) << line;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

