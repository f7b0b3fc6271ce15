// The squad command senders: command codes, names, empty texts, and the refused connection.
#include <functional>

#include "dorv/names.h"
#include "dorv/records.h"
#include "mission_fixture.h"
#include "support/action_stream.h"

namespace {

using missiontest::LoggedIn;

TEST_F(LoggedIn, SquadSendersFillCodeAndName)
{
  const int c = client.GetChatConnection();
  const uint64_t fox = nameEncode("Fox");
  // The wire size is 8 bits for the command, plus 64 for the name where there is one. Accept and
  // disband therefore take 8 bits and the other four 72.
  struct Case {
    const char* what;
    std::function<int(SquadControl&)> send;
    uint32_t command;
    uint64_t name;
    int wireBits;  // the command byte, and the name for the commands that carry one
  } cases[] = {
      {"recruit", [&](SquadControl& s) { return s.sendRecruit(c, fox); }, 3, fox, 72},
      {"accept", [&](SquadControl& s) { return s.sendAccept(c); }, 4, 0, 8},
      {"disband", [&](SquadControl& s) { return s.sendDisband(c); }, 2, 0, 8},
      {"promote", [&](SquadControl& s) { return s.sendPromote(c, fox); }, 8, fox, 72},
      {"demote", [&](SquadControl& s) { return s.sendDemote(c, fox); }, 9, fox, 72},
      {"resign", [&](SquadControl& s) { return s.sendResign(c, fox); }, 11, fox, 72},
  };
  for (const Case& k : cases) {
    SquadControl record;
    // The record is dirtied first because a sender must overwrite all of it: accept and disband
    // have to reset the name to 0, and each sender has to empty the text, or parts of an earlier
    // command would remain.
    record.name = 12345;       // whatever an earlier command left
    record.text = "leftover";
    EXPECT_GE(k.send(record), 0) << k.what;
    EXPECT_EQ(record.command, k.command) << k.what;
    EXPECT_EQ(record.name, k.name) << k.what;
    EXPECT_TRUE(record.text.empty()) << k.what;
    ActionStream s;
    EXPECT_EQ(s.pack(record), k.wireBits) << k.what;
    SquadControl back;
    ASSERT_EQ(s.unpack(back), k.wireBits);
    EXPECT_EQ(back.command, k.command);
    EXPECT_EQ(back.name, k.name);
  }
}

TEST(SquadCommands, ConnectionZeroSendsNothing)
{
  for (int connection : {0, -1}) {
    SquadControl record;
    EXPECT_EQ(record.sendAccept(connection), -DORV_EINVAL);
    EXPECT_EQ(record.sendRecruit(connection, nameEncode("Fox")), -DORV_EINVAL);
    // The connection is checked before the record is touched, so a refused call leaves command and
    // name at their initial 0.
    EXPECT_EQ(record.command, 0u);  // the record is not filled
    EXPECT_EQ(record.name, 0u);
  }
}

}  // namespace
