// The text entry field (editing keys, caret, history, completion), text wrapping and the
// console's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kaui/src/TextControl.h"
#include "kaui/src/TextView.h"
#include "view_fixture.h"

using namespace kaui;

namespace {

constexpr uint32_t kEntered = FourCC("ENTR");

struct TextTree : ViewTree {
    RecordingHandler inbox;
    TextControl* field;
    TextTree() {
        loop.AddHandler(&inbox);
        gc->SetFont("sans.ttf", 12);
        field = add(new TextControl, 0, 0, 200, 20);
        Message m(kEntered);
        field->SetMessage(&m);
        field->SetTarget(&inbox);
    }
    std::wstring text() const { return field->GetValue().ToWString(); }
    void type(const wchar_t* s) {
        for (const wchar_t* p = s; *p; p++) field->KeyDown(*p < 128 ? int(*p) : 0, (unsigned short)*p);
    }
    void key(int k) { field->KeyDown(k, 0); }
    void submit(const wchar_t* s) {
        field->SetValue(Scalar(s));
        key(13);
    }
};

TEST(TextControl, EditingKeys) {
    struct Case {
        const wchar_t* start;
        int cursor;
        int key;
        unsigned short character;
        const wchar_t* text;
        int cursorAfter;
    };
    const Case cases[] = {
        {L"abc", 1, 'x', 'x', L"axbc", 2},   // insert at the caret
        {L"abc", 0, 8, 0, L"abc", 0},        // backspace at the start
        {L"abc", 2, 8, 0, L"ac", 1},         // backspace removes before the caret
        {L"abc", 3, 127, 0, L"abc", 3},      // delete at the end
        {L"abc", 1, 127, 0, L"ac", 1},       // delete removes at the caret, caret stays
        {L"abc", 0, 276, 0, L"abc", 0},      // left at the start
        {L"abc", 3, 275, 0, L"abc", 3},      // right at the end
        {L"abc", 2, 278, 0, L"abc", 0},      // home
        {L"abc", 0, 279, 0, L"abc", 3},      // end
        {L"abc", 1, 27, 27, L"abc", 1},      // escape inserts nothing
        {L"abc", 3, 0, 233, L"abc\u00e9", 4},  // a character above 127 is always taken
        {L"", 0, 8, 0, L"", 0},              // editing keys on an empty text
        {L"abc", 9, 'z', 'z', L"abcz", 4},   // a stale caret is clamped first
    };
    for (const Case& c : cases) {
        TextTree t;
        t.field->SetValue(Scalar(c.start));
        t.field->SetCursor(c.cursor);
        EXPECT_TRUE(t.field->KeyDown(c.key, c.character));
        EXPECT_EQ(t.text(), c.text) << int(c.key);
        EXPECT_EQ(t.field->Cursor(), c.cursorAfter) << int(c.key);
    }
}

TEST(TextControl, MaxLengthStopsTyping) {
    TextTree t;
    t.field->SetMaxLength(5);
    t.type(L"abcdefg");
    EXPECT_EQ(t.text(), L"abcde");
    t.key(8);
    t.type(L"x");
    EXPECT_EQ(t.text(), L"abcdx");
    t.field->SetMaxLength(0);
    t.type(L"yz");
    EXPECT_EQ(t.text(), L"abcdxyz");
}

TEST(TextControl, ReturnInvokesEvenWhenEmptyAndKeepsTheText) {
    TextTree t;
    t.key(13);
    t.dispatch();
    ASSERT_EQ(t.inbox.received.size(), 1u);
    EXPECT_EQ(t.inbox.received[0], kEntered);
    t.type(L"hi");
    t.key(13);
    t.dispatch();
    EXPECT_EQ(t.inbox.received.size(), 2u);
    EXPECT_EQ(t.text(), L"hi");
}

TEST(TextControl, HistoryKeepsTheNewestLinesOnce) {
    TextTree t;
    t.field->SetHistorySize(3);
    t.submit(L"one");
    t.submit(L"two");
    t.submit(L"three");
    std::vector<std::wstring> h;
    t.field->GetHistory(&h, true);
    EXPECT_EQ(h, (std::vector<std::wstring>{L"", L"three", L"two"}));
    t.submit(L"three");
    t.field->GetHistory(&h, true);
    EXPECT_EQ(h, (std::vector<std::wstring>{L"", L"three", L"two"}));
    // Empty lines are not stored.
    t.submit(L"");
    EXPECT_EQ(t.field->GetHistory(&h, true), 3);
}

TEST(TextControl, UpAndDownBrowseTheHistory) {
    TextTree t;
    t.field->SetHistorySize(4);
    t.submit(L"first");
    t.submit(L"second");
    t.field->SetValue(Scalar(L"draft"));
    t.key(273);
    EXPECT_EQ(t.text(), L"second");
    t.key(273);
    EXPECT_EQ(t.text(), L"first");
    t.key(273);  // stops at the oldest
    EXPECT_EQ(t.text(), L"first");
    t.key(274);
    t.key(274);
    EXPECT_EQ(t.text(), L"draft");  // entry 0 kept the line being edited
    t.key(274);
    EXPECT_EQ(t.text(), L"draft");
}

TEST(TextControl, UpWithOnlyTheEditedEntryShowsItAgain) {
    TextTree t;
    t.field->SetHistorySize(2);
    t.field->SetValue(Scalar(L"typed"));
    t.key(273);
    EXPECT_EQ(t.text(), L"typed");
    t.key(274);
    EXPECT_EQ(t.text(), L"typed");
}

std::vector<bool> gRepeats;
const wchar_t* complete(const wchar_t* text, bool repeated) {
    gRepeats.push_back(repeated);
    static std::wstring out;
    out = std::wstring(text) + L"!";
    return out.c_str();
}

TEST(TextControl, TabCompletionSeesRepeatedTabs) {
    TextTree t;
    gRepeats.clear();
    t.field->SetCompletionCallback(complete);
    t.type(L"ab");
    t.key(9);
    t.key(9);
    t.type(L"c");
    t.key(9);
    EXPECT_EQ(gRepeats, (std::vector<bool>{false, true, false}));
    // Completion leaves the caret where it was.
    EXPECT_EQ(t.text(), L"abc!!!");
}

TEST(TextControl, ClickPlacesTheCaret) {
    // Characters are 6 wide; with the offset at the left indent the click position counts from
    // the view's edge: a character is hit in its left half up to its middle.
    struct Case {
        float x;
        int cursor;
    };
    const Case cases[] = {{0, 0}, {2.9f, 0}, {3, 1}, {14, 2}, {17, 3}, {20, 4}, {28, 4}, {100, 4}};
    for (const Case& c : cases) {
        TextTree t;
        t.field->SetValue(Scalar(L"abcd"));
        EXPECT_FALSE(t.field->MouseDown(c.x, 10, 0));
        EXPECT_EQ(t.field->Cursor(), c.cursor) << c.x;
    }
    TextTree empty;
    empty.field->SetCursor(0);
    empty.field->MouseDown(50, 10, 0);
    EXPECT_EQ(empty.field->Cursor(), 0);
}

// ---- wrapping -----------------------------------------------------------------------------------

struct WrapTree : ViewTree {
    TextView* view;
    WrapTree(float width = 60) {
        gc->SetFont("sans.ttf", 12);
        view = add(new TextView, 0, 0, width, 100);
    }
    std::vector<std::wstring> wrap(const wchar_t* text) {
        view->SetText(text);
        return view->Lines();
    }
};

TEST(TextView, Wrapping) {
    // Characters are 6 wide and the wrap width is 60: ten characters reach it.
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {L"aaaa bbbb cccc", {L"aaaa ", L"bbbb cccc"}},
        {L"abcdefghijklmno", {L"abcdefgh", L"ijklmno"}},
        {L"abcdefghij", {L"abcdefghij"}},  // the last character never wraps alone
        {L"ab\ncd\n", {L"ab\n", L"cd\n"}},  // no empty line after a final break
        {L"", {}},
    };
    for (const Case& c : cases) {
        WrapTree t;
        EXPECT_EQ(t.wrap(c.text), c.lines);
        EXPECT_EQ(t.view->LineCount(), int(c.lines.size()));
    }
}

TEST(TextView, TooNarrowToWrapStopsEarly) {
    WrapTree t(5);
    EXPECT_TRUE(t.wrap(L"abc").empty());
}

TEST(TextView, MaxLengthCutsAndRefuses) {
    WrapTree t;
    t.view->SetMaxLength(5);
    t.view->SetText(L"abcdefgh");
    EXPECT_EQ(t.view->Text(), L"abcde");
    t.view->SetCursor(5);
    t.view->KeyDown('x', 'x');
    t.view->KeyDown(13, 13);
    EXPECT_EQ(t.view->Text(), L"abcde");
}

TEST(TextView, HomeEndAndVerticalMoves) {
    WrapTree t(600);
    t.view->SetText(L"abc\ndefgh\n");
    t.view->SetCursor(1);
    t.view->KeyDown(278, 0);
    EXPECT_EQ(t.view->Cursor(), 0);
    t.view->KeyDown(279, 0);
    EXPECT_EQ(t.view->Cursor(), 3);  // before the line break
    t.view->SetCursor(6);            // line 1, column 2
    t.view->KeyDown(273, 0);
    EXPECT_EQ(t.view->Cursor(), 2);  // the nearest column of the line above
    t.view->KeyDown(274, 0);
    EXPECT_EQ(t.view->Cursor(), 6);
}

TEST(TextView, WheelScrollsByLines) {
    WrapTree t(60);
    std::wstring text;
    for (int i = 0; i < 30; i++) text += L"line\n";
    t.view->SetText(text.c_str());
    t.view->MouseScroll(0, 0, -3);
    EXPECT_EQ(t.view->FirstLine(), 3);
    EXPECT_FLOAT_EQ(t.view->ScrollY(), 30);
    t.view->MouseScroll(0, 0, 10);
    EXPECT_EQ(t.view->FirstLine(), 0);
}

// ---- console ------------------------------------------------------------------------------------

std::vector<std::string> gWords;
void commandHandler(const char* command, int count, char** words, void*) {
    gWords.assign(words, words + count);
}

TEST(ConsoleView, CommandLineHistoryAndWords) {
    ViewTree tree;
    tree.gc->SetFont("sans.ttf", 12);
    ConsoleView* c = tree.add(new ConsoleView, 0, 0, 600, 200);
    c->SetCommandHandler(commandHandler, nullptr);
    c->SetText(L"output\n");
    c->SetCursor(7);
    gWords.clear();
    c->KeyDown(8, 0);  // the output above cannot be edited
    EXPECT_EQ(c->Text(), L"output\n");
    for (const char* p = "  go   far  "; *p; p++) c->KeyDown(*p, (unsigned short)*p);
    c->KeyDown(13, 13);
    EXPECT_EQ(gWords, (std::vector<std::string>{"go", "far"}));
    EXPECT_EQ(c->GetCommandLine(), L"");
    c->KeyDown(273, 0);
    EXPECT_EQ(c->GetCommandLine(), L"  go   far  ");
    c->AppendText("new\n");
    EXPECT_EQ(c->Text().substr(0, 4), L"new\n");
}

}  // namespace
