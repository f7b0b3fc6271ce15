// Brings the game interface up once per test process, over the demo data as loose files: a
// 640 x 480 window, the graphics layer and the interface's start-up. Without a display (or when
// the window cannot be made) it stays down and the caller's tests skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/cfgstore.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/sysmain.h"
#include "kaui/src/Viewport.h"
#include "ogl/pi.h"
#include "support/data_dir.h"
#include "support/tempdir.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace qx3test {

// True when the interface came up; loadGameScript also runs "ui/game.js".
inline bool StartInterface(bool loadGameScript)
{
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix(demoDataRoot().c_str());
    if (!std::getenv("DISPLAY")) return false;
    try {
        ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 0);
    } catch (const char*) {
        return false;
    }
    sysInitGL(640, 480);
    sysmainInstallViewer();
    if (!piInit()) return false;
    uiInit();
    if (loadGameScript) uiLoadGameScript();
    return uiGetViewport() != nullptr && uiGetGameObject() != nullptr;
}

// One window and interface for a test executable, with the game script, a settings store in a
// temporary preferences folder and the demo data as loose files; `*up` tells whether it came up.
//   ::testing::AddGlobalTestEnvironment(new qx3test::InterfaceEnvironment(&up));
class InterfaceEnvironment : public ::testing::Environment {
public:
    explicit InterfaceEnvironment(bool* up) : up_(up) {}
    TempDir home;
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        cfgLoad();
        *up_ = StartInterface(true);
    }

private:
    bool* up_;
};

}  // namespace qx3test
