// Chat service: records, senders and the receive path from the chat host to the client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/GameClient.h"
#include "client/chat.h"
#include "client/netmsg.h"
#include "dorv/names.h"
#include "support/action_stream.h"
#include "support/uplinks_env.h"
#include "test_comm_loop.h"

namespace {

using commloop::payloadOf;
using commloop::RawPayload;

// ---- records ------------------------------------------------------------------------------------

TEST(ChatRecords, LongLineIsCutTo399)
{
  Chat::TextMessage line;
  std::memset(line.text, 'a', 400);
  line.length = 450;
  ActionStream s;
  const int bits = s.pack(line);
  EXPECT_EQ(bits, 9 + 8 + 399 * 8 + 16);
  uint32_t length = 0;
  dorvPackU32(0, s.action.buffer, 0, &length, 9);
  EXPECT_EQ(length, 399u);
}

// A received length field above 399 (the 9 bits reach 511) is cut to 399: a chat line then reads
// 399 text bytes, a host message 400 (its 399 characters and the terminator's place).
TEST(ChatRecords, ReceivedLengthsAbove399AreCutNotRefused)
{
  struct Case {
    uint32_t lengthField;
    uint32_t expected;
  };
  for (const Case c : {Case{0, 0}, Case{399, 399}, Case{400, 399}, Case{450, 399}, Case{511, 399}}) {
    uint32_t field = c.lengthField;
    ActionStream s;
    // Chat line: length, channel, text bytes, then the sender's object id.
    int p = dorvPackU32(1, s.action.buffer, 0, &field, 9);
    uint8_t channel = 3;
    p = dorvPackU8(1, s.action.buffer, p, &channel, 8);
    for (uint32_t i = 0; i < c.expected; ++i) {
      uint8_t ch = uint8_t('a' + i % 26);
      p = dorvPackU8(1, s.action.buffer, p, &ch, 8);
    }
    uint16_t senderId = 77;
    p = dorvPackU16(1, s.action.buffer, p, &senderId, 16);
    p = dorvPackU16(1, s.action.buffer, p, &senderId, 16);
    p = dorvPackU16(1, s.action.buffer, p, &senderId, 16);
    Chat::TextMessage line;
    ASSERT_EQ(s.unpack(line), p) << "chat line of " << c.lengthField;
    EXPECT_EQ(line.length, c.expected);
    EXPECT_EQ(std::strlen(line.text), c.expected);
    EXPECT_EQ(line.sender.id, 77);

    // Host message: length, colour, six icons, sender, then length + 1 text bytes.
    ActionStream h;
    p = dorvPackU32(1, h.action.buffer, 0, &field, 9);
    p += 6 + 36 + 64;
    const uint32_t read = c.expected + 1;
    for (uint32_t i = 0; i < read + 40; ++i) {
      uint8_t ch = uint8_t('A' + i % 26);
      dorvPackU8(1, h.action.buffer, p + int(i) * 8, &ch, 8);
    }
    Chat::HostMessage host;
    ASSERT_EQ(h.unpack(host), p + int(read) * 8) << "host message of " << c.lengthField;
    EXPECT_EQ(host.length, c.expected);
    EXPECT_EQ(std::strlen(host.text), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(host.text[c.expected - 1], char('A' + (c.expected - 1) % 26));
    }
  }
}

// A cut length still needs its text: a message that ends early is refused.
TEST(ChatRecords, CutLengthWithoutItsTextIsRefused)
{
  ActionStream s;
  uint32_t length = 480;
  dorvPackU32(1, s.action.buffer, 0, &length, 9);
  Chat::HostMessage host;
  EXPECT_LT(s.unpack(host, 9 + 6 + 36 + 64 + 399 * 8), 0);
  EXPECT_STREQ(host.text, "");
  Chat::TextMessage line;
  EXPECT_LT(s.unpack(line, 9 + 8 + 398 * 8), 0);
}

TEST(ChatRecords, LocalizedMessageWithoutFirstTextHasNoSecondLength)
{
  Chat::LocalizedMessage m;
  m.table = -2;
  m.number = 300;
  std::strcpy(m.text2, "never sent");
  ActionStream s;
  EXPECT_EQ(s.pack(m), 16 + 16 + 12);
  Chat::LocalizedMessage back;
  std::strcpy(back.text2, "old");
  ASSERT_EQ(s.unpack(back), 44);
  EXPECT_STREQ(back.text1, "");
  EXPECT_STREQ(back.text2, "");
  EXPECT_EQ(back.number, 300);
}

TEST(ChatRecords, ZeroObjectIdTravelsAsSixteenZeroBits)
{
  Chat::GCIMessage m;
  m.object2.id = 9;
  m.object2.x = -1;
  ActionStream s;
  EXPECT_EQ(s.pack(m), 6 + 2 + 16 + 48 + 64 * 8);
  Chat::GCIMessage back;
  back.object1.x = 5;
  ASSERT_GT(s.unpack(back), 0);
  EXPECT_EQ(back.object1.x, 0);
  EXPECT_EQ(back.object2.x, -1);
}

TEST(ChatRecords, HoldFallResultKeys)
{
  struct Case {
    uint8_t state, threshold, hold, fall, delay;
    const char* key;
  } cases[] = {
      {3, 1, 9, 9, 9, "chat.holdfall.tied"},  // state 3 is always tied
      {2, 3, 3, 5, 0, "chat.holdfall.hold"},
      {2, 3, 2, 3, 9, "chat.holdfall.fall"},
      {0, 3, 0, 0, 3, "chat.holdfall.delay"},
      {2, 3, 2, 2, 2, "chat.holdfall.tied"},
  };
  for (const Case& c : cases) {
    Chat::HoldFallVote v;
    v.state = c.state;
    v.counts[1] = c.threshold;
    v.counts[2] = c.hold;
    v.counts[3] = c.fall;
    v.counts[4] = c.delay;
    EXPECT_STREQ(Chat::holdFallResultKey(v), c.key);
    Chat::holdFallShow(v);  // prints through the interface; must not fail for any state
  }
}

// The game client keeps the channels the host tunes the player to, and empties a slot the host
// takes away.
TEST(ChatChannels, TheClientKeepsTheChannelsFromTheHost)
{
  chatResetChannels();
  GameClient client;
  Chat::TuneToChannel tune;
  tune.slot = 2;
  tune.kind = 3;
  tune.flag1 = 1;
  tune.flag2 = 0;
  client.ProcessChatTuneToChannel(tune);
  EXPECT_EQ(L"squad", chatChannel(2)->name);
  EXPECT_TRUE(chatChannel(2)->receive);
  EXPECT_FALSE(chatChannel(2)->transmit);
  tune.slot = 4;
  tune.kind = 7;
  tune.name = nameEncode("friend");
  client.ProcessChatTuneToChannel(tune);
  EXPECT_EQ(L"friend", chatChannel(4)->name);
  tune.slot = 9;
  client.ProcessChatTuneToChannel(tune);  // ignored
  Chat::UserNLA gone;
  gone.slot = 2;
  client.ProcessChatNLA(gone);
  EXPECT_EQ(L"", chatChannel(2)->name);
  EXPECT_EQ(0, chatChannel(2)->type);
  gone.slot = 200;
  client.ProcessChatNLA(gone);
  EXPECT_EQ(nullptr, chatChannel(6));
  chatResetChannels();
}

TEST(ChatRecords, ChannelWords)
{
  EXPECT_EQ(chatChannelKind("BriGade"), 1);
  EXPECT_EQ(chatChannelKind("ops"), 13);
  EXPECT_EQ(chatChannelKind(""), 0);
  EXPECT_EQ(chatChannelKind(nullptr), 0);
  EXPECT_EQ(chatChannelKind("Fox"), 7);
}

// ---- over the loopback host ------------------------------------------------------------------------

using ChatLoop = commloop::ServiceLoop;

TEST_F(ChatLoop, HostMessageReachesTheChatHandOff)
{
  Chat::HostMessage m;
  std::strcpy(m.text, "Welcome to the front");
  m.colour = 16;
  m.icons[0] = 3;
  m.sender = nameEncode("Ab-9");
  ASSERT_GT(hostSend(205, 203, payloadOf(m)), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.hostMessages == 1; }));
  EXPECT_STREQ(recorder_.lastHost.text, "Welcome to the front");
  EXPECT_EQ(recorder_.lastHost.length, 20u);
  EXPECT_EQ(recorder_.lastHost.colour, 16);
  EXPECT_EQ(recorder_.lastHost.icons[0], 3);
  EXPECT_EQ(recorder_.lastHost.sender, nameEncode("Ab-9"));
}

TEST_F(ChatLoop, LongChatTextIsSentAs399Characters)
{
  Chat::TextMessage received;
  uint32_t lengthField = 0;
  int lines = 0;
  qx3test::LoopHost::route(205, 202, nullptr);
  host_.onHost(205, 202, [&](qx3test::LoopHost&, int, ACTION_OBJECT* a) {
    dorvPackU32(0, a->buffer, a->position, &lengthField, 9);
    if (received.packer(0, a) >= 0)
      ++lines;
  });
  FULL_OBJ_ID me;
  me.id = 12;
  me.x = 3;
  chatSetSenderId(me);
  const std::string text(450, 'q');
  ASSERT_GT(chatSendText(client_, 0x41, text.c_str()), 0);
  ASSERT_TRUE(pumpUntil([&] { return lines == 1; }));
  EXPECT_EQ(lengthField, 399u);
  EXPECT_EQ(received.length, 399u);
  EXPECT_EQ(std::string(received.text), std::string(399, 'q'));
  EXPECT_EQ(received.channel, 0x41);
  EXPECT_EQ(received.sender.id, 12);
  EXPECT_EQ(received.sender.x, 3);
  chatSetSenderId(FULL_OBJ_ID{});
}

TEST_F(ChatLoop, TuneRequestsByChannelWord)
{
  std::vector<Chat::TuneToChannel> tunes;
  qx3test::LoopHost::route(205, 205, nullptr);
  host_.onHost(205, 205, [&](qx3test::LoopHost&, int, ACTION_OBJECT* a) {
    Chat::TuneToChannel t;
    if (t.packer(0, a) >= 0)
      tunes.push_back(t);
  });
  ASSERT_GT(chatSendTuneByName(client_, 2, "BRIGADE"), 0);
  ASSERT_GT(chatSendTuneByName(client_, 3, "Fox"), 0);
  ASSERT_TRUE(pumpUntil([&] { return tunes.size() == 2; }));
  EXPECT_EQ(tunes[0].kind, 1);
  EXPECT_EQ(tunes[0].name, 0u);
  EXPECT_EQ(tunes[0].slot, 2);
  EXPECT_EQ(tunes[1].kind, 7);
  EXPECT_EQ(tunes[1].name, nameEncode("Fox"));
  EXPECT_EQ(tunes[1].flag1, 1);
  EXPECT_EQ(tunes[1].flag2, 1);
}

TEST_F(ChatLoop, TuneFromTheHostCarriesTheDecodedName)
{
  Chat::TuneToChannel t;
  t.slot = 4;
  t.kind = 7;
  t.name = nameEncode("Ab-9");
  ASSERT_GT(hostSend(205, 204, payloadOf(t)), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.tunes == 1; }));
  EXPECT_STREQ(recorder_.lastTune.nameText, "Ab-9");
  EXPECT_EQ(recorder_.lastTune.slot, 4);
}

// A table of hostile chat messages: each is dropped with a report and reaches no handler; the
// client then still takes a good message.
TEST_F(ChatLoop, HostileRecordsAreDroppedAndTheClientKeepsRunning)
{
  struct Hostile {
    const char* what;
    uint8_t message;
    RawPayload payload;
  };
  std::vector<Hostile> cases;

  Chat::HostMessage line;
  std::strcpy(line.text, "hello");
  RawPayload tooLong = payloadOf(line);
  uint32_t length = 450;  // cut to 399, but the text ends long before
  dorvPackU32(1, DorvBuffer(tooLong.bytes.data(), 9), 0, &length, 9);
  tooLong.bytes.resize(460 / 8 + 20);
  cases.push_back({"host message longer than its text", 203, tooLong});
  cases.push_back({"truncated host message", 203, payloadOf(line, 9 + 6 + 36 + 64 + 16)});

  Chat::LocalizedMessage loc;
  std::strcpy(loc.text1, "x");
  RawPayload locLong = payloadOf(loc);
  length = 401;
  dorvPackU32(1, DorvBuffer(locLong.bytes.data(), 44), 32, &length, 12);
  locLong.bytes.resize(460);
  cases.push_back({"localised text longer than 400", 222, locLong});

  Chat::TuneToChannel tune;
  cases.push_back({"truncated tune", 204, payloadOf(tune, 40)});
  Chat::Redirect redirect;
  cases.push_back({"truncated redirect", 212, payloadOf(redirect, 50)});
  MOTD_REPLY motd;
  motd.message = "x";
  RawPayload motdLong = payloadOf(motd);
  uint16_t motdLength = 801;
  motdLong.bytes.resize(120);
  dorvPackU16(1, DorvBuffer(motdLong.bytes.data(), 960), 104, &motdLength, 16);
  cases.push_back({"message of the day beyond 800", 221, motdLong});
  Chat::HoldFallVote vote;
  cases.push_back({"truncated hold-or-fall vote", 15, payloadOf(vote, 100)});

  for (Hostile& c : cases)
    ASSERT_GT(hostSend(205, c.message, c.payload), 0) << c.what;
  // Server-tracked objects without objects: the client sends this message too, so the payload
  // goes through its send callback, rewritten as a count of 0.
  ChatStoOut none;
  none.serialize = [](void*, int, ACTION_OBJECT* a) {
    uint8_t zero = 0;
    return a->position = dorvPackU8(1, a->buffer, 0, &zero, 8);
  };
  ASSERT_GT(hostSendRecord(205, 244, &none), 0);
  // A request where a notice is expected: the notice's own fields are missing.
  BrigadeControlRequest request;
  ASSERT_GT(hostSendRecord(205, 242, &request), 0);
  Chat::HostMessage good;
  std::strcpy(good.text, "still here");
  ASSERT_GT(hostSend(205, 203, payloadOf(good)), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.hostMessages == 1; }));
  settle();
  EXPECT_EQ(commloop::gDrops, int(cases.size()) + 2);
  EXPECT_STREQ(recorder_.lastHost.text, "still here");
  EXPECT_EQ(recorder_.tunes, 0);
  EXPECT_EQ(recorder_.localized, 0);
  EXPECT_EQ(recorder_.motds, 0);
}

// A host line whose sender is not a packed name, or whose text is empty, not UTF-8 or holds
// control characters, is dropped before any handler sees it; the drops are told in one log line
// a minute, the first at once. Good lines from the host and from players still come through.
TEST_F(ChatLoop, HostLinesWithABadSenderOrTextAreDroppedAndCounted)
{
  const uint64_t player = nameEncode("Ab-9");
  const struct {
    uint64_t sender;
    const char* text;
    bool shown;
  } cases[] = {
      {0, "Welcome to the front", true},               // a line of the host
      {player, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // UTF-8 of every length
      {1ull << 60 | 1, "hello", false},                // bits no name has
      {1ull << 63 | 0x3FFF, "hello", false},           // a glyph code beyond the set
      {player, "", false},                             // nothing said
      {player, "a\x01\x1B[2Jb", false},                // control characters
      {player, "tab\there", false},
      {player, "del\x7F", false},
      {player, "\xC2\x85next line", false},            // a control character of the second block
      {player, "\xFF\xFEx", false},                    // bytes of no character
      {player, "\xC0\xAF", false},                     // an overlong form
      {player, "\xED\xA0\x80", false},                 // a surrogate
      {player, "cut \xE2\x82", false},                 // a character cut short
      {player, "\xEF\xBF\xBF", false},                 // a non-character
  };
  chatForgetDroppedLines();
  testing::internal::CaptureStdout();
  int shown = 0;
  for (const auto& c : cases) {
    Chat::HostMessage m;
    std::snprintf(m.text, sizeof m.text, "%s", c.text);
    m.sender = c.sender;
    ASSERT_GT(hostSend(205, 203, payloadOf(m)), 0) << c.text;
    shown += c.shown ? 1 : 0;
  }
  // A last good line: everything before it has been handled once it arrives.
  Chat::HostMessage last;
  std::strcpy(last.text, "last");
  ASSERT_GT(hostSend(205, 203, payloadOf(last)), 0);
  ASSERT_TRUE(pumpUntil([&] { return std::strcmp(recorder_.lastHost.text, "last") == 0; }));
  settle();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(recorder_.hostMessages, shown + 1);
  const std::string told = "[chat] 1 host line(s) with a sender or text that is not valid dropped\n";
  EXPECT_NE(out.find(told), std::string::npos) << out;
  EXPECT_EQ(out.find("not valid dropped", out.find(told) + told.size()), std::string::npos)
      << "more than one line within the minute:\n" << out;
}

TEST_F(ChatLoop, MissionMembersReachTheClientWholeOnly)
{
  dorv_network_array<MissionMember> members(1, 0, 522);
  MissionMember m;
  m.callsign = nameEncode("Ab");
  m.rank = 4;
  m.vehicle = WEAPON_SPEC{1, 1, 1, 1};
  m.first = 10;
  m.second = 20;
  members.items = {m, m};
  members.kind = ACTION_RECORD;
  ActionStream s;
  const int bits = s.pack(members);
  ASSERT_GT(bits, 0);
  RawPayload whole{std::vector<uint8_t>(s.bytes, s.bytes + (bits + 7) / 8)};
  RawPayload cut{std::vector<uint8_t>(s.bytes, s.bytes + (bits - 40) / 8)};
  ASSERT_GT(hostSend(205, 219, whole), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.members == 2; }));
  // The second member is cut short: only the whole first one is handed on.
  ASSERT_GT(hostSend(205, 219, cut), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.members == 3; }));
  settle();
  EXPECT_EQ(recorder_.members, 3);
}

TEST_F(ChatLoop, DroppedRecordWritesALogLine)
{
  Chat::TuneToChannel tune;
  testing::internal::CaptureStdout();
  ASSERT_GT(hostSend(205, 204, payloadOf(tune, 20)), 0);
  ASSERT_TRUE(pumpUntil([&] { return commloop::gDrops == 1; }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[chat] channel tune"), std::string::npos) << out;
  EXPECT_EQ(recorder_.tunes, 0);
}

}  // namespace
