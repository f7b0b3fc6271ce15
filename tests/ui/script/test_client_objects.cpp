// The client script object and its children read from a script over a client whose data the
// test fills (personas, missions, brigades, a squad with members), and the records its natives
// hand to the game client's senders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/Client.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/mapservice.h"
#include "client/missionrecords.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "map/mapscriptobject.h"
#include "pers/pers.h"
#include "support/action_stream.h"
#include "support/uplinks_env.h"
#include "test_client_town.h"
#include "ui/js_client.h"
#include "ui/ui.h"

namespace {

// A client without connections that keeps what the natives ask it to send.
class FakeClient : public qx3::Client {
public:
    // Holds the last request as raw bytes. CreateMissionRecordMatchesThePacker compares it with
    // memcmp against a record from the builder, so it has to be an exact image of what the native
    // passed in.
    MissionRequest created;
    int createCalls = 0, personaCalls = 0, missionListCalls = 0;
    uint32_t selectedPersona = 0;

    int CreateMission(const MissionRequest& request) override {
        // A byte copy instead of an assignment keeps whatever lies in the record, unused text
        // bytes included, so a later memcmp over the whole size is meaningful. The cast to void*
        // states that a raw copy is meant.
        std::memcpy(static_cast<void*>(&created), &request, sizeof request);
        ++createCalls;
        return 0;
    }
    // The comma expression counts the call and then yields 0, so the native gets 0 back while the
    // test can read how often it was reached. The one-line overrides below work the same way.
    int RequestPersonaList() override { return ++personaCalls, 0; }
    int RequestMissionList() override { return ++missionListCalls, 0; }
    int RequestBrigadeSummaries() override { return 0; }
    // spawnFlag starts at -1, which neither spawn(1) nor spawn(true) leads to. A 0 or 1 in it
    // therefore comes from a real Spawn call.
    int crewCalls = 0, cancelCalls = 0, recruiterCalls = 0, spawnCalls = 0, spawnFlag = -1;
    int RequestCrews(int) override { return ++crewCalls, 0; }
    int CancelWeaponReservation() override { return ++cancelCalls, 0; }
    int RequestRecruiters(uint8_t) override { return ++recruiterCalls, 0; }
    int Spawn(const SpawnRef&, int flag) override { return ++spawnCalls, spawnFlag = flag, 0; }
    // These keep the number that joincrew and acceptcrew picked out of the client's lists.
    // CrewsByTheRoomEntrysName checks them to see that the right record was found.
    uint32_t joinedSerial = 0, acceptedWord = 0;
    int JoinCrew(const SpawnRef& crew) override { return joinedSerial = crew.serial, 0; }
    int AcceptCrew(uint32_t word) override { return acceptedWord = word, 0; }
    // Changing the player's status inside the call matters because the fixture sets the wait cap
    // to 0, so a reply that came later would be missed. With persona 501 the status becomes
    // country 4, branch 1, and the script's persona then resolves to that record.
    int SelectPersona(uint32_t id, uint32_t country, uint32_t branch) override {
        selectedPersona = id;
        // The host answers at once: the player is now of that country and branch.
        GetClassData()->playerStatus.country = int32_t(country);
        GetClassData()->playerStatus.branch = int32_t(branch);
        return 0;
    }
};

// Text the host could send that must stay text.
const char kHostile[] = "x'); game.quit(); ('\"<b>";

// Gives each test its own fake client, with counters at zero, and a script object built over it.
// SetUp fills two personas and a player status that matches the second; eval runs a script on the
// object and returns the result as text. Tests change the client's data directly and then look at
// what the script reads.
class ClientObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but gtest still calls TearDown.
        // TearDown must therefore work with client and hold still null.
        if (!uiGetGameObject()) GTEST_SKIP() << "no interface";
        jsclient::SetCurrentClient(&fake);
        // With a cap of 0, natives that wait for a reply give up at once. Tests can then expect
        // the "no answer" result without delay; TearDown sets -1 again because the setting is not
        // part of the fixture.
        jsclient::SetWaitCap(0);
        qx3::Client::classdata& d = *fake.GetClassData();
        d.personas.handle = nameEncode("Tester");
        d.personas.count = 2;
        PersonaSummary& a = d.personas.personas[0];
        // The two personas differ in country, branch, rank and availability, so a property that
        // read the wrong record would show a different value. Country 4 with branch 1 reads as
        // "DE" and "army", country 1 with branch 2 as "Britain" and "airforce".
        a.personaId = 501, a.country = 4, a.branch = 1, a.rank = 3, a.rankPercent = 40;
        a.availabilityCode = 0, a.lockedThrough = 0, a.brigade = 0;
        PersonaSummary& b = d.personas.personas[1];
        b.personaId = 502, b.country = 1, b.branch = 2, b.rank = 9, b.rankPercent = 99;
        b.availabilityCode = 3;
        // Country 1 and branch 2 are those of the second persona. That is what makes persona.id
        // read 502 until a test selects the other one.
        d.playerStatus.country = 1;
        d.playerStatus.branch = 2;
        client = new jsClient(&fake);
        // The script object is garbage collected, and the raw pointer in client does not keep it
        // alive. This root does, so client may be used until TearDown clears hold.
        hold = client;
    }
    void TearDown() override {
        // The root is dropped while the fake client still exists, and before it stops being the
        // current client. The script object holds a pointer to that client.
        hold = nullptr;
        jsclient::SetCurrentClient(nullptr);
        jsclient::SetWaitCap(-1);
    }
    // Names in the script are looked up on the client object, which is why tests write personas
    // without a prefix. A script that fails gives "<error>", while undefined and null come back as
    // the words "undefined" and "null", so the three outcomes can be told apart.
    std::string eval(const std::string& script) {
        kaui::js::jsval v;
        if (!client->Evaluate(script.c_str(), &v)) return "<error>";
        return kaui::js::ToUTF8(v);
    }

    // Members are destroyed in reverse order, so hold goes before fake. Keep fake declared first,
    // because the script object refers to it.
    FakeClient fake;
    jsClient* client = nullptr;
    kaui::js::root_ptr<jsClient> hold;
};

}  // namespace

TEST_F(ClientObjects, PersonasShowTheirRecords) {
    const qx3::Client::classdata& d = *fake.GetClassData();
    EXPECT_EQ(eval("personas.length"), "2");
    // Expected values are taken from the records themselves, so the loop stays right if SetUp
    // changes its numbers. The literal checks after it cover what the records do not spell out,
    // such as country codes and names.
    for (unsigned i = 0; i < d.personas.count; ++i) {
        const PersonaSummary& p = d.personas.personas[i];
        const std::string at = "personas[" + std::to_string(i) + "].";
        EXPECT_EQ(eval(at + "id"), std::to_string(p.personaId));
        EXPECT_EQ(eval(at + "branchid"), std::to_string(p.branch));
        EXPECT_EQ(eval(at + "branch"), p.branch == 1 ? "army" : "airforce");
        EXPECT_EQ(eval(at + "rankpercent"), std::to_string(p.rankPercent));
        EXPECT_EQ(eval(at + "availability"), p.availability());
        EXPECT_EQ(eval(at + "country.id"), std::to_string(p.country));
    }
    // The code is text and the side a number, so + joins them: "DE" and 2 give "DE2".
    EXPECT_EQ(eval("personas[0].country.code + personas[0].country.side"), "DE2");
    EXPECT_EQ(eval("persona.id"), "502");  // the player's country and branch
    EXPECT_EQ(eval("handle"), "Tester");
    EXPECT_EQ(eval("branch"), "airforce");
    EXPECT_EQ(eval("country.name"), "Britain");
}

TEST_F(ClientObjects, MissionsShowTheirRecords) {
    qx3::Client::classdata& d = *fake.GetClassData();
    MissionDetail m;
    m.id = 77, m.type = 2, m.subtype = -1, m.population = 5, m.poster = nameEncode("Boss");
    m.mobileSpawn = 1;
    // The briefing carries quotes, a closing bracket, a call and a tag. It has to come back
    // unchanged, which shows that the text is handed over as a value and not pasted into a script.
    std::strcpy(m.briefing, kHostile);
    d.missions.push_back(m);
    // The same record is pushed again with a new id and type, the first one having been copied
    // into the list. Type 7 yields no type name, so the property is absent from the second mission
    // instead of being empty, while typeid still reads 7.
    m.id = 78, m.type = 7;
    d.missions.push_back(m);
    struct Case {
        const char* script;
        const char* value;
    };
    const Case cases[] = {
        {"missions.length", "2"},           {"missions[0].id", "77"},
        {"missions[0].typeid", "2"},        {"missions[0].type", "Area Attack"},
        {"missions[0].subtype", "-1"},      {"missions[0].population", "5"},
        {"missions[0].poster", "Boss"},     {"missions[0].mobilespawn", "true"},
        {"missions[0].description", kHostile},
        {"missions[1].typeid", "7"},        {"'type' in missions[1]", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.value) << c.script;
    EXPECT_EQ(eval("requestmissionlist()"), "true");
    EXPECT_EQ(fake.missionListCalls, 1);
}

TEST_F(ClientObjects, BrigadesShowTheirSummaries) {
    BrigadeSummaries& list = fake.GetClassData()->brigadeSummaries;
    // The length the script sees follows count, not how many summaries were filled in. The second
    // summary gets just an id, which is enough for it to appear as brigades[1].
    list.count = 2;
    list.summaries[0].id = 930, list.summaries[0].country = 4, list.summaries[0].branch = 1;
    list.summaries[0].missions = 12, list.summaries[0].officerCount = 3;
    std::strcpy(list.summaries[0].name, kHostile);
    list.summaries[0].owner = nameEncode("Colonel");
    list.summaries[1].id = 931;
    struct Case {
        const char* script;
        const char* value;
    };
    const Case cases[] = {
        {"brigades.length", "2"},          {"brigades[0].id", "930"},
        {"brigades[0].name", kHostile},    {"brigades[0].missions", "12"},
        {"brigades[0].officers", "3"},     {"brigades[0].owner", "Colonel"},
        {"brigades[0].commander", "Colonel"},  // no control entry: the owner
        {"brigades[0].oic", ""},           {"brigades[0].branch", "army"},
        {"brigades[0].country.code", "DE"}, {"brigades[1].id", "931"},
        {"brigade.id", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.value) << c.script;
    // The array is the same object, refilled on each read.
    EXPECT_EQ(eval("var a = brigades; list = brigades; a === list"), "true");
}

namespace {

// A rank list of seven levels held in memory.
std::string gRankFile;
// The read position shared by the three functions below. They stand in for file access in
// persRankLoad, and rankOpen has to run first because it sets the position back to the start.
size_t gRankOffset = 0;
// Rewinds and returns 3 as the descriptor. rankRead and rankClose ignore that number, since there
// is just the one file in memory.
int rankOpen(const char*) { return gRankOffset = 0, 3; }
int rankRead(int, void* buffer, int count) {
    // Clamps the request to what is left: with 200 bytes in the file and the position at 150, a
    // read of 100 gives 50, and the next one gives 0 as the end of the file. A negative count is
    // treated as 0 before the conversion to size_t, where it would turn into a huge number.
    const size_t n = std::min(size_t(count < 0 ? 0 : count), gRankFile.size() - gRankOffset);
    std::memcpy(buffer, gRankFile.data() + gRankOffset, n);
    gRankOffset += n;
    return int(n);
}
int rankClose(int) { return 0; }

}  // namespace

TEST_F(ClientObjects, TheOfficerInChargeShowsTheControlEntrysRank) {
    // The levels 1 to 7 must be loaded before the script asks for oicrank and commanderrank, whose
    // level values are checked below.
    gRankFile = "<ranklist>";
    for (int level = 1; level <= 7; ++level)
        gRankFile += "<rank level=\"" + std::to_string(level) + "\" type=\"officer\"/>";
    gRankFile += "</ranklist>";
    ASSERT_EQ(persRankLoad("ranklist.xml", rankOpen, rankRead, rankClose), 0);
    BrigadeSummaries& list = fake.GetClassData()->brigadeSummaries;
    list.count = 1;
    list.summaries[0] = BrigadeSummary(930);
    list.summaries[0].country = 4, list.summaries[0].branch = 1;
    list.summaries[0].owner = nameEncode("Colonel");
    // Rank 5 for the owner differs from the 6 of the control entry further down. The change of
    // commanderrank from 5 to 6 thus shows which of the two records was used.
    list.summaries[0].ownerRank = 5;
    qx3::Client::classdata& d = *fake.GetClassData();
    // No one in charge: no rank of an officer; the commander is the owner with his rank.
    EXPECT_EQ(eval("b = brigades[0]; b.activeoic + '|' + b.oicrank.level + '|' + b.commander + '|' + "
                   "b.commanderrank.level"),
              "false|1|Colonel|5");
    // An officer in charge: the entry's 6-bit value is his rank, for both.
    BrigadeControlList entry;
    // The unit number and the map key are both the id of the summary, 930. That is how the brigade
    // object finds its control entry.
    entry.unit = 930;
    entry.value6 = 6;
    entry.officer = nameEncode("Major");
    d.brigadeControl[930] = entry;
    EXPECT_EQ(eval("b = brigades[0]; b.activeoic + '|' + b.oic + '|' + b.oicrank.level + '|' + b.commander + "
                   "'|' + b.commanderrank.level"),
              "true|Major|6|Major|6");
    // The rank list is loaded through free functions and outlives the fixture, so it is cleared
    // here to keep later tests from seeing these seven levels.
    d.brigadeControl.clear();
    persRankClear();
}

TEST_F(ClientObjects, ABrigadesDivisionReadsLiveAndUndefinedOnceGone) {
    BrigadeSummaries& list = fake.GetClassData()->brigadeSummaries;
    list.count = 1;
    list.summaries[0] = BrigadeSummary(932);
    // The parent is held as an id, not as a pointer. The script looks the division up by 77, so
    // parent can be read while a unit with that id is registered and reads undefined afterwards.
    list.summaries[0].parentId = 77;
    {
        // A division in the registry while it lives.
        HCUnit division(77, 2, 0, 4, 1, 0, 0, 0, "Panzer Division", "PzD", 1, sdm_lookup_id{}, nameEncode("General"), 9);
        // The assignment has no var, and the name division is used again by later scripts, after
        // the unit itself is gone. The inner block ends the unit's life at a known point between
        // these reads.
        EXPECT_EQ(eval("division = brigades[0].parent; division.name + '|' + division.id + '|' + division.owner"),
                  "Panzer Division|77|General");
        EXPECT_EQ(eval("division.home"), "null");
        EXPECT_EQ(eval("brigades[0].issquadbrigade"), "false");
        EXPECT_EQ(eval("brigades[0].objective"), "null");
    }
    // The unit has left the registry: the object still exists and reads undefined.
    EXPECT_EQ(eval("typeof division.name + typeof division.id"), "undefinedundefined");
    // A fresh read of parent is a different case from the kept object above. The lookup finds no
    // unit, so no division object is handed out at all.
    EXPECT_EQ(eval("typeof brigades[0].parent"), "undefined");
    // Collecting now makes the engine go over a division object whose unit has already been
    // destroyed. Handling that object must not depend on the unit.
    kaui::js::CollectGarbage();
}

TEST_F(ClientObjects, BrigadeDetailKeepsTwelveOfficers) {
    BrigadeDetail d(930);
    // The count claims 15 officers while the arrays have room for kOfficersMax, so the loop below
    // fills just that many. Both script arrays must stop at 12 and not follow the count past the
    // end.
    d.officerCount = 15;
    for (int i = 0; i < BrigadeDetail::kOfficersMax; ++i) d.officers[i].name = nameEncode("Officer");
    // The new object is rooted at once, because evaluating a script on it can allocate and so
    // start a collection.
    kaui::js::root_ptr<kaui::js::Object> b(jsclient::NewBrigade(d));
    kaui::js::jsval v;
    ASSERT_TRUE(b->Evaluate("officernames.length + '|' + officerranks.length + '|' + officernames[11]", &v));
    EXPECT_EQ(kaui::js::ToUTF8(v), "12|12|Officer");
}

TEST_F(ClientObjects, SquadMembersOnlineFirstByRank) {
    ClientSquad& s = fake.GetClassData()->squad;
    // Read before the squad gets an id or a name: a client without a squad shows null, not an
    // empty object.
    EXPECT_EQ(eval("squad"), "null");
    s.id = 9;
    s.name = kHostile;
    s.motd = "Fly high";
    // Adds a member under the encoded handle as key, the same value the record itself carries. The
    // script's order has to come from sorting, as the calls below add the members in a different
    // order.
    auto add = [&](const char* name, bool online, int rank) {
        ChatWho w;
        w.handle = nameEncode(name);
        w.online = online;
        w.squadrank = uint8_t(rank);
        w.insquad = 1;
        s.members[w.handle] = w;
    };
    // Able has the highest rank but is offline. The full list therefore reads Charlie (online, 3),
    // Baker (online, 1), Able (offline, 5), while the search for the commanding officer still
    // finds Able by rank 5.
    add("Able", false, 5);
    add("Baker", true, 1);
    add("Charlie", true, 3);
    struct Case {
        const char* script;
        const char* value;
    };
    const Case cases[] = {
        {"squad.id", "9"},
        {"squad.name", kHostile},
        {"squad.motd", "Fly high"},
        {"squad.members.map(function (m) { return m.handle; }).join()", "Charlie,Baker,Able"},
        {"squad.onlinemembers.map(function (m) { return m.handle; }).join()", "Charlie,Baker"},
        {"squad.totalcount + '|' + squad.onlinecount", "3|2"},
        {"squad.co", "Able"},  // no officer name: the first member of rank 5
        {"'afk' in squad.members[2]", "false"},  // offline entries carry no online details
        {"squad.members[2].joinedtf", "0"},
        // No mission of an entry that has none; nothing is asked for.
        {"squad.members[0].mission", "null"},
        {"squad.updatefield('colour', 'red')", "false"},
        {"squad.updatefield('motd', '')", "false"},
        // Any value that converts to text is taken; one whose conversion throws fails.
        {"squad.updatefield('night', 5)", "false"},
        {"squad.updatefield('motd', { toString: function () { throw 1; } })", "<error>"},
        {"squad.updatefield({ toString: function () { return 'motd'; } }, 'x')", "false"},
        {"squad.requestmembers()", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.value) << c.script;
    EXPECT_EQ(eval("squad === squad"), "true");
    // Hour 20 and timezone -5 have to appear as "20:00 -05:00 UTC", with both numbers padded to
    // two digits. Only this part of the text is compared, so the wording for night 3 is left open.
    s.night = 3, s.hour = 20, s.timezone = -5;
    const std::string night = eval("squad.night");
    EXPECT_NE(night.find(" 20:00 -05:00 UTC"), std::string::npos) << night;
    // A missing value is an error, whereas the calls with both arguments in the table above
    // answered false. Scripts can tell a wrong call from a refused one.
    EXPECT_EQ(eval("squad.updatefield('motd')"), "<error>");
}

TEST_F(ClientObjects, CreateMissionRecordMatchesThePacker) {
    // The comparisons below run over the whole record, so its size is pinned. A field added to it,
    // or padding between fields, would show up here first.
    EXPECT_EQ(sizeof(MissionRequest), 502u);
    // Origin and target are the strategic objects of a town and a depot building of it.
    StratDB::StratObject* town = clienttest::loadTown(3, {{3, "depot"}});
    // Fatal checks are needed for the town and its linked objects, since the lines after them
    // dereference both.
    ASSERT_NE(town, nullptr);
    std::vector<StratDB::StratObject*> linked = StratDB::GetLinked(town);
    ASSERT_FALSE(linked.empty());
    // The ids are copied out while the town is loaded. They are used again to build the second
    // record after unloadTown, when the objects themselves may not be touched.
    const sdm_lookup_id origin = town->fullId, target = linked[0]->fullId;
    // Puts the objects under names the scripts can use as arguments. The one called nowhere has
    // the right type but wraps a null pointer, which lets the test separate a wrong kind of
    // argument from an object that leads nowhere.
    client->DefineProperty("town", new jsStratObject(town, town->stratClass), 0);
    client->DefineProperty("depot", new jsStratObject(linked[0], linked[0]->stratClass), 0);
    client->DefineProperty("nowhere", new jsStratObject(nullptr, 0), 0);

    EXPECT_EQ(eval("createmission(town, depot, 2, 1)"), "<error>");  // four arguments
    EXPECT_EQ(eval("createmission(town, {}, 2, 1, 'd')"), "<error>");
    EXPECT_EQ(eval("createmission(town, nowhere, 2, 1, 'd')"), "<error>");
    EXPECT_EQ(eval("createmission([1,2,3,4,5], depot, 2, 1, 'd')"), "<error>");
    // Four bad calls have been made by now: too few arguments, a plain object, a wrapper without
    // an object, and an array in place of the origin. None may reach the client, so the arguments
    // must be checked before anything is sent.
    EXPECT_EQ(fake.createCalls, 0);
    EXPECT_EQ(eval("createmission(town, depot, 2, 1, 'ten bytes!')"), "0");  // no reply within the (test) wait
    ASSERT_EQ(fake.createCalls, 1);
    // "ten bytes!" has ten characters, and the length does not include the closing zero. The next
    // line reads text as a C string, so the zero has to be there as well.
    EXPECT_EQ(fake.created.textLength, 10);
    EXPECT_STREQ(fake.created.text, "ten bytes!");
    EXPECT_EQ(std::memcmp(&fake.created.origin, &origin, sizeof origin), 0);
    EXPECT_EQ(std::memcmp(&fake.created.target, &target, sizeof target), 0);
    // The third script argument lands in the first of the values, as 2.
    EXPECT_EQ(fake.created.values[0], 2);
    // The spawn list is asked for a strategic object the same way.
    EXPECT_EQ(eval("requestweaponlist(depot)"), "true");
    EXPECT_EQ(eval("requestweaponlist(nowhere)"), "<error>");
    clienttest::unloadTown();

    // The record is the one the builder makes, bit for bit through the mission packer.
    MissionRequest built;
    // Uses the same arguments as the script call, but straight through the builder. Equality with
    // the captured record shows that the native adds nothing of its own.
    jsBuildMissionRequest(origin, target, 2, 1, "ten bytes!", &built);
    EXPECT_EQ(std::memcmp(&built, &fake.created, sizeof built), 0);
    ActionStream fromNative, fromBuilder;
    const int bits = fromNative.pack(fake.created);
    ASSERT_GT(bits, 0);
    ASSERT_EQ(fromBuilder.pack(built), bits);
    // pack returns a number of bits, and adding 7 before dividing by 8 rounds up to whole bytes:
    // 13 bits would compare 2 bytes, 16 bits also 2. The equal bit counts asserted above make one
    // length right for both streams.
    EXPECT_EQ(std::memcmp(fromNative.bytes, fromBuilder.bytes, size_t(bits + 7) / 8), 0);
}

TEST_F(ClientObjects, LongDescriptionIsCutWithItsLength) {
    const std::string longText(600, 'd');
    MissionRequest r;
    // The two numbers are out of range for a signed byte on purpose. 300 keeps its low eight bits,
    // 300 - 256 = 44, which is what int8_t(300) below stands for.
    jsBuildMissionRequest(sdm_lookup_id(), sdm_lookup_id(), 300, -200, longText.c_str(), &r);
    EXPECT_EQ(r.textLength, kBriefingMax);
    // strlen stops at the first zero, so this equality shows that the cut text is ended right
    // after its last character and that the stored length agrees with it.
    EXPECT_EQ(std::strlen(r.text), size_t(kBriefingMax));
    EXPECT_EQ(r.values[0], int8_t(300));
    // What travels reads back as the same length and text.
    ActionStream s;
    // The round trip goes through the packer and back. A length that did not match the cut text
    // would come out as a different string on the receiving side.
    ASSERT_GT(s.pack(r), 0);
    MissionRequest back;
    ASSERT_GT(s.unpack(back), 0);
    EXPECT_EQ(back.textLength, kBriefingMax);
    EXPECT_EQ(std::string(back.text), longText.substr(0, kBriefingMax));
}

TEST_F(ClientObjects, AcceptingANominationReportsWhatWasSent) {
    // Declined: nothing is sent. Accepted without a chat connection: nothing could be sent.
    EXPECT_EQ(eval("acceptoicnomination(12, false)"), "false");
    // The second argument is taken by its truth value, so 0 declines just as false does. Leaving
    // it out is an error and does not count as declining.
    EXPECT_EQ(eval("acceptoicnomination(12, 0)"), "false");
    EXPECT_EQ(eval("acceptoicnomination(12, true)"), "false");
    EXPECT_EQ(eval("acceptoicnomination(12)"), "<error>");
}

TEST_F(ClientObjects, SelectingAPersonaMakesItCurrent) {
    // The native passes on the id, country and branch of the persona object.
    // FakeClient::SelectPersona writes the last two into the player status, so the next read of
    // persona gives 501 in place of 502.
    EXPECT_EQ(eval("selectpersona(personas[0])"), "true");
    EXPECT_EQ(fake.selectedPersona, 501u);
    EXPECT_EQ(eval("persona.id"), "501");
    // A plain object is not a persona, and the call fails before a selection is sent.
    EXPECT_EQ(eval("selectpersona({})"), "<error>");
    EXPECT_EQ(eval("requestpersonalist()"), "true");
    EXPECT_EQ(fake.personaCalls, 1);
}

TEST_F(ClientObjects, JoinEndsWhenTheConnectionIsGone) {
    // No chat connection: the join request cannot be answered and the wait ends at once.
    int frames = 0;
    // The wait callback is a lambda without captures, so it cannot reach the local frames
    // directly. The static pointer is the way in, and it has to be set before the callback can
    // run.
    static int* counter;
    counter = &frames;
    // Takes away the fixture's cap of 0. With that cap in place the wait would end early anyway,
    // and the test could not tell that the missing connection ended it.
    jsclient::SetWaitCap(-1);
    jsclient::SetWaitFrame([] { ++*counter; });
    Recruiter r;
    r.recruiter = nameEncode("Sarge");
    r.name = kHostile;
    fake.GetClassData()->recruitment.list.push_back(r);
    fake.GetClassData()->recruitment.received = 1;
    EXPECT_EQ(eval("recruiters[0].squadname"), kHostile);
    EXPECT_EQ(eval("recruiters[0].callsign + '|' + recruiters[0].valid + '|' + typeof recruiters[0].country"),
              "Sarge|true|object");
    EXPECT_EQ(eval("recruiters[0].join()"), "false");
    // No frame was run, so join gave up before its first turn of waiting and not after some number
    // of them.
    EXPECT_EQ(frames, 0);
    // The callback reaches a local variable of this test through counter. It is removed before
    // that variable goes out of scope.
    jsclient::SetWaitFrame(nullptr);
}

TEST_F(ClientObjects, SpawnListStatusBeforeAnyList) {
    // Without a list the state is -1, while a list with an unknown status gives 0, as the row for
    // 17 below shows. Both read "invalid", so the state is what tells "nothing received" from
    // "received but not understood".
    EXPECT_EQ(eval("spawnablevehicles.length + '|' + weaponcounter.length + '|' +"
                   " lastspawnliststatus + '|' + lastspawnliststate + '|' + nextsupply"),
              "0|0|invalid|-1|0");
    struct Case {
        uint32_t status;
        const char* text;
    };
    // Status 6 is the normal case with state 1, and 3 is a cut one with state 2. Both 12 and 17
    // give state 0 and differ in the text alone.
    const Case cases[] = {{6, "normal|1"}, {3, "cutnolinks|2"}, {12, "empty|0"}, {17, "invalid|0"}};
    for (const Case& c : cases) {
        FacilityWeaponList list;
        list.status = c.status;
        // The list has one entry with a capacity, yet the counter list at the end is still empty.
        // The length does not simply follow count.
        list.count = 1;
        list.counters[0].capacity = 4;
        client->SetWeaponList(list);
        EXPECT_EQ(eval("lastspawnliststatus + '|' + lastspawnliststate"), c.text) << c.status;
    }
    // Without vehicle types no entry has a counter.
    EXPECT_EQ(eval("weaponcounter.length"), "0");
}

TEST_F(ClientObjects, NoticesNewestFirstAndSeenOnce) {
    std::vector<BrigadeControlNotice>& notices = fake.GetClassData()->brigadeNotices;
    // The notices are appended in the order 11, 12, 13 and the script shows them from the back.
    // The notice for 13 gets type 8 and the others 7, so the actions "8,7" reveal the order even
    // though the brigade ids all read 0.
    for (uint16_t brigade : {11, 12, 13}) {
        BrigadeControlNotice n;
        n.kind = 1;
        n.type = brigade == 13 ? 8 : 7;
        n.brigade = brigade;
        n.value1 = 4;
        n.name1 = nameEncode(kHostile);
        notices.push_back(n);
    }
    EXPECT_EQ(eval("var b = brigadenotices; b.length + ':' + b[0].brigade.id + b[1].brigade.id + "
                   "b[2].brigade.id + ':' + b[0].index + b[2].index"),
              "3:000:02");  // no registry units: brigades by id show id 0
    EXPECT_EQ(eval("brigadenotices[0].action + ',' + brigadenotices[2].action"), "8,7");
    // The two entries differ in type and brigade number alone. The one of type 8 is targeted at
    // the player, the one of type 7 is not.
    EXPECT_EQ(eval("brigadenotices[0].istargetted + ',' + brigadenotices[1].istargetted"), "true,false");
    EXPECT_EQ(eval("brigadenotices[0].country.code"), "DE");
    EXPECT_EQ(eval("brigadenotices[0].expired"), "false");
    // Reading havenotices has an effect: it answers true once and then marks the notices as seen.
    // The earlier reads of brigadenotices did not do so, and a script that reads it twice for one
    // decision gets two answers.
    EXPECT_EQ(eval("havenotices"), "true");
    EXPECT_EQ(eval("havenotices"), "false");
    // A further notice makes havenotices true again even though its content is a copy of an older
    // one. The standard allows push_back of an element of the same vector, also when the storage
    // has to grow.
    notices.push_back(notices[0]);
    EXPECT_EQ(eval("havenotices"), "true");
    notices.clear();
}

TEST_F(ClientObjects, VetoClassesDecideWhoMayVeto) {
    struct Case {
        int vetoClass;
        bool hc;
        uint16_t commands;  // the brigade the player is officer of (0: none)
        bool vetoable;
    };
    // The notice concerns brigade 12. Class 1 is open to everybody, 2 to high command or the
    // officer of some brigade, 3 to high command alone, and 4 to the officer of the brigade
    // concerned, so commanding 30 does not help there and neither does high command. Classes 5 and
    // 0 refuse even a player who has both rights.
    const Case cases[] = {
        {1, false, 0, true},   {2, false, 0, false}, {2, true, 0, true},   {2, false, 30, true},
        {3, false, 30, false}, {3, true, 0, true},   {4, true, 0, false},  {4, false, 30, false},
        {4, false, 12, true},  {5, true, 12, false}, {0, true, 12, false},
    };
    qx3::Client::classdata& d = *fake.GetClassData();
    for (const Case& c : cases) {
        fake.SetBrigadeControlAccess(c.hc ? 1 : 0);
        // Entries of the previous row must go first. Otherwise the player would keep the command
        // of brigade 30 or 12 and pass rows that are meant to have none.
        d.brigadeControl.clear();
        if (c.commands) {
            BrigadeControlList entry;
            entry.unit = c.commands;
            // The player counts as the officer of a brigade when its control entry carries the
            // handle of his personas.
            entry.officer = d.personas.handle;
            d.brigadeControl[c.commands] = entry;
        }
        BrigadeControlNotice n;
        n.kind = 1;
        n.type = 2;
        n.brigade = 12;
        // The class travels in value8 of the notice, and the rights come from the client. The
        // function checked next needs both.
        n.value8 = uint8_t(c.vetoClass);
        EXPECT_EQ(jsNoticeVetoable(n, &fake), c.vetoable) << c.vetoClass << " " << c.hc << " " << c.commands;
        // The same notice is now read through the script, so the direct call, the property and the
        // veto itself have to agree for the row.
        d.brigadeNotices = {n};
        EXPECT_EQ(eval("brigadenotices[0].isvetoable"), c.vetoable ? "true" : "false");
        // The veto answers whether the notice was a vetoable proposal.
        EXPECT_EQ(eval("brigadenotices[0].veto()"), c.vetoable ? "true" : "false");
    }
    // A notice that is not a proposal cannot be vetoed.
    BrigadeControlNotice other;
    // Class 1 would let everybody veto, so the refusal here can come from the kind alone.
    other.kind = 2;
    other.value8 = 1;
    EXPECT_FALSE(jsSendVeto(other, &fake));
    d.brigadeNotices.clear();
    d.brigadeControl.clear();
    fake.SetBrigadeControlAccess(0);
}

TEST_F(ClientObjects, BrigadeNativesNeedTheirRights) {
    qx3::Client::classdata& d = *fake.GetClassData();
    d.brigadeSummaries.count = 1;
    d.brigadeSummaries.summaries[0].id = 12;
    // The access starts at 0, a player without high command, and is raised to 1 between the two
    // tables. Differences between them, such as nominate with a name going from "<error>" to
    // "true", come from that right.
    fake.SetBrigadeControlAccess(0);
    struct Case {
        const char* script;
        const char* result;
    };
    // The results keep two kinds of refusal apart. A missing high command right or too few
    // arguments fails the script, while a call that is allowed in form but does not fit the
    // player's position answers false. The last row shows that veto belongs to notices and not to
    // brigades.
    const Case plain[] = {
        {"brigades[0].nominate('someone')", "<error>"},  // high command only
        {"brigades[0].replace()", "<error>"},
        {"brigades[0].remove()", "<error>"},
        {"brigades[0].volunteer()", "true"},
        {"brigades[0].resign()", "false"},               // not this brigade's officer
        {"brigades[0].move(1)", "<error>"},
        {"brigades[0].move(1, 2)", "false"},              // neither high command nor an officer
        {"brigades[0].veto", "undefined"},
    };
    for (const Case& c : plain) EXPECT_EQ(eval(c.script), c.result) << c.script;
    fake.SetBrigadeControlAccess(1);
    // With the right in place the calls get further and fail on the data instead: no control entry
    // to replace, no officer to remove. A nomination without a name is still an error.
    const Case hc[] = {
        {"brigades[0].nominate()", "<error>"},
        {"brigades[0].nominate('someone')", "true"},
        {"brigades[0].replace()", "false"},  // no control entry
        {"brigades[0].remove()", "false"},   // no officer
        {"brigades[0].move({}, {})", "false"},
    };
    for (const Case& c : hc) EXPECT_EQ(eval(c.script), c.result) << c.script;
    fake.SetBrigadeControlAccess(0);
    d.brigadeSummaries.count = 0;
}

TEST_F(ClientObjects, WaypointAndReportLimits) {
    qx3::Client::classdata& d = *fake.GetClassData();
    // Whether the player leads the mission is decided by its poster. The rows below set it to self
    // or to other.
    const uint64_t self = d.personas.handle, other = nameEncode("Other");
    ArenaDescription::Clear();
    struct Case {
        bool current;
        bool leader;
        int waypoints, reports, ownReports;
        const char* userLimit;  // "max_user_reports", null when missing
        bool waypoint, report;
    };
    // The limits are inclusive: 16 waypoints still allow one more and 17 do not, and with a user
    // limit of 4 a player who has 4 reports may add another but not with 5. Waypoints also need
    // the leader, which is why the non-leader rows refuse them at a count of 0.
    const Case cases[] = {
        {false, true, 0, 0, 0, nullptr, false, false},  // no current mission
        {true, true, 16, 0, 0, nullptr, true, true},    // 16 does not exceed 16
        {true, true, 17, 0, 0, nullptr, false, true},
        {true, false, 0, 4, 4, "4", false, true},       // not the leader: 4 own reports allowed
        {true, false, 0, 5, 5, "4", false, false},
        {true, true, 0, 5, 5, "4", true, true},         // the leader is not limited per player
        {true, true, 0, 17, 0, nullptr, true, false},   // more than 16 reports in all
        {true, false, 0, 3, 3, "2", false, false},
    };
    for (const Case& c : cases) {
        // The arena settings are reached through static functions, so they carry over from row to
        // row. Without this a limit set by one row would still apply to the next, whose limit is
        // missing.
        ArenaDescription::Clear();
        if (c.userLimit) ArenaDescription::Add("max_user_reports", c.userLimit);
        d.currentMission = MissionDetail();
        d.currentMission.current = c.current;
        d.currentMission.poster = c.leader ? self : other;
        d.waypoints.clear();
        // Waypoints and reports share one list and are told apart by the fourth argument, 1 here
        // and 3 for the reports below. Each kind must be counted against its own limit.
        for (int i = 0; i < c.waypoints; ++i) d.waypoints.push_back(Waypoint(0, self, 0, 1, 0, 0, 0, 1, ""));
        // The first ownReports entries are the player's own and the rest belong to somebody else.
        // With 17 and 0 the player has none himself and is refused by the total alone.
        for (int i = 0; i < c.reports; ++i)
            d.waypoints.push_back(Waypoint(0, i < c.ownReports ? self : other, 0, 3, 0, 0, 0, 1, ""));
        const std::string what = std::to_string(c.waypoints) + "/" + std::to_string(c.reports);
        EXPECT_EQ(jsCanAddWaypoint(&fake), c.waypoint) << what;
        EXPECT_EQ(jsCanAddReport(&fake), c.report) << what;
        EXPECT_EQ(eval("canaddwaypoint()"), c.waypoint ? "true" : "false") << what;
    }
    ArenaDescription::Clear();
    d.waypoints.clear();
    d.currentMission = MissionDetail();
}

TEST_F(ClientObjects, RequestNativesReachTheClient) {
    struct Case {
        const char* script;
        const char* result;
    };
    // The rows run in order on one client, and the counters below depend on that. The two spawn
    // rows have to stay last in this order, because spawnFlag keeps just the latest value.
    const Case cases[] = {
        {"requestcrews()", "true"},
        {"cancelweaponreservation()", "true"},
        {"requestrecruiters(-1)", "false"},   // asks nothing
        {"requestrecruiters('x')", "false"},  // the engine's integer of 'x' is 0: asked
        {"requestrecruiters(2)", "false"},    // no answer within the wait
        {"requestrecruiters()", "<error>"},
        {"requestweaponlist({})", "<error>"}, // not a strategic object
        {"requestcommanders()", "<error>"},   // no current mission held
        {"requestmissiondetail(7)", "null"},
        {"acceptmission(7)", "false"},
        {"selectbrigade(brigade)", "false"},
        {"selectbrigade(3)", "<error>"},
        {"findbrigade(4000)", "null"},
        {"spawn(1)", "undefined"},
        {"spawn(true)", "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
    EXPECT_EQ(fake.crewCalls, 1);
    EXPECT_EQ(fake.cancelCalls, 1);
    // Of the four requestrecruiters rows two get through: 'x', which becomes 0, and 2. The
    // negative number is turned away and the call without an argument fails, so both leave the
    // counter alone.
    EXPECT_EQ(fake.recruiterCalls, 2);
    EXPECT_EQ(fake.spawnCalls, 2);
    EXPECT_EQ(fake.spawnFlag, 1);  // spawn(true) sets the flag; spawn(1) did not
    // Both calls are in one script, so exitmission has taken effect before requestcommanders runs.
    // The same request failed in the table above.
    EXPECT_EQ(eval("exitmission(); requestcommanders()"), "true");
}

TEST_F(ClientObjects, MissionRoomInvitationInstanceAndResults) {
    qx3::Client::classdata& d = *fake.GetClassData();
    // The room before the mission: ranks in the held persona's country and branch.
    eval("selectpersona(personas[1])");
    RoomListEntry entry;
    entry.callsign = nameEncode("Leader");
    // 0x11 is 16 + 1. The script shows the masked bits and not true or false: missionleader reads
    // 1, spawned reads 16, and the three flags between them read 0.
    entry.flags = 0x11;
    entry.serial = 77;
    entry.rank = 2;
    // GetRoomList hands out the client's own list by reference, so this assignment is what the
    // script reads next.
    fake.GetRoomList(false) = {entry};
    EXPECT_EQ(eval("var r = missionroomlist[0]; [r.missionleader, r.commander, r.wantscrew, r.iscrew, "
                   "r.spawned, r.serial].join(',')"),
              "1,0,0,0,16,77");
    EXPECT_EQ(eval("missionroomlist.length"), "1");
    // The room list keeps its object between reads, unlike the invitation below, which is a new
    // one on each read. Scripts may compare the first by identity but not the second.
    EXPECT_EQ(eval("missionroomlist === missionroomlist"), "true");
    fake.GetRoomList(false).clear();

    // An invitation: its texts stay texts.
    d.missionInvite.value = 31;
    d.missionInvite.id1 = nameEncode("Inviter");
    d.missionInvite.id2 = nameEncode("Squad");
    // small1 is shown as the country, value16 as the brigade, and flag becomes the boolean force.
    // The differing numbers 31, 4 and 12 would expose a mix-up between the fields.
    d.missionInvite.small1 = 4;
    d.missionInvite.value16 = 12;
    d.missionInvite.flag = 1;
    EXPECT_EQ(eval("var i = missioninvite; [i.mission, i.country, i.brigade, i.force].join(',')"), "31,4,12,true");
    EXPECT_EQ(eval("missioninvite === missioninvite"), "false");  // built anew on every read

    // The instance answers result 1 until the first selection reply.
    d.instance.words[4] = 3;
    d.instance.words[2] = 900;
    EXPECT_EQ(eval("[instance.category, instance.handle, instance.owner, instance.result].join(',')"), "3,900,900,1");
    client->SetInstanceResult(-5);
    EXPECT_EQ(eval("instance.result"), "-5");

    // Results: built when a new record arrived (no record yet: stamp 0 is the held stamp).
    EXPECT_EQ(eval("missionresults"), "null");
    EXPECT_EQ(eval("reservedweapon"), "null");
}

TEST(MissionObjects, ResultsWithoutKillerOrNextRank) {
    // This test has no fixture, so it makes the interface check itself. It builds its object
    // straight from a record and needs no client.
    if (!uiGetGameObject()) GTEST_SKIP() << "no interface";
    MissionResults r;
    r.missionId = 9;
    r.kills = 3;
    r.promoted = 1;
    kaui::js::root_ptr<kaui::js::Object> o(jsclient::NewMissionResults(r, 1, 1));
    // Captures the root by reference, so after o is assigned a new object below, the same helper
    // reads the new one.
    auto get = [&](const char* script) {
        kaui::js::jsval v;
        return o->Evaluate(script, &v) ? kaui::js::ToUTF8(v) : std::string("<error>");
    };
    EXPECT_EQ(get("killedby"), "-");
    EXPECT_EQ(get("nextrank"), "null");
    EXPECT_EQ(get("[missionid, numkills, promoted, missioninvalid, typehit.length].join(',')"), "9,3,true,false,0");
    r.killedBy = nameEncode("Killer");
    r.nextRank = 2;
    // The object is built again after the record changes, so the checks that follow read one made
    // from the new values. Assigning to the root also lets go of the previous object.
    o = jsclient::NewMissionResults(r, 1, 1);
    EXPECT_EQ(get("killedby").size(), 6u);
    EXPECT_EQ(get("typeof nextrank"), "object");
    // The reserved weapon only with a serial number.
    EXPECT_EQ(get("typeof reservedweapon"), "undefined");
    // The serial number decides whether the property exists at all: it read undefined above, and
    // after this change it is an object.
    r.spawn.serial = 77;
    o = jsclient::NewMissionResults(r, 1, 1);
    EXPECT_EQ(get("typeof reservedweapon"), "object");
}

TEST_F(ClientObjects, PollInvitationAndMessagesOfTheDay) {
    qx3::Client::classdata& d = *fake.GetClassData();
    // No question: no poll, and the object stays as first built.
    EXPECT_EQ(eval("poll"), "null");
    d.poll.question = "Which?";
    d.poll.count = 2;
    std::strcpy(d.poll.choices[0], kHostile);
    std::strcpy(d.poll.choices[1], "b");
    // The data now holds a question, but this client object has already answered once without one
    // and keeps that. A second script object over the same client is needed to see the poll.
    EXPECT_EQ(eval("poll"), "null");
    // The helper eval is tied to the fixture's object, so the new one is evaluated directly. It
    // needs a root of its own for as long as fresh is used.
    kaui::js::root_ptr<jsClient> holdFresh(new jsClient(&fake));
    jsClient& fresh = *holdFresh;
    kaui::js::jsval v;
    ASSERT_TRUE(fresh.Evaluate("poll.title + '|' + poll.empty + '|' + poll.options.join('|')", &v));
    EXPECT_EQ(kaui::js::ToUTF8(v), std::string("Which?|false|") + kHostile + "|b");
    // Votes outside the choices send nothing and still answer true; no argument fails.
    for (const char* script : {"poll.vote(8)", "poll.vote(-1)", "poll.vote(1)"}) {
        ASSERT_TRUE(fresh.Evaluate(script, &v)) << script;
        EXPECT_EQ(kaui::js::ToUTF8(v), "true") << script;
    }
    EXPECT_FALSE(fresh.Evaluate("poll.vote()", &v));
    holdFresh = nullptr;

    // A squad invitation is shown for 120 seconds after it came.
    d.squadInvite.time = dorvClockSeconds() - 119;
    d.squadInvite.message.name = kHostile;
    EXPECT_EQ(eval("squadinvite.squadname"), kHostile);
    EXPECT_EQ(eval("squadinvite.valid"), "true");
    d.squadInvite.time = dorvClockSeconds() - 120;
    EXPECT_EQ(eval("squadinvite"), "null");

    // No answer and nothing kept: null.
    EXPECT_EQ(eval("requestmotd(3)"), "null");
    EXPECT_EQ(eval("requestmotd()"), "<error>");
    // Offline the instance cannot be chosen.
    EXPECT_EQ(eval("selectinstance(2)"), "<error>");
}

TEST_F(ClientObjects, SquadCreationAndMessageEditsNeedTheirArguments) {
    struct Case {
        const char* script;
        const char* result;
    };
    // Errors here come from the arguments, before anything is sent: createsquad wants a short
    // name, a name and at least four members, setmotd three arguments. The complete calls get as
    // far as sending and answer false or null because nothing comes back.
    const Case cases[] = {
        {"createsquad('abc', 'Squad', 'a', 'b', 'c')", "<error>"},   // fewer than four members
        {"createsquad('', 'Squad', 'a', 'b', 'c', 'd')", "<error>"}, // no short name
        {"createsquad('abc', 'Squad', 'a', 'b', 'c', 'd')", "false"},  // no chat connection
        {"setmotd(1, 2)", "<error>"},
        {"setmotd(1, -2, 'text')", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.script), c.result) << c.script;
}

TEST_F(ClientObjects, ReservedWeaponFollowsTheSerialRecord) {
    // A reference into the client's data, so the assignments below change what the script sees
    // without a further call.
    SpawnRef& serial = fake.GetData()->weaponSerial;
    serial = SpawnRef();
    EXPECT_EQ(eval("reservedweapon"), "null");  // serial number 0: nothing reserved
    serial.serial = 4321;
    EXPECT_EQ(eval("reservedweapon.serial"), "4321");
    EXPECT_EQ(eval("reservedweapon === reservedweapon"), "true");  // the same record: kept
    EXPECT_EQ(eval("var w = reservedweapon; w.serial"), "4321");
    // The serial number stays 4321, so comparing that number alone would miss the change. The
    // weapon object is tied to the whole record and is made anew when another part of it differs.
    serial.spec.wType = 3;  // another weapon, the same serial number: shown anew
    EXPECT_EQ(eval("reservedweapon.serial"), "4321");
    EXPECT_EQ(eval("typeof reservedweapon.type"), "undefined");
    EXPECT_EQ(eval("typeof reservedweapon.location"), "undefined");  // no such strategic object
    // Clearing the record takes the weapon away again, so the object kept for earlier reads must
    // not be shown any more.
    serial = SpawnRef();
    EXPECT_EQ(eval("reservedweapon"), "null");
    EXPECT_EQ(eval("lastspawnlistsource"), "null");
    EXPECT_EQ(eval("ismobilespawn + ',' + cansto"), "false,false");
}

TEST_F(ClientObjects, CrewsByTheRoomEntrysName) {
    qx3::Client::classdata& d = *fake.GetClassData();
    RoomListEntry entry;
    // The callsign links the three lists. joincrew looks for a commanded weapon with this
    // commander, acceptcrew for a join request with this requester, and the room entry supplies
    // nothing but the name.
    entry.callsign = nameEncode("Gunner");
    fake.GetRoomList(false) = {entry};
    EXPECT_EQ(eval("joincrew(missionroomlist[0])"), "false");  // commands no weapon
    COMMANDED_WEAPON w;
    w.commander = entry.callsign;
    // The serial of the found weapon is what goes to JoinCrew. Before this entry existed the same
    // call answered false.
    w.spawn.serial = 55;
    d.commandedWeapons = {w};
    EXPECT_EQ(eval("joincrew(missionroomlist[0])"), "true");
    EXPECT_EQ(fake.joinedSerial, 55u);
    FE_JOIN_PERM_REQUEST request;
    request.requester = nameEncode("GUNNER");  // folded names compare equal
    // The value of the matching request, 9, is the word passed to AcceptCrew, not something taken
    // from the room entry.
    request.value = 9;
    d.joinRequests = {request};
    EXPECT_EQ(eval("acceptcrew(missionroomlist[0])"), "true");
    EXPECT_EQ(fake.acceptedWord, 9u);
    EXPECT_EQ(eval("joincrew({})"), "<error>");
    EXPECT_EQ(eval("acceptcrew()"), "<error>");
    d.commandedWeapons.clear();
    d.joinRequests.clear();
    fake.GetRoomList(false).clear();
}

// A collection before every new object finds any object its builder left unrooted: the built
// objects still read whole (and the sanitizer sees no freed one used).
TEST_F(ClientObjects, ObjectsSurviveACollectionAtEveryStepOfTheirBuilding) {
    qx3::Client::classdata& d = *fake.GetClassData();
    MissionDetail m;
    m.id = 77, m.type = 2, m.poster = nameEncode("Boss");
    d.missions.push_back(m);
    BrigadeSummaries& list = d.brigadeSummaries;
    list.count = 1;
    list.summaries[0] = BrigadeSummary(930);
    list.summaries[0].country = 4, list.summaries[0].branch = 1;
    list.summaries[0].owner = nameEncode("Colonel");
    // The script reaches into nested objects such as country, rank and the array of officer names.
    // These are created while their parent is still being built, which is when a missing root
    // would do harm.
    const char* script =
        "personas.map(function (p) { return p.id + ':' + p.country.code + ':' + p.rank.level + ':' + "
        "typeof p.brigade; }).join() + '|' + missions.map(function (m) { return m.id + ':' + m.poster; }).join()"
        " + '|' + brigades.map(function (b) { return b.id + ':' + b.owner + ':' + b.country.code + ':' + "
        "b.ownerrank.level + ':' + b.officernames.length; }).join()";
    // The first run, without forced collections, supplies the expected text, so no literal has to
    // follow changes in the data.
    const std::string expected = eval(script);
    // Without this check two failing runs would both give "<error>" and compare equal.
    ASSERT_NE(expected, "<error>");
    // The switch acts on the engine and not on this object. It is turned off right after the one
    // evaluation, before the comparison, so that a failure cannot leave it on for later tests.
    kaui::js::SetCollectOnNewObject(true);
    const std::string collected = eval(script);
    kaui::js::SetCollectOnNewObject(false);
    EXPECT_EQ(collected, expected);
    d.missions.clear();
    list.count = 0;
}
