// High-command units: the registries, lookups by id and by callsign, parent links, the 8-bit id
// form and the wire forms of units, brigade summaries and details.
//
// The registries are process-wide and units kept from unit lists live to the end of the process,
// so each test uses its own unit ids.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "client/hcunit.h"
#include "dorv/names.h"
#include "support/action_stream.h"
#include "support/uplinks_env.h"

namespace {

// A registered unit with the fields that matter to the registries.
std::unique_ptr<HCUnit> makeUnit(uint16_t id, uint16_t parentId, const char* callsign, const char* name = "unit",
                                 int32_t type = 1)
{
  // The arguments after the callsign code are the two texts, level 4, an empty home, the owner's
  // name code and owner rank 9; later tests compare against these values. Construction registers
  // the unit and destruction takes it out again, so the returned pointer must outlive a test's
  // lookups.
  return std::make_unique<HCUnit>(id, type, parentId, 2, 1, 3, 7, nameEncode(callsign), name, "short", 4,
                                  sdm_lookup_id{}, nameEncode("officer"), 9);
}

// ---- the 8-bit id form ----------------------------------------------------------------------------

TEST(HCUnitId, OnlyIds912To1166Travel)
{
  // The wire byte is the id minus 911, which leaves 0 free for no unit: 1000 travels as 89 and
  // comes back as 89 + 911.
  const struct {
    uint16_t id;
    uint8_t wire;
    uint16_t back;
  } cases[] = {
      {0, 0, 0},         // no unit
      {911, 0, 0},       // below the range: travels as "no unit"
      {912, 1, 912},     // first id that travels
      {1000, 89, 1000},
      {1166, 255, 1166}, // last id that travels
      {1167, 0, 0},      // would wrap to 0: checked first, sent as none
      {1423, 0, 0},      // would wrap to 1 (unit 912): checked first, sent as none
      {65535, 0, 0},
  };
  for (const auto& c : cases) {
    // Filled with 0xAA so that a wire byte of 0 proves a write and not a buffer that was zero from
    // the start.
    uint8_t bytes[2] = {0xAA, 0xAA};
    DorvBuffer buf(bytes);
    uint16_t id = c.id;
    ASSERT_EQ(hcPackUnitId(1, buf, 0, &id), 8) << c.id;
    EXPECT_EQ(bytes[0], c.wire) << c.id;
    // Mode 0 reads the byte just written; the preset shows that a result of 0 was stored by the
    // read.
    uint16_t back = 0xFFFF;
    ASSERT_EQ(hcPackUnitId(0, buf, 0, &back), 8) << c.id;
    EXPECT_EQ(back, c.back) << c.id;
  }
}

TEST(HCUnitId, ShortBufferFailsAndNullIdIsRefused)
{
  uint8_t byte = 0;
  // The size is in bits: four cannot hold the eight of the id form, so both directions fail, and
  // the failed read must leave the caller's id at 1000.
  DorvBuffer buf(&byte, 4);
  uint16_t id = 1000;
  EXPECT_LT(hcPackUnitId(1, buf, 0, &id), 0);
  EXPECT_LT(hcPackUnitId(0, buf, 0, &id), 0);
  EXPECT_EQ(id, 1000);
  // This buffer has room for all eight bits, so the failure can only come from the null id
  // pointer.
  EXPECT_LT(hcPackUnitId(1, DorvBuffer(&byte, 8), 0, nullptr), 0);
}

// ---- the registering constructor and the registries ---------------------------------------------

TEST(HCUnitRegistry, NullNameThrows)
{
  try {
    // No destructor runs for an object whose constructor throws, so the null name must be refused
    // without leaving a registry entry that points to a dead object. The two lookups after the
    // catch check the id and the callsign.
    HCUnit unit(930, 1, 0, 1, 1, 0, 0, nameEncode("nullname"), nullptr, "x", 0, sdm_lookup_id{}, 0, 0);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "HCUnit with NULL name");
  }
  EXPECT_EQ(HCUnit::FindById(930), nullptr);
  EXPECT_EQ(HCUnit::Lookup("nullname"), nullptr);
}

TEST(HCUnitRegistry, FieldsNamesAndCallsignText)
{
  const std::string longName(70, 'n'), longShort(30, 's');
  auto unit = makeUnit(931, 0, "7thArmd", longName.c_str());
  HCUnit shortNamed(932, 0, 0, 0, 0, 0, 0, nameEncode("abc"), "x", longShort.c_str(), 0, sdm_lookup_id{}, 0, 0);
  // Of the 70 characters 60 are kept, and of the 30 in the short name 25. Both must still be
  // terminated, or building the strings would read past the fields.
  EXPECT_EQ(std::string(unit->name), std::string(60, 'n'));
  EXPECT_EQ(std::string(shortNamed.shortName), std::string(25, 's'));
  EXPECT_STREQ(unit->callsign, "7thArmd");
  EXPECT_EQ(unit->level, 4);
  EXPECT_EQ(unit->ownerRank, 9);
  EXPECT_EQ(unit->home.id, 0);
  EXPECT_TRUE(unit->registered);
  EXPECT_EQ(HCUnit::FindById(931), unit.get());
  EXPECT_EQ(HCUnit::FindByName(nameEncode("7thArmd")), unit.get());
}

TEST(HCUnitRegistry, CallsignLookupsFoldCase)
{
  auto unit = makeUnit(933, 0, "grenadier");  // registered in lower case
  const char* typed[] = {"grenadier", "GRENADIER", "Grenadier", "gReNaDiEr"};
  for (const char* text : typed) {
    EXPECT_EQ(HCUnit::Lookup(text), unit.get()) << text;
    EXPECT_EQ(HCUnit::FindByName(nameEncode(text)), unit.get()) << text;
  }
  EXPECT_EQ(HCUnit::Lookup("grenadiers"), nullptr);
  EXPECT_EQ(HCUnit::Lookup(nullptr), nullptr);
  EXPECT_EQ(HCUnit::Lookup(""), nullptr);
}

TEST(HCUnitRegistry, ExactCallsignWinsOverTheFoldedOne)
{
  // The two callsigns have different exact codes but the same folded form. The unit registered
  // later does not take that form over, so a spelling that matches neither exactly still leads to
  // the lower-case unit.
  auto lower = makeUnit(934, 0, "lancer");
  auto upper = makeUnit(935, 0, "LANCER");
  EXPECT_EQ(HCUnit::FindByName(nameEncode("LANCER")), upper.get());
  EXPECT_EQ(HCUnit::FindByName(nameEncode("lancer")), lower.get());
  EXPECT_EQ(HCUnit::FindByName(nameEncode("Lancer")), lower.get());  // through the folded code
}

TEST(HCUnitRegistry, UnitWithoutCallsignIsFoundByIdOnly)
{
  {
    HCUnit unit(936, 1, 0, 0, 0, 0, 0, 0, "anonymous", "", 0, sdm_lookup_id{}, 0, 0);
    EXPECT_EQ(HCUnit::FindById(936), &unit);
    // Code 0 stands for no callsign and is not a key; otherwise units without a callsign would
    // replace each other under it.
    EXPECT_EQ(HCUnit::FindByName(0), nullptr);
  }
  // Destroyed: nothing of it stays behind.
  EXPECT_EQ(HCUnit::FindById(936), nullptr);
  EXPECT_EQ(HCUnit::FindByName(0), nullptr);
}

TEST(HCUnitRegistry, ParentLinks)
{
  auto division = makeUnit(940, 0, "div940");
  auto brigade = makeUnit(941, 940, "bde941");
  // A link to itself would make a walk up the parents endless, so a unit's own id counts as no
  // parent.
  auto self = makeUnit(942, 942, "self942");  // names itself as parent
  auto orphan = makeUnit(943, 1100, "orph943");  // parent not registered (yet)
  EXPECT_EQ(division->parent, nullptr);
  EXPECT_EQ(brigade->parent, division.get());
  EXPECT_EQ(self->parent, nullptr);
  EXPECT_EQ(orphan->parent, nullptr);
  // A parent registered after its child links the child too.
  auto late = makeUnit(1100, 0, "late1100");
  EXPECT_EQ(orphan->parent, late.get());
  // A destroyed parent leaves no dangling link.
  late.reset();
  EXPECT_EQ(orphan->parent, nullptr);
}

TEST(HCUnitRegistry, ALaterUnitReplacesAndTheEarlierLeavesOnlyItsOwnEntries)
{
  // The second unit takes over the id and callsign entries while the first is still alive.
  // Destruction therefore has to check that an entry points to the dying unit; erasing by key
  // alone would hide the second one.
  auto first = makeUnit(944, 0, "dup944");
  auto second = makeUnit(944, 0, "dup944");
  EXPECT_EQ(HCUnit::FindById(944), second.get());
  EXPECT_EQ(HCUnit::Lookup("dup944"), second.get());
  first.reset();  // its entries point to the second unit: they stay
  EXPECT_EQ(HCUnit::FindById(944), second.get());
  EXPECT_EQ(HCUnit::Lookup("dup944"), second.get());
  second.reset();
  EXPECT_EQ(HCUnit::FindById(944), nullptr);
  EXPECT_EQ(HCUnit::Lookup("dup944"), nullptr);
}

TEST(HCUnitRegistry, CopiesAreUnregistered)
{
  auto unit = makeUnit(945, 0, "copy945");
  {
    HCUnit copy(*unit);
    EXPECT_FALSE(copy.registered);
    EXPECT_STREQ(copy.name, unit->name);
    BrigadeSummary summary(945);
    // Assigns only the unit part, with its id and callsign code; the fields that a summary adds
    // stay as they are. Registration belongs to the object and is not copied.
    static_cast<HCUnit&>(summary) = *unit;
    EXPECT_FALSE(summary.registered);
    EXPECT_EQ(summary.callsignCode, unit->callsignCode);
  }
  // Both copies are gone by now, and their destruction must not have removed the original's entry
  // under the shared id.
  EXPECT_EQ(HCUnit::FindById(945), unit.get());
  // Assigning over a registered unit takes it out of the registries.
  HCUnit other(946);
  *unit = other;
  EXPECT_FALSE(unit->registered);
  EXPECT_EQ(HCUnit::FindById(945), nullptr);
  EXPECT_EQ(HCUnit::Lookup("copy945"), nullptr);
}

TEST(HCUnitRegistry, HomeIsSetOnlyWhenGivenAndChanged)
{
  sdm_lookup_id home;
  home.id = 77;
  home.x = 3;
  home.y = 4;
  HCUnit unit(947, 1, 0, 0, 0, 0, 0, nameEncode("home947"), "h", "h", 0, home, 0, 0);
  EXPECT_EQ(unit.home.id, 77);
  EXPECT_EQ(unit.home.x, 3);
  sdm_lookup_id moved = home;
  // One changed coordinate is enough for the home to count as different, though id and x stay the
  // same.
  moved.y = 5;
  HCUnit::SetHome(&unit, moved);
  EXPECT_EQ(unit.home.y, 5);
  HCUnit::SetHome(nullptr, moved);  // no unit: nothing happens
}

TEST(HCUnitRegistry, KeptUnitsUpdateInPlace)
{
  // The temporary unit dies at the end of this statement, so its id is free again and the record
  // is an unregistered copy.
  HCUnit record = *makeUnit(948, 0, "kept948");
  HCUnit* kept = hcRegisterUnit(record);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->registered);
  EXPECT_EQ(HCUnit::FindById(948), kept);
  // The same id with a new callsign: the same object, re-keyed.
  record.callsignCode = nameEncode("renamed948");
  std::strcpy(record.name, "renamed");
  EXPECT_EQ(hcRegisterUnit(record), kept);
  EXPECT_STREQ(kept->name, "renamed");
  // Only the code was changed in the record, so the text has to be derived from it again. The old
  // callsign must leave the registry explicitly, since the object stays alive.
  EXPECT_STREQ(kept->callsign, "renamed948");
  EXPECT_EQ(HCUnit::Lookup("renamed948"), kept);
  EXPECT_EQ(HCUnit::Lookup("kept948"), nullptr);
}

// ---- wire forms ---------------------------------------------------------------------------------

TEST(HCUnitWire, UnitTravelsFieldByField)
{
  auto parent = makeUnit(950, 0, "par950");
  HCUnit unit = *makeUnit(951, 950, "Wire951", "Fifty-first Brigade");
  unit.type = 2;
  unit.country = 9;
  unit.branch = 3;
  unit.category = 5;
  unit.value5 = 31;
  ActionStream s;
  const int bits = s.pack(unit);
  // The small fields are packed without padding and both ids use the 8-bit form. Each text is an
  // 8-bit length and its characters without a terminator, 19 for the name and 5 for the short
  // name, which gives 376 bits in all.
  EXPECT_EQ(bits, 8 + 8 + 2 + 4 + 2 + 64 + 3 + 5 + 8 + 64 + 8 + 19 * 8 + 8 + 5 * 8);
  s.rewind(bits);
  HCUnit back(&s.action);
  ASSERT_EQ(s.action.position, bits);
  EXPECT_FALSE(back.registered);
  EXPECT_EQ(back.id, 951);
  EXPECT_EQ(back.parentId, 950);
  // The wire holds just the parent's id; the pointer comes from the registry, so the parent has to
  // be registered when the unit is unpacked.
  EXPECT_EQ(back.parent, parent.get());
  EXPECT_EQ(back.type, 2);
  EXPECT_EQ(back.country, 9);
  EXPECT_EQ(back.branch, 3);
  EXPECT_EQ(back.category, 5);
  EXPECT_EQ(back.value5, 31);
  EXPECT_EQ(back.ownerRank, 9);
  EXPECT_EQ(back.owner, nameEncode("officer"));
  EXPECT_STREQ(back.callsign, "Wire951");
  EXPECT_STREQ(back.name, "Fifty-first Brigade");
  EXPECT_STREQ(back.shortName, "short");
}

TEST(HCUnitWire, SelfParentUnpacksWithoutParent)
{
  // With a registered unit under the same id a plain parent lookup would succeed, so the null
  // parent shows that the unit's own id is checked for.
  auto registered = makeUnit(952, 0, "self952");
  HCUnit unit(952);
  unit.parentId = 952;
  ActionStream s;
  const int bits = s.pack(unit);
  s.rewind(bits);
  HCUnit back(&s.action);
  EXPECT_EQ(back.parentId, 952);
  EXPECT_EQ(back.parent, nullptr);
}

// Writes the fixed part of a unit and then a name of `nameLength` bytes.
int writeUnitWithNameLength(ActionStream& s, uint32_t nameLength, uint32_t shortLength)
{
  ACTION_OBJECT* a = s.rewind();
  DorvFields f(1, a);
  uint32_t zero = 0;
  uint64_t zero64 = 0;
  // Fields follow each other without gaps, so one run of 24 zero bits stands for the two ids and
  // three small fields. With both texts empty the unit takes 24 + 64 + 16 + 64 + 8 + 8 = 184 bits.
  f.u32(zero, 8 + 8 + 2 + 4 + 2);
  f.u64(zero64);
  f.u32(zero, 3 + 5 + 8);
  f.u64(zero64);
  f.u32(nameLength, 8);
  for (uint32_t i = 0; i < nameLength; ++i) {
    uint8_t c = 'a';
    f.u8(c);
  }
  f.u32(shortLength, 8);
  for (uint32_t i = 0; i < shortLength; ++i) {
    uint8_t c = 'b';
    f.u8(c);
  }
  return f.position();
}

TEST(HCUnitWire, CountedTextsBeyondTheirMaximumAreRefused)
{
  const struct {
    uint32_t name, shortName;
    bool whole;
  } cases[] = {{60, 25, true}, {61, 25, false}, {60, 26, false}, {255, 0, false}, {0, 0, true}};
  for (const auto& c : cases) {
    ActionStream s;
    const int bits = writeUnitWithNameLength(s, c.name, c.shortName);
    ASSERT_GT(bits, 0);
    s.rewind(bits);
    HCUnit back(&s.action);
    if (c.whole) {
      EXPECT_EQ(s.action.position, bits) << c.name << "/" << c.shortName;
      EXPECT_EQ(std::strlen(back.name), c.name);
    } else {
      // A constructor has no return value, so the refusal is reported by a negative code in the
      // stream position.
      EXPECT_EQ(s.action.position, -22) << c.name << "/" << c.shortName;
    }
    EXPECT_LE(std::strlen(back.name), size_t(HCUnit::kNameMax));
  }
}

TEST(HCUnitWire, TruncatedUnitFails)
{
  HCUnit unit = *makeUnit(953, 0, "trunc953", "truncated unit");
  ActionStream s;
  const int bits = s.pack(unit);
  // The cuts fall before the first bit, inside the 8-bit id, inside the small fields behind the
  // two ids, past the callsign code, which ends at bit 88, and one bit short of the end.
  for (int cut : {0, 7, 20, 100, bits - 1}) {
    s.rewind(cut);
    HCUnit back(&s.action);
    EXPECT_LT(s.action.position, 0) << cut;
  }
}

TEST(HCUnitWire, BrigadeSummaryCarriesItsOwnFields)
{
  BrigadeSummary summary(960);
  summary.flag1 = 1;
  // 63 is the most that six bits hold, as 65535 is for the mission count and 255 for the mobile
  // spawns; a field packed too narrow would come back changed.
  summary.populationRank = 63;
  summary.missions = 65535;
  summary.officerCount = 200;
  summary.objective.id = 12;
  summary.objective.x = -3;
  summary.objective.y = 7;
  summary.mobileSpawns = 255;
  ActionStream s;
  const int bits = s.pack(summary);
  // The 48 bits are the objective's id, x and y at 16 bits each; the sum is 96.
  EXPECT_EQ(bits, 8 + 1 + 1 + 6 + 16 + 8 + 48 + 8);
  BrigadeSummary back;
  ASSERT_EQ(s.unpack(back, bits), bits);
  EXPECT_EQ(back.id, 960);
  EXPECT_EQ(back.flag1, 1);
  EXPECT_EQ(back.flag2, 0);
  EXPECT_EQ(back.populationRank, 63);
  EXPECT_EQ(back.missions, 65535);
  EXPECT_EQ(back.officerCount, 200);
  EXPECT_EQ(back.objective.id, 12);
  EXPECT_EQ(back.objective.x, -3);
  EXPECT_EQ(back.objective.y, 7);
  EXPECT_EQ(back.mobileSpawns, 255);
  // A null objective is only its 16-bit id.
  BrigadeSummary empty(961);
  EXPECT_EQ(s.pack(empty), 8 + 1 + 1 + 6 + 16 + 8 + 16 + 8);
}

TEST(HCUnitWire, BrigadeDetailCarriesTextsAndAtMostTwelveOfficers)
{
  BrigadeDetail detail(962);
  detail.callsignCode = nameEncode("det962");
  std::strcpy(detail.name, "Detail brigade");
  std::memset(detail.motd, 'm', BrigadeDetail::kMotdMax);
  std::strcpy(detail.motto, "Forward");
  detail.officerCount = 20;  // more than the record holds
  for (int i = 0; i < BrigadeDetail::kOfficersMax; ++i) {
    // Adding the index gives every officer a different code, so the check of entry 11, the last
    // one, would notice a shifted or missing record.
    detail.officers[i].name = nameEncode("off") + uint64_t(i);
    detail.officers[i].rank = uint8_t(i + 1);
  }
  ActionStream s;
  const int bits = s.pack(detail);
  ASSERT_GT(bits, 0);
  BrigadeDetail back;
  ASSERT_EQ(s.unpack(back, bits), bits);
  EXPECT_EQ(back.id, 962);
  EXPECT_STREQ(back.callsign, "det962");
  EXPECT_STREQ(back.name, "Detail brigade");
  EXPECT_EQ(std::strlen(back.motd), size_t(BrigadeDetail::kMotdMax));
  EXPECT_STREQ(back.motto, "Forward");
  // The count arrives as sent and can exceed the officers held: code that walks the array must
  // stop at kOfficersMax, not at officerCount.
  EXPECT_EQ(back.officerCount, 20);
  EXPECT_EQ(back.officers[11].name, detail.officers[11].name);
  EXPECT_EQ(back.officers[11].rank, 12);
  EXPECT_FALSE(back.registered);
  EXPECT_EQ(HCUnit::FindById(962), nullptr);
}

}  // namespace
