// Squad and who-list records: field packers and the squad member map.
#include "dorv/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dorv/names.h"

// Turns squad and who-list records into bit-packed messages and back, and keeps the member map of
// a squad. A packer runs the same field sequence in both directions, so the order of its calls is
// the wire format and sender and receiver must agree on it. Fields that depend on earlier ones are
// skipped by testing values already packed or read. Unpacked who entries are meant for the member
// map, whose keys are folded names, so lookups, removals and the self test fold their argument
// first.
DorvHandle chatSquadControlSendHandle = nullptr;

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kLongServiceDays = 90;
// Kept as given, not folded; anyMember folds it when comparing. While it is 0, skipSelf can leave
// out only an entry stored under the empty name.
uint64_t gSelfName = 0;

// Days in the squad as the wire's 8-bit value: exact below 90, then 90 + days / 30 up to 255.
uint8_t encodeSquadDays(uint32_t now, uint32_t joined)
{
    // A join time ahead of the clock counts as 0 days, because the unsigned subtraction would
    // otherwise wrap to a huge number.
    uint32_t days = now >= joined ? (now - joined) / kSecondsPerDay : 0;
    if (days >= kLongServiceDays)
        days = std::min<uint32_t>(kLongServiceDays + days / 30, 255);
    return static_cast<uint8_t>(days);
}

// Inverse of encodeSquadDays, rounded down to a multiple of 30 in the long range: 100 days travel
// as 90 + 100 / 30 = 93 and come back as (93 - 90) * 30 = 90. The largest value, 255, stands for
// 4950 days or more.
uint32_t decodeSquadDays(uint8_t value)
{
    return value >= kLongServiceDays ? (value - kLongServiceDays) * 30u : value;
}

void cut(std::string& text, size_t maximum)
{
    if (text.size() > maximum)
        text.resize(maximum);
}

}  // namespace

// Writes a length and then the bytes, at a bit position. Packing silently cuts text to the
// maximum, while unpacking refuses a longer length and leaves the text empty. A maximum of 0 means
// no limit in either direction.
int packCountedString(int direction, DorvBuffer buf, int pos, std::string& text, uint32_t maximum)
{
    if (pos < 0 || static_cast<int32_t>(maximum) < 0) {
        dorvSetError(DORV_EINVAL);
        return -DORV_EINVAL;
    }
    // The width of the length field follows from the maximum, so both ends must pass the same one:
    // 40 gives 8 bits, 400 gives 16, and 0 gives 32.
    const int width = (maximum >= 1 && maximum <= 255) ? 8 : (maximum >= 256 && maximum <= 65536) ? 16 : 32;
    if (direction == 1) {
        uint32_t length = static_cast<uint32_t>(text.size());
        if (maximum && length > maximum)
            length = maximum;
        int p = dorvPackU32(1, buf, pos, &length, width);
        if (p < 0) {
            dorvSetError(DORV_ETOOLONG);
            return -DORV_ETOOLONG;
        }
        return dorvPackBytes(1, buf, p, text.data(), static_cast<int>(length));
    }
    text.clear();
    uint32_t length = 0;
    // The limit and position count bits, hence the length times 8. The product is taken in 64 bits
    // because a length of 0x20000000 would wrap to 0 in 32 bits and pass the check.
    int p = dorvPackU32(0, buf, pos, &length, width);
    // A length beyond the maximum, or beyond what the message still holds, is refused before any
    // storage is reserved for it.
    if (p < 0 || (maximum && length > maximum) || static_cast<int64_t>(length) * 8 > buf.limit - p) {
        dorvSetError(DORV_ETOOLONG);
        return -DORV_ETOOLONG;
    }
    text.resize(length);
    p = dorvPackBytes(0, buf, p, text.data(), static_cast<int>(length));
    if (p < 0)
        text.clear();
    return p;
}

// Any non-zero value travels as a single 1 bit. When unpacking fails, the caller's value is left
// alone and the negative position stays in the action.
int chatPackBool(int direction, ACTION_OBJECT* action, uint8_t* value)
{
    uint8_t bit = direction == 1 ? (*value ? 1 : 0) : 0;
    action->position = dorvPackU8(direction, action->buffer, action->position, &bit, 1);
    if (direction != 1 && action->position >= 0)
        *value = bit;
    return action->position;
}

// Coordinates travel only with a non-zero id, so an empty object costs 16 bits.
int chatPackObjectId(int direction, ACTION_OBJECT* action, void* id)
{
    // Work happens on a local copy, so a failed read leaves the caller's object as it was.
    DorvObjectId v;
    std::memcpy(&v, id, sizeof v);
    DorvFields f(direction, action);
    f.u16(v.id);
    if (f.packing()) {
        if (v.id) {
            f.i16(v.x);
            f.i16(v.y);
        }
        return f.position();
    }
    if (v.id) {
        f.i16(v.x);
        f.i16(v.y);
        // These two are not on the wire, so they are zeroed rather than left with what the
        // caller's object held before.
        v.cls = v.type = 0;
    } else {
        v = DorvObjectId{};
    }
    if (f.ok())
        std::memcpy(id, &v, sizeof v);
    return f.position();
}

// ---- ChatWho ----------------------------------------------------------------------------------

ChatWho::ChatWho(ACTION_OBJECT* action)
{
    packer(0, action);
}

// The record is a prefix of variable length: each early return ends it at a field that makes the
// rest meaningless. A new field must go at the same point for both directions.
int ChatWho::packer(int direction, ACTION_OBJECT* action)
{
    DorvFields f(direction, action);
    // Unpacking starts from defaults, so fields after an early return read as 0 instead of keeping
    // values from a previous message.
    const bool packing = f.packing();
    if (!packing)
        *this = ChatWho();
    f.u64(handle, 64);
    f.flag(online);
    f.flag(insquad);
    f.u8(squadrank, 3);
    const uint32_t now = dorvClockSeconds();
    if (insquad) {
        // The join time travels as an age in days and is rebuilt from the receiver's own clock, so
        // it is approximate and may differ from the sender's value.
        uint8_t days = packing ? encodeSquadDays(now, joined) : 0;
        f.u8(days, 8);
        if (!packing)
            joined = now - decodeSquadDays(days) * kSecondsPerDay;
    }
    // Conditions test the values as they travel, so both ends stop at the same field.
    if (!online)
        return f.position();
    f.flag(afk);
    f.flag(hc);
    f.flag(extended);
    // Only squad ranks 3 to 7 carry the flag. The mask matches the 3 bits sent: a stored 9 travels
    // as 1, and without the mask the sender would add a bit the receiver does not expect.
    if (insquad && (squadrank & 7) > 2)
        f.flag(recruiting);
    f.u8(rank, 6);
    // Same reasoning with 6 bits: a stored rank of 64 arrives as 0, so the sender has to stop here
    // too.
    if ((rank & 63) == 0)
        return f.position();
    f.u32(country, 4);
    if ((country & 15) == 0)
        return f.position();
    f.u32(branch, 3);
    if ((branch & 7) == 0)
        return f.position();
    // Sent at full width, so the test below needs no mask. The mission follows only for squad
    // members or extended entries.
    f.u16(brigade, 16);
    if (brigade == 0 || !(insquad || extended))
        return f.position();
    f.u32(missionid, 32);
    if (missionid == 0 || !extended)
        return f.position();
    f.flag(leader);
    f.flag(spawned);
    if (!spawned)
        return f.position();
    f.objectId(nearestCP);
    return f.position();
}

// ---- Squads -----------------------------------------------------------------------------------

Squad::Squad(uint32_t squadId, uint64_t packedShortName, const std::string& squadName)
    : id(squadId), shortName(packedShortName), name(squadName)
{
    // The decoder returns a rotating static buffer; assigning it to the string copies the text
    // before the buffer is reused.
    shortname = nameToNarrow(packedShortName);
    clampTexts();
}

void Squad::clampTexts()
{
    cut(name, kNameMax);
    cut(description, kDescriptionMax);
    cut(motd, kMotdMax);
    cut(homepage, kHomepageMax);
    cut(shortname, kShortnameMax);
    cut(slogan, kSloganMax);
}

int SquadMsg::packBody(int direction, ACTION_OBJECT* action)
{
    DorvFields f(direction, action);
    f.u32(id);
    f.u64(shortName);
    f.u64(name2);
    f.u64(co);
    f.flag(voting);
    f.flag(recruiting);
    f.u32(created);
    f.u32(rookiedays, 8);
    f.text(name, kNameMax);
    f.text(description, kDescriptionMax);
    f.text(motd, kMotdMax);
    f.text(homepage, kHomepageMax);
    f.u64(value4);
    f.u32(value32);
    f.u8(night);
    f.u8(hour);
    f.i8(timezone);
    f.u8(language);
    f.text(slogan, kSloganMax);
    // The text form is not sent; it is derived again from the packed short name.
    if (!f.packing())
        shortname = nameToNarrow(shortName);
    return f.position();
}

int SquadMsg::packer(int direction, ACTION_OBJECT* action)
{
    DorvFields f(direction, action);
    f.u8(command);
    // Commands 0 to 2 carry no squad body, so unpacking one leaves the squad fields as they were.
    // The body advances the same action through its own DorvFields, and the trailing fields
    // continue after it.
    if (command > 2)
        packBody(direction, action);
    // A zero name ends the message, and the value is then reset so that an older one does not
    // linger.
    f.u64(who);
    if (who)
        f.u8(value);
    else if (!f.packing())
        value = 0;
    return f.position();
}

// Returns a reference to the live map, not a snapshot, so later stores and removals show through
// it.
const std::map<uint64_t, ChatWho>& ClientSquad::GetMembers(bool clearChanged)
{
    if (clearChanged)
        changed = 0;
    return members;
}

// ---- Squad commands ---------------------------------------------------------------------------

int SquadControl::packer(int direction, ACTION_OBJECT* action)
{
    DorvFields f(direction, action);
    // The command travels as 8 bits, and both ends switch on that narrowed value.
    uint8_t cmd = static_cast<uint8_t>(command);
    f.u8(cmd);
    if (!f.packing()) {
        command = cmd;
        members.clear();
        others.clear();
    }
    switch (cmd) {
    case kCreate: {
        f.u64(name);
        f.text(text, kTextMax);
        // Capped to fit the 8-bit count. When unpacking, the list was just cleared and the count
        // is overwritten by the one read.
        uint8_t count = static_cast<uint8_t>(std::min<size_t>(members.size(), 255));
        f.u8(count);
        // Testing ok() ends the loop at the first failure, so a large count in a short message
        // does not keep it running.
        for (unsigned i = 0; i < count && f.ok(); ++i) {
            uint64_t member = f.packing() ? members[i] : 0;
            f.u64(member);
            // Every name is read so the position stays right; only the first four are kept.
            if (!f.packing() && f.ok() && members.size() < kCreateMembersKept)
                members.push_back(member);
        }
        break;
    }
    case kRecruit: case kRemove: case kPromote: case kDemote: case kResign: case kJoin:
        f.u64(name);
        break;
    case kSetDetail:
        f.u8(value8);
        f.text(text, kTextMax);
        break;
    case kInteger:
        f.u8(value8);
        f.u32(value32);
        break;
    // Disband, accept, decline and leave consist of the command byte alone, so a name or text
    // stored in the record is not sent with them.
    default:
        break;
    }
    return f.position();
}

// A refused connection leaves command, name and text unchanged. For kCreate, the member list must
// be filled in beforehand, as it is not a parameter here.
int SquadControl::sendCommand(int connection, uint32_t cmd, uint64_t who, const std::string& message)
{
    if (connection <= 0)
        return -DORV_EINVAL;
    command = cmd;
    name = who;
    text = message;
    return dorvSend(connection, chatSquadControlSendHandle, this);
}

int SquadControl::sendInteger(int connection, uint8_t which, uint32_t value)
{
    // Both values must be stored before sendCommand, which packs them from this record.
    value8 = which;
    value32 = value;
    return sendCommand(connection, kInteger, 0, "");
}

int SquadControlResult::packer(int direction, ACTION_OBJECT* action)
{
    DorvFields f(direction, action);
    f.u8(result);
    f.u8(command);
    f.u64(name);
    return f.position();
}

const char* SquadControlResult::printResult() const
{
    // Indexed by the result code, so order matters: 2 gives "created". The assertion below catches
    // a changed count but not swapped names. Codes from 42 up give "unknown".
    static const char* const kNames[] = {
        "invalid", "done", "created", "alreadyinsquad", "notinsquad", "squadexists", "invalidshortname",
        "invalidsquadfull", "nosuchplayer", "playernotonline", "playernotinsquad", "playerinothersquad",
        "playerinsquad", "ranktolow", "demotelimit", "promotelimit", "positiontaken", "playerdeclined",
        "playerconsidering", "playerconsideringother", "noinvite", "texttoolong", "texttooshort",
        "textinvalid", "notimplemented", "cantdotoself", "playeroutranks", "squadunavailable",
        "mustresign", "operationfailed", "positionoccupied", "createmembererror", "createexpired",
        "createinprogress", "createtoofewmembers", "createwaitingothers", "accepted", "declined",
        "havekicked", "left", "kicked", "recruitergone",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == 42, "42 result names");
    return result < 42 ? kNames[result] : "unknown";
}

// ---- Recruiters -------------------------------------------------------------------------------

Recruiter::Recruiter(uint64_t packedName, const Squad* squad) : recruiter(packedName)
{
    // A null squad is accepted and leaves the squad fields at their defaults.
    if (squad) {
        shortName = squad->shortName;
        name = squad->name.substr(0, Squad::kNameMax);
        slogan = squad->slogan.substr(0, Squad::kSloganMax);
        values[2] = squad->language;
    }
    values[4] = 1;
}

Recruiter::Recruiter(ACTION_OBJECT* action)
{
    packer(0, action);
}

int Recruiter::packer(int direction, ACTION_OBJECT* action)
{
    DorvFields f(direction, action);
    f.u64(recruiter);
    f.u64(shortName);
    for (uint8_t& v : values)
        f.u8(v);
    f.text(name, Squad::kNameMax);
    f.text(slogan, Squad::kSloganMax);
    f.objectId(location);
    return f.position();
}

// ---- Member map -------------------------------------------------------------------------------

void chatWhoStore(ClientSquad& squad, const ChatWho& who)
{
    // Folding lets spellings that differ only in ASCII case share one entry, while the stored
    // record keeps the handle as received.
    const uint64_t key = nameFold(who.handle);
    auto it = squad.members.find(key);
    // Only a new key is refused at the bound: with 1024 members a known one is still replaced. A
    // dropped member does not raise the changed flag.
    if (it == squad.members.end() && squad.members.size() >= ClientSquad::kMemberBound) {
        std::printf("[squad] member map full (%zu); new member dropped\n", squad.members.size());
        return;
    }
    squad.changed = 1;
    if (it != squad.members.end())
        it->second = who;
    else
        squad.members.emplace(key, who);
}

// Merges rather than replaces: members absent from the source stay. Keys are recomputed from the
// handles, so the source map's own keys do not matter.
void chatWhoStoreAll(ClientSquad& squad, const std::map<uint64_t, ChatWho>& members)
{
    for (const auto& entry : members)
        chatWhoStore(squad, entry.second);
}

void chatWhoRemove(ClientSquad& squad, const ChatWho& who)
{
    squad.members.erase(nameFold(who.handle));
    // Raised even when no such member was stored.
    squad.changed = 1;
}

bool squadHasMember(const ClientSquad& squad, uint64_t packedName)
{
    return squad.members.count(nameFold(packedName)) != 0;
}

void squadSetSelfName(uint64_t packedName)
{
    gSelfName = packedName;
}

namespace {

// Stops at the first member that satisfies the predicate. The self test compares map keys, which
// are folded, so the player's name is folded too.
template <class Match>
bool anyMember(const ClientSquad& squad, bool skipSelf, Match match)
{
    const uint64_t self = nameFold(gSelfName);
    for (const auto& entry : squad.members) {
        if (skipSelf && entry.first == self)
            continue;
        if (match(entry.second))
            return true;
    }
    return false;
}

}  // namespace

// Members whose entry ended before the mission field hold 0, so asking for mission 0 matches them.
bool squadHasMemberInMission(const ClientSquad& squad, uint32_t missionId, bool skipSelf)
{
    return anyMember(squad, skipSelf, [&](const ChatWho& w) { return w.missionid == missionId; });
}

bool squadHasMemberInBrigade(const ClientSquad& squad, uint32_t brigadeId, bool skipSelf)
{
    return anyMember(squad, skipSelf, [&](const ChatWho& w) { return w.brigade == brigadeId; });
}
