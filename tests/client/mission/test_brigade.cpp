// Brigade control: the request senders' checks, the descriptors of received notices, and the
// notices and command lists arriving from the chat host.
#include <cstring>
#include <functional>
#include <map>

#include "client/GameClient.h"
#include "client/brigade.h"
#include "client/classdata.h"
#include "client/hcunit.h"
#include "dorv/names.h"
#include "mission_fixture.h"
#include "support/action_stream.h"
#include "support/uplinks_env.h"

namespace {

using missiontest::LoggedIn;

// Exercises brigade control from both ends: requests built and sent by the client, and notices
// turned into message keys, parameters and chat styles. The request and receiving tests run on
// LoggedIn, whose login provides a live chat connection. The Descriptors tests need no host: they
// pass hand-built notices to makeBrigadeControlDescriptor along with a context holding the
// player's name, country and client. Object names come from a lookup installed in SetUp and
// withdrawn in TearDown, brigade names from HCUnit objects that a test creates itself.
DorvObjectId key(int16_t x, int16_t y, uint16_t id)
{
  DorvObjectId k;
  k.x = x;
  k.y = y;
  k.id = id;
  return k;
}

// ---- senders --------------------------------------------------------------------------------------

TEST_F(LoggedIn, SenderChecks)
{
  const int c = client.GetChatConnection();
  const uint64_t fox = nameEncode("Fox");
  // An id of 0 makes a key count as no object even when its coordinates are filled in, so none
  // still has x and y set.
  const DorvObjectId a = key(16, 32, 7), b = key(48, 16, 9), none = key(16, 16, 0);
  // Each row pairs one sender call with whether it must be accepted. For select, country 3 needs a
  // branch (branch 0 is refused, 1 accepted), while country 0 passes with branch 0 or 2. Country
  // 10, branch 4 and a negative country are out of range.
  struct Case {
    const char* what;
    std::function<bool(BrigadeControlRequest&)> send;
    bool sent;
  } cases[] = {
      {"select country 3 branch 0", [&](auto& r) { return r.sendSelect(c, 3, 0); }, false},
      {"select country 3 branch 1", [&](auto& r) { return r.sendSelect(c, 3, 1); }, true},
      {"select none", [&](auto& r) { return r.sendSelect(c, 0, 0); }, true},
      {"select no country, branch 2", [&](auto& r) { return r.sendSelect(c, 0, 2); }, true},
      {"select country 10", [&](auto& r) { return r.sendSelect(c, 10, 1); }, false},
      {"select branch 4", [&](auto& r) { return r.sendSelect(c, 1, 4); }, false},
      {"select negative", [&](auto& r) { return r.sendSelect(c, -1, 1); }, false},
      {"volunteer 0", [&](auto& r) { return r.sendVolunteer(c, 0); }, false},
      {"volunteer negative", [&](auto& r) { return r.sendVolunteer(c, -5); }, false},
      {"volunteer", [&](auto& r) { return r.sendVolunteer(c, 1000); }, true},
      {"resign 0", [&](auto& r) { return r.sendResign(c, 0); }, false},
      {"resign", [&](auto& r) { return r.sendResign(c, 1000); }, true},
      {"nominate empty name", [&](auto& r) { return r.sendNominate(c, 1000, 0); }, false},
      {"nominate bad name", [&](auto& r) { return r.sendNominate(c, 1000, 1ull << 61); }, false},
      {"nominate no brigade", [&](auto& r) { return r.sendNominate(c, 0, fox); }, false},
      {"nominate", [&](auto& r) { return r.sendNominate(c, 1000, fox); }, true},
      {"veto", [&](auto& r) { return r.sendVeto(c, 1000, fox); }, true},
      {"replace no name", [&](auto& r) { return r.sendReplace(c, 1000, 0); }, false},
      {"replace", [&](auto& r) { return r.sendReplace(c, 1000, fox); }, true},
      {"remove", [&](auto& r) { return r.sendRemove(c, 1000, fox); }, true},
      {"move without origin", [&](auto& r) { return r.sendMove(c, 1000, none, b); }, false},
      {"move without target", [&](auto& r) { return r.sendMove(c, 1000, a, none); }, false},
      {"move", [&](auto& r) { return r.sendMove(c, 1000, a, b); }, true},
      {"veto move without target", [&](auto& r) { return r.sendVetoMove(c, 1000, a, none); }, false},
      {"veto move", [&](auto& r) { return r.sendVetoMove(c, 1000, a, b); }, true},
      {"veto objective none", [&](auto& r) { return r.sendVetoObjective(c, 1000, none); }, false},
      {"veto objective no brigade", [&](auto& r) { return r.sendVetoObjective(c, 0, a); }, false},
      {"veto objective", [&](auto& r) { return r.sendVetoObjective(c, 1000, a); }, true},
      {"attack none", [&](auto& r) { return r.sendObjectiveAttack(c, none); }, false},
      {"attack", [&](auto& r) { return r.sendObjectiveAttack(c, a); }, true},
      {"clear", [&](auto& r) { return r.sendObjectiveClear(c, a); }, true},
      {"defend", [&](auto& r) { return r.sendObjectiveDefend(c, a); }, true},
      {"no connection", [&](auto& r) { return r.sendVolunteer(0, 1000); }, false},
      {"negative connection", [&](auto& r) { return r.sendObjectiveAttack(-1, a); }, false},
  };
  for (const Case& k : cases) {
    // A fresh record for each case starts with type 0, so a refused sender that wrote its type
    // would show up below.
    BrigadeControlRequest r;
    EXPECT_EQ(k.send(r), k.sent) << k.what;
    // A refused request leaves the record untouched.
    if (!k.sent) {
      EXPECT_EQ(r.type, 0u) << k.what;
    }
  }
}

// One record is reused for all the sends, so a sender that failed to clear fields left by the one
// before would be caught.
TEST_F(LoggedIn, SendersFillTheRecord)
{
  const int c = client.GetChatConnection();
  const DorvObjectId a = key(48, 80, 77), b = key(16, 16, 9);
  BrigadeControlRequest r;
  ASSERT_TRUE(r.sendSelect(c, 4, 2));
  EXPECT_EQ(r.type, 1u);
  EXPECT_EQ(r.value1, 4);
  EXPECT_EQ(r.value2, 2);

  ASSERT_TRUE(r.sendVetoMove(c, 1001, a, b));
  EXPECT_EQ(r.type, 3u);
  EXPECT_EQ(r.brigade, 1001);
  // Coordinates go into the name divided by 16: x 48 gives 3 at bit 28, y 80 gives 5 at bit 16,
  // and the id 77 fills the low bits.
  EXPECT_EQ(r.name1, (3ull << 28) | (5ull << 16) | 77);  // the origin's key as a name
  EXPECT_EQ(r.origin.id, 77);
  EXPECT_EQ(r.target.id, 9);
  EXPECT_EQ(r.value1, 0);  // the earlier select's fields are gone

  // With a single object the key goes in origin and target is cleared, so the 9 that was the
  // move's target id now appears as the origin id. The name left by the move is cleared as well.
  ASSERT_TRUE(r.sendVetoObjective(c, 1001, b));
  EXPECT_EQ(r.name1, 0u);
  EXPECT_EQ(r.origin.id, 9);
  EXPECT_EQ(r.target.id, 0);

  // The three objective senders differ only in the type they write. They take no brigade, so the
  // 1001 from the veto must be back to 0.
  for (uint32_t type : {9u, 10u, 11u}) {
    const bool ok = type == 9 ? r.sendObjectiveAttack(c, a) : type == 10 ? r.sendObjectiveClear(c, a)
                                                                         : r.sendObjectiveDefend(c, a);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.brigade, 0);
    EXPECT_EQ(r.origin.id, 77);
    EXPECT_EQ(r.target.id, 0);
  }
}

// ---- descriptors ------------------------------------------------------------------------------------

// A strategic database of two objects: 40 a bridge named "Pont Neuf", 41 a town "Sedan".
bool fakeObjects(const DorvObjectId& k, BrigadeObjectInfo* out)
{
  // Only the id is compared, which lets the tests set origin.id or target.id and leave the
  // coordinates alone.
  if (k.id == 40) {
    *out = {"Pont Neuf", 5};
    return true;
  }
  if (k.id == 41) {
    *out = {"Sedan", 1};
    return true;
  }
  // For other ids out is left untouched and false is returned, which the descriptors show as an
  // <undefN> placeholder.
  return false;
}

// Shared setup for the descriptor tests: the player is "Myself" of country 1, and notices name
// brigade 1000 unless a test changes it. No unit has that id until a test creates one.
class Descriptors : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The lookup is global rather than part of the context, so TearDown has to reset it or it
    // would outlast this test.
    brigadeSetObjectLookup(fakeObjects);
    context.self = me;
    context.country = 1;
  }
  void TearDown() override { brigadeSetObjectLookup(nullptr); }

  BrigadeControlNotice notice(uint8_t kind, uint32_t type, uint64_t first = 0, uint64_t second = 0)
  {
    BrigadeControlNotice n;
    n.kind = kind;
    n.type = type;
    n.name1 = first;
    n.name2 = second;
    n.brigade = 1000;
    return n;
  }
  // The result is dereferenced unchecked: even an unknown kind or type has to yield a descriptor,
  // with the key "brigade.control.invalid".
  std::string keyOf(const BrigadeControlNotice& n) { return makeBrigadeControlDescriptor(n, context)->key; }

  const uint64_t me = nameEncode("Myself");
  const uint64_t other = nameEncode("Other");
  BrigadeNoticeContext context;
};

// The kind picks the message family, and the type or, for kind 0, the error code picks the message
// within it. The ".me" suffix appears when name1 equals context.self. Unit moves are the
// exception: they ignore who name1 is and instead switch to ".system" when name2 is empty. A type
// valid for one kind may be invalid for another, as type 6 is for proposals but not for vetoes.
TEST_F(Descriptors, KeysByKindAndType)
{
  struct Case {
    uint8_t kind;
    uint32_t type;
    // Read only for the kind 0 rows, which probe the edges of the known codes: 2 and 28 have
    // messages, 1 and 29 do not.
    uint16_t code;
    bool firstIsMe;
    bool second;
    const char* key;
  } cases[] = {
      {0, 2, 1, false, false, "invalid"},
      {0, 2, 2, false, false, "error.badcallsign"},
      {0, 2, 14, true, false, "error.isoic.me"},
      {0, 2, 28, false, false, "error.notfrontline"},
      {0, 2, 29, false, false, "invalid"},
      {1, 2, 0, true, false, "proposal.nominate.me"},
      {1, 2, 0, false, false, "proposal.nominate"},
      {1, 6, 0, true, false, "proposal.replace.me"},
      {1, 7, 0, false, false, "proposal.remove"},
      {1, 8, 0, true, false, "proposal.move.me"},
      {1, 3, 0, true, false, "invalid"},
      {2, 2, 0, true, false, "vetoed.nominate.me"},
      {2, 7, 0, false, false, "vetoed.remove"},
      {2, 8, 0, false, false, "vetoed.move"},
      {2, 6, 0, false, false, "invalid"},
      {3, 2, 0, true, false, "offering.me"},
      {4, 8, 0, true, true, "unit.moved"},
      {4, 8, 0, true, false, "unit.moved.system"},
      {5, 0, 0, true, false, "appointed.me"},
      {6, 0, 0, false, false, "removal.pending"},
      {7, 0, 0, false, false, "appointment.failed"},
      {8, 0, 0, true, false, "removed.me"},
      {9, 0, 0, true, false, "replace.pending.me"},
      {10, 0, 0, false, false, "offer.lapsed"},
      {12, 0, 0, true, false, "invalid"},
  };
  for (const Case& c : cases) {
    BrigadeControlNotice n = notice(c.kind, c.type, c.firstIsMe ? me : other, c.second ? other : 0);
    n.value16a = c.code;
    EXPECT_EQ(keyOf(n), std::string("brigade.control.") + c.key) << int(c.kind) << "/" << c.type;
  }
}

// Attack (9) and defend (11) keys end in ".bridge" for object 40 and ".cp" otherwise, including
// for an object the lookup doesn't know. Clear (10) has no such suffix, and a type that is no
// objective order leaves the bare "objective" key.
TEST_F(Descriptors, ObjectiveKeysAndParameters)
{
  struct Case {
    uint8_t kind;
    uint32_t type;
    uint16_t objective;
    const char* key;
  } cases[] = {
      {11, 9, 40, "objective.attack.bridge"},
      {11, 9, 41, "objective.attack.cp"},
      {11, 9, 99, "objective.attack.cp"},  // unknown object
      {11, 10, 40, "objective.clear"},
      {11, 11, 40, "objective.defend.bridge"},
      {1, 11, 41, "proposal.objective.defend.cp"},
      {2, 9, 40, "vetoed.objective.attack.bridge"},
      {11, 4, 40, "objective"},
  };
  for (const Case& c : cases) {
    BrigadeControlNotice n = notice(c.kind, c.type, me);
    n.origin.id = c.objective;
    auto d = makeBrigadeControlDescriptor(n, context);
    EXPECT_EQ(d->key, std::string("brigade.control.") + c.key) << c.key;
    EXPECT_EQ(d->params[1], c.objective == 99 ? L"<undef2>" : c.objective == 40 ? L"Pont Neuf" : L"Sedan");
  }
  BrigadeControlNotice n = notice(11, 9, me);
  n.origin.id = 40;
  // The side is given as a message key between question marks, chosen by context.country: 1 gives
  // allied, while 5 and also 0, no country, give axis.
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[0], L"?brigade.control.objective.allied?");
  context.country = 5;
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[0], L"?brigade.control.objective.axis?");
  context.country = 0;
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[0], L"?brigade.control.objective.axis?");
}

// Parameter 3 is filled from name2 if set, else from the officer in the client's command list
// entry for the notice's brigade, else it stays "<undef4>". The steps add these sources one at a
// time, weakest first.
TEST_F(Descriptors, ObjectiveOfficerComesFromTheSecondNameOrTheCommandList)
{
  missiontest::MissionRecorder client;
  context.client = &client;
  BrigadeControlNotice n = notice(11, 9, me);
  n.origin.id = 41;
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[3], L"<undef4>");
  BrigadeControlList entry;
  // Has to equal the brigade that notice() sets, since the officer is looked up by that id.
  entry.unit = 1000;
  entry.value6 = 1;
  entry.officer = nameEncode("Colonel");
  client.ProcessBrigadeControlList(entry);
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[3], L"Colonel");
  n.name2 = other;
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[3], L"Other");
}

TEST_F(Descriptors, BrigadeParameterIsTheRegisteredUnitsName)
{
  // Constructing the unit is enough to make it findable by its id, 1000; nothing else here
  // registers it.
  HCUnit unit(1000, 1, 0, 1, 1, 0, 0, nameEncode("br7"), "7th Armoured", "7th", 2, sdm_lookup_id{}, 0, 0);
  BrigadeControlNotice n = notice(5, 0, other);
  auto d = makeBrigadeControlDescriptor(n, context);
  EXPECT_EQ(d->params[0], L"Other");
  EXPECT_EQ(d->params[1], L"7th Armoured");
  n.brigade = 1001;  // no unit has this id
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[1], L"");
  // Starts non-empty so that the check proves brigade 0 clears the string rather than leaving it
  // alone.
  std::wstring out = L"x";
  BrigadeControlDescriptor::getBrigadeDescriptor(0, out);
  EXPECT_EQ(out, L"");
}

// When name1 is the player, the officer's name is dropped and later parameters move down one
// place. A proposed removal normally gives sponsor "Second", officer "Other", brigade; for the
// player it gives "Second", brigade, and the third place stays unset. An empty string is the
// brigade parameter for an unregistered unit, while "<undefN>" marks a place that was never
// filled, counted from 1.
TEST_F(Descriptors, NameParametersByMeFlag)
{
  struct Case {
    uint8_t kind;
    uint32_t type;
    bool firstIsMe;
    std::wstring p1, p2, p3;
  } cases[] = {
      // vetoed nomination: officer, sponsor, brigade
      {2, 2, true, L"Other", L"", L"<undef3>"},
      {2, 2, false, L"Other", L"Second", L""},
      // proposed removal: sponsor, officer, brigade
      {1, 7, true, L"Second", L"", L"<undef3>"},
      {1, 7, false, L"Second", L"Other", L""},
      // offering: officer, brigade
      {3, 0, true, L"", L"<undef2>", L"<undef3>"},
      {3, 0, false, L"Other", L"", L"<undef3>"},
  };
  for (const Case& c : cases) {
    BrigadeControlNotice n = notice(c.kind, c.type, c.firstIsMe ? me : other, nameEncode("Second"));
    // The default name2 is "Second"; this row expects the sponsor "Other" to move into the first
    // place.
    if (c.kind == 2 && c.firstIsMe)
      n.name2 = other;
    auto d = makeBrigadeControlDescriptor(n, context);
    EXPECT_EQ(d->params[0], c.p1) << d->key;
    EXPECT_EQ(d->params[1], c.p2) << d->key;
    EXPECT_EQ(d->params[2], c.p3) << d->key;
  }
}

// The layout of an error's parameters depends on the type of the request that failed: a nomination
// puts the officer's name first, shown as "<null>" when it is 0, whereas a move puts the origin
// first and the target third.
TEST_F(Descriptors, ControlErrorParameters)
{
  BrigadeControlNotice n = notice(0, 2, 0);
  n.value16a = 3;
  auto d = makeBrigadeControlDescriptor(n, context);
  EXPECT_EQ(d->params[0], L"<null>");
  EXPECT_EQ(d->params[1], L"");  // brigade 1000 is not registered here

  n.type = 8;  // a move: origin and target by name, when known
  n.origin.id = 41;
  n.target.id = 40;
  d = makeBrigadeControlDescriptor(n, context);
  EXPECT_EQ(d->params[0], L"Sedan");
  EXPECT_EQ(d->params[2], L"Pont Neuf");
  n.target.id = 98;
  EXPECT_EQ(makeBrigadeControlDescriptor(n, context)->params[2], L"<undef3>");

  // Unit moves: target before origin.
  BrigadeControlNotice moved = notice(4, 8, 0, other);
  moved.origin.id = 41;
  moved.target.id = 40;
  d = makeBrigadeControlDescriptor(moved, context);
  EXPECT_EQ(d->params[0], L"Other");
  EXPECT_EQ(d->params[2], L"Pont Neuf");
  EXPECT_EQ(d->params[3], L"Sedan");
  // Without a second name the leading name parameter disappears, so target and origin each move
  // down one place, from 2 and 3 to 1 and 2.
  moved.name2 = 0;
  d = makeBrigadeControlDescriptor(moved, context);
  EXPECT_EQ(d->params[1], L"Pont Neuf");
  EXPECT_EQ(d->params[2], L"Sedan");
}

TEST_F(Descriptors, ChatStyleByKind)
{
  // The second argument is the unit type, 4 here and 1 for the brigade below, and it decides the
  // second icon: 16 for the division, 15 for the brigade. An id with no unit also gets 16.
  HCUnit division(1002, 4, 0, 1, 1, 0, 0, nameEncode("div2"), "2nd Division", "2nd", 1, sdm_lookup_id{}, 0, 0);
  HCUnit brigade(1003, 1, 0, 1, 1, 0, 0, nameEncode("br3"), "3rd Brigade", "3rd", 2, sdm_lookup_id{}, 0, 0);
  struct Case {
    uint8_t kind;
    uint32_t type;
    uint16_t unit;
    int icon1, icon2, code;
    uint32_t colour;
  } cases[] = {
      {0, 8, 1003, -1, -1, 28, 0xff007fff},
      {1, 2, 1003, -1, 15, 21, 0xffffff00},
      {1, 2, 1002, -1, 16, 21, 0xffffff00},  // a unit of type 4
      {2, 8, 1999, -1, 16, 28, 0xff007fff},  // no unit
      {4, 8, 1003, 17, 15, 21, 0xffffffff},
      {5, 2, 1003, 18, 15, 21, 0xffffffff},
  };
  for (const Case& c : cases) {
    BrigadeControlNotice n = notice(c.kind, c.type);
    n.brigade = c.unit;
    // The style depends on the notice alone, without the context. Errors and vetoes share code 28
    // and one colour, while the other kinds tested use code 21.
    const BrigadeNoticeStyle s = brigadeNoticeStyle(n);
    EXPECT_EQ(s.icon1, c.icon1) << int(c.kind);
    EXPECT_EQ(s.icon2, c.icon2) << int(c.kind);
    EXPECT_EQ(s.code, c.code) << int(c.kind);
    EXPECT_EQ(s.colour, c.colour) << int(c.kind);
  }
}

// Here both context.self and name1 are 0. Two empty names must not count as a match, or every
// unnamed notice would be addressed to a player not yet known.
TEST_F(Descriptors, MeNeedsAKnownPlayer)
{
  context.self = 0;
  EXPECT_EQ(keyOf(notice(5, 0, 0)), "brigade.control.appointed");
}

// ---- receiving ------------------------------------------------------------------------------------

TEST_F(LoggedIn, CommandListsAndNoticesReachTheGameClient)
{
  GameClient* game = GameClient::Instance();
  // The argument is the list's id. A non-zero id grants brigade control access, which the check
  // for 1 below relies on.
  dorv_network_array<BrigadeControlList> lists(1);
  BrigadeControlList entry;
  entry.unit = 1050;
  entry.value6 = 3;
  entry.officer = nameEncode("Major");
  lists.items.push_back(entry);
  // The entry is reused, so it still carries "Major" when pushed again. With value6 at 0 the
  // client must end up with no officer for 1051.
  entry.unit = 1051;
  entry.value6 = 0;
  lists.items.push_back(entry);
  lists.kind = ACTION_RECORD;
  ASSERT_GE(host.send(chat, CHAT_SERVICE, 243, [&](ACTION_OBJECT* a) { return lists.packer(1, a); }), 0);
  // Waits for the second entry, so the checks that follow can dereference both.
  ASSERT_TRUE(pumpUntil([&] { return game->FindBrigadeControlList(1051) != nullptr; }));
  EXPECT_EQ(game->HasBrigadeControlAccess(), 1);
  EXPECT_EQ(game->FindBrigadeControlList(1050)->officer, nameEncode("Major"));
  EXPECT_EQ(game->FindBrigadeControlList(1051)->officer, 0u);

  // A list without an id takes the access away.
  dorv_network_array<BrigadeControlList> empty(0);
  empty.kind = ACTION_RECORD;
  ASSERT_GE(host.send(chat, CHAT_SERVICE, 243, [&](ACTION_OBJECT* a) { return empty.packer(1, a); }), 0);
  ASSERT_TRUE(pumpUntil([&] { return game->HasBrigadeControlAccess() == 0; }));

  // The notice list belongs to the GameClient instance and may already hold entries, so the wait
  // compares against this count rather than against 1.
  const size_t before = game->GetClassData()->brigadeNotices.size();
  BrigadeControlNotice n;
  n.kind = 5;
  n.brigade = 1051;
  n.name1 = nameEncode("Captain");
  ASSERT_GE(host.sendRecord(chat, CHAT_SERVICE, 242, n), 0);
  ASSERT_TRUE(pumpUntil([&] { return game->GetClassData()->brigadeNotices.size() == before + 1; }));
  // An appointment (kind 5) also updates the stored command list, replacing the empty officer of
  // 1051. The entry is still there although the empty list took the access away.
  EXPECT_EQ(game->FindBrigadeControlList(1051)->officer, nameEncode("Captain"));
}

}  // namespace
