// The launcher's tests drive its logic through a view of their own (no window), against the
// loopback authentication server, with alerts and page openings recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/delegate.h"
#include "app/launcher.h"
#include "platform/app/app.h"
#include "platform/launcher/launcher.h"
#include "platform/sys/platform.h"
#include "support/authserver.h"
#include "support/loophost.h"
#include "support/tempdir.h"

namespace launchertest {

// A view that keeps what the logic shows and lets the test fill the fields.
class FakeView : public PlatLauncherView {
public:
    // The setters of the view write into these public fields and the getters read them back, so a
    // test plays the user by assigning a field and checks the logic by reading one.
    std::string title, user, password, status, downloadStatus, page;
    bool remember = false, startEnabled = false, statusShown = false, downloadBox = true, closed = false;
    bool determinate = true;
    // Stays at -1 until the first setProgress call, so a test can tell "no progress yet" from 0.
    double percent = -1.0;
    int downloadStatusUpdates = 0;
    int indeterminateCalls = 0;
    // Keeps the texts in order, since status alone holds just the latest and would hide the steps
    // before it.
    std::vector<std::string> statuses;
    std::vector<std::vector<PlatMenuItem>> popups = std::vector<std::vector<PlatMenuItem>>(PLAT_POPUP_COUNT);
    // Sized up front like popups, because setPopup and popupSelection index without a bounds
    // check. A popup reads -1 until something is selected.
    std::vector<int> selected = std::vector<int>(PLAT_POPUP_COUNT, -1);
    std::string calibrateTitle[5];
    bool calibrateEnabled[5] = {};
    bool settingsShown = false;
    std::string sheetMessage;
    // Runs whenever the logic lets the windows handle their events (a user acting meanwhile).
    std::function<void()> onPump;

    void showLauncherWindow(const std::string& t) override { title = t; }
    std::string userNameField() override { return user; }
    void setUserNameField(const std::string& t) override { user = t; }
    std::string passwordField() override { return password; }
    void setPasswordField(const std::string& t) override { password = t; }
    bool rememberChecked() override { return remember; }
    void setRememberChecked(bool on) override { remember = on; }
    void setStartButtonsEnabled(bool e) override { startEnabled = e; }
    void loadPage(const std::string& a) override { page = a; }
    void showStatusWindow() override { statusShown = true; }
    void hideStatusWindow() override { statusShown = false; }
    void setStatus(const std::string& t) override
    {
        status = t;
        statuses.push_back(t);
    }
    void setDownloadBoxShown(bool s) override { downloadBox = s; }
    void setProgress(bool d, double p) override
    {
        // The value is stored even when the progress is indeterminate, so percent means something
        // only while determinate is true.
        determinate = d;
        percent = p;
        if (!d)
            ++indeterminateCalls;
    }
    void setDownloadStatus(const std::string& t) override
    {
        downloadStatus = t;
        ++downloadStatusUpdates;
    }
    void setPopup(int popup, const std::vector<PlatMenuItem>& items, int sel) override
    {
        popups[popup] = items;
        selected[popup] = sel;
    }
    int popupSelection(int popup) override { return selected[popup]; }
    void setCalibrateButton(int slot, const std::string& t, bool e) override
    {
        calibrateTitle[slot] = t;
        calibrateEnabled[slot] = e;
    }
    void showSettingsWindow(bool s) override { settingsShown = s; }
    void showCalibrationSheet(int, const std::string&, const std::string& m) override { sheetMessage = m; }
    // Runs the test's callback in the middle of the launcher's work, which lets a test cancel or
    // edit fields while an operation is under way.
    void pump() override
    {
        if (onPump)
            onPump();
    }
    void closeAll() override { closed = true; }
};

// A file that cannot be opened reads as empty text, so an empty result does not prove that the
// file exists. Binary mode keeps line endings as stored.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Alert {
    std::string title, message;
};
// The list is a static inside an inline function, so test sources that include this header share
// one list. It outlives a single test, which is why SetUp clears it.
inline std::vector<Alert>& alerts()
{
    static std::vector<Alert> list;
    return list;
}
inline std::vector<std::string>& opened()
{
    static std::vector<std::string> list;
    return list;
}

class LauncherTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs,
    // possibly with the later steps never done.
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        platAppResetForTests();
        // The defaults are redirected into the temporary folder before initialize runs, so what it
        // reads or writes there stays within this test.
        platDefaultsUseFile(dir_.file("qx3ol.defaults"));
        QX3AppDelegate::initialize();
        alerts().clear();
        opened().clear();
        // The hooks are lambdas without captures, so they reach the recorded alerts through the
        // shared list and not through the fixture.
        platSetAlertFunc([](const char* t, const char* m, const char*) { alerts().push_back({t, m}); });
        platSetOpenHook([](const std::string& target) {
            opened().push_back(target);
            return true;
        });
        ASSERT_EQ(qx3test::startLibrary(), 0);
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override
    {
        // The launcher goes first, while the server, the network library and the hooks it may use
        // still exist. This also destroys the view, so view_ must not be used afterwards.
        delegate_.reset();
        server_.stop();
        qx3test::stopLibrary();
        platSetOpenHook(nullptr);
        platSetAlertFunc(nullptr);
        platAppResetForTests();
        platDefaultsUseFile("");
        launcherSetClockForTests(nullptr);
    }

    // A launcher set up with the fake view, pointed at the test's server.
    void makeLauncher(const std::string& user = "pilot", const std::string& password = "password", bool remember = true)
    {
        delegate_ = std::make_unique<QX3AppDelegate>();
        auto view = std::make_unique<FakeView>();
        // The delegate owns the view; this plain pointer lets the test reach it and is valid only
        // as long as the delegate keeps that view.
        view_ = view.get();
        delegate_->view = std::move(view);
        // Removes the pause on status messages so that tests do not wait for it.
        delegate_->statusPauseSeconds = 0.0;
        delegate_->downloadFolder = dir_.path();
        delegate_->setUpLauncher();
        // Set after setUpLauncher, so the loopback address and the port the server actually got
        // replace whatever the setup chose.
        delegate_->authServer = "127.0.0.1";
        delegate_->authPort = uint16_t(server_.port());
        if (!user.empty())
            view_->user = user;
        // An empty argument leaves the field as setUpLauncher left it, which lets a test check
        // restored values.
        if (!password.empty())
            view_->password = password;
        view_->remember = remember;
        // The fields as the user typed them.
        delegate_->controlTextDidChange();
    }

    // Pumps the network (as the launcher's poll timer does) until `done` holds.
    template <class F>
    bool pumpUntil(F done, int rounds = 600)
    {
        // Gives up after the given number of rounds, so check the result: false means the
        // condition never held.
        return qx3test::LoopHost::pumpUntil(done, rounds, 5);
    }

    // Members are destroyed in reverse order, so the folder outlives the server and the launcher
    // declared below it.
    qx3test::TempDir dir_;
    qx3test::AuthServer server_;
    std::unique_ptr<QX3AppDelegate> delegate_;
    FakeView* view_ = nullptr;
};

}  // namespace launchertest
