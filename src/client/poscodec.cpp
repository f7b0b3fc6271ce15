// The position-update codec: own-state encoder (message 34), update-list decoder (message 35) and
// strategic-hit list (message 63). Every step stops at the first negative bit position.
#include "client/poscodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/names.h"

namespace {

// A bit cursor over a raw buffer, so the blocks can use the record field helpers.
struct Cursor {
  // The action is declared before the field helper, so it exists when f is given its address. A
  // copied Cursor would have an f that still points at the original's action, so cursors are used
  // in place.
  ACTION_OBJECT a;
  DorvFields f;
  Cursor(int direction, DorvBuffer buf, int pos) : f(direction, &a)
  {
    a.buffer = buf;
    a.position = pos;
  }
  // Returned by reference so that a block routine's result can be assigned straight back. A
  // negative result then makes later f.ok() tests fail.
  int& pos() { return a.position; }
};

// The single-precision pi the angle wrap uses.
constexpr double kPi = 3.1415927410125732;

// Scale of the fine form and clamp of the value, per motion slot (the attitude is wrapped instead).
constexpr double kFineScale[VUPD_SLOTS] = {50.0, 100.0, 1000.0, 10000.0};
// Clamp times fine scale gives 30000 in the first three slots (600 * 50, 300 * 100, 30 * 1000),
// and pi * 10000 is about 31416, so fine values fit a signed 16-bit field. Raising either table
// can overflow it. The attitude's 0 is never used.
constexpr double kClamp[VUPD_SLOTS] = {600.0, 300.0, 30.0, 0.0};

// Precision levels: the form of each motion slot.
constexpr int kLevels[3][VUPD_SLOTS] = {
    {VUPD_FINE, VUPD_FINE, VUPD_FINE, VUPD_FINE},
    {VUPD_COARSE, VUPD_COARSE, VUPD_COARSE, VUPD_FINE},
    {VUPD_COARSE, VUPD_COARSE, VUPD_ABSENT, VUPD_COARSE},
};

// Update modes: maximum entries and the size of precision groups 0-2.
struct Mode {
  // The groups are runs of consecutive entries, and the run an entry falls in sets its precision
  // level. In mode 1, with groups 6, 10 and 8, entries 0 to 5 are level 0 and entry 6 is the first
  // of level 1.
  int maximum;
  int groups[3];
};
constexpr Mode kModes[] = {{28, {4, 4, 4}}, {50, {6, 10, 8}}, {75, {4, 10, 11}}, {95, {5, 10, 13}}, {127, {6, 10, 10}}};
constexpr int kModeCount = int(sizeof kModes / sizeof kModes[0]);

// The supercell that object keys are relative to. Encoding the own state and decoding an update
// list both overwrite it, and vupdPackObjectKey reads it, so the order of those calls matters.
int16_t gRefSupercellX = 0;
int16_t gRefSupercellY = 0;

// One list and one event store serve the whole process. The list's events pointer refers into
// gNodes and is good only until that vector is next cleared or grown.
VEHICLE_UPDATE_LIST gList;
std::vector<CP_EVENT_NODE> gNodes;

// The squad of the process's client, the default source of the local player's squad name.
const char* clientSquadName() { return GameClient::Instance()->GetClassData()->squad.name.c_str(); }
const char* (*gLocalSquadName)() = clientSquadName;

double clampMagnitude(int slot, double value)
{
  if (slot == VUPD_ATTITUDE)
    return vupdWrapAngle(value);
  return std::clamp(value, -kClamp[slot], kClamp[slot]);
}

// Copies a decoded packed name into a fixed text field (empty for the empty name).
void nameIntoField(char* field, size_t size, uint64_t code)
{
  char text[48] = {};
  nameToText(text, code);
  std::snprintf(field, size, "%s", text);
}

}  // namespace

// ---- conversions --------------------------------------------------------------------------------

double vupdWrapAngle(double a)
{
  // Both branches keep the operand of fmod positive, since fmod takes the sign of its first
  // argument. An angle of 4 becomes about -2.283, and -4 becomes about 2.283.
  if (a > kPi)
    return std::fmod(a + kPi, 2 * kPi) - kPi;
  if (a < -kPi)
    return kPi - std::fmod(kPi - a, 2 * kPi);
  return a;
}

int16_t vupdFineOf(int slot, double value)
{
  // Infinities and NaN become 0 here, because converting a NaN to an integer is undefined and a
  // clamp would let it through.
  if (slot < 0 || slot >= VUPD_SLOTS || !std::isfinite(value))
    return 0;
  const double scaled = clampMagnitude(slot, value) * kFineScale[slot];
  return int16_t(std::trunc(scaled + 0.5));
}

int8_t vupdCoarseOf(int slot, double value)
{
  if (slot < 0 || slot >= VUPD_SLOTS || !std::isfinite(value))
    return 0;
  const double v = clampMagnitude(slot, value);
  if (slot == VUPD_ATTITUDE)
    return int8_t(std::trunc(v * 40.0 + 0.5));
  // The other slots use a logarithmic scale that keeps small values precise. A velocity of 10
  // gives 50 * log10(6) = 38.9, stored as 39 and read back as about 10.05. The clamps limit the
  // magnitude to 124 and the wrapped attitude above to 126, so both fit a signed byte.
  const double m = std::fabs(v);
  double c = 0;
  switch (slot) {
    case VUPD_VELOCITY: c = 50.0 * std::log10(1.0 + m / 2.0); break;
    case VUPD_ACCELERATION: c = 50.0 * std::log10(1.0 + m); break;
    default: c = 50.0 * std::log10(1.0 + 10.0 * m); break;
  }
  const int magnitude = int(std::trunc(c + 0.5));
  // The sign is put back after rounding, so v and -v give opposite codes.
  return int8_t(v < 0 ? -magnitude : magnitude);
}

double vupdFineValue(int slot, int16_t fine)
{
  if (slot < 0 || slot >= VUPD_SLOTS)
    return 0;
  return fine / kFineScale[slot];
}

double vupdCoarseValue(int slot, int8_t coarse)
{
  if (slot == VUPD_ATTITUDE)
    return coarse / 40.0;
  const double sign = coarse < 0 ? -1.0 : 1.0;
  // Undoes the logarithm in vupdCoarseOf. The code is widened to int before abs, so -128 has a
  // valid magnitude.
  const double base = std::pow(10.0, std::abs(int(coarse)) / 50.0) - 1.0;
  switch (slot) {
    case VUPD_VELOCITY: return sign * base * 2.0;
    case VUPD_ACCELERATION: return sign * base;
    case VUPD_ANGULAR_RATE: return sign * base * 0.1;
    default: return 0;
  }
}

uint8_t vupdTurretByte(double v, bool firstAxisOfKind1)
{
  if (std::isnan(v))
    v = 0;
  // This axis is treated as cyclic: negative values move up by one, so -0.25 and 0.75 both become
  // 191. The other axes map -1 to 1 linearly onto 0 to 255.
  if (firstAxisOfKind1) {
    v = std::clamp(v, -1.0, 1.0);
    if (v < 0)
      v += 1.0;
    return uint8_t(std::min(255.0, std::trunc(v * 255.0 + 0.5)));
  }
  v = std::clamp(v, -1.0, 1.0);
  return uint8_t(std::trunc((v + 1.0) / 2.0 * 255.0 + 0.5));
}

// Inverts the linear form only. Zero is stored as 128 and returns as about 0.004.
double vupdTurretValue(uint8_t b) { return b / 255.0 * 2.0 - 1.0; }

int vupdSlotForm(int level, int slot)
{
  // An unknown level or slot counts as absent, so vupdPackMotion moves no bits for it.
  if (level < 0 || level > 2 || slot < 0 || slot >= VUPD_SLOTS)
    return VUPD_ABSENT;
  return kLevels[level][slot];
}

uint8_t vupdSideOf(uint8_t country)
{
  switch (country) {
    case 1: case 2: case 3: case 7: case 9: return 1;
    case 4: case 5: case 6: return 2;
    default: return 0;
  }
}

// Reports the first fault found. Altitude and country are tested only when the entry's flags say
// those blocks are present. Both ends of the altitude range are refused because the packer clamps
// out-of-range heights to them.
VupdRecordFault vupdRecordFault(const VEHICLE_UPDATE_HEADER& entry, const int32_t position[3])
{
  if (int32_t(entry.handle) < 0)
    return VUPD_RECORD_MIRROR_HANDLE;
  if ((entry.flags & VUPD_MOTION) && (position[2] <= 0 || position[2] >= VUPD_ALTITUDE_TOP_CM))
    return VUPD_RECORD_ALTITUDE_AT_END;
  if ((entry.flags & VUPD_IDENTITY) && entry.country > 10)
    return VUPD_RECORD_FOREIGN_COUNTRY;
  return VUPD_RECORD_SOUND;
}

void vupdSetReferenceCell(int32_t cellX, int32_t cellY)
{
  // A supercell is 128 cells wide. The shift rounds down, so cell 300 is in supercell 2 and cell
  // -1 in supercell -1.
  gRefSupercellX = int16_t(cellX >> 7);
  gRefSupercellY = int16_t(cellY >> 7);
}
int16_t vupdReferenceSupercellX() { return gRefSupercellX; }
int16_t vupdReferenceSupercellY() { return gRefSupercellY; }

// A null source restores the client's own squad name.
void vupdSetLocalSquadName(const char* (*source)()) { gLocalSquadName = source ? source : clientSquadName; }

VEHICLE_UPDATE_LIST& vupdUpdateList() { return gList; }
const std::vector<CP_EVENT_NODE>& vupdEventNodes() { return gNodes; }

void vupdSplitCell(const int32_t cell[2], const int32_t relative[3], VEHICLE_UPDATE_HEADER* out)
{
  for (int i = 0; i < 2; ++i) {
    // Cells come from the network in 20 bits: keep the product inside 32 bits.
    const int64_t a = int64_t(cell[i]) * VUPD_CELL_CM + relative[i];
    out->absolute[i] = int32_t(std::clamp<int64_t>(a, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    // The offset can reach past its cell, so the cell is worked out again from the absolute
    // position. Callers may pass out's own cell and relative arrays, because each axis is read
    // before it is written.
    out->cell[i] = out->absolute[i] / VUPD_CELL_CM;
  }
  out->absolute[2] = relative[2];
}

// ---- blocks -------------------------------------------------------------------------------------

int vupdPackCarrier(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  Cursor c(direction, buf, pos);
  c.f.u32(h->carrierHandle);
  c.f.u16(h->riderPosition, 8);
  return c.pos();
}

int vupdPackRider(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  Cursor c(direction, buf, pos);
  for (int16_t& v : h->riderOffset)
    c.f.i16(v);
  c.f.i8(h->riderHeading);
  return c.pos();
}

int vupdPackIdentity(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  Cursor c(direction, buf, pos);
  DorvFields& f = c.f;
  packWeaponSpec(f, h->spec);
  if (!f.packing()) {
    // Country and side are not sent on their own: the receiver derives them from the weapon just
    // read.
    h->country = h->spec.wCountry;
    h->side = vupdSideOf(h->country);
  }
  f.u16(h->relationFlags, 8);
  f.u8(h->rank, 7);
  // Packing leaves this at 0, so no squad code goes out. Unpacking accepts either form.
  uint8_t hasSquad = 0;
  f.flag(hasSquad);
  uint64_t squad = 0;
  if (hasSquad)
    f.u64(squad);
  uint64_t name = f.packing() ? nameEncode(h->name) : 0;
  f.u64(name);
  if (h->relationFlags & 0x08)
    f.u8(h->extraByte);
  else if (!f.packing())
    h->extraByte = 0;
  c.pos() = hcPackUnitId(direction, buf, c.pos(), &h->hcUnit);
  // Names are stored only once the whole block has been read, so a truncated block leaves the old
  // text. When relation bit 0x01 is set, the local squad name is used and any squad code read is
  // ignored.
  if (!f.packing() && f.ok()) {
    if (h->relationFlags & 0x01)
      std::snprintf(h->squadName, sizeof h->squadName, "%s", gLocalSquadName());
    else
      nameIntoField(h->squadName, sizeof h->squadName, squad);
    nameIntoField(h->name, sizeof h->name, name);
  }
  return c.pos();
}

int vupdPackHeader(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  if (h == nullptr)
    return -DORV_EINVAL;
  Cursor c(direction, buf, pos);
  DorvFields& f = c.f;
  const bool unpacking = !f.packing();
  f.u32(h->handle);
  f.u32(h->flags, 16);
  f.u16(h->timeStamp);
  // Everything after this depends on the flags, so a failed read must stop here before they are
  // used.
  if (!f.ok())
    return c.pos();
  if (unpacking) {
    h->receiveClock = dorvClockMs20();
    if (h->flags & VUPD_MOTION) {
      h->timeStampCopy = h->timeStamp;
      h->receiveTime = dorvClockMs64();
    }
    h->flagsCopy = h->flags;
  }
  if (h->flags & VUPD_CARRIER) {
    c.pos() = vupdPackCarrier(direction, buf, c.pos(), h);
  } else if (unpacking) {
    // An entry without a carrier block is detached explicitly. Most other absent blocks leave
    // their fields as they were, so a reused entry can hold older values behind clear flags.
    h->carrierHandle = 0;
    h->riderPosition = 0;
  }
  if (h->flags & VUPD_RIDER)
    c.pos() = vupdPackRider(direction, buf, c.pos(), h);
  if (h->flags & VUPD_EXTRA)
    f.u32(h->extraBits);
  if (h->flags & VUPD_WEAPONS_LOW)
    f.u16(h->weaponBitsLow);
  if (h->flags & VUPD_WEAPONS_HIGH)
    f.u16(h->weaponBitsHigh);
  if (h->flags & VUPD_IDENTITY)
    c.pos() = vupdPackIdentity(direction, buf, c.pos(), h);
  if (h->flags & VUPD_EVENTS)
    f.u32(h->eventBits, 16);
  return c.pos();
}

int vupdPackPosition(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  Cursor c(direction, buf, pos);
  // The altitude field holds 0 to 2^21 - 1 cm (altitude + 2000 m); out-of-range ones go as its ends.
  int32_t z = h->relative[2];
  if (c.f.packing())
    z = std::clamp<int32_t>(z, 0, VUPD_ALTITUDE_TOP_CM);
  c.f.i32(h->relative[0], 21);
  c.f.i32(h->relative[1], 21);
  c.f.i32(z, 22);
  // The clamped altitude is written back when packing too, so the caller's record ends up with the
  // value that was sent.
  h->relative[2] = z;
  return c.pos();
}

int vupdPackMotion(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h, int level)
{
  Cursor c(direction, buf, pos);
  for (int slot = 0; slot < VUPD_SLOTS; ++slot) {
    // Sender and receiver must use the same level, since the stream does not name it. A slot in
    // absent form keeps its previous contents.
    switch (vupdSlotForm(level, slot)) {
      case VUPD_FINE:
        for (int16_t& v : h->fine[slot])
          c.f.i16(v);
        break;
      case VUPD_COARSE:
        for (int8_t& v : h->coarse[slot])
          c.f.i8(v);
        break;
      default: break;
    }
  }
  return c.pos();
}

int vupdPackTurrets(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  Cursor c(direction, buf, pos);
  uint16_t mask = h->turretMask & 0xFF;
  c.f.u16(mask, 8);
  // Stops once no higher bit is set. A mask of 0x05 sends turrets 0 and 2, 40 bits with the mask;
  // unpacking leaves the unmarked turrets unchanged.
  for (int i = 0; i < 8 && (mask >> i) != 0; ++i) {
    if (mask & (1u << i)) {
      c.f.u8(h->turrets[i][0]);
      c.f.u8(h->turrets[i][1]);
    }
  }
  if (!c.f.packing()) {
    h->turretMask = mask;
    h->turretCount = uint16_t(std::popcount(unsigned(mask)));
  }
  return c.pos();
}

int vupdPackObjectKey(int direction, DorvBuffer buf, int pos, sdm_lookup_id* key)
{
  Cursor c(direction, buf, pos);
  uint16_t id = key->id & 0x0FFF;
  uint8_t code = 0;
  if (c.f.packing()) {
    const int dx = (key->x >> 4) - gRefSupercellX;
    const int dy = (key->y >> 4) - gRefSupercellY;
    // Two bits per axis can express only the reference supercell and its direct neighbours: 0 is
    // the same, 1 is one up, and -1 is sent as 3. With reference 10, an x of 176 lies in supercell
    // 11, is sent as 1 and returns as 176. An x of 180 also returns as 176, as the low four bits
    // are lost.
    code = uint8_t(((dx & 3) << 2) | (dy & 3));
  }
  c.f.u16(id, 12);
  c.f.u8(code, 4);
  if (!c.f.packing() && c.f.ok()) {
    auto delta = [](unsigned bits) { return bits == 0 ? 0 : bits == 1 ? 1 : -1; };
    key->id = id;
    key->x = int16_t((gRefSupercellX + delta((code >> 2) & 3)) * 16);
    key->y = int16_t((gRefSupercellY + delta(code & 3)) * 16);
    key->cls = 0;
    key->type = 0;
  }
  return c.pos();
}

int vupdPackCpEvent(int direction, DorvBuffer buf, int pos, CP_OBJ_EVENT* event)
{
  Cursor c(direction, buf, pos);
  c.pos() = vupdPackObjectKey(direction, buf, c.pos(), &event->key);
  c.f.u8(event->kind, 2);
  c.f.u8(event->code, 6);
  // The value travels only for kind 2, making the event 56 bits instead of 24. For other kinds the
  // receiver clears it.
  if (event->kind == 2) {
    c.f.i32(event->value);
  } else if (!c.f.packing()) {
    event->value = 0;
  }
  return c.pos();
}

int vupdReadCpEventList(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_LIST* list)
{
  Cursor c(0, buf, pos);
  uint8_t count = 0;
  c.f.u8(count);
  if (!c.f.ok() || count < 1 || count > VUPD_MAX_EVENTS_PER_LIST)
    return c.pos();
  // A null events pointer marks the first list of a message and empties the store. A later list
  // finds the pointer set and appends.
  if (list->events == nullptr)
    gNodes.clear();
  for (int i = 0; i < count && c.f.ok(); ++i) {
    CP_EVENT_NODE node{};
    c.pos() = vupdPackCpEvent(0, buf, c.pos(), &node.event);
    if (c.f.ok())
      gNodes.push_back(node);
  }
  if (!c.f.ok())
    return c.pos();
  list->flags |= VUPD_MSG_EVENTS;
  // The pointer is taken again after the appends because a growing vector can move its storage.
  // The count covers all lists read so far: 3 events and then 2 give 5.
  list->events = gNodes.data();
  list->eventCount = int32_t(gNodes.size());
  return c.pos();
}

// ---- own state ---------------------------------------------------------------------------------

int vupdEncodeOwnState(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_HEADER* h)
{
  if (h == nullptr)
    return -DORV_EINVAL;
  const int start = pos;
  Cursor c(direction, buf, pos);
  DorvFields& f = c.f;
  if (f.packing()) {
    // On entry `relative` holds the absolute position; packing replaces it with the offset inside
    // the cell. A caller must therefore refill it before encoding the same record again.
    for (int i = 0; i < 3; ++i)
      h->absolute[i] = h->relative[i];
    for (int i = 0; i < 2; ++i) {
      h->cell[i] = h->absolute[i] / VUPD_CELL_CM;
      h->relative[i] = h->absolute[i] - h->cell[i] * VUPD_CELL_CM;
    }
  }
  f.i32(h->cell[0], 20);
  f.i32(h->cell[1], 20);
  if (!f.ok())
    return c.pos();
  // Must follow the cell fields, because object keys packed afterwards are measured from this
  // cell.
  vupdSetReferenceCell(h->cell[0], h->cell[1]);
  c.pos() = vupdPackHeader(direction, buf, c.pos(), h);
  if (h->flags & VUPD_MOTION) {
    c.pos() = vupdPackPosition(direction, buf, c.pos(), h);
    // This message carries every slot in both forms, all fine values first and then all coarse
    // ones, whereas an update list picks one form per slot.
    for (int slot = 0; slot < VUPD_SLOTS; ++slot)
      for (int16_t& v : h->fine[slot])
        f.i16(v);
    for (int slot = 0; slot < VUPD_SLOTS; ++slot)
      for (int8_t& v : h->coarse[slot])
        f.i8(v);
    if (!f.packing() && f.ok())
      vupdSplitCell(h->cell, h->relative, h);
  }
  if (h->flags & VUPD_TURRETS)
    c.pos() = vupdPackTurrets(direction, buf, c.pos(), h);
  if (h->flags & VUPD_EXIT) {
    uint8_t zero = 0;
    f.u8(zero);
  }
  f.u32(h->trailing[0]);
  f.u32(h->trailing[1]);
  f.u16(h->structureId);
  if (!f.ok())
    return c.pos();
  // Set only on full success, as the bits used since `start` converted to bytes.
  h->encodedSize = dorvBitsToBytes(c.pos() - start);
  return c.pos();
}

// ---- message 35 ------------------------------------------------------------------------------------

int vupdDecodeUpdateList(int direction, DorvBuffer buf, int pos, VEHICLE_UPDATE_LIST* list)
{
  if (list == nullptr)
    return -DORV_EINVAL;
  *list = VEHICLE_UPDATE_LIST{};
  // Marks the trailer as absent; the values stay -1 unless the message has the trailer flag.
  list->trailer[0] = list->trailer[1] = -1;
  Cursor c(0, buf, pos);
  DorvFields& f = c.f;
  f.u32(list->mode, 8);
  f.i32(list->count, 8);
  if (!f.ok())
    return c.pos();
  // The mode is checked before it indexes kModes, and the entry count before it bounds writes into
  // the fixed entries array.
  if (list->mode >= uint32_t(kModeCount)) {
    std::printf("[comm] position update of mode %u refused\n", list->mode);
    return -DORV_EINVAL;
  }
  const Mode& mode = kModes[list->mode];
  if (list->count < 0 || list->count > VUPD_MAX_ENTRIES || list->count > mode.maximum) {
    std::printf("[comm] position update with %d entries refused\n", list->count);
    return -DORV_EINVAL;
  }
  f.u32(list->flags, 8);
  f.i32(list->refCell[0], 20);
  f.i32(list->refCell[1], 20);
  if (list->flags & VUPD_MSG_REMOVALS) {
    uint32_t removals = 0;
    f.u32(removals, 8);
    if (f.ok() && removals > uint32_t(VUPD_MAX_REMOVALS)) {
      std::printf("[comm] position update with %u removals refused\n", removals);
      return -DORV_EINVAL;
    }
    for (uint32_t i = 0; i < removals && f.ok(); ++i) {
      f.u32(list->removals[i].reason, 2);
      f.u32(list->removals[i].handle, 30);
    }
    list->removalCount = int32_t(removals);
  }
  if (list->flags & VUPD_MSG_WORLDTIME) {
    f.u32(list->secondOfDay, 18);
    f.u32(list->clockRate, 6);
    f.u32(list->fogSet, 4);
    f.u32(list->fogOption, 4);
  }
  if (!f.ok())
    return c.pos();
  // The reference must be set before the event lists are read, since their keys are decoded
  // relative to it.
  vupdSetReferenceCell(list->refCell[0], list->refCell[1]);
  if (list->flags & VUPD_MSG_ENTRIES) {
    int n = 0;
    for (int g = 0; g < 3 && n < list->count; ++g) {
      for (int k = 0; k < mode.groups[g] && n < list->count; ++k, ++n) {
        VEHICLE_UPDATE_HEADER* e = &list->entries[n];
        e->group = g;
        c.pos() = vupdPackHeader(0, buf, c.pos(), e);
        if (f.ok() && (e->flags & VUPD_MOTION)) {
          c.pos() = vupdPackPosition(0, buf, c.pos(), e);
          c.pos() = vupdPackMotion(0, buf, c.pos(), e, g);
          vupdSplitCell(list->refCell, e->relative, e);
        }
        if (e->flags & VUPD_RIDER)
          c.pos() = vupdPackRider(0, buf, c.pos(), e);
        if (e->flags & VUPD_TURRETS)
          c.pos() = vupdPackTurrets(0, buf, c.pos(), e);
        // A truncated entry ends decoding with `decoded` still 0, although earlier entries have
        // already been filled in.
        if (!f.ok())
          return c.pos();
      }
    }
    list->decoded = n;
  }
  if (list->flags & VUPD_MSG_TRAILER) {
    f.i8(list->trailer[0]);
    f.i8(list->trailer[1]);
  }
  if (!f.ok())
    return c.pos();
  // Resetting the pointer makes the first of the two reads start a fresh store, which invalidates
  // event pointers from the previous message. If the first read fails, the second gets its
  // negative position and passes it on.
  list->events = nullptr;
  list->eventCount = 0;
  gNodes.clear();
  c.pos() = vupdReadCpEventList(0, buf, c.pos(), list);
  c.pos() = vupdReadCpEventList(0, buf, c.pos(), list);
  return c.pos();
}

// ---- message 63 -----------------------------------------------------------------------------------

int vupdPackStratHits(int direction, DorvBuffer buf, int pos, VUPD_STRAT_HITS* hits)
{
  if (hits == nullptr)
    return -DORV_EINVAL;
  Cursor c(direction, buf, pos);
  DorvFields& f = c.f;
  // Sending caps the count at the array's size; receiving starts from 0 and refuses a larger one
  // below.
  uint8_t count = f.packing() ? std::min<uint8_t>(hits->count, VUPD_STRAT_HITS::kMax) : 0;
  f.u8(count);
  if (f.ok() && count > VUPD_STRAT_HITS::kMax) {
    std::printf("[comm] strategic-hit list of %u entries refused\n", unsigned(count));
    return -DORV_EINVAL;
  }
  for (int i = 0; i < count && f.ok(); ++i) {
    VUPD_STRAT_HIT& e = hits->hits[i];
    f.u16(e.id);
    // An id of 0 is sent without its two coordinates, so such an entry takes 48 bits instead of
    // 80.
    if (e.id != 0) {
      f.i16(e.scx16);
      f.i16(e.scy16);
    } else if (!f.packing()) {
      e.scx16 = e.scy16 = 0;
    }
    f.i32(e.amount);
  }
  // The count is updated only after a complete read, though some entries may already have been
  // overwritten when a read fails.
  if (!f.packing() && f.ok())
    hits->count = count;
  return c.pos();
}
