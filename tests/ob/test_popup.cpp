// In-world popup messages: queued once per object, shown while the player stays put, withdrawn
// when the player moves off or the object is freed; one line of at most 255 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ob/ob.h"

namespace {

double gPlayer[3] = {0, 0, 0};
bool gHasModel = true;
std::vector<std::string> gEvents;  // "show:<text>" or "hide"

bool position(double out[3])
{
  for (int i = 0; i < 3; ++i)
    out[i] = gPlayer[i];
  return gHasModel;
}
void event(const char* text) { gEvents.push_back(text ? std::string("show:") + text : "hide"); }

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    obStoreInit();
    popupSetHooks(position, event);
    popupClear();
    gEvents.clear();
    gPlayer[0] = gPlayer[1] = gPlayer[2] = 0;
    gHasModel = true;
  }
  void TearDown() override
  {
    popupClear();
    popupSetHooks(nullptr, nullptr);
  }
};

}  // namespace

TEST_F(PopupTest, ShownWhileThePlayerStaysAndWithdrawnWhenHeMoves)
{
  OBJECT* sign = obNewObject();
  OBJECT* notice = obNewObject();
  EXPECT_EQ(popupAddMessage(nullptr, sign), 0);
  EXPECT_EQ(popupAddMessage("x", nullptr), 0);
  ASSERT_EQ(popupAddMessage("Keep out", sign), 1);
  EXPECT_EQ(popupAddMessage("Second text", sign), 1);  // the first stays
  ASSERT_EQ(popupAddMessage("Ammunition", notice), 1);
  popupUpdate();
  popupUpdate();  // shown once, not again
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "show:Keep out"), gEvents.end());
  // 1.5 m away (2.25 square metres > 2): both go in the same frame, one hide each.
  gEvents.clear();
  gPlayer[0] = 1.5;
  popupUpdate();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"hide", "hide"}));
  EXPECT_EQ(popupQueuedCount(), 0);
  obFreeObject(sign);
  obFreeObject(notice);
}

TEST_F(PopupTest, TextsAreOneLineOfAtMost255CharactersAndNeedAModel)
{
  OBJECT* sign = obNewObject();
  const std::string longText(300, 'a');
  const struct {
    std::string text, shown;
  } cases[] = {{"Two\r\nlines", "Two"}, {longText, longText.substr(0, 255)}, {"one'quote", "one'quote"}};
  for (const auto& c : cases) {
    gEvents.clear();
    ASSERT_EQ(popupAddMessage(c.text.c_str(), sign), 1);
    popupUpdate();
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0], "show:" + c.shown);
    popupClear();
  }
  gHasModel = false;
  EXPECT_EQ(popupAddMessage("No model", sign), 0);
  EXPECT_EQ(popupQueuedCount(), 0);
  obFreeObject(sign);
}

TEST_F(PopupTest, AFreedObjectTakesItsMessage)
{
  OBJECT* sign = obNewObject();
  ASSERT_EQ(popupAddMessage("Keep out", sign), 1);
  popupUpdate();
  gEvents.clear();
  obFreeObject(sign);
  EXPECT_EQ(popupQueuedCount(), 0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"hide"}));
  // A record reused from the pool starts without a message.
  OBJECT* next = obNewObject();
  popupUpdate();
  EXPECT_EQ(gEvents.size(), 1u);
  obFreeObject(next);
}

// The capture display's name: set by a named object, kept by one without a name (the strategic
// database answers "" for it), cut to 127 characters.
TEST_F(PopupTest, TheCaptureNameIsSetOnlyByANamedObject)
{
  EXPECT_EQ(popupSetCaptureTarget("Flag"), 1);
  EXPECT_EQ(popupSetCaptureTarget(""), 0);
  EXPECT_STREQ(popupGetCaptureTarget(), "Flag");
  EXPECT_EQ(popupSetCaptureTarget(nullptr), 0);
  EXPECT_STREQ(popupGetCaptureTarget(), "Flag");
  EXPECT_EQ(popupSetCaptureTarget(std::string(200, 'x').c_str()), 1);
  EXPECT_EQ(std::string(popupGetCaptureTarget()), std::string(127, 'x'));
}
