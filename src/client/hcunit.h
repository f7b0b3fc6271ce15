// High-command units: the divisions and brigades of each side. Every unit the map service lists is
// kept in two process-wide registries, by its 16-bit id and by its packed callsign, and linked to
// its parent unit. Brigade summaries and details are units with more fields; the copies held in
// other records are unregistered and never touch the registries.
//
// The 8-bit wire form of a unit id (`hcPackUnitId`, id - 911, 0 for none; only 912-1166 travel) is
// declared in client/missionrecords.h, included here.
#pragma once

#include <cstdint>
#include <map>

#include "client/missionrecords.h"
#include "dorv/fields.h"

// Lowest and highest unit ids the 8-bit wire form carries.
constexpr uint16_t kHCUnitIdFirst = 912;
constexpr uint16_t kHCUnitIdLast = 1166;
// Units one unit-list message carries at most; more are not read.
constexpr int kHCUnitListMax = 14;

// Field helpers of the unit records' packers.
namespace hcfields {
// A signed word that travels as an unsigned field of `width` bits.
inline void packWord(DorvFields& f, int32_t& value, int width) { f.u32(reinterpret_cast<uint32_t&>(value), width); }
// The unit id in its 8-bit form at the field cursor.
inline void packUnitId(DorvFields& f, uint16_t& id) {
  if (f.ok()) f.action()->position = hcPackUnitId(f.packing() ? 1 : 0, f.action()->buffer, f.position(), &id);
}
}  // namespace hcfields

class HCUnit {
 public:
  static constexpr int kNameMax = 60;
  static constexpr int kShortNameMax = 25;
  static constexpr int kCallsignChars = 14;

  uint16_t id = 0;          // 0: none
  int32_t type = 0;         // 2 bits on the wire; 1 a brigade
  uint16_t parentId = 0;    // 0: none
  int32_t country = 0;      // 4 bits
  int32_t branch = 0;       // 2 bits: 0 none, 1 army, 2 airforce, 3 navy
  int32_t category = 0;     // 3 bits
  uint64_t callsignCode = 0;  // packed callsign
  uint64_t owner = 0;       // packed name of the commanding officer
  sdm_lookup_id home;       // home strategic object; null until set
  uint8_t level = 0;        // given at construction, never on the wire
  uint8_t ownerRank = 0;
  uint8_t value5 = 0;       // 5 bits
  char callsign[kCallsignChars] = {};  // the callsign code decoded
  char name[kNameMax + 1] = {};
  char shortName[kShortNameMax + 1] = {};
  HCUnit* parent = nullptr;  // the registered parent unit
  bool registered = false;   // this instance entered the registries

  // An empty unregistered unit of an id and a type (the records that start from one).
  HCUnit() = default;
  explicit HCUnit(uint16_t unitId, int32_t unitType = 0) : id(unitId), type(unitType) {}
  // The registering constructor. Throws std::runtime_error "HCUnit with NULL name" for a null name.
  HCUnit(uint16_t id, int32_t type, uint16_t parentId, int32_t country, int32_t branch, int32_t category,
         uint8_t value5, uint64_t callsignCode, const char* name, const char* shortName, uint8_t level,
         const sdm_lookup_id& home, uint64_t owner, uint8_t ownerRank);
  // The unpacking constructor: an unregistered unit from the wire; the action's position is
  // negative afterwards when the unit is not whole.
  explicit HCUnit(ACTION_OBJECT* action);
  // Copies are unregistered; assigning to a registered unit first takes it out of the registries.
  HCUnit(const HCUnit& other);
  HCUnit& operator=(const HCUnit& other);
  virtual ~HCUnit();

  // The registered unit of an id, or null.
  static HCUnit* FindById(uint16_t id);
  // The registered unit of a packed callsign: the code as given, then its case-folded form; or null.
  static HCUnit* FindByName(uint64_t callsignCode);
  // The registered unit whose callsign is this text (any case), or null.
  static HCUnit* Lookup(const char* name);
  // Moves a unit to a new home strategic object (the same id and supercell count as unchanged).
  static void SetHome(HCUnit* unit, const sdm_lookup_id& home);
  // Every registered unit by id (read-only view for the map and the scripts).
  static const std::map<uint16_t, HCUnit*>& Registry();

  // The unit's wire form (direction 1 packs, 0 unpacks); the new bit position, negative on failure.
  int Serialize(int direction, ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action) { return Serialize(direction, action); }

 protected:
  // Copies the unit fields of another unit; registry state and links stay as they are.
  void copyUnitFields(const HCUnit& other);

 private:
  // Enters this unit in both registries and links its parent.
  void enter();
  // Removes this unit's registry entries (those that still point to it).
  void leave();

  friend HCUnit* hcRegisterUnit(const HCUnit& record);
};

class BrigadeSummary : public HCUnit {
 public:
  uint16_t missions = 0;
  uint16_t populationRank = 0;  // 6 bits
  uint16_t officerCount = 0;    // 8 bits
  sdm_lookup_id objective;
  uint16_t mobileSpawns = 0;    // 8 bits
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;

  // An empty summary of a brigade id (a unit of type 1).
  BrigadeSummary() : HCUnit(0, 1) {}
  explicit BrigadeSummary(uint16_t brigadeId) : HCUnit(brigadeId, 1) {}

  // The summary's own wire form (the id travels in front of it).
  int Serialize(int direction, ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action) { return Serialize(direction, action); }
};

class BrigadeDetail : public BrigadeSummary {
 public:
  static constexpr int kMotdMax = 400;
  static constexpr int kMottoMax = 40;
  static constexpr int kOfficersMax = 12;

  struct Officer {
    uint64_t name = 0;  // packed
    uint8_t rank = 0;
  };

  char motd[kMotdMax + 1] = {};
  char motto[kMottoMax + 1] = {};
  Officer officers[kOfficersMax] = {};

  // An empty detail for a brigade id.
  BrigadeDetail() = default;
  explicit BrigadeDetail(uint16_t brigadeId) : BrigadeSummary(brigadeId) {}

  // The unit form, the summary form (the id travels twice), the texts and the officers.
  int Serialize(int direction, ACTION_OBJECT* action);
  int packer(int direction, ACTION_OBJECT* action) { return Serialize(direction, action); }
};

// Builds a registered unit from a received record (level and home as in the record) and keeps it
// for the life of the process; a unit already kept under the same id is updated in place, so
// pointers to it stay valid. The registered unit.
HCUnit* hcRegisterUnit(const HCUnit& record);
