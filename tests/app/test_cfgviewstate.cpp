// A view's state in the settings store: control values, position and size in the 1024 x 768
// frame, and visibility.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/cfgstore.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "kaui/src/Control.h"
#include "kaui/src/Message.h"
#include "kaui/src/View.h"

namespace {

// Saves a view's state under keys built from its name, then restores it into a second view or into
// the same view after changing it. Each test works in a new preferences folder that is removed at
// the end, and the screen size options are put back because the store scales positions and sizes
// by them. The first test changes that screen size between saving and restoring; the second
// changes the view and its checkbox instead.
class CfgViewState : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so tmpl holds the real folder name afterwards.
        std::string tmpl = std::string(sysPrefsFolder()) + "cfgview.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        folder_ = tmpl;
        // The store takes a folder name below the preferences folder, so only the last path
        // component is passed.
        cfgSetPrefsSubfolder(std::filesystem::path(folder_).filename().c_str());
        ASSERT_EQ(cfgLoad(), 1);
        savedWidth_ = optWidth;
        savedHeight_ = optHeight;
    }
    void TearDown() override {
        optWidth = savedWidth_;
        optHeight = savedHeight_;
        cfgSetPrefsSubfolder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string folder_;
    int savedWidth_ = 0, savedHeight_ = 0;
};

}  // namespace

TEST_F(CfgViewState, PositionIsKeptInTheDesignFrame) {
    optWidth = 2048;
    optHeight = 1536;
    kaui::View chat;
    chat.SetName("chat");
    // At 2048 x 1536 the screen is twice the frame, so values are halved when stored: x 512
    // becomes 256, y 300 becomes 150 and height 600 becomes 300.
    chat.MoveTo(512, 300);
    chat.ResizeTo(1024, 600);
    cfgSaveViewState(&chat, 2 | 4);
    float x = 0, h = 0;
    EXPECT_EQ(cfgGetFloat("view.chat.x", &x), 1);
    EXPECT_EQ(x, 256.0f);
    EXPECT_EQ(cfgGetFloat("view.chat.height", &h), 1);
    EXPECT_EQ(h, 300.0f);
    bool visible;
    EXPECT_EQ(cfgGetBool("view.chat.visible", &visible), 0);

    optWidth = 1024;
    optHeight = 768;
    kaui::View restored;
    restored.SetName("chat");
    cfgRestoreViewState(&restored, 2 | 4);
    EXPECT_EQ(restored.X(), 256);
    EXPECT_EQ(restored.Y(), 150);
    EXPECT_EQ(restored.Width(), 512);
    EXPECT_EQ(restored.Height(), 300);
}

TEST_F(CfgViewState, VisibilityAndControlValues) {
    kaui::View dialog;
    dialog.SetName("options");
    auto* sound = new kaui::Checkbox;
    sound->SetName("sound");
    sound->SetValue(kaui::Scalar(true));
    dialog.AddChild(sound);
    dialog.Show();
    cfgStoreViewSettings(&dialog, 1 | 8);
    bool visible = false;
    EXPECT_EQ(cfgGetBool("view.options.visible", &visible), 1);
    EXPECT_TRUE(visible);

    // Both values are reversed first, so the checks pass only if the restore really sets them.
    dialog.Hide();
    sound->SetValue(kaui::Scalar(false));
    cfgRestoreViewSettings(&dialog, 1 | 8);
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_TRUE(sound->GetValue().AsBool());
    // Nothing is stored for an unnamed view, and absent keys change nothing.
    kaui::View unnamed;
    unnamed.MoveTo(5, 5);
    cfgSaveViewState(&unnamed, 15);
    kaui::View fresh;
    fresh.SetName("never");
    fresh.MoveTo(7, 8);
    cfgRestoreViewState(&fresh, 15);
    EXPECT_EQ(fresh.X(), 7);
    EXPECT_FALSE(fresh.IsVisible());
}
