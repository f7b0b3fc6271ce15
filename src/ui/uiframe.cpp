// The interface in the frame: input feed, pulse, draw, the cursor and the switches between the
// spawn screen, the game and the despawn screen.
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/display.h"
#include "app/core/sys.h"
#include "app/core/lessonsink.h"
#include "kaui/src/TextView.h"
#include "app/core/frameclock.h"
#include "app/core/input.h"
#include "client/GameClient.h"
#include "imap/src/imap.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/MessageHandler.h"
#include "kaui/src/Viewport.h"
#include "ui/playerservice.h"
#include "map/aws.h"
#include "map/map.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "ui/js_game.h"
#include "ui/keymapview.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

bool gCursorVisible = false;
bool gCursorTemporary = false;
kaui::View* gSpawnScreen = nullptr;
std::string gDespawnName = "offline";
int gDespawnArgument = 0;
int gUpdateCounter = 0;
float gLastMouseX = -1, gLastMouseY = -1;
bool gLeftHeld = false;

// Game key codes of the keys the toolkit knows by number.
struct KeyMapping {
    uint32_t game;
    int toolkit;
};
const KeyMapping kKeys[] = {
    {30, 8},     // backspace
    {71, 13},    // enter
    {52, 127},   // delete
    {87, 273},   // up
    {98, 274},   // down
    {99, 275},   // right
    {97, 276},   // left
    {32, 278},   // home
    {53, 279},   // end
    {37, 269},   // numpad subtract
    {58, 270},   // numpad add
};

int toolkitKey(uint32_t gameCode) {
    for (const KeyMapping& k : kKeys)
        if (k.game == gameCode) return k.toolkit;
    return -1;
}

bool isKeyCode(uint32_t code) { return code >= 1 && code <= 106; }

// Delivers the interface's queued messages now.
void deliverMessages() {
    if (kaui::MessageLoop* loop = uiGetMessageLoop()) loop->DispatchMessages(gameloopGetTime());
}

}  // namespace

void uiFrameReset(bool online) {
    sysSetInGame(false);
    gDespawnName = online ? "missionresults" : "offline";
    gDespawnArgument = 0;
}


// ---- cursor -------------------------------------------------------------------------------------

void uiSetCursorVisible(int visible) {
    gCursorTemporary = false;
    const bool on = visible != 0;
    if (on == gCursorVisible) return;
    gCursorVisible = on;
    std::printf("[cursor] %s\n", on ? "shown" : "hidden");
    if (on) {
        sysShowCursor();
    } else {
        sysHideCursor();
        if (kaui::Viewport* vp = uiGetViewport()) vp->HideTooltip();
    }
}

int uiTemporaryCursor(int value, int functionCode, void* info) {
    if (value != 0) {
        if (!gCursorVisible) {
            uiSetCursorVisible(1);
            gCursorTemporary = true;
        }
    } else if (gCursorVisible && gCursorTemporary) {
        uiSetCursorVisible(0);
    }
    return 0;
}

bool uiOwnsMouse() { return gCursorVisible; }

void uiUpdateCursor(const char* skipView) {
    bool show = true;
    if (sysIsInGame()) {
        kaui::Viewport* vp = uiGetViewport();
        show = vp && vp->HasModalChild(skipView && *skipView ? skipView : nullptr, true);
    }
    uiSetCursorVisible(show ? 1 : 0);
}

// ---- input --------------------------------------------------------------------------------------

bool uiFeedInput(const INPUT_EVENT* events, int count, const CHARACTER_EVENT* characters,
                 int characterCount, const INPUT_PLACE* places) {
    kaui::Viewport* vp = uiGetViewport();
    if (!vp) return false;
    int mx = 0, my = 0;
    macGetMousePosition(&mx, &my);
    const float x = float(mx), y = float(piGetScreenHeight() - my);
    bool consumed = false;
    // The pointer reaches its new place before this frame's buttons act there, so a view knows
    // where a click is when its handlers run.
    if (gCursorVisible && (x != gLastMouseX || y != gLastMouseY)) {
        consumed |= vp->PostMouseMove(x, y);
        if (gLeftHeld) consumed |= vp->PostMouseDrag(x, y, 0);
    }
    // Keys the toolkit knows by number come from the key events; text keys from the typed
    // characters, which carry the character. The two come in separate queues, each in the order
    // typed: a key event whose key also typed a character (the same key code and direction, the
    // next one not yet taken) is handled where that character stands.
    const int characterTotal = characters && characterCount > 0 ? characterCount : 0;
    std::vector<int> characterOfKey(size_t(events && count > 0 ? count : 0), -1);
    for (int i = 0, next = 0; events && i < count; i++) {
        const INPUT_EVENT& e = events[i];
        if (!isKeyCode(e.code)) continue;
        for (int j = next; j < characterTotal; j++) {
            const CHARACTER_EVENT& c = characters[j];
            if (c.code == e.code && (c.down != 0) == (e.down != 0)) {
                characterOfKey[size_t(i)] = j;
                next = j + 1;
                break;
            }
        }
    }
    // From each event on, the first character a key typed (the count of characters when no later
    // key typed one).
    std::vector<int> nextOwn(characterOfKey.size() + 1, characterTotal);
    for (size_t i = characterOfKey.size(); i-- > 0;)
        nextOwn[i] = characterOfKey[i] >= 0 ? characterOfKey[i] : nextOwn[i + 1];
    // Every click and key acts in the order they came, each before the next: the messages one
    // queued (its own, and what handling that queues in turn, such as the entry line's sending of
    // its text on Return) are delivered right after it. What comes within one frame (a slow frame,
    // a fast typist) then acts as given: a click on the entry line, "one" Return, a click on it
    // again, "two" Return sends two lines, not "onetwo" and an empty one. The chat keys (Enter,
    // F1-F6, Escape) see every press first; they never consume it. A key that starts chat hands
    // the entry line the keys through a queued message, so what was typed after it goes to the
    // line (and the game's key mapping, which looks after this feed, finds the keys taken).
    auto postKey = [&](bool down, int key, unsigned short character) {
        consumed |= down ? vp->PostKeyDown(key, character) : vp->PostKeyUp(key, character);
        deliverMessages();
    };
    auto feedKey = [&](const INPUT_EVENT& e) {
        if (e.down) uiChatKey(int(e.code));
        const int key = toolkitKey(e.code);
        if (key >= 0) postKey(e.down != 0, key, 0);
        else if (e.down && uiChatKeyStartedChat()) deliverMessages();
    };
    int character = 0;  // the next character not yet posted
    auto postCharactersTo = [&](int end) {
        for (; character < end; character++) {
            const CHARACTER_EVENT& c = characters[character];
            if (toolkitKey(c.code) < 0) postKey(c.down != 0, c.character < 128 ? int(c.character) : 0, c.character);
        }
    };
    for (int i = 0; events && i < count; i++) {
        const INPUT_EVENT& e = events[i];
        if (e.code >= INPUT_CODE_MOUSE_BUTTON && e.code <= INPUT_CODE_MOUSE_BUTTON + 2) {
            if (!gCursorVisible) continue;
            const int button = int(e.code - INPUT_CODE_MOUSE_BUTTON);
            // Where the click was, when the event tells: on a slow frame the pointer may have
            // moved on (or the frame's reading of it lag behind) by the time the frame looks.
            float cx = x, cy = y;
            if (places && places[i].placed) {
                cx = float(places[i].x);
                cy = float(piGetScreenHeight() - places[i].y);
            }
            consumed |= e.down ? vp->PostMouseDown(cx, cy, button) : vp->PostMouseUp(cx, cy, button);
            if (button == 0) gLeftHeld = e.down != 0;
            deliverMessages();
        } else if (e.code == INPUT_CODE_WHEEL_UP || e.code == INPUT_CODE_WHEEL_DOWN) {
            if (gCursorVisible) consumed |= vp->PostMouseScroll(x, y, e.code == INPUT_CODE_WHEEL_UP ? 1 : -1);
        } else if (isKeyCode(e.code)) {
            // Characters of no key (the later characters of a text typed in one piece) came
            // right after the character before them: they go before this key, up to the next
            // key's own character; then the key and its character.
            postCharactersTo(nextOwn[size_t(i)]);
            feedKey(e);
            const int own = characterOfKey[size_t(i)];
            if (own >= 0) postCharactersTo(own + 1);
        }
    }
    postCharactersTo(characterTotal);
    gLastMouseX = x;
    gLastMouseY = y;
    return consumed;
}

void uiHandleInput(const INPUT_EVENT* events, int count, const CHARACTER_EVENT* characters,
                   int characterCount, const INPUT_PLACE* places) {
    // While the key-map editor captures a binding, the frame's input is the capture's alone.
    if (keymapCapturing()) {
        keymapCaptureFrame(events, count);
        return;
    }
    uiFeedInput(events, count, characters, characterCount, places);
}

// ---- pulse and draw -----------------------------------------------------------------------------

void uiPulse() {
    kaui::MessageLoop* loop = uiGetMessageLoop();
    if (!loop) return;
    // The running tutorial's timed handlers and deferred stops, and the air-warning requests,
    // before the queued messages.
    playerService().lessonUpdate();
    awsPulse(awsGetState());
    const uint32_t now = gameloopGetTime();
    loop->DispatchMessages(now);
    kaui::Periodical::PulseAll(now);
}

void uiDraw() {
    kaui::Viewport* vp = uiGetViewport();
    if (!vp) return;
    // The world markers follow the camera: their places come from the world's matrices, which
    // the interface's own flat projection replaces below.
    glMatrixMode(GL_MODELVIEW);
    jsUpdateTargets();
    oglActiveTexture(6);
    oglActiveTexture(0);
    ogl::ResetClientState();
    piDisableTexturing();
    glPushAttrib(0xfffff);
    glPushClientAttrib(0xfffff);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int i = 0; i < 4; i++) glEnable(GLenum(GL_CLIP_PLANE0 + i));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(vp->X(), vp->Width(), vp->Y(), vp->Height(), 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    vp->DrawAll();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
    oglActiveTexture(6);
    oglActiveTexture(0);
}

bool uiDrawFingerprint(uint64_t* fingerprint) {
    kaui::Viewport* vp = uiGetViewport();
    kaui::GraphicsContext* gc = vp ? vp->GetGraphicsContext() : nullptr;
    if (!gc) {
        *fingerprint = 0;
        return true;
    }
    gc->SetFingerprinting(true);
    const float frame[4] = {vp->X(), vp->Y(), vp->Width(), vp->Height()};
    gc->FoldValue(frame);
    vp->DrawAll();
    gc->SetFingerprinting(false);
    *fingerprint = gc->fingerprint;
    return !gc->foldedUnknown;
}

// ---- screens ------------------------------------------------------------------------------------

void uiSetDespawnUI(const char* name, int argument) {
    gDespawnName = name ? name : "";
    gDespawnArgument = argument < 0 ? 0 : argument;
}

void uiShowSpawnScreen() {
    kaui::Viewport* vp = uiGetViewport();
    if (!vp) return;
    vp->HideTooltip();
    // Every top-level view goes except the chat window and the console holder.
    for (int32_t i = vp->CountChildren() - 1; i >= 0; i--) {
        kaui::View* v = vp->ChildAt(i);
        const std::string id = v->Name();
        if (v == static_cast<kaui::View*>(vp->Tooltip()) || id == "chat" || id == "terminal") continue;
        if (v == gSpawnScreen) continue;
        vp->RemoveChild(v);
        delete v;
    }
    // The chat window closes while the world loads; its lines and input history stay.
    uiChatClose(true);
    imapSetAxisInput(1);
    imapSetKeyInput(1);
    uiSetCursorVisible(0);
    if (!gSpawnScreen) gSpawnScreen = uiLoadScreen("spawn", true, true);
    gUpdateCounter = 0;
    uiPulse();
    uiDraw();
    piPresent();
}

void uiUpdate() {
    if (!gSpawnScreen) return;
    if (gUpdateCounter++ < 1) return;
    gUpdateCounter = 0;
    uiPurgeTextures();
    sysSetInGame(true);
    uiChatOpen();
    playerService().showHud();
    if (kaui::Viewport* vp = uiGetViewport()) vp->RemoveChild(gSpawnScreen);
    delete gSpawnScreen;
    gSpawnScreen = nullptr;
    uiCollectGarbage();
    lessonPost(8, {});
}

void uiShowDespawnScreen() {
    uiLeaveGame();
    playerService().hideHud(true);
    const bool tutorial = lessonRunning();
    // The chat window goes while the screen loads and comes back over it below: a screen added
    // after it would cover it (its lines and input history stay).
    uiChatClose(true);
    if (kaui::View* screen = uiLoadScreen(gDespawnName.c_str(), true, true)) {
        if (kaui::View* body = screen->FindView("body")) body->SetValue(kaui::Scalar(int32_t(gDespawnArgument)));
    }
    std::printf("[uiShowDespawnScreen] %s\n", gDespawnName.c_str());
    uiFrameReset(rnOnline != 0);
    uiChatOpen();
    imapSetAxisInput(0);
    imapSetKeyInput(0);
    uiSetCursorVisible(1);
    uiCollectGarbage();
    // Online, the host hears that the player is back in the menus (the client's deferred step).
    if (rnOnline && !tutorial)
        if (GameClient* client = GameClient::Instance()) client->SetReturnPending(true);
    lessonPost(16, {});
}

int uiExitDialogOpen() {
    kaui::Viewport* viewport = uiGetViewport();
    return viewport && viewport->FindView("exitvehicle") ? 1 : 0;
}

void uiOpenExitDialog() {
    uiTemporaryCursor(0, 0, nullptr);
    if (!uiExitDialogOpen()) uiLoadScreen("exitvehicle", true, true);
}
