// Records of the chat and map services: mission members, invitations, message of the day,
// editable texts, polls, waypoints, energy reports and brigade control.
#include "client/missionrecords.h"

#include <algorithm>
#include <cstring>

// Translates chat and map records to and from their bit-packed wire form. A record's packer serves
// both directions: it makes a DorvFields over the action and names the fields in wire order, and
// the same call writes a field or fills it. Fields that decide about others, such as a flag, a
// type or a length, therefore go ahead of them. The bit position lives in the action, so helpers
// and base packers continue where the last field ended, and a negative position marks failure.
int hcPackUnitId(int direction, DorvBuffer buf, int pos, uint16_t* id)
{
  if (id == nullptr)
    return -DORV_EINVAL;
  uint8_t v = 0;
  // For example, 912 becomes 1, 1000 becomes 89 and 1166 becomes 255, which leaves 0 free for no
  // unit.
  if (direction == 1)
    v = (*id >= 912 && *id <= 1166) ? uint8_t(*id - 911) : 0;
  pos = dorvPackU8(direction, buf, pos, &v, 8);
  // A failed read leaves the caller's id as it was.
  if (pos >= 0 && direction != 1)
    *id = v ? uint16_t(v + 911) : 0;
  return pos;
}

int packWeaponSpec(DorvFields& f, WEAPON_SPEC& spec)
{
  f.u8(spec.wCountry, 4);
  f.u8(spec.wCategory, 3);
  f.u8(spec.wClass, 4);
  f.u8(spec.wType, 5);
  return f.position();
}

// ---- MissionMember ----------------------------------------------------------------------------

MissionMember::MissionMember(ACTION_OBJECT* action) { packer(0, action); }

int MissionMember::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u64(callsign);
  f.u8(rank);
  // A rank of 0 ends the member here in both directions: vehicle and position are neither written
  // nor read.
  if (rank == 0 || !f.ok())
    return f.position();
  packWeaponSpec(f, vehicle);
  // Reset before the optional position is read, so a member without one ends up with kNoPosition
  // and spawned() returns false.
  if (!f.packing())
    first = second = kNoPosition;
  if (vehicle.wType != 0) {
    // first alone decides whether a position travels; with kNoPosition in it, second is not sent
    // either.
    uint8_t placed = f.packing() ? uint8_t(first != kNoPosition) : 0;
    f.flag(placed);
    if (placed) {
      f.i32(second, 31);
      f.i32(first, 32);
    }
  }
  return f.position();
}

// ---- MissionInvite, MOTD, EditString, one-byte message --------------------------------------------

int MissionInvite::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(value);
  f.u32(small1, 4);
  f.u32(small2, 4);
  f.u32(value16, 16);
  f.u64(id1);
  f.u64(id2);
  f.flag(flag);
  return f.position();
}

MOTD_REPLY::MOTD_REPLY(ACTION_OBJECT* action) { packer(0, action); }

int MOTD_REPLY::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u8(type);
  f.u32(added);
  f.u64(poster);
  f.text(message, kMessageMax);
  return f.position();
}

// Cutting the text here keeps it within the packer's limit, and flag 0 makes the packer send it.
EditString::EditString(uint8_t fieldSelector, uint64_t textId, const std::string& value)
    : selector(fieldSelector), id(textId), flag(0), text(value.substr(0, kTextMax)) {}

EditString::EditString(ACTION_OBJECT* action) { packer(0, action); }

int EditString::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u8(selector);
  f.u64(id);
  f.u8(flag);
  // A set flag means no text follows; the receiver then empties its own, so a reused record keeps
  // no old text.
  if (flag == 0)
    f.text(text, kTextMax);
  else if (!f.packing())
    text.clear();
  return f.position();
}

int chatPackByteMessage(ACTION_OBJECT* action)
{
  auto* value = static_cast<uint8_t*>(action->record);
  action->position = dorvPackU8(1, action->buffer, action->position, value, 8);
  return action->position;
}

// ---- Opinion polls ------------------------------------------------------------------------------

int OpinionPoll::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(id);
  f.u8(count);
  f.text(question, kQuestionMax);
  // count itself travels uncut, but a count of 12 gives n = 8, which keeps the loop inside the
  // choices array.
  const int n = std::min<int>(count, kChoices);
  if (!f.packing())
    std::memset(choices, 0, sizeof choices);
  for (int i = 0; i < n && f.ok(); ++i) {
    uint8_t length = f.packing() ? uint8_t(strnlen(choices[i], kChoiceMax)) : 0;
    f.u8(length);
    // This has to precede the read of the bytes: a choice has room for 120 characters and a
    // terminator, so a length of 121 fails the whole poll.
    if (f.ok() && length > kChoiceMax)
      return action->position = -DORV_EINVAL;
    f.bytes(choices[i], length);
    // The length check is skipped after a failed read, hence the second cap on the index.
    if (!f.packing())
      choices[i][std::min<int>(length, kChoiceMax)] = 0;
  }
  return f.position();
}

const char* OpinionPoll::choice(int index) const
{
  // An empty question makes choiceCount() 0, so every index then gives null.
  if (index < 0 || index >= std::min<int>(choiceCount(), kChoices))
    return nullptr;
  return choices[index];
}

int OpinionChoice::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(pollId);
  f.u8(index);
  return f.position();
}

// ---- Waypoints ---------------------------------------------------------------------------------

Waypoint::Waypoint(uint8_t flag_, uint64_t first, uint64_t second, WP_TYPE kind_, uint32_t value_, int32_t x_,
                   int32_t y_, uint32_t time_, const char* label_)
    : flag(flag_), firstName(first), secondName(second), kind(kind_), value(value_), x(x_), y(y_),
      time(time_ ? time_ : dorvClockSeconds()), present(1)
{
  if (label_)
    std::strncpy(label, label_, kLabelMax);
  label[kLabelMax] = 0;
}

int Waypoint::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // Packing works on a masked copy and leaves firstName whole; unpacking stores the 60 bits back
  // below.
  uint64_t first = firstName & ((uint64_t(1) << 60) - 1);
  f.u64(first, 60);
  f.u64(secondName);
  f.u8(kind);
  f.u32(value, 8);
  f.i32(x, 24);
  f.i32(y, 24);
  const uint32_t now = dorvClockSeconds();
  // The age travels in 16 bits; a time in the future goes as 0, a very old one as the largest age.
  uint32_t age = 0;
  // Sending an age avoids comparing two clocks: a time of 940 sent at 1000 goes as 60, and a
  // receiver whose clock shows 1003 stores 943.
  if (f.packing())
    age = now > time ? std::min<uint32_t>(now - time, 0xFFFF) : 0;
  f.u32(age, 16);
  uint8_t length = f.packing() ? uint8_t(strnlen(label, kLabelMax)) : 0;
  f.u8(length);
  if (f.ok() && length > kLabelMax)
    return action->position = -DORV_EINVAL;
  f.bytes(label, length);
  if (!f.packing()) {
    firstName = first;
    time = now - age;
    label[std::min<int>(length, kLabelMax)] = 0;
    present = 1;
  }
  return f.position();
}

// ---- Energy reports, brigade control ----------------------------------------------------------------

int STOJoules::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(id);
  // The signed amount travels as its 64-bit pattern, so negative amounts come back unchanged.
  uint64_t bits = uint64_t(amount);
  f.u64(bits);
  amount = int64_t(bits);
  return f.position();
}

int BrigadeControlRequest::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(type, 6);
  // Both presence bits go ahead of the fixed fields, while the names they announce come after
  // brigade.
  uint8_t hasFirst = f.packing() ? uint8_t(name1 != 0) : 0;
  uint8_t hasSecond = f.packing() ? uint8_t(name2 != 0) : 0;
  f.flag(hasFirst);
  f.flag(hasSecond);
  f.u8(value1, 5);
  f.u8(value2, 3);
  f.u16(brigade);
  if (hasFirst)
    f.u64(name1);
  else if (!f.packing())
    name1 = 0;
  if (hasSecond)
    f.u64(name2);
  else if (!f.packing())
    name2 = 0;
  f.objectId(origin);
  f.objectId(target);
  return f.position();
}

BrigadeControlNotice::BrigadeControlNotice(ACTION_OBJECT* action)
{
  // The base gives these ids no initialiser of its own, so they are set in case unpacking stops
  // before reaching them.
  origin = DorvObjectId{};
  target = DorvObjectId{};
  packer(0, action);
}

int BrigadeControlNotice::packer(int direction, ACTION_OBJECT* action)
{
  BrigadeControlRequest::packer(direction, action);
  DorvFields f(direction, action);
  f.u8(kind);
  // value16a is on the wire only for kind 0, so kind must be read before it.
  if (kind == 0)
    f.u16(value16a);
  else if (!f.packing())
    value16a = 0;
  f.u16(value16b);
  f.u8(value8);
  if (!f.packing())
    received = dorvClockSeconds();
  return f.position();
}

int BrigadeControlList::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // The unit goes through the plain function, so its returned position is stored in the action for
  // the fields that follow.
  action->position = hcPackUnitId(direction, action->buffer, action->position, &unit);
  f.u8(value6, 6);
  f.flag(flag1);
  f.flag(flag2);
  if (value6 != 0)
    f.u64(officer);
  else if (!f.packing())
    officer = 0;
  return f.position();
}
