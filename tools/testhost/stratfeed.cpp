// The test host's strategic feed: the player's persona, a division and its brigades at the demo
// towns, and an objective.
#include "stratfeed.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "client/gamerecords.h"
#include "client/hcunit.h"
#include "client/mapservice.h"
#include "client/netmsg.h"
#include "dorv/names.h"
#include "support/gamehost.h"

namespace stratfeed {

namespace {

// Measured per connection; a tick exactly 5000 ms after the last send already sends again.
constexpr int64_t kResendMs = 5000;

// Steady clock, so setting the system time neither stalls nor hurries the resend; only differences
// between two values mean anything.
int64_t nowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A unit list (map 0) as the client reads it: two flags, a 6-bit count, the units.
struct UnitList {
  uint8_t flag1 = 0, flag2 = 0;
  uint32_t count = 0;
  HCUnit units[3];
  // One routine serves both directions, so the order of the calls is the wire layout. When
  // unpacking, the loop runs on the count just read, and it stops once a field has failed.
  int packer(int direction, ACTION_OBJECT* action)
  {
    DorvFields f(direction, action);
    f.flag(flag1);
    f.flag(flag2);
    f.u32(count, 6);
    for (uint32_t i = 0; i < count && f.ok(); ++i)
      units[i].Serialize(direction, action);
    return f.position();
  }
};

// Every unit made here is country 1, branch 1; a name too long for its field is cut short, still
// terminated.
HCUnit unit(uint16_t id, int type, uint16_t parent, const char* name)
{
  HCUnit u(id, type);
  u.parentId = parent;
  u.country = 1;
  u.branch = 1;
  std::snprintf(u.name, sizeof u.name, "%s", name);
  std::snprintf(u.shortName, sizeof u.shortName, "%s", name);
  return u;
}



// No entry means nothing was sent on that connection yet, so its first tick sends at once.
std::map<int, int64_t> lastSent;
// The country of the persona last chosen on each connection.
std::map<int, int32_t> chosenCountry;

}  // namespace

// Rank and progress are looked up by country and branch, not by id: 4 and 2 give 7 and 40. A pair
// not in kPersonas keeps the record's defaults for both.
PersonaStatus personaStatus(int32_t id, int32_t country, int32_t branch)
{
  PersonaStatus p;
  p.kind = 1;
  p.personaId = id;
  p.country = country;
  p.branch = branch;
  for (const HostPersona& known : kPersonas)
    if (known.country == country && known.branch == branch) {
      p.value8 = known.rank;
      p.value16 = known.rankPercent;
    }
  return p;
}

bool install(qx3test::GameHost& host)
{
  return host.onReceive(MAP_SERVICE, 2, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
    static PersonaStatus chosen;
    // The static record outlives the call, so it is reset to keep an earlier choice's fields out
    // of this one.
    chosen = PersonaStatus();
    if (chosen.packer(0, action) < 0) {
      std::printf("[testhost] a persona choice on connection %d does not unpack\n", endpoint);
      std::fflush(stdout);
      return;
    }
    std::printf("[testhost] persona %d chosen on connection %d\n", chosen.personaId, endpoint);
    // Kept as the client sent it, for personaCountry, from which the spawn list takes its side.
    chosenCountry[endpoint] = chosen.country;
    std::fflush(stdout);
    static PersonaStatus answer;
    answer = personaStatus(chosen.personaId, chosen.country, chosen.branch);
    h.sendRecord(endpoint, MAP_SERVICE, 2, answer);
  });
}

bool sendPersona(qx3test::GameHost& host, int endpoint)
{
  static PersonaStatus british;
  // Leaves chosenCountry alone; personaCountry falls back to the same country, 1.
  british = personaStatus(1001, 1, 1);
  return host.sendRecord(endpoint, MAP_SERVICE, 2, british) >= 0;
}

int32_t personaCountry(int endpoint)
{
  auto chosen = chosenCountry.find(endpoint);
  return chosen == chosenCountry.end() ? 1 : chosen->second;
}

void tick(qx3test::GameHost& host, int endpoint)
{
  const int64_t now = nowMs();
  auto last = lastSent.find(endpoint);
  if (last != lastSent.end() && now - last->second < kResendMs)
    return;
  // Stamped before the sends, whose results are ignored, so a failed one waits for the next round.
  lastSent[endpoint] = now;

  static UnitList units;
  units = UnitList();
  // Must match the units filled in below, as the packer writes exactly this many.
  units.count = 3;
  units.units[0] = unit(kDivision, 2, 0, "1st Infantry Division");
  units.units[1] = unit(kHCUnitIdFirst, 1, kDivision, "1st Armoured Brigade");
  units.units[2] = unit(uint16_t(kHCUnitIdFirst + 1), 1, kDivision, "7th Rifle Brigade");
  host.sendRecord(endpoint, MAP_SERVICE, 0, units);

  static dorv_network_array<HCUnitLocation> homes;
  homes = dorv_network_array<HCUnitLocation>(1, 0);
  homes.kind = ACTION_RECORD;
  const struct {
    uint16_t id;
    DorvObjectId town;
  } at[3] = {{kDivision, kAshford}, {kHCUnitIdFirst, kAshford}, {uint16_t(kHCUnitIdFirst + 1), kBrecken}};
  // These ids must be the ones given in the unit list above, since a location names its unit by id
  // alone.
  for (const auto& a : at) {
    HCUnitLocation l;
    l.unitId = a.id;
    l.key = a.town;
    homes.items.push_back(l);
  }
  host.sendRecord(endpoint, MAP_SERVICE, 13, homes);

  static CPUpdateList towns;
  towns = CPUpdateList();
  towns.count = 2;
  towns.entries[0].key = kAshford;
  towns.entries[0].country = 1;
  towns.entries[0].flags = 0;
  towns.entries[1].key = kBrecken;
  towns.entries[1].country = 4;
  towns.entries[1].flags = kBreckenFlags;
  host.sendRecord(endpoint, MAP_SERVICE, 12, towns);
}

}  // namespace stratfeed
