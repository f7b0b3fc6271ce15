// Controls: stamped invoke messages of buttons and check boxes, preferred sizes, caption
// alignment, image tinting, and storing and loading a tree's control values.
#include <gtest/gtest.h>

#include "kaui/src/Control.h"
#include "view_fixture.h"

using namespace kaui;

namespace {

// Drives controls through posted mouse events or direct calls and checks the messages, sizes and
// drawing calls that result. ControlTree joins an Inbox to the view tree's loop, so an invoke
// message is seen after a dispatch, not when Invoke returns. Drawing tests read the text log of
// the graphics context instead, clearing it first where exact calls matter. Expected sizes and
// positions follow from that context's fixed font: 6 units per character, 10 high.
constexpr uint32_t kFire = FourCC("FIRE");

// Keeps a copy of every message it receives.
class Inbox : public MessageHandler {
public:
    // Copies the message, so a test can look at its fields after the dispatch is over.
    void MessageReceived(Message* m, MessageHandler*) override { got.push_back(*m); }
    std::vector<Message> got;
};

struct ControlTree : ViewTree {
    Inbox inbox;
    ControlTree() {
        loop.AddHandler(&inbox);
        // Without a current font every text would measure 0 by 0 and the size checks would lose
        // their meaning.
        gc->SetFont("sans.ttf", 12);
    }
    // Adds the control with its own message and the inbox as target. Tests that need a control
    // lacking either call add directly.
    template <class C>
    C* control(C* c, float x, float y, float w, float h) {
        add(c, x, y, w, h);
        Message m(kFire);
        m.AddString("action", "shoot");
        c->SetMessage(&m);
        c->SetTarget(&inbox);
        return c;
    }
    // Mouse down inside, then the moves, then mouse up at the last point.
    void click(std::initializer_list<std::pair<float, float>> path) {
        auto it = path.begin();
        vp->PostMouseMove(it->first, it->second);
        vp->PostMouseDown(it->first, it->second, 0);
        float x = it->first, y = it->second;
        for (++it; it != path.end(); ++it) {
            x = it->first;
            y = it->second;
            vp->PostMouseMove(x, y);
            // Each step is delivered before the next, as frames would.
            dispatch(loop.CurrentTime());
        }
        // A path of one point skips the loop, so this dispatch is what delivers the press before
        // the release is posted.
        dispatch(loop.CurrentTime());
        vp->PostMouseUp(x, y, 0);
        // The release arrives 10 time units after the press was delivered, which lets a test tell
        // the two moments apart by the stamped time.
        dispatch(loop.CurrentTime() + 10);
    }
};

}  // namespace

// The button covers x 10 to 90 and y 10 to 40, so (500, 500) is outside and (30, 20) inside.
// Coming back before the release counts as a click again. The value stays empty because this
// button isn't a toggle.
TEST(Controls, ButtonInvokesOnlyWhenReleasedWhilePressed) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<float, float>> path;
        size_t invokes;
    };
    const Case cases[] = {
        {"plain click", {{20, 20}}, 1},
        {"leave and release outside", {{20, 20}, {500, 500}}, 0},
        {"leave and come back", {{20, 20}, {500, 500}, {30, 20}}, 1},
    };
    // Each case gets a fresh tree, so no message or pressed state carries over.
    for (const Case& c : cases) {
        ControlTree tree;
        Button* b = tree.control(new Button, 10, 10, 80, 30);
        tree.dispatch(1000);
        tree.click(c.path);
        EXPECT_EQ(tree.inbox.got.size(), c.invokes) << c.name;
        EXPECT_FALSE(b->IsPressed());
        EXPECT_FALSE(b->IsTracking());
        EXPECT_EQ(b->GetValue().Type(), Scalar::kEmpty) << c.name;
    }
}

TEST(Controls, InvokeMessageIsStampedWithSourceTimeAndValue) {
    ControlTree tree;
    Button* b = tree.control(new Button, 10, 10, 80, 30);
    // As a toggle starting at false, the button must already hold true when the message is
    // stamped.
    b->SetToggle(true);
    b->SetValue(Scalar(false));
    tree.dispatch(4242);
    tree.click({{20, 20}});
    ASSERT_EQ(tree.inbox.got.size(), 1u);
    Message& m = tree.inbox.got[0];
    EXPECT_EQ(m.what, kFire);
    const char* action = nullptr;
    EXPECT_EQ(m.FindString("action", &action), kMsgOK);
    EXPECT_STREQ(action, "shoot");
    void* source = nullptr;
    EXPECT_EQ(m.FindPointer("ui/source", &source), kMsgOK);
    // The field is a void pointer, so it has to be compared with the View address; a button also
    // has an Invoker base, and its base parts can lie at different addresses.
    EXPECT_EQ(source, static_cast<View*>(b));
    int32_t when = 0;
    EXPECT_EQ(m.FindLong("ui/when", &when), kMsgOK);
    // 4242 from the dispatch above plus the 10 that click adds before delivering the release.
    EXPECT_EQ(when, 4252);  // the time of the dispatch that delivered the mouse-up
    Scalar value;
    EXPECT_EQ(m.FindScalar("ui/value", &value), kMsgOK);
    EXPECT_TRUE(value.AsBool());
    EXPECT_TRUE(b->GetValue().AsBool());
    // The prepared message itself is left unstamped.
    EXPECT_EQ(b->GetMessage()->FindPointer("ui/source", &source), kMsgNameNotFound);
}

TEST(Controls, DisabledButtonNeverInvokes) {
    ControlTree tree;
    Button* b = tree.control(new Button, 10, 10, 80, 30);
    b->SetEnable(false);
    tree.click({{20, 20}});
    EXPECT_TRUE(tree.inbox.got.empty());
}

TEST(Controls, CheckBoxTogglesItsBoolValue) {
    ControlTree tree;
    Checkbox* c = tree.control(new Checkbox, 10, 10, 100, 20);
    EXPECT_EQ(c->GetValue().Type(), Scalar::kBool);
    tree.click({{20, 20}});
    // Released outside, so it neither sends a message nor flips the value. Had it flipped
    // silently, the third click would report true instead of false.
    tree.click({{20, 20}, {500, 500}});
    tree.click({{20, 20}});
    ASSERT_EQ(tree.inbox.got.size(), 2u);
    Scalar first, second;
    tree.inbox.got[0].FindScalar("ui/value", &first);
    tree.inbox.got[1].FindScalar("ui/value", &second);
    EXPECT_TRUE(first.AsBool());
    EXPECT_FALSE(second.AsBool());
    EXPECT_EQ(c->GetValue().Type(), Scalar::kBool);
}

TEST(Controls, InvokeResults) {
    ControlTree tree;
    Button* none = tree.add(new Button, 0, 0, 10, 10);
    // No message passed and none prepared gives -1.
    EXPECT_EQ(none->Invoke(nullptr), -1);
    Button* b = tree.control(new Button, 0, 0, 10, 10);
    EXPECT_EQ(b->Invoke(nullptr), 0);
    Button* untargeted = tree.add(new Button, 0, 0, 10, 10);
    Message m(kFire);
    EXPECT_EQ(untargeted->Invoke(&m), -1);  // no live target loop
    b->Close();
    // After Close the call still returns 0, yet one message arrives for the two calls on b. A
    // result of 0 alone therefore doesn't show that a message was delivered.
    EXPECT_EQ(b->Invoke(nullptr), 0);
    tree.dispatch();
    EXPECT_EQ(tree.inbox.got.size(), 1u);
    // Invoking through the invoker part stamps too.
    Button* c = tree.control(new Button, 0, 0, 10, 10);
    // Calls through the base class, as code that knows just the invoker would; the control's
    // stamping must still take effect.
    static_cast<Invoker*>(c)->Invoke();
    tree.dispatch();
    ASSERT_EQ(tree.inbox.got.size(), 2u);
    EXPECT_EQ(tree.inbox.got[1].GetInfo("ui/source", nullptr, nullptr), kMsgOK);
}

TEST(Controls, PreferredSizes) {
    ControlTree tree;
    Button* b = tree.add(new Button, 0, 0, 10, 10);
    b->SetLabel(Scalar("Launch"));
    b->SetPreferredSize(80, 0);  // both must be at least 1
    float w, h;
    b->MinSize(&w, &h);
    // "Launch" has 6 characters, so 20 + 36 = 56; the refused 80 by 0 leaves no trace in either
    // dimension.
    EXPECT_EQ(w, 20 + 6 * RecordingContext::kCharWidth);
    EXPECT_EQ(h, RecordingContext::kFontHeight);
    b->SetPreferredSize(80, 25);
    b->PreferredSize(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 25);

    Checkbox* c = tree.add(new Checkbox, 0, 0, 10, 10);
    c->SetLabel(Scalar(L"abcdefgh"));  // 48 wide here
    c->PreferredSize(&w, &h);
    // 73 in all: the 8 wide characters take 48 and the other 25 are fixed.
    EXPECT_EQ(w, 9 + 16 + 48);
    Caption* cap = tree.add(new Caption, 0, 0, 10, 10);
    cap->SetValue(Scalar("Score"));
    cap->MinSize(&w, &h);
    // 36: five characters take 30, plus 6, which matches the 3 units on each side seen in the
    // alignment test.
    EXPECT_EQ(w, 6 + 5 * RecordingContext::kCharWidth);
}

TEST(Controls, CaptionAlignment) {
    struct Case {
        int32_t align;
        float x;
    } cases[] = {{Caption::kAlignLeft, 3}, {Caption::kAlignCenter, 38}, {Caption::kAlignRight, 73}};
    for (const Case& c : cases) {
        ControlTree tree;
        Caption* cap = tree.add(new Caption, 0, 0, 100, 30);
        cap->SetValue(Scalar("abcd"));  // 24 wide, 10 high
        cap->SetAlignment(c.align);
        tree.gc->Clear();
        tree.vp->DrawAll();
        char expected[64];
        std::snprintf(expected, sizeof expected, "DrawText 0 abcd at %g 10", c.x);
        EXPECT_TRUE(tree.gc->Contains(expected)) << c.align;
    }
}

TEST(Controls, CaptionAutoSizesAfterItsTextChanges) {
    ControlTree tree;
    Caption* cap = tree.add(new Caption, 0, 0, 5, 5);
    cap->SetAutoSize(true);
    cap->SetValue(Scalar("abc"));
    EXPECT_TRUE(cap->TextChanged());
    // Drawing is what clears the changed mark, so the new size is read after it.
    tree.vp->DrawAll();
    EXPECT_EQ(cap->Width(), 6 + 18);
    EXPECT_EQ(cap->Height(), 10);
    EXPECT_FALSE(cap->TextChanged());
    // The text was set as a narrow string but is held as a wide one, so code reading the value
    // back must not expect the original type.
    EXPECT_EQ(cap->GetValue().Type(), Scalar::kWString);
}

TEST(Controls, ImageViewTintsOnlyWithAVisibleTextColour) {
    ControlTree tree;
    ImageView* img = tree.add(new ImageView, 0, 0, 64, 32);
    GraphicsContext::TextureInfo t;
    t.id = 7;
    img->SetTexture(t);
    tree.gc->Clear();
    // Drawn directly and not through the viewport, so the log holds this view's calls alone and
    // can be compared as a whole, order included.
    img->Draw();
    EXPECT_EQ(tree.gc->calls, (std::vector<std::string>{"SetColor 1 1 1 1", "EnableTexture",
                                                        "DrawTexture 7 0 0 64 32"}));
    img->SetTextColor(1, 0, 0, 0.5f);
    tree.gc->Clear();
    img->Draw();
    EXPECT_EQ(tree.gc->calls[0], "SetColor 1 0 0 0.5");
    // A default TextureInfo takes the image away again; no line beginning with DrawTexture may
    // follow.
    img->SetTexture(GraphicsContext::TextureInfo());
    tree.gc->Clear();
    img->Draw();
    EXPECT_FALSE(tree.gc->Contains("DrawTexture"));
}

TEST(Controls, ButtonLooksPressedAndDisabled) {
    ControlTree tree;
    Button* b = tree.add(new Button, 0, 0, 40, 20);
    b->SetLabel(Scalar("Go"));
    b->SetEnable(false);
    tree.gc->Clear();
    b->Draw();
    EXPECT_TRUE(tree.gc->Contains("SetColor 0.8 0.8 0.8 1"));
    EXPECT_TRUE(tree.gc->Contains("SetColor 0.6 0.6 0.6 1"));
    // "Go" is 12 by 10, centred in 40 by 20: (40 - 12) / 2 = 14 and (20 - 10) / 2 = 5.
    EXPECT_TRUE(tree.gc->Contains("DrawText 0 Go at 14 5"));
}

TEST(Controls, StoreAndLoadControlValues) {
    ControlTree tree;
    View* dialog = tree.add(0, 0, 500, 500);
    Checkbox* named = tree.add(new Checkbox, 0, 0, 10, 10, dialog, "sound");
    named->SetValue(Scalar(true));
    tree.add(new Checkbox, 0, 0, 10, 10, dialog);                  // no id: skipped
    tree.add(new Button, 0, 0, 10, 10, dialog, "empty");           // empty value: skipped
    Caption* title = tree.add(new Caption, 0, 0, 10, 10, dialog, "title");  // not a control
    title->SetValue(Scalar("Options"));
    Message m;
    StoreControlValues(dialog, &m);
    uint32_t type = 0;
    int32_t count = 0;
    EXPECT_EQ(m.GetInfo("sound", &type, &count), kMsgOK);
    EXPECT_EQ(type, kScalarType);
    EXPECT_EQ(m.GetInfo("empty", &type, &count), kMsgNameNotFound);
    EXPECT_EQ(m.GetInfo("title", &type, &count), kMsgNameNotFound);

    // Changed after storing, so the true expected below can come only from the message.
    named->SetValue(Scalar(false));
    // Loading reaches the caption by its id although storing passed it over, so the two directions
    // don't cover the same views.
    m.SetScalar("title", Scalar("Settings"));
    // An entry matching no view id must not disturb the load.
    m.AddLong("other", 3);
    LoadControlValues(dialog, &m);
    EXPECT_TRUE(named->GetValue().AsBool());
    EXPECT_STREQ(title->GetValue().ToString(), "Settings");
    // A null view or a null message must be accepted; the test passes here simply by not crashing.
    StoreControlValues(nullptr, &m);
    LoadControlValues(dialog, nullptr);
}
