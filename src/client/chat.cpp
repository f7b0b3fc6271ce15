// The chat service (205): records, senders, registration and receive callbacks.
#include "client/chat.h"
#include "client/awswire.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <strings.h>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "app/core/loc.h"
#include "app/core/sys.h"
#include "base/utf8.h"
#include "client/GameClient.h"
#include "client/nethandlers.h"
#include "client/netmsg.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "dorv/register.h"

namespace {

// Handles of the messages the service packs itself (the wrappers keep their own).
struct ChatHandles {
  // All stay null until chatInstallClientCallbacks passes each field's address to the
  // registration. The chatSend and chatRequest functions below give them to dorvSend to say which
  // message goes out.
  DorvHandle text = nullptr, tune = nullptr, channelFlag = nullptr, value64 = nullptr, motd = nullptr;
  DorvHandle hostMessage = nullptr, tuneIn = nullptr, nla = nullptr, redirect = nullptr, gci = nullptr;
  DorvHandle motdReply = nullptr, localized = nullptr, sto = nullptr, brigade = nullptr;
  DorvHandle recruiters = nullptr, aws = nullptr, holdFall = nullptr;
};
ChatHandles gHandles;

// Stamped into each line that chatSendText builds. It has its own setter and is not cleared by
// chatForgetHandles, so it outlives a restart of the library.
FULL_OBJ_ID gSenderId;

constexpr const char* kService = "chat";

void dropLine(const char* what, int connection, int result) { svcDropLine(kService, what, connection, result); }

template <class T, class Route>
int receiveRecord(ACTION_OBJECT* action, const char* what, Route route)
{
  return svcReceive<T>(action, kService, what, route);
}

int sendValue64(ACTION_OBJECT* action)
{
  // The record is a bare 64-bit value, not a struct. The first argument is the direction: 1 packs,
  // 0 unpacks, the same convention that recvSto relies on.
  action->position = dorvPackU64(1, action->buffer, action->position, static_cast<uint64_t*>(action->record), 64);
  return action->position;
}

int sendSto(ACTION_OBJECT* action)
{
  // The client sends one object and no count.
  auto* out = static_cast<ChatStoOut*>(action->record);
  // An object without a serialiser is refused before anything is written, so action->position
  // keeps its old value and only the return value carries the error.
  if (out->serialize == nullptr)
    return -DORV_EINVAL;
  return out->serialize(out->object, 1, action);
}

int sendAws(ACTION_OBJECT* action)
{
  return AWSRequest::packPayload(static_cast<AWSRequest*>(action->record), 1, action);
}

// Host lines dropped for a sender or text that is not valid: counted, and told in one log line a
// minute (the first at once), so that a peer sending junk never floods the log.
struct BadLines {
  // Lines dropped since the last log line, not since the start.
  int count = 0;
  // Tells the first report from later ones; until it is set, `since` holds no meaningful time.
  bool told = false;
  std::chrono::steady_clock::time_point since;
};
BadLines gBadLines;

// With a first bad line at 0 s, "1 host line(s)" is printed at once. If 40 more arrive within the
// minute they are only counted, and the next one after the minute prints 41. Counted lines wait
// for that next bad line, as no timer reports them.
void dropBadLine()
{
  ++gBadLines.count;
  // The steady clock is used because a change of the system time must not shorten or stretch the
  // silent minute.
  const auto now = std::chrono::steady_clock::now();
  if (gBadLines.told && now - gBadLines.since < std::chrono::minutes(1))
    return;
  std::printf("[chat] %d host line(s) with a sender or text that is not valid dropped%s\n", gBadLines.count,
              gBadLines.told ? " in the last minute" : "");
  gBadLines.count = 0;
  gBadLines.told = true;
  gBadLines.since = now;
}

int recvHostMessage(ACTION_OBJECT* action)
{
  // The record has been unpacked by the time this check runs, so Showable judges the cut length
  // and the terminated text that HostMessage::packer leaves behind.
  return receiveRecord<Chat::HostMessage>(action, "host message", [](int connection, Chat::HostMessage& line) {
    if (line.Showable())
      routeChatHostMessage(connection, line);
    else
      dropBadLine();
  });
}

int recvTune(ACTION_OBJECT* action)
{
  return receiveRecord<Chat::TuneToChannel>(action, "channel tune", [](int connection, Chat::TuneToChannel& tune) {
    // The packer fills only the packed name; nameText has to be decoded here, before the record is
    // routed on.
    nameToText(tune.nameText, tune.name);
    routeChatTuneToChannel(connection, tune);
  });
}

int recvNla(ACTION_OBJECT* action) { return receiveRecord<Chat::UserNLA>(action, "channel leave", routeChatNLA); }

int recvRedirect(ACTION_OBJECT* action)
{
  return receiveRecord<Chat::Redirect>(action, "chat redirect", routeChatRedirect);
}

int recvGci(ACTION_OBJECT* action)
{
  return receiveRecord<Chat::GCIMessage>(action, "strategic announcement", routeChatGCIMessage);
}

int recvLocalized(ACTION_OBJECT* action)
{
  return receiveRecord<Chat::LocalizedMessage>(action, "localised message", routeChatLocalizedMessage);
}

int recvSquadControl(ACTION_OBJECT* action)
{
  return receiveRecord<SquadControlResult>(action, "squad command result", routeSquadControl);
}

template <class T, class Route>
int receiveConstructed(ACTION_OBJECT* action, const char* what, Route route)
{
  return svcReceiveConstructed<T>(action, kService, what, route);
}

int recvMotd(ACTION_OBJECT* action) { return receiveConstructed<MOTD_REPLY>(action, "message of the day", routeMotd); }

int recvBrigadeNotice(ACTION_OBJECT* action)
{
  return receiveConstructed<BrigadeControlNotice>(action, "brigade-control notice", routeBrigadeControlNotice);
}

// Server-tracked objects: each object's handler reads the whole object, its 4-bit type included.
// The loop stops at an object that cannot be read (a type the client does not read, an object cut
// short); one read whole but refused leaves the rest of the message to be read.
int recvSto(ACTION_OBJECT* action)
{
  return svcGuard(kService, "server-tracked objects", [&] {
    uint8_t count = 0;
    // The count takes 8 bits, so one message announces at most 255 objects; a negative position
    // means the count itself could not be read.
    action->position = dorvPackU8(0, action->buffer, action->position, &count, 8);
    if (action->position < 0)
      return action->position;
    if (count == 0) {
      std::printf("[chat] server-tracked object message without objects on connection %d, dropped\n",
                  action->connection);
      return -DORV_EINVAL;
    }
    for (int i = 0; i < count; ++i) {
      uint8_t type = 0;
      // A peek: the returned position is not stored, so the object's handler starts at the type
      // again and reads it as part of its object. Storing it would shift each handler by 4 bits.
      if (dorvPackU8(0, action->buffer, action->position, &type, 4) < 0) {
        dropLine("server-tracked object", action->connection, -DORV_EINVAL);
        return -DORV_EINVAL;
      }
      // The handler moves action->position past its object. A non-zero result asks for the next
      // object, but it counts only if the position is not negative, which is why the position is
      // tested first.
      const bool more = routeServerTrackedObject(action->connection, type, action) != 0;
      if (action->position < 0) {
        dropLine("server-tracked object", action->connection, action->position);
        return action->position;
      }
      // This ends the loop without an error: the objects handled so far stand and the position
      // reached is returned.
      if (!more)
        break;
    }
    return action->position;
  });
}

// The air-warning block: its 16 rows are applied from its first row upwards.
int recvAws(ACTION_OBJECT* action)
{
  const NET_HANDLERS_SERVICE& handlers = netHandlersService();
  // The reader comes from the table of network handlers. If none is set there, the block is logged
  // as dropped like one that failed to read.
  const int r = handlers.map.airWarningReceive ? handlers.map.airWarningReceive(action) : -DORV_EINVAL;
  if (r < 0)
    dropLine("air-warning block", action->connection, r);
  return r;
}

int recvHoldFall(ACTION_OBJECT* action)
{
  // The vote goes straight to its chat line instead of through a route function, so the connection
  // it came from plays no part.
  return receiveRecord<Chat::HoldFallVote>(action, "hold-or-fall vote",
                                           [](int, Chat::HoldFallVote& vote) { Chat::holdFallShow(vote); });
}

template <class W, bool Send, bool Receive>
void registerWrapper(CallBackRegister& run, uint8_t message)
{
  // A direction that is switched off stays null. `if constexpr` also keeps W's callback for that
  // direction from being named at all, so a wrapper need not support it. W::callback() is the
  // address of the wrapper's own handle, which chatForgetHandles clears.
  DorvActionFn send = nullptr, receive = nullptr;
  if constexpr (Send)
    send = W::callbackSend;
  if constexpr (Receive)
    receive = W::callbackRecv;
  run.dorvRegisterCallback(message, send, receive, W::callback());
}

// Packs a text of `length` bytes (cut to `maximum`); unpacking refuses a longer one before
// anything is written and terminates the text.
void packText(DorvFields& f, char* text, uint32_t& length, int lengthBits, uint32_t maximum, const char* what)
{
  // When packing, the length is taken from the text and cannot exceed `maximum`, so the refusal
  // below concerns received lengths only.
  if (f.packing())
    length = uint32_t(strnlen(text, maximum));
  f.u32(length, lengthBits);
  // The length field can hold more than the buffer: 12 bits reach 4095 while a localised text may
  // have 400 bytes. A received 401 is therefore refused, not cut as in TextMessage and
  // HostMessage.
  if (f.ok() && length > maximum) {
    std::printf("[chat] %s of %u bytes exceeds its %u, refused\n", what, length, maximum);
    f.action()->position = -DORV_EINVAL;
    return;
  }
  f.bytes(text, int(length));
  // If the bytes could not be read, the terminator goes to the front, so a failed read leaves an
  // empty text instead of half of one.
  if (!f.packing())
    text[f.ok() ? length : 0] = 0;
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------------

namespace Chat {

int TextMessage::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // The cap has to come before the length is written: 9 bits hold 0 to 511, so a larger value
  // would not fit the field. It changes the record's own length as well.
  if (f.packing())
    length = std::min<uint32_t>(length, kTextMax);
  uint32_t n = length;
  f.u32(n, 9);
  // A received length above 399 is cut to 399 before the text is read.
  n = std::min<uint32_t>(n, kTextMax);
  f.u8(channel);
  f.bytes(text, int(n));
  // The length and terminator are set only after the read. A failed read gives length 0 and an
  // empty text; a good one of 399 bytes puts the terminator at index 399, inside the 401-byte
  // buffer.
  if (!f.packing()) {
    length = f.ok() ? n : 0;
    text[length] = 0;
  }
  f.objectId(sender);
  return f.position();
}

int TuneToChannel::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // Slot and kind fill 16 bits together. nameText is not part of the wire format; recvTune derives
  // it from the name.
  f.u8(slot, 4);
  f.u16(kind, 12);
  f.u64(name);
  f.flag(flag1);
  f.flag(flag2);
  return f.position();
}

int ChannelFlag::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u8(slot, 7);
  f.flag(flag);
  return f.position();
}

int HostMessage::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // Unlike TextMessage, which sends the length its caller set, this record measures its text when
  // packing and overwrites `length` with the result.
  if (f.packing())
    length = uint32_t(strnlen(text, kTextMax));
  uint32_t n = length;
  f.u32(n, 9);
  // A received length above 399 is cut to 399; the text then takes 400 bytes, the terminator's
  // place included, which the record's buffer holds.
  n = std::min<uint32_t>(n, kTextMax);
  f.u8(colour, 6);
  for (uint8_t& icon : icons)
    f.u8(icon, 6);
  f.u64(sender);
  // The text travels with its terminator.
  char buffer[kTextBuffer] = {};
  if (f.packing())
    std::memcpy(buffer, text, n);
  // One byte more than the length is moved. When packing, that byte is the zero left by the
  // buffer's initialiser; n = 399 moves 400 bytes.
  f.bytes(buffer, int(n) + 1);
  // The text reaches the record only after a whole read, so a failed one leaves its length and
  // text as they were. The terminator is written here and does not depend on the byte received in
  // its place.
  if (!f.packing() && f.ok()) {
    length = n;
    std::memcpy(text, buffer, n);
    text[n] = 0;
  }
  return f.position();
}

bool HostMessage::Showable() const
{
  if (sender != 0 && !nameIsValid(sender))
    return false;
  // A zero byte inside the text makes the two lengths differ: a received length of 10 with a zero
  // at index 4 measures 4, and the line is refused instead of being shown cut off.
  const size_t n = strnlen(text, sizeof text);
  if (n == 0 || n != std::min<size_t>(length, kTextMax))
    return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n;) {
    uint32_t cp = 0;
    const int used = utf8Decode(s + i, &cp);
    // The test is on decoded code points, not bytes, because control characters can hide in valid
    // sequences: C2 85 decodes to U+0085 and is refused, while U+00A0 passes.
    if (used <= 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFE || cp == 0xFFFF)
      return false;
    // Advances by the whole sequence; `used` is positive here, so the loop always ends.
    i += size_t(used);
  }
  return true;
}

int UserNLA::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u64(name);
  // The slot is a full byte here, against 4 bits in TuneToChannel, so values up to 255 can arrive;
  // chatClearChannel leaves the range check to chatChannel.
  f.u8(slot);
  return f.position();
}

int Redirect::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(value);
  f.u32(address);
  f.u16(port);
  return f.position();
}

int GCIMessage::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u8(type, 6);
  f.u8(value, 2);
  f.objectId(object1);
  f.objectId(object2);
  // All 64 bytes travel whatever the length of the text. The terminator has a 65th byte of its own
  // that is not sent, so a text filling all 64 bytes still ends properly.
  f.bytes(text, kTextBytes);
  text[kTextBytes] = 0;
  return f.position();
}

int LocalizedMessage::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i16(table);
  f.i16(number);
  uint32_t first = 0, second = 0;
  packText(f, text1, first, 12, kLengthMax, "localised text");
  // The second text and its length are on the wire only when the first is not empty. Both
  // directions must follow this rule, or all that comes after would be read from the wrong place.
  // A second text therefore cannot be sent alone.
  if (first != 0) {
    packText(f, text2, second, 12, kLengthMax, "localised text");
  } else if (!f.packing()) {
    // Nothing was read for the second text, so one left from earlier use of the record has to be
    // emptied.
    text2[0] = 0;
  }
  return f.position();
}

int Preference::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u8(id);
  f.u32(value);
  return f.position();
}

int HoldFallVote::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u64(firstName);
  f.u64(secondName);
  f.objectId(object);
  f.u8(state);
  f.u16(duration);
  for (uint8_t& c : counts)
    f.u8(c);
  return f.position();
}

const char* holdFallResultKey(const HoldFallVote& vote)
{
  // The votes are tested in the order hold, fall, delay, and the first to reach the threshold
  // wins. With counts {0, 5, 3, 6, 5}, hold has 3 and fails, fall has 6 and is the result, and
  // delay is not looked at although it has 5.
  const uint8_t threshold = vote.counts[1];
  // A tied state overrides the counts, even when one of them reaches the threshold.
  if (vote.state == 3)
    return "chat.holdfall.tied";
  if (vote.counts[2] >= threshold)
    return "chat.holdfall.hold";
  if (vote.counts[3] >= threshold)
    return "chat.holdfall.fall";
  if (vote.counts[4] >= threshold)
    return "chat.holdfall.delay";
  // No choice has reached the threshold, which is told with the same text as a tie.
  return "chat.holdfall.tied";
}

void holdFallShow(const HoldFallVote& vote)
{
  const wchar_t* result = locText(holdFallResultKey(vote));
  wchar_t first[kNameWideChars] = {}, second[kNameWideChars] = {};
  nameToWideBuffer(first, vote.firstName);
  nameToWideBuffer(second, vote.secondName);
  // Each count is one byte, so at most three digits and a terminator are needed.
  wchar_t hold[15], fall[15], delay[15];
  std::swprintf(hold, 15, L"%u", unsigned(vote.counts[2]));
  std::swprintf(fall, 15, L"%u", unsigned(vote.counts[3]));
  std::swprintf(delay, 15, L"%u", unsigned(vote.counts[4]));
  // Kept in a local because args holds only a pointer to its characters, which must stay valid
  // until chatPost is called.
  const std::wstring duration = utf8Widen(timeFormatDuration(vote.duration));
  // The second name is the first argument in each state. line.args points at this array, so the
  // entries filled in below still reach chatPost. A request ends up as second name, first name,
  // result, hold, fall, delay.
  const wchar_t* args[6] = {second, nullptr, nullptr, nullptr, nullptr, nullptr};
  CHATLINE line;
  line.args = args;
  line.icon1 = 0;
  line.icon2 = 0;
  line.colour = 21;
  line.full = true;
  switch (vote.state) {
    case 0:
      line.key = "chat.holdfall.req";
      args[1] = first;
      args[2] = result;
      break;
    case 1: line.key = "chat.holdfall.report"; break;
    case 2:
    case 3:
      line.key = "chat.holdfall.stand";
      args[1] = result;
      args[2] = duration.c_str();
      break;
    // Leaves before chatPost, because the line has no key for such a state.
    default: return;
  }
  // A report names only the second player; the other states carry the three counts in the same
  // last places.
  if (vote.state != 1) {
    args[3] = hold;
    args[4] = fall;
    args[5] = delay;
  }
  chatPost(line);
}

}  // namespace Chat

// ---- registration ---------------------------------------------------------------------------------

void chatForgetDroppedLines() { gBadLines = BadLines{}; }

int chatInstallClientCallbacks()
{
  // A null callback marks a direction that this service does not handle for that message. Each
  // handle must be stored before the matching chatSend function is used.
  return dorvInstall([] {
    CallBackRegister run(CHAT_SERVICE, 0, 0);
    run.dorvRegisterCallback(202, svcSendRecord<Chat::TextMessage>, nullptr, &gHandles.text);
    run.dorvRegisterCallback(205, svcSendRecord<Chat::TuneToChannel>, nullptr, &gHandles.tune);
    run.dorvRegisterCallback(206, svcSendRecord<Chat::ChannelFlag>, nullptr, &gHandles.channelFlag);
    run.dorvRegisterCallback(207, sendValue64, nullptr, &gHandles.value64);
    run.dorvRegisterCallback(220, chatPackByteMessage, nullptr, &gHandles.motd);
    run.dorvRegisterCallback(203, nullptr, recvHostMessage, &gHandles.hostMessage);
    run.dorvRegisterCallback(204, nullptr, recvTune, &gHandles.tuneIn);
    run.dorvRegisterCallback(208, nullptr, recvNla, &gHandles.nla);
    run.dorvRegisterCallback(212, nullptr, recvRedirect, &gHandles.redirect);
    run.dorvRegisterCallback(216, nullptr, recvGci, &gHandles.gci);
    run.dorvRegisterCallback(221, nullptr, recvMotd, &gHandles.motdReply);
    run.dorvRegisterCallback(222, nullptr, recvLocalized, &gHandles.localized);
    // Sending and receiving use different records under one number: a command goes out and its
    // result comes back. The handle lives outside ChatHandles, so chatForgetHandles clears it
    // separately.
    run.dorvRegisterCallback(228, svcSendRecord<SquadControl>, recvSquadControl, &chatSquadControlSendHandle);
    // The two directions differ in layout: sendSto writes one object without a count, while
    // recvSto expects a count first.
    run.dorvRegisterCallback(244, sendSto, recvSto, &gHandles.sto);
    // The flags after the wrapper type are send and receive. Each wrapper registered here also
    // needs its handle cleared in chatForgetHandles.
    registerWrapper<dorv_network_array<ChatWho>, false, true>(run, 7);
    registerWrapper<dorv_network_array<Waypoint>, false, true>(run, 240);
    registerWrapper<dorv_network_msg<Waypoint>, true, true>(run, 238);
    registerWrapper<dorv_network_msg<WaypointControlMsg>, true, true>(run, 239);
    registerWrapper<dorv_network_array<MissionMember>, false, true>(run, 219);
    registerWrapper<dorv_network_object<EditString>, true, true>(run, 229);
    registerWrapper<dorv_network_object<SquadMsg>, true, true>(run, 227);
    run.dorvRegisterCallback(242, svcSendRecord<BrigadeControlRequest>, recvBrigadeNotice, &gHandles.brigade);
    registerWrapper<dorv_network_array<BrigadeControlList>, false, true>(run, 243);
    registerWrapper<dorv_network_array<STOJoules>, true, false>(run, 245);
    registerWrapper<dorv_network_array<Recruiter>, false, true>(run, 247);
    run.dorvRegisterCallback(248, chatPackByteMessage, nullptr, &gHandles.recruiters);
    registerWrapper<dorv_network_msg<MissionInvite>, false, true>(run, 249);
    registerWrapper<dorv_network_array<Chat::Preference>, true, false>(run, 224);
    run.dorvRegisterCallback(14, sendAws, recvAws, &gHandles.aws);
    run.dorvRegisterCallback(15, nullptr, recvHoldFall, &gHandles.holdFall);
  });
}

void chatForgetHandles()
{
  // Covers the handles in ChatHandles only. The wrappers hold theirs in static places of their
  // own, so each one that chatInstallClientCallbacks registers is cleared by name below.
  gHandles = ChatHandles{};
  chatSquadControlSendHandle = nullptr;
  *dorv_network_array<ChatWho>::callback() = nullptr;
  *dorv_network_array<Waypoint>::callback() = nullptr;
  *dorv_network_msg<Waypoint>::callback() = nullptr;
  *dorv_network_msg<WaypointControlMsg>::callback() = nullptr;
  *dorv_network_array<MissionMember>::callback() = nullptr;
  *dorv_network_object<EditString>::callback() = nullptr;
  *dorv_network_object<SquadMsg>::callback() = nullptr;
  *dorv_network_array<BrigadeControlList>::callback() = nullptr;
  *dorv_network_array<STOJoules>::callback() = nullptr;
  *dorv_network_array<Recruiter>::callback() = nullptr;
  *dorv_network_msg<MissionInvite>::callback() = nullptr;
  *dorv_network_array<Chat::Preference>::callback() = nullptr;
}

// ---- senders ----------------------------------------------------------------------------------------

void chatSetSenderId(const FULL_OBJ_ID& id) { gSenderId = id; }
// Returns a reference to the stored id, so a caller that keeps it sees later changes.
const FULL_OBJ_ID& chatGetSenderId() { return gSenderId; }

int chatSendText(int connection, int channel, const char* text)
{
  Chat::TextMessage message;
  // A null text is sent as an empty line with length 0.
  if (text) {
    message.length = uint32_t(strnlen(text, Chat::kTextMax));
    std::memcpy(message.text, text, message.length);
  }
  // Only the low byte of the channel is kept: 260 goes out as 4.
  message.channel = uint8_t(channel & 0xFF);
  message.sender = gSenderId;
  return dorvSend(connection, gHandles.text, &message);
}

// Tells the tutorial, then sends the tune request (both flags set).
static int sendTune(int connection, int slot, int kind, uint64_t packedName)
{
  // The tutorial gets the slot and kind as the caller gave them, before they are narrowed for the
  // record, and it is told whether or not the send succeeds.
  lessonPost(TUT_EVENT_CHANNEL, {slot, kind});
  Chat::TuneToChannel tune;
  tune.slot = uint8_t(slot);
  tune.kind = uint16_t(kind);
  tune.name = packedName;
  return dorvSend(connection, gHandles.tune, &tune);
}

int chatSendTune(int connection, int slot, int kind) { return sendTune(connection, slot, kind, 0); }

int chatSendTunePrivate(int connection, int slot, uint64_t packedName)
{
  return sendTune(connection, slot, 7, packedName);
}

int chatChannelKind(const char* word)
{
  static const struct {
    const char* word;
    int kind;
  } kChannels[] = {{"brigade", 1}, {"mission", 2}, {"squad", 3},      {"gci", 4},   {"cp", 5},
                   {"admin", 8},   {"origin", 9},  {"objective", 10}, {"side", 11}, {"help", 12},
                   {"ops", 13}};
  // No word means kind 0, which chatSendTuneByName sends like an ordinary kind, without trying to
  // encode a name.
  if (word == nullptr || *word == 0)
    return 0;
  // Channel words win over player names: "OPS" gives 13, so a player of that name can be tuned
  // only through chatSendTunePrivate.
  for (const auto& c : kChannels)
    if (strcasecmp(word, c.word) == 0)
      return c.kind;
  return 7;
}

int chatSendTuneByName(int connection, int slot, const char* word)
{
  const int kind = chatChannelKind(word);
  // Only kind 7 needs the word itself. "Squad" becomes kind 3 with name 0, while a word that is
  // not in the table is packed and sent as the name.
  if (kind == 7)
    return chatSendTunePrivate(connection, slot, nameEncode(word));
  return chatSendTune(connection, slot, kind);
}

int chatSendChannelFlag(int connection, int slot, int flag)
{
  Chat::ChannelFlag record;
  record.slot = uint8_t(slot);
  // Any non-zero value becomes 1, because the field is a single bit.
  record.flag = uint8_t(flag != 0);
  return dorvSend(connection, gHandles.channelFlag, &record);
}

int chatRequestMotd(int connection, uint8_t value) { return dorvSend(connection, gHandles.motd, &value); }

int chatRequestRecruiters(int connection, uint8_t value)
{
  return dorvSend(connection, gHandles.recruiters, &value);
}

bool chatSendAwsRequest(AWSRequest* request, int connection)
{
  // Zero counts as not sent here, unlike in chatSendPreferences, where only a negative result is a
  // failure.
  return dorvSend(connection, gHandles.aws, request) > 0;
}

int chatSendBrigadeControl(int connection, BrigadeControlRequest& request)
{
  return dorvSend(connection, gHandles.brigade, &request);
}

// Packing goes through sendSto, which calls out.serialize on out.object, so both must be set
// before this call.
int chatSendSto(int connection, ChatStoOut& out) { return dorvSend(connection, gHandles.sto, &out); }

bool chatSendPreferences(const CFGCHATPREF* prefs, int count)
{
  const int connection = GameClient::Instance()->GetChatConnection();
  // Tested before the list is looked at, so without a connection even an empty list returns false.
  if (connection < 0)
    return false;
  dorv_network_array<Chat::Preference> array(0, 0, dorv_network_array<Chat::Preference>::kByteLimit);
  // A null list is treated like an empty one, whatever the count says.
  for (int i = 0; prefs != nullptr && i < count; ++i) {
    Chat::Preference p;
    p.id = uint8_t(prefs[i].kind);
    p.value = uint32_t(prefs[i].value);
    array.items.push_back(p);
  }
  // Having nothing to send is a success, and no message goes out.
  if (array.items.empty())
    return true;
  const int r = array.send(connection, 0);
  if (r < 0)
    std::printf("[chat] %zu chat preferences not sent (%d)\n", array.items.size(), r);
  return r >= 0;
}

// ---- channels -------------------------------------------------------------------------------------

namespace {

// Shared by the whole process and not tied to a connection; chatTuneChannel fills the entries and
// chatResetChannels empties them.
ChatChannel gChannels[kChatChannels];

}  // namespace

// The one range check for slots that come from the wire: a tune message can carry 0 to 15, but
// only 0 to 5 exist, so 9 gives null and its callers do nothing.
ChatChannel* chatChannel(int slot) { return slot >= 0 && slot < kChatChannels ? &gChannels[slot] : nullptr; }

void chatResetChannels()
{
  for (ChatChannel& c : gChannels)
    c = ChatChannel{};
}

void chatTuneChannel(const Chat::TuneToChannel& message)
{
  ChatChannel* c = chatChannel(message.slot);
  if (!c)
    return;
  c->type = message.kind;
  // For a tuned slot the first flag means receiving and the second transmitting.
  c->receive = message.flag1 != 0;
  c->transmit = message.flag2 != 0;
  // The fallback is set first; a decoded name or an entry of the table below then replaces it.
  c->name = L"custom";
  const wchar_t* decoded = message.name ? nameToWide(message.name) : L"";
  // A name sent by the host wins over the type's name. A name of 0, or one that decodes to
  // nothing, falls through to the table.
  if (decoded && *decoded) {
    c->name = decoded;
    return;
  }
  static const struct {
    int type;
    const wchar_t* name;
  } kNames[] = {{1, L"brigade"}, {2, L"mission"}, {3, L"squad"}, {9, L"origin"},
                {10, L"objective"}, {11, L"side"}, {12, L"help"}, {13, L"ops"}};
  // A type without an entry keeps "custom": type 3 becomes "squad", while type 7 whose name
  // decodes to nothing stays "custom".
  for (const auto& n : kNames)
    if (n.type == c->type)
      c->name = n.name;
}

void chatClearChannel(const Chat::UserNLA& message)
{
  // The whole entry is reset, flags and type included. The player name in the message is not
  // compared with the channel.
  if (ChatChannel* c = chatChannel(message.slot))
    *c = ChatChannel{};
}
