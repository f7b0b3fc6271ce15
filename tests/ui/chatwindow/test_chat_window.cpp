// The chat window on a real interface under the test X server with the demo data: the window
// opens on its key in game, rebuilds its rows from the line store, keeps at most 256 rows,
// follows new lines at its end, keeps its input history over a close; the entry line's caret,
// reply shortcut and completion; the channel icon element; the channel slots' script objects.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/sys.h"
#include "app/core/input.h"
#include "ogl/pi.h"
#include "app/core/display.h"
#include "client/chat.h"
#include "client/gamerecords.h"
#include "dorv/names.h"
#include "kaui/src/ChatInput.h"
#include "kaui/src/ListView.h"
#include "kaui/src/TextView.h"
#include "kaui/src/Viewport.h"
#include "support/interface_env.h"
#include "support/tempdir.h"
#include "chat_window_support.h"
#include "ui/chat.h"
#include "ui/chatviews.h"
#include "ui/dot.h"
#include "ui/ui.h"

using namespace chatwin;

namespace {

bool gInterfaceUp = false;

const ::testing::Environment* const kInterface =
    ::testing::AddGlobalTestEnvironment(new qx3test::InterfaceEnvironment(&gInterfaceUp));

struct ChatWindowTest : ::testing::Test {
    void SetUp() override {
        if (!gInterfaceUp) GTEST_SKIP() << "no window for the interface";
        resetChat();
    }
    void TearDown() override {
        if (gInterfaceUp) resetChat();
    }
};

std::wstring rowText(int index) {
    kaui::ListView* list = chatList();
    kaui::View* row = list ? list->RowAt(uint32_t(index)) : nullptr;
    kaui::TextView* text = row ? findChild<kaui::TextView>(row) : nullptr;
    return text ? text->Text() : L"<none>";
}

}  // namespace

TEST_F(ChatWindowTest, EnterInGameOpensTheWindowWithTheStoredLines) {
    EXPECT_EQ(uiChatAddLine(-1, -1, -1, 0xffffffffu, L"before the window"), -1);
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"second");
    sysSetInGame(false);
    pressKey(71);
    EXPECT_FALSE(uiChatToolkitWindow()->Exists()) << "not in game: Enter leaves chat closed";

    sysSetInGame(true);
    pressKey(71);
    ASSERT_TRUE(uiChatToolkitWindow()->Exists());
    EXPECT_TRUE(uiChatToolkitWindow()->Visible());
    ASSERT_NE(chatList(), nullptr);
    ASSERT_EQ(chatList()->CountRows(), 2);
    EXPECT_EQ(rowText(0), L"before the window");
    EXPECT_EQ(rowText(1), L"second");
    // The say control puts the keys on the entry line.
    pulse();
    ASSERT_NE(chatInput(), nullptr);
    EXPECT_TRUE(chatInput()->HasFocus());
    EXPECT_EQ(uiChatAddLine(-1, -1, -1, 0xffffffffu, L"third"), 5);
    EXPECT_EQ(rowText(2), L"third");
}

TEST_F(ChatWindowTest, AChannelKeyWhileHiddenOpensTheWindowAndTogglesItsSlot) {
    sysSetInGame(true);
    pressKey(4);  // F3: F1 is slot 0
    EXPECT_TRUE(uiChatToolkitWindow()->Visible());
    EXPECT_TRUE(chatChannel(2)->transmit);
    uiChatClose(false);
    EXPECT_TRUE(uiChatToolkitWindow()->Exists());
    EXPECT_FALSE(uiChatToolkitWindow()->Visible());
    pressKey(4);
    EXPECT_TRUE(uiChatToolkitWindow()->Visible());
    EXPECT_FALSE(chatChannel(2)->transmit);
}

TEST_F(ChatWindowTest, The257thLineRemovesTheFirstRow) {
    uiChatOpen();
    ASSERT_NE(chatList(), nullptr);
    for (int i = 1; i <= 257; ++i) uiChatAddLine(-1, -1, -1, 0xffffffffu, L"line " + std::to_wstring(i));
    EXPECT_EQ(chatList()->CountRows(), 256);
    EXPECT_EQ(uiChatLines().size(), 256u);
    EXPECT_EQ(rowText(0), L"line 2");
    EXPECT_EQ(rowText(255), L"line 257");
    // The rows stay stacked without gaps after the removal.
    kaui::View* first = chatList()->RowAt(0);
    kaui::View* second = chatList()->RowAt(1);
    EXPECT_FLOAT_EQ(first->Y(), second->Y() + second->Height());
}

TEST_F(ChatWindowTest, ClosingAndOpeningKeepsLinesAndInputHistory) {
    uiChatOpen();
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"one");
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"two");
    kaui::TextControl* input = chatInput();
    ASSERT_NE(input, nullptr);
    const kaui::TextControl::History typed = {L"", L"newest", L"older"};
    input->SetHistory(&typed, true);

    uiChatClose(true);
    EXPECT_FALSE(uiChatToolkitWindow()->Exists());
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"while closed");
    pulse();  // the closed window goes

    uiChatOpen();
    ASSERT_NE(chatList(), nullptr);
    ASSERT_EQ(chatList()->CountRows(), 3);
    EXPECT_EQ(rowText(0), L"one");
    EXPECT_EQ(rowText(2), L"while closed");
    kaui::TextControl::History restored;
    ASSERT_NE(chatInput(), nullptr);
    chatInput()->GetHistory(&restored, true);
    EXPECT_EQ(restored, typed);
}

TEST_F(ChatWindowTest, AWindowClosedByAScriptIsForgotten) {
    uiChatOpen();
    ASSERT_TRUE(uiChatToolkitWindow()->Exists());
    uiRunScript("game.findview('chat').close()");
    pulse();
    EXPECT_FALSE(uiChatToolkitWindow()->Exists());
    EXPECT_EQ(uiChatAddLine(-1, -1, -1, 0xffffffffu, L"kept"), -1);
    uiChatOpen();
    ASSERT_NE(chatList(), nullptr);
    EXPECT_EQ(rowText(0), L"kept");

    // Parts deleted by a script are forgotten too.
    uiRunScript("var w = game.findview('chat'); w.delview('chatlist'); w.delview('chatmsg'); w.delview('chatsay')");
    pulse();
    EXPECT_FALSE(uiChatToolkitWindow()->HasList());
    EXPECT_EQ(uiChatAddLine(-1, -1, -1, 0xffffffffu, L"no list"), -1);
    uiChatToolkitWindow()->SetInputText(L"nowhere");
    uiChatToolkitWindow()->Activate();
    EXPECT_FALSE(uiChatToolkitWindow()->InputHasFocus());
}

TEST_F(ChatWindowTest, ARowHoldsItsIconsAndItsWrappedColouredText) {
    uiChatOpen();
    kaui::ListView* list = chatList();
    ASSERT_NE(list, nullptr);
    const float h = list->GetGraphicsContext()->FontHeight(unsigned(list->Font()));
    uiChatAddLine(3, -1, 5, 0xff0000ffu, L"short");
    std::wstring lng;
    for (int i = 0; i < 60; ++i) lng += L"word ";
    uiChatAddLine(-1, -1, -1, 0x80ff8040u, lng);

    kaui::View* row = list->RowAt(0);
    std::vector<DrawIconView*> icons = findChildren<DrawIconView>(row);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0]->Icon(), 3);
    EXPECT_FLOAT_EQ(icons[0]->X(), 0);
    EXPECT_EQ(icons[1]->Icon(), 5);
    EXPECT_FLOAT_EQ(icons[1]->X(), 2 * h);
    kaui::TextView* text = findChild<kaui::TextView>(row);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->X(), 3 * h);
    EXPECT_FLOAT_EQ(row->Height(), h);
    float r, g, b, a;
    text->GetTextColor(&r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 1.0f);  // red in the lowest byte
    EXPECT_FLOAT_EQ(g, 0.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_FLOAT_EQ(a, 1.0f);

    kaui::View* wrapped = list->RowAt(1);
    kaui::TextView* long_text = findChild<kaui::TextView>(wrapped);
    ASSERT_NE(long_text, nullptr);
    EXPECT_GT(long_text->LineCount(), 1);
    EXPECT_FLOAT_EQ(wrapped->Height(), h * float(long_text->LineCount()));
    EXPECT_TRUE(findChildren<DrawIconView>(wrapped).empty());
    long_text->GetTextColor(&r, &g, &b, &a);
    EXPECT_NEAR(r, 64.0f / 255.0f, 1e-6);
    EXPECT_NEAR(a, 128.0f / 255.0f, 1e-6);
}

TEST_F(ChatWindowTest, AListAtItsEndFollowsNewLinesAndAScrolledBackOneStays) {
    uiChatOpen();
    kaui::ListView* list = chatList();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 40; ++i) uiChatAddLine(-1, -1, -1, 0xffffffffu, L"fill " + std::to_wstring(i));
    const float end = list->ContentHeight() - list->Height();
    ASSERT_GT(end, 0);
    EXPECT_FLOAT_EQ(list->ScrollY(), end);

    list->ScrollTo(0, 0);
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"while reading back");
    EXPECT_FLOAT_EQ(list->ScrollY(), 0);
}

// Bright (text) pixels of the frame's pixel rows y0 (inclusive) to y1 (exclusive), bottom first.
int brightRows(const Frame& f, int y0, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(f.height, y1); ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* c = &f.rgb[(size_t(y) * size_t(f.width) + size_t(x)) * 3];
            n += c[0] > 150 && c[1] > 150 && c[2] > 150;
        }
    return n;
}

// The window resized as the world does (a shorter window), as the chat-height key does (twice
// as tall) and to odd heights, after its rows came: at every size the newest line stands at the
// list's bottom, only whole text rows draw (nothing above the topmost whole row, nothing cut at
// the bottom), and a wrapped line's rows all lie inside its own row.
TEST_F(ChatWindowTest, EverySizeShowsTheNewestLineAndOnlyWholeRows) {
    uiChatOpen();
    kaui::View* window = uiFindView("chat");
    kaui::ListView* list = chatList();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(list, nullptr);
    const float h = list->GetGraphicsContext()->FontHeight(unsigned(list->Font()));
    for (int i = 0; i < 12; ++i) uiChatAddLine(-1, -1, -1, 0xffffffffu, L"older line " + std::to_wstring(i));
    std::wstring help = L"Commands:";
    for (int i = 0; i < 40; ++i) help += L" command" + std::to_wstring(i) + L",";
    uiChatAddLine(-1, -1, -1, 0xffffffffu, help);
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"The newest line.");

    kaui::View* wrapped = list->RowAt(uint32_t(list->CountRows() - 2));
    kaui::TextView* text = findChild<kaui::TextView>(wrapped);
    ASSERT_NE(text, nullptr);
    ASSERT_GT(text->LineCount(), 3);
    EXPECT_LE(text->ContentHeight(), wrapped->Height()) << "the last wrapped row runs into the next line";

    const float laid = window->Height();
    for (float share : {0.55f, 2.0f, 0.4f, 0.37f, 0.83f, 1.0f}) {
        window->ResizeTo(window->Width(), laid * share);
        const float H = list->Height();
        SCOPED_TRACE("list height " + std::to_string(H));
        kaui::View* newest = list->RowAt(uint32_t(list->CountRows() - 1));
        // At the list's bottom, or under the others when they all fit.
        const float bottom = std::max(0.0f, H - list->ContentHeight());
        EXPECT_NEAR(newest->Y(), bottom, 0.01f) << "the newest line is not below the others";
        EXPECT_NEAR(list->ScrollY(), std::max(0.0f, list->ContentHeight() - H), 0.01f);

        // The text rows' edges step down from the first row's top; the whole ones inside the list.
        kaui::View* first = list->RowAt(0);
        const float top = first->Y() + first->Height();
        const float high = top - std::ceil((top - H) / h - 0.01f) * h;
        const float low = top - std::floor(top / h + 0.01f) * h;
        const Frame f = drawView(list);
        EXPECT_GT(brightRows(f, int(bottom), int(bottom + h)), 0) << "the newest line is drawn";
        EXPECT_EQ(brightRows(f, int(std::ceil(high)) + 1, f.height), 0) << "a cut row above the whole ones";
        EXPECT_EQ(brightRows(f, 0, int(std::floor(low)) - 1), 0) << "a cut row at the bottom";
        if (HasFailure()) f.save(::testing::TempDir() + "chat-size-" + std::to_string(int(H)) + ".ppm");
    }

    // A list scrolled back keeps its place through a resize (held within its content).
    list->ScrollTo(0, 0);
    window->ResizeTo(window->Width(), laid * 0.55f);
    EXPECT_FLOAT_EQ(list->ScrollY(), 0);
    window->ResizeTo(window->Width(), laid);
}

TEST_F(ChatWindowTest, EscapeLeavesChat) {
    sysSetInGame(true);
    pressKey(71);
    pulse();
    ASSERT_TRUE(chatInput() && chatInput()->HasFocus());
    chatChannel(0)->transmit = chatChannel(4)->transmit = true;
    chatInput()->SetValue(kaui::Scalar(L"half a line"));
    pressKey(1);
    pulse();
    EXPECT_FALSE(chatChannel(0)->transmit);
    EXPECT_FALSE(chatChannel(4)->transmit);
    EXPECT_EQ(std::wstring(chatInput()->GetValue().ToWString()), L"");
    EXPECT_FALSE(chatInput()->HasFocus()) << "the keys go back to the game";
}

// A fast typist in a slow frame: Return and the letters after it arrive together. The letters
// after the Return are the entry line's, and the keys are the line's by the end of the feed,
// before the game's key mapping looks at the frame; a letter before the Return stays out of it.
TEST_F(ChatWindowTest, LettersInTheFrameOfTheOpeningReturnReachTheEntryLine) {
    sysSetInGame(true);
    std::vector<INPUT_EVENT> events;
    std::vector<CHARACTER_EVENT> characters;
    auto key = [&](char character, uint32_t code) {
        for (uint32_t down : {1u, 0u}) {
            events.push_back({code, int32_t(down), down});
            characters.push_back({uint16_t(character), code, down});
        }
    };
    key('x', 45);
    key('\r', 71);
    for (char c : std::string("hello there")) key(c, c == ' ' ? 40u : 45u);
    uiFeedInput(events.data(), int(events.size()), characters.data(), int(characters.size()));
    EXPECT_TRUE(uiHasKeyFocus()) << "the frame's keys would reach the game's key mapping";
    pulse();
    ASSERT_NE(chatInput(), nullptr);
    EXPECT_TRUE(chatInput()->HasFocus());
    EXPECT_EQ(std::wstring(chatInput()->GetValue().ToWString()), L"hello there");
}

// Characters that came with no key of their own (the later characters of a text typed in one
// piece) stand where they came among the keys' characters: the line holds them in that order.
TEST_F(ChatWindowTest, CharactersWithoutAKeyReachTheEntryLineWhereTheyCame) {
    sysSetInGame(true);
    std::vector<INPUT_EVENT> events;
    std::vector<CHARACTER_EVENT> characters;
    auto key = [&](char character, uint32_t code, const char* alsoTyped) {
        events.push_back({code, 1, 1});
        characters.push_back({uint16_t(character), code, 1});
        for (const char* c = alsoTyped; *c; c++) characters.push_back({uint16_t(*c), 0, 1});
        events.push_back({code, 1, 0});
        characters.push_back({uint16_t(character), code, 0});
    };
    key('\r', 71, "");
    key('h', 45, "el");
    key('l', 46, "");
    key('o', 47, " wo");
    key('r', 48, "ld");
    uiFeedInput(events.data(), int(events.size()), characters.data(), int(characters.size()));
    pulse();
    ASSERT_NE(chatInput(), nullptr);
    EXPECT_EQ(std::wstring(chatInput()->GetValue().ToWString()), L"hello world");
}

// A click acts where it was given, not where the pointer is when the frame reads it (a slow
// frame: the pointer has moved on, or the reading lags behind): a click given on the entry line
// puts the keys there while the pointer stands elsewhere.
TEST_F(ChatWindowTest, AClickActsWhereItWasGiven) {
    uiChatOpen();
    uiSetCursorVisible(1);
    pulse();
    kaui::TextControl* input = chatInput();
    ASSERT_NE(input, nullptr);
    ASSERT_FALSE(input->HasFocus());
    float x = input->Width() / 2, y = 12;
    input->ConvertToViewport(&x, &y);
    int px = 0, py = 0;
    macGetMousePosition(&px, &py);
    const float frameY = float(piGetScreenHeight() - py);
    ASSERT_FALSE(std::fabs(float(px) - x) < input->Width() && std::fabs(frameY - y) < 20)
        << "the pointer stands on the entry line";
    const INPUT_EVENT events[2] = {{INPUT_CODE_MOUSE_BUTTON, 1, 1}, {INPUT_CODE_MOUSE_BUTTON, 1, 0}};
    const INPUT_PLACE at = {int32_t(x), int32_t(piGetScreenHeight() - y), 1};
    const INPUT_PLACE places[2] = {at, at};
    uiFeedInput(events, 2, nullptr, 0, places);
    pulse();
    EXPECT_TRUE(input->HasFocus()) << "the click on the entry line at " << x << ", " << y
                                   << " went to the pointer at " << px << ", " << frameY;
    uiSetCursorVisible(0);
}

TEST_F(ChatWindowTest, SpawningClosesTheWindowAndEnteringTheGameBringsItBack) {
    uiChatOpen();
    uiChatAddLine(-1, -1, -1, 0xffffffffu, L"kept over the spawn");
    const kaui::TextControl::History typed = {L"", L"typed before"};
    ASSERT_NE(chatInput(), nullptr);
    chatInput()->SetHistory(&typed, true);

    uiShowSpawnScreen();
    EXPECT_FALSE(uiChatToolkitWindow()->Exists());
    uiUpdate();
    EXPECT_FALSE(uiChatToolkitWindow()->Exists()) << "the spawn screen still stands";
    uiUpdate();
    pulse();
    ASSERT_TRUE(uiChatToolkitWindow()->Visible());
    EXPECT_EQ(rowText(0), L"kept over the spawn");
    kaui::TextControl::History restored;
    chatInput()->GetHistory(&restored, true);
    EXPECT_EQ(restored, typed);

    uiChatClose(false);
    uiShowDespawnScreen();
    EXPECT_TRUE(uiChatToolkitWindow()->Visible()) << "the despawn screen comes with the chat";
    for (const char* screen : {"offline", "missionresults"})
        if (kaui::View* v = uiFindView(screen)) v->Close();
    pulse();
}

TEST_F(ChatWindowTest, TheChatHeightKeyRunsTheWindowsScriptOnRelease) {
    uiChatOpen();
    kaui::View* window = uiFindView("chat");
    ASSERT_NE(window, nullptr);
    const float height = window->Height();
    EXPECT_EQ(uiChatHeightHandler(1, 776, nullptr), 0);
    EXPECT_FLOAT_EQ(window->Height(), height) << "the press does nothing";
    uiChatHeightHandler(0, 776, nullptr);
    EXPECT_FLOAT_EQ(window->Height(), 2 * height);
    uiChatHeightHandler(0, 776, nullptr);
    EXPECT_FLOAT_EQ(window->Height(), height);
}

TEST_F(ChatWindowTest, MessageToStartsAPrivateLine) {
    uiChatMessageTo(L"Sarge");
    EXPECT_FALSE(uiChatToolkitWindow()->Exists()) << "nothing without a chat window";
    sysSetInGame(true);
    uiChatOpen();
    uiChatMessageTo(L"Sarge");
    pulse();
    ASSERT_NE(chatInput(), nullptr);
    EXPECT_EQ(std::wstring(chatInput()->GetValue().ToWString()), L".m Sarge ");
    EXPECT_EQ(chatInput()->Cursor(), 9);
    EXPECT_TRUE(chatInput()->HasFocus());
}

// ---- the entry line ------------------------------------------------------------------------------

TEST_F(ChatWindowTest, EntryLineCaretReplyShortcutAndCompletion) {
    uiChatOpen();
    kaui::TextControl* input = chatInput();
    ASSERT_NE(dynamic_cast<kaui::ChatInput*>(input), nullptr);

    input->SetValue(kaui::Scalar(L"set by a script"));
    EXPECT_EQ(input->Cursor(), 15);

    uiChatSetReplyTarget(L"ann");
    struct Case {
        const wchar_t* before;
        unsigned short typed;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L".r", L' ', L".r ann "},
        {L"/r", L' ', L"/r ann "},
        {L".", L'r', L".r"},
        {L".r ann", L'x', L".r annx"},
        {L"hello", L' ', L"hello "},
    };
    for (const Case& c : cases) {
        input->SetValue(kaui::Scalar(c.before));
        EXPECT_TRUE(input->KeyDown(c.typed, c.typed));
        EXPECT_EQ(std::wstring(input->GetValue().ToWString()), c.after) << c.before;
        EXPECT_EQ(input->Cursor(), int32_t(std::wstring(c.after).size())) << c.before;
    }

    // History browsing sets the text through the caret-keeping path.
    const kaui::TextControl::History lines = {L"", L"a long earlier line"};
    input->SetHistorySize(4);
    input->SetHistory(&lines, true);
    input->SetValue(kaui::Scalar(L""));
    input->KeyDown(273, 0);  // up
    EXPECT_EQ(std::wstring(input->GetValue().ToWString()), L"a long earlier line");
    EXPECT_EQ(input->Cursor(), 19);

    // Tab completes dot-command names.
    uiDotCmdInit();
    input->SetValue(kaui::Scalar(L".hel"));
    input->KeyDown(9, 0);
    EXPECT_EQ(std::wstring(input->GetValue().ToWString()), L".help ");
    EXPECT_EQ(input->Cursor(), 6);
}

// ---- the channel icon element ----------------------------------------------------------------------

TEST_F(ChatWindowTest, ChannelIconFollowsTheChannelName) {
    uiChatOpen();
    uiRunScript("chatIconTest = game.findview('chat').addview("
                "'<chaticon id=\"testicon\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>')");
    DrawIconView* icon = dynamic_cast<DrawIconView*>(uiFindView("testicon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Icon(), -1);
    struct Case {
        const char* value;
        int icon;
    };
    const Case cases[] = {
        {"'squad'", 12}, {"'SQUAD'", 12}, {"'Brigade'", 18}, {"'ops'", 10}, {"'say'", 22},
        {"'Fox'", 14},   {"''", 48},      {"7", 48},         {"null", 48},  {"'objective'", 20},
    };
    for (const Case& c : cases) {
        uiRunScript((std::string("chatIconTest.channelname = ") + c.value).c_str());
        EXPECT_EQ(icon->Icon(), c.icon) << c.value;
    }
    EXPECT_EQ(evaluate("String(chatIconTest.channelname)"), "null");

    // Squad's icon drawn: the sheet's icon 12 (second row, fifth colour, darker) at its centre.
    uiRunScript("chatIconTest.channelname = 'squad'");
    const Frame drawn = drawView(icon);
    const uint8_t* centre = &drawn.rgb[(size_t(drawn.height / 2) * size_t(drawn.width) + size_t(drawn.width / 2)) * 3];
    EXPECT_NEAR(centre[0], 40, 30);
    EXPECT_NEAR(centre[1], 126, 30);
    EXPECT_NEAR(centre[2], 133, 30);
    if (HasFailure()) drawn.save(::testing::TempDir() + "chat_icon.ppm");
    EXPECT_EQ(evaluate("chatIconTest.id"), "testicon") << "the element's own properties stay";
}

TEST_F(ChatWindowTest, MissionRoomEntriesShowTheirRecord) {
    RoomListEntry entry;
    entry.callsign = nameEncode("Ab-9");
    entry.flags = 0x11;
    entry.serial = 4000000000u;
    entry.rank = 3;
    kaui::js::root_ptr<kaui::js::Object> o(jsNewMissionRoomEntry(entry, 1, 2));
    kaui::js::jsval v;
    ASSERT_TRUE(o->Evaluate("[callsign, missionleader, commander, wantscrew, iscrew, spawned, serial,"
                            " typeof rank].join()", &v));
    EXPECT_EQ(kaui::js::ToUTF8(v), "Ab-9,1,0,0,0,16,4000000000,object");
    const RoomListEntry* back = jsMissionRoomRecord(o->Val());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->callsign, entry.callsign);
    EXPECT_EQ(jsMissionRoomRecord(kaui::js::IntValue(3)), nullptr);
}

TEST(ChatIcons, ChannelNames) {
    EXPECT_EQ(uiChatChannelIcon(L"HeLp"), 19);
    EXPECT_EQ(uiChatChannelIcon(L"origin"), 13);
    EXPECT_EQ(uiChatChannelIcon(L"side"), 9);
    EXPECT_EQ(uiChatChannelIcon(L"mission"), 11);
    EXPECT_EQ(uiChatChannelIcon(L"squads"), 14);
    EXPECT_EQ(uiChatChannelIcon(L""), 48);
}
