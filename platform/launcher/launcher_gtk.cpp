// The launcher's windows in GTK 3: the login window with the home page in a WebKitGTK view, the
// status window with its download box, the settings window and the calibration sheet. GTK's
// events are handled from the application loop (pump); closeAll destroys everything and drains
// GTK's queue, so no GTK window is left when the game's window opens.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/app/app.h"
#include "platform/launcher/launcher.h"

namespace {

// Builds the login, status and settings windows once, hidden, and then shows, fills and hides them
// on request. User input travels the other way: GTK signals fire while pump drains the event
// queue, and captureless handlers get the view back from their user data and call the actions
// object. closeAll ends the view for good; from then on its methods do nothing or return a
// fallback, guarded by one closed flag. The functions at the end walk the widget tree of the shown
// windows so that tests can find, read and photograph them.
const char* const kPopupLabels[PLAT_POPUP_COUNT] = {"Display",    "Resolution", "Colour depth", "Refresh rate",
                                                    "Connection", "Joystick 1", "Joystick 2",   "Joystick 3",
                                                    "Joystick 4"};

// The page shown in place of a page that could not be loaded: what the player can do about it.
std::string launcherUnreachablePage(const std::string& address)
{
    // The address becomes part of HTML, so its markup characters are escaped: "a&b" turns into
    // "a&amp;b". The -1 means the text ends at its null character, and the returned copy has to be
    // freed with g_free.
    gchar* shown = g_markup_escape_text(address.c_str(), -1);
    std::string page =
        "<html><head><meta charset=\"utf-8\"><title>News unavailable</title></head>"
        "<body style=\"font-family: sans-serif; margin: 2em;\"><h2>The news cannot be reached.</h2>"
        "<p>The launcher could not load its page (";
    page += shown;
    page += "). Check the network connection and press Home to try again.</p>"
            "<p>You can still play: \"Play offline\" needs no network.</p></body></html>";
    g_free(shown);
    return page;
}

// Handles events until none is pending; FALSE keeps an iteration from blocking when the queue has
// just run dry. Signal handlers run inside this loop, so the actions object may be called, and may
// call back into the view, before it returns.
void drainEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// The widget pointers are plain ones: GTK owns the widgets through their three top-level windows,
// and they are valid only until closeAll. A new method that touches a widget must therefore test
// closed_ first, as the present ones do.
class GtkLauncherView : public PlatLauncherView {
public:
    explicit GtkLauncherView(PlatLauncherActions* actions) : actions_(actions) { build(); }
    ~GtkLauncherView() override { closeAll(); }

    // ---- login window ----
    void showLauncherWindow(const std::string& title) override
    {
        if (closed_)
            return;
        gtk_window_set_title(GTK_WINDOW(launcher_), title.c_str());
        gtk_widget_show_all(launcher_);
        gtk_window_present(GTK_WINDOW(launcher_));
    }
    // While the window exists the entry is the source; after closeAll the name saved there is
    // returned, so it can still be asked for once the windows are gone.
    std::string userNameField() override { return closed_ ? user_ : gtk_entry_get_text(GTK_ENTRY(userEntry_)); }
    void setUserNameField(const std::string& text) override
    {
        user_ = text;
        // Setting a different text emits "changed", so loginTextChanged is also called for edits
        // made by the program, not only for the user's. There is no guard here like the one
        // setPopup uses.
        if (!closed_)
            gtk_entry_set_text(GTK_ENTRY(userEntry_), text.c_str());
    }
    std::string passwordField() override
    {
        // Unlike the user name, the password is not kept when the windows close; afterwards this
        // returns an empty string.
        return closed_ ? std::string() : gtk_entry_get_text(GTK_ENTRY(passwordEntry_));
    }
    void setPasswordField(const std::string& text) override
    {
        if (!closed_)
            gtk_entry_set_text(GTK_ENTRY(passwordEntry_), text.c_str());
    }
    bool rememberChecked() override
    {
        return !closed_ && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(rememberCheck_));
    }
    void setRememberChecked(bool on) override
    {
        if (!closed_)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(rememberCheck_), on);
    }
    void setStartButtonsEnabled(bool enabled) override
    {
        if (closed_)
            return;
        // Only the two network buttons follow this switch; "Play offline" stays usable.
        gtk_widget_set_sensitive(onlineButton_, enabled);
        gtk_widget_set_sensitive(trainingButton_, enabled);
    }
    void loadPage(const std::string& address) override
    {
        if (!closed_ && webView_)
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView_), address.c_str());
    }

    // ---- status window ----
    void showStatusWindow() override
    {
        if (closed_)
            return;
        // Plain show and not show_all, which would also reveal the download box. Its visibility
        // belongs to setDownloadBoxShown alone.
        gtk_widget_show(status_);
        gtk_window_present(GTK_WINDOW(status_));
    }
    void hideStatusWindow() override
    {
        if (!closed_)
            gtk_widget_hide(status_);
    }
    void setStatus(const std::string& text) override
    {
        if (!closed_)
            gtk_label_set_text(GTK_LABEL(statusLabel_), text.c_str());
    }
    void setDownloadBoxShown(bool shown) override
    {
        if (closed_)
            return;
        // The box's children are not shown in build, so the first showing needs show_all. Hiding
        // the box itself is enough to take them off the screen. The height of 1 asked for below is
        // less than the content needs, so GTK settles on the smallest height that fits.
        if (shown)
            gtk_widget_show_all(downloadBox_);
        else
            gtk_widget_hide(downloadBox_);
        // The window grows and shrinks with the box; its top edge stays.
        gtk_window_resize(GTK_WINDOW(status_), 420, 1);
    }
    void setProgress(bool determinate, double percent) override
    {
        if (closed_)
            return;
        // The bar takes a fraction: 45 percent becomes 0.45, and 130 is clamped to 1.0. An
        // indeterminate bar ignores percent and moves one step per call, so it looks alive only
        // while calls keep coming.
        if (determinate)
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), std::clamp(percent, 0.0, 100.0) / 100.0);
        else
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress_));
    }
    void setDownloadStatus(const std::string& text) override
    {
        if (!closed_)
            gtk_label_set_text(GTK_LABEL(downloadStatus_), text.c_str());
    }

    // ---- settings window ----
    void setPopup(int popup, const std::vector<PlatMenuItem>& items, int selected) override
    {
        if (closed_ || popup < 0 || popup >= PLAT_POPUP_COUNT)
            return;
        // Emptying the list and choosing an entry both emit "changed". The flag makes the handler
        // set in build ignore these, so popupChanged reports only what the user picks.
        filling_ = true;
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(popups_[popup]);
        gtk_combo_box_text_remove_all(combo);
        // A disabled item is marked with "(n/a)" but stays in the list and can still be selected.
        // Leaving it out would shift the indices that the caller shares with popupSelection.
        for (const PlatMenuItem& item : items)
            gtk_combo_box_text_append_text(combo, item.enabled ? item.title.c_str() : (item.title + " (n/a)").c_str());
        // An index of -1 leaves the pop-up without a selection, and popupSelection then returns -1
        // as well.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selected);
        filling_ = false;
    }
    int popupSelection(int popup) override
    {
        if (closed_ || popup < 0 || popup >= PLAT_POPUP_COUNT)
            return -1;
        return gtk_combo_box_get_active(GTK_COMBO_BOX(popups_[popup]));
    }
    void setCalibrateButton(int slot, const std::string& title, bool enabled) override
    {
        if (closed_ || slot < 1 || slot > 4)
            return;
        // Slots count from 1 and the array from 0, so slot 4 is calibrate_[3].
        gtk_button_set_label(GTK_BUTTON(calibrate_[slot - 1]), title.c_str());
        gtk_widget_set_sensitive(calibrate_[slot - 1], enabled);
    }
    void showSettingsWindow(bool shown) override
    {
        if (closed_)
            return;
        if (shown) {
            gtk_widget_show_all(settings_);
            gtk_window_present(GTK_WINDOW(settings_));
        } else {
            gtk_widget_hide(settings_);
        }
    }
    void showCalibrationSheet(int slot, const std::string& title, const std::string& message) override
    {
        if (closed_)
            return;
        // The sheet is not modal and this call returns at once; the answer comes later through the
        // response handler. The title goes through "%s" so that a percent sign in it is not read
        // as a format.
        GtkWidget* sheet = gtk_message_dialog_new(GTK_WINDOW(settings_), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                                  GTK_BUTTONS_OK_CANCEL, "%s", title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(sheet), "%s", message.c_str());
        g_object_set_data(G_OBJECT(sheet), "slot", GINT_TO_POINTER(slot));
        g_signal_connect(sheet, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer self) {
                             // The slot is read before the dialog is destroyed, because the data
                             // attached to the widget goes with it. The actions object is told
                             // last, when the sheet is already gone, and may open another one.
                             const int slot = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "slot"));
                             gtk_widget_destroy(GTK_WIDGET(d));
                             static_cast<GtkLauncherView*>(self)->actions_->calibrationEnded(
                                 slot, response == GTK_RESPONSE_OK);
                         }),
                         this);
        gtk_widget_show_all(sheet);
    }

    void pump() override
    {
        if (!closed_)
            drainEvents();
    }

    void closeAll() override
    {
        if (closed_)
            return;
        // The name has to be read while the entry still exists; userNameField returns this copy
        // from now on.
        user_ = gtk_entry_get_text(GTK_ENTRY(userEntry_));
        // Set before the windows are destroyed, so a handler that runs during the destruction and
        // calls the view finds it closed. It also makes a second call, such as the destructor's,
        // return at once.
        closed_ = true;
        // The settings and status windows are transient for the login window, so they go first.
        for (GtkWidget* w : {settings_, status_, launcher_})
            gtk_widget_destroy(w);
        webView_ = nullptr;
        // Destroying only queues part of the work; handling the events here lets the windows
        // really leave the screen before the caller goes on.
        drainEvents();
    }

private:
    // The handler is a plain function pointer, which is why the callers put a plus before their
    // captureless lambdas. The view travels as user data. An underscore in the label marks the Alt
    // key of the button.
    static GtkWidget* button(const char* label, void (*clicked)(GtkButton*, gpointer), gpointer self)
    {
        GtkWidget* b = gtk_button_new_with_mnemonic(label);
        g_signal_connect(b, "clicked", G_CALLBACK(clicked), self);
        return b;
    }
    static GtkLauncherView* self(gpointer p) { return static_cast<GtkLauncherView*>(p); }

    // Runs once, from the constructor. Each new widget is handed to a container that takes
    // ownership of it, so nothing is freed here. The actions object is not called by the
    // construction itself, but its pointer must be set already, since the handlers reach it
    // through the view.
    void build()
    {
        // Login window: the page view over the login fields and the start buttons.
        launcher_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(launcher_), 800, 600);
        gtk_window_move(GTK_WINDOW(launcher_), 40, 40);
        // Returning TRUE stops GTK from destroying the window. It stays until closeAll, and what
        // closing means is left to the actions object.
        g_signal_connect(launcher_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                             self(p)->actions_->windowClosed();
                             return TRUE;
                         }),
                         this);
        GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(outer), 8);
        gtk_container_add(GTK_CONTAINER(launcher_), outer);

        GtkWidget* nav = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        backButton_ = button("Back", +[](GtkButton*, gpointer p) {
            if (self(p)->webView_)
                webkit_web_view_go_back(WEBKIT_WEB_VIEW(self(p)->webView_));
        }, this);
        forwardButton_ = button("Forward", +[](GtkButton*, gpointer p) {
            if (self(p)->webView_)
                webkit_web_view_go_forward(WEBKIT_WEB_VIEW(self(p)->webView_));
        }, this);
        // There is no history yet; the "load-changed" handler sets both buttons anew each time a
        // load finishes.
        gtk_widget_set_sensitive(backButton_, FALSE);
        gtk_widget_set_sensitive(forwardButton_, FALSE);
        gtk_box_pack_start(GTK_BOX(nav), backButton_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(nav), forwardButton_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(nav), button("_Home", +[](GtkButton*, gpointer p) { self(p)->actions_->goHome(); }, this),
                           FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(nav),
                           button("_Training site", +[](GtkButton*, gpointer p) { self(p)->actions_->goTraining(); }, this),
                           FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(outer), nav, FALSE, FALSE, 0);

        webView_ = webkit_web_view_new();
        gtk_widget_set_size_request(webView_, 760, 300);
        g_signal_connect(webView_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent ev, gpointer p) {
                             if (ev != WEBKIT_LOAD_FINISHED)
                                 return;
                             gtk_widget_set_sensitive(self(p)->backButton_, webkit_web_view_can_go_back(v));
                             gtk_widget_set_sensitive(self(p)->forwardButton_, webkit_web_view_can_go_forward(v));
                         }),
                         this);
        // A page that cannot be loaded (no network, a name that does not resolve) shows the
        // launcher's own short page in its place, not the web view's technical error.
        g_signal_connect(webView_, "load-failed",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent, gchar* uri, GError* error, gpointer) -> gboolean {
                             // A load cut short by the next one, or handed on as a download, failed nothing.
                             if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                 g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                 WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
                                 return FALSE;
                             // Both pointers are tested for null, here and in the call below,
                             // before they are used as text.
                             std::printf("[launcher] the page %s could not be loaded: %s\n", uri ? uri : "",
                                         error ? error->message : "");
                             // The failed address is passed as the address of the replacement
                             // page, so the view still counts as being there. Returning TRUE then
                             // keeps WebKit from showing its own error page.
                             webkit_web_view_load_alternate_html(v, launcherUnreachablePage(uri ? uri : "").c_str(), uri, nullptr);
                             return TRUE;
                         }),
                         this);
        // This is the only row packed to expand, so the page gets all the extra height when the
        // window grows.
        gtk_box_pack_start(GTK_BOX(outer), webView_, TRUE, TRUE, 0);

        GtkWidget* grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
        userEntry_ = gtk_entry_new();
        // The widget names set in this function are the keys platLauncherWidgetCenter searches by;
        // renaming one here breaks that lookup.
        gtk_widget_set_name(userEntry_, "userName");
        passwordEntry_ = gtk_entry_new();
        gtk_widget_set_name(passwordEntry_, "password");
        gtk_entry_set_visibility(GTK_ENTRY(passwordEntry_), FALSE);
        rememberCheck_ = gtk_check_button_new_with_mnemonic("_Remember password");
        // One handler serves three signals of different widget types. That works because each
        // passes just the emitting widget and the user data, and the widget is not used.
        auto changed = +[](GtkWidget*, gpointer p) { self(p)->actions_->loginTextChanged(); };
        g_signal_connect(userEntry_, "changed", G_CALLBACK(changed), this);
        g_signal_connect(passwordEntry_, "changed", G_CALLBACK(changed), this);
        g_signal_connect(rememberCheck_, "toggled", G_CALLBACK(changed), this);
        // FALSE lets the entry go on with its own focus handling; TRUE would swallow the event.
        g_signal_connect(passwordEntry_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                             self(p)->actions_->passwordBeganEditing();
                             return FALSE;
                         }),
                         this);
        // Alt+U and Alt+P move the keyboard focus into the two fields.
        GtkWidget* userLabel = gtk_label_new_with_mnemonic("_User name");
        gtk_label_set_mnemonic_widget(GTK_LABEL(userLabel), userEntry_);
        GtkWidget* passwordLabel = gtk_label_new_with_mnemonic("_Password");
        gtk_label_set_mnemonic_widget(GTK_LABEL(passwordLabel), passwordEntry_);
        gtk_grid_attach(GTK_GRID(grid), userLabel, 0, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), userEntry_, 1, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), passwordLabel, 0, 1, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), passwordEntry_, 1, 1, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), rememberCheck_, 1, 2, 1, 1);
        gtk_grid_attach(GTK_GRID(grid),
                        button("_Clear", +[](GtkButton*, gpointer p) { self(p)->actions_->clearUserNameAndPassword(); }, this),
                        2, 0, 1, 1);
        gtk_box_pack_start(GTK_BOX(outer), grid, FALSE, FALSE, 0);

        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        // The underscored letters in this window, H, T, R, U, P, C, O, S, F and E, are all
        // different. A new label needs a letter not yet taken, or Alt with that letter no longer
        // leads to one widget.
        onlineButton_ = button("Play _online", +[](GtkButton*, gpointer p) { self(p)->actions_->launchOnline(); }, this);
        trainingButton_ =
            button("Training _server", +[](GtkButton*, gpointer p) { self(p)->actions_->launchTraining(); }, this);
        offlineButton_ = button("Play o_ffline", +[](GtkButton*, gpointer p) { self(p)->actions_->launchOffline(); }, this);
        gtk_widget_set_name(offlineButton_, "playOffline");
        gtk_box_pack_start(GTK_BOX(buttons), onlineButton_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(buttons), trainingButton_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(buttons), offlineButton_, FALSE, FALSE, 0);
        // Widgets packed at the end line up from the right edge inwards, so the row reads
        // "Settings...", "Read me", "Reset settings" from left to right, the reverse of the order
        // here.
        gtk_box_pack_end(GTK_BOX(buttons), button("Reset settings", +[](GtkButton*, gpointer p) { self(p)->actions_->resetSettings(); }, this),
                         FALSE, FALSE, 0);
        gtk_box_pack_end(GTK_BOX(buttons), button("Read me", +[](GtkButton*, gpointer p) { self(p)->actions_->doReadme(); }, this),
                         FALSE, FALSE, 0);
        gtk_box_pack_end(GTK_BOX(buttons), button("S_ettings...", +[](GtkButton*, gpointer p) { self(p)->actions_->openSettings(); }, this),
                         FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(outer), buttons, FALSE, FALSE, 0);

        // Status window: the status line over the download box.
        status_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(status_), "Status");
        gtk_window_set_default_size(GTK_WINDOW(status_), 420, 1);
        gtk_window_set_transient_for(GTK_WINDOW(status_), GTK_WINDOW(launcher_));
        // Closing the status window only hides it. The actions object is not told, so a running
        // download is not cancelled by it.
        g_signal_connect(status_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        GtkWidget* statusBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(statusBox), 10);
        statusLabel_ = gtk_label_new("");
        gtk_box_pack_start(GTK_BOX(statusBox), statusLabel_, FALSE, FALSE, 0);
        downloadBox_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        progress_ = gtk_progress_bar_new();
        downloadStatus_ = gtk_label_new("");
        gtk_box_pack_start(GTK_BOX(downloadBox_), progress_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(downloadBox_), downloadStatus_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(downloadBox_),
                           button("_Cancel", +[](GtkButton*, gpointer p) { self(p)->actions_->cancelDownload(); }, this),
                           FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(statusBox), downloadBox_, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(status_), statusBox);
        // Only the box and the status line are shown in advance. The download box is left hidden
        // until setDownloadBoxShown asks for it.
        gtk_widget_show(statusBox);
        gtk_widget_show(statusLabel_);

        // Settings window: the pop-ups, the calibrate buttons, OK and Cancel.
        settings_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(settings_), "Settings");
        gtk_window_set_transient_for(GTK_WINDOW(settings_), GTK_WINDOW(launcher_));
        // Closing the window counts as Cancel. TRUE keeps it alive, so it stays on screen until
        // showSettingsWindow(false) hides it.
        g_signal_connect(settings_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                             self(p)->actions_->settingsCancel();
                             return TRUE;
                         }),
                         this);
        GtkWidget* sgrid = gtk_grid_new();
        gtk_container_set_border_width(GTK_CONTAINER(sgrid), 10);
        gtk_grid_set_row_spacing(GTK_GRID(sgrid), 4);
        gtk_grid_set_column_spacing(GTK_GRID(sgrid), 8);
        for (int i = 0; i < PLAT_POPUP_COUNT; ++i) {
            popups_[i] = gtk_combo_box_text_new();
            // The pop-up's number is stored on the widget, so one captureless handler can serve
            // all of them and still say which one changed.
            g_object_set_data(G_OBJECT(popups_[i]), "popup", GINT_TO_POINTER(i));
            g_signal_connect(popups_[i], "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer p) {
                                 if (!self(p)->filling_)
                                     self(p)->actions_->popupChanged(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "popup")));
                             }),
                             this);
            // The loop index is at once the pop-up number, the grid row and the index of the
            // label, so kPopupLabels has to keep the order of PlatLauncherPopup.
            gtk_grid_attach(GTK_GRID(sgrid), gtk_label_new(kPopupLabels[i]), 0, i, 1, 1);
            gtk_grid_attach(GTK_GRID(sgrid), popups_[i], 1, i, 1, 1);
            if (i >= PLAT_POPUP_JOY1) {
                // PLAT_POPUP_JOY1 is 5, so rows 5 to 8 become slots 1 to 4, and each gets a
                // calibrate button in the third column.
                const int slot = i - PLAT_POPUP_JOY1 + 1;
                calibrate_[slot - 1] = gtk_button_new_with_label("Calibrate");
                g_object_set_data(G_OBJECT(calibrate_[slot - 1]), "slot", GINT_TO_POINTER(slot));
                g_signal_connect(calibrate_[slot - 1], "clicked", G_CALLBACK(+[](GtkButton* b, gpointer p) {
                                     self(p)->actions_->calibrate(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "slot")));
                                 }),
                                 this);
                gtk_grid_attach(GTK_GRID(sgrid), calibrate_[slot - 1], 2, i, 1, 1);
            }
        }
        GtkWidget* okCancel = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_end(GTK_BOX(okCancel), button("OK", +[](GtkButton*, gpointer p) { self(p)->actions_->settingsOK(); }, this),
                         FALSE, FALSE, 0);
        gtk_box_pack_end(GTK_BOX(okCancel),
                         button("Cancel", +[](GtkButton*, gpointer p) { self(p)->actions_->settingsCancel(); }, this),
                         FALSE, FALSE, 0);
        // The rows above take 0 to 8, so PLAT_POPUP_COUNT, which is 9, is the first free one. The
        // box spans all three columns.
        gtk_grid_attach(GTK_GRID(sgrid), okCancel, 0, PLAT_POPUP_COUNT, 3, 1);
        gtk_container_add(GTK_CONTAINER(settings_), sgrid);
    }

    // Not owned, and used by the handlers without a null test: platLauncherCreateGtkView refuses a
    // null one, and the object must outlive the view.
    PlatLauncherActions* actions_;
    bool closed_ = false;
    bool filling_ = false;
    // Set by setUserNameField and by closeAll. What the user types is not copied here as it
    // happens, so this may be stale while the window is open.
    std::string user_;
    GtkWidget *launcher_ = nullptr, *status_ = nullptr, *settings_ = nullptr;
    GtkWidget *webView_ = nullptr, *backButton_ = nullptr, *forwardButton_ = nullptr;
    GtkWidget *userEntry_ = nullptr, *passwordEntry_ = nullptr, *rememberCheck_ = nullptr;
    GtkWidget *onlineButton_ = nullptr, *trainingButton_ = nullptr, *offlineButton_ = nullptr;
    GtkWidget *statusLabel_ = nullptr, *downloadBox_ = nullptr, *progress_ = nullptr, *downloadStatus_ = nullptr;
    std::array<GtkWidget*, PLAT_POPUP_COUNT> popups_{};
    std::array<GtkWidget*, 4> calibrate_{};
};

bool gtkReady()
{
    // -1 means not tried yet, then 0 or 1. gtk_init_check reports a missing display where gtk_init
    // would end the program. The result is kept for the whole run, so a failed try is not
    // repeated.
    static int ready = -1;
    if (ready < 0)
        ready = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    return ready == 1;
}

// An alert as a modal GTK message dialog with one button.
void gtkAlert(const char* title, const char* message, const char* buttonText)
{
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                               title ? title : "");
    if (message && *message)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message);
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttonText && *buttonText ? buttonText : "OK", GTK_RESPONSE_OK);
    // Runs a loop of its own and returns only when the user has answered. The events are drained
    // after the destruction so that the dialog disappears even if the caller does not handle GTK
    // events soon.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    drainEvents();
}

}  // namespace

std::unique_ptr<PlatLauncherView> platLauncherCreateGtkView(PlatLauncherActions* actions)
{
    if (!actions || !gtkReady()) {
        std::printf("[launcher] no display for the launcher's windows\n");
        return nullptr;
    }
    return std::make_unique<GtkLauncherView>(actions);
}

void platLauncherUseGtkAlerts()
{
    if (gtkReady())
        platSetAlertFunc(gtkAlert);
}

// ---- test hooks ----

namespace {

// Lists a widget before its children, depth first. A hidden widget ends the descent, so whatever
// lies under it is left out even if it is marked visible itself. GTK hands out a new list of
// borrowed widgets, so only the list is freed.
void collect(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    if (!gtk_widget_get_visible(w))
        return;
    out.push_back(w);
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next)
            collect(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

std::vector<GtkWidget*> shownWidgets()
{
    std::vector<GtkWidget*> out;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
        collect(GTK_WIDGET(t->data), out);
    g_list_free(tops);
    return out;
}

}  // namespace

bool platLauncherSaveScreenshot(const std::string& path)
{
    if (!gtkReady())
        return false;
    // Pending drawing is finished first, so the picture shows the current state of the windows.
    drainEvents();
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!shot)
        return false;
    const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

bool platLauncherWidgetCenter(const std::string& name, int& x, int& y)
{
    if (!gtkReady())
        return false;
    for (GtkWidget* w : shownWidgets()) {
        // A widget may be marked visible before it is mapped, and then has no dependable place on
        // screen yet, so it is passed over.
        if (name != gtk_widget_get_name(w) || !gtk_widget_get_mapped(w))
            continue;
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(w)), &ox, &oy);
        int wx = 0, wy = 0;
        gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &wx, &wy);
        // Adds the window's origin, the widget's offset in it and half its size. With an origin of
        // 40, an offset of 100 and a width of 200, x is 40 + 100 + 100 = 240.
        x = ox + wx + a.width / 2;
        y = oy + wy + a.height / 2;
        return true;
    }
    return false;
}

std::vector<std::string> platLauncherVisibleLabels()
{
    std::vector<std::string> out;
    if (!gtkReady())
        return out;
    for (GtkWidget* w : shownWidgets()) {
        // A button's label is a widget of its own and is visited as well, so a button can appear
        // twice: first as "Play _online", with the mnemonic underscore, then as "Play online" from
        // its label.
        if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
            out.push_back(gtk_button_get_label(GTK_BUTTON(w)));
        else if (GTK_IS_LABEL(w))
            out.push_back(gtk_label_get_text(GTK_LABEL(w)));
    }
    return out;
}

int platLauncherShownWindowCount()
{
    if (!gtkReady())
        return 0;
    GList* tops = gtk_window_list_toplevels();
    int n = 0;
    for (GList* t = tops; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)))
            ++n;
    g_list_free(tops);
    return n;
}

std::string platLauncherPageText()
{
    if (!gtkReady())
        return std::string();
    WebKitWebResource* resource = nullptr;
    for (GtkWidget* w : shownWidgets())
        if (WEBKIT_IS_WEB_VIEW(w))
            resource = webkit_web_view_get_main_resource(WEBKIT_WEB_VIEW(w));
    if (!resource)
        return std::string();
    // The page's data comes through the main loop; an answer that comes after the wait frees
    // itself.
    struct Answer {
        // On the heap because the callback may come after the function has returned. Whoever is
        // last frees it: the function when done is set in time, the callback when abandoned is
        // set.
        bool done = false, abandoned = false;
        std::string html;
    };
    Answer* answer = new Answer;
    webkit_web_resource_get_data(
        resource, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer p) {
            Answer* a = static_cast<Answer*>(p);
            gsize length = 0;
            // The data carries no closing null character, so the length is needed for the copy. On
            // an error there is no data, html stays empty and done is still set, which ends the
            // wait.
            if (guchar* data = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, nullptr)) {
                a->html.assign(reinterpret_cast<const char*>(data), length);
                g_free(data);
            }
            a->done = true;
            if (a->abandoned)
                delete a;
        },
        answer);
    // 500 rounds of 10 ms make the 5 s limit, plus the time spent handling events. The second test
    // skips the sleep when the answer came in this round.
    for (int i = 0; i < 500 && !answer->done; ++i) {
        drainEvents();
        if (!answer->done)
            g_usleep(10000);
    }
    if (!answer->done) {
        answer->abandoned = true;
        return std::string();
    }
    const std::string html = answer->html;
    delete answer;
    // The body's text: the head left out, every tag dropped, the entities of quotes and angle
    // brackets and ampersands read back.
    const size_t body = html.find("<body");
    std::string text;
    bool inTag = false;
    // Without a body tag the scan starts at the beginning. "<body><p>Hi</p>" gives "Hi", since
    // everything from "<" to the next ">" is dropped.
    for (size_t i = body == std::string::npos ? 0 : body; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    // The ampersand comes last on purpose: "&amp;lt;" has to end as the text "&lt;", and decoding
    // "&amp;" first would turn it into "<". Each search goes on behind the character just put in,
    // so a replacement is not read again.
    for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                            {"&#39;", "'"}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + character.size()))
            text.replace(at, entity.size(), character);
    return text;
}

void platLauncherPumpEvents()
{
    if (gtkReady())
        drainEvents();
}
