// The chat service (205): chat lines, channel tuning, host messages and the other traffic of the
// chat host. Received messages are unpacked here and routed to the client of their connection
// (`netRoute` overloads of the routing code); records that fail to unpack are dropped with a log
// line and never handed on.
#pragma once

#include <cstdint>
#include <string>

#include "client/missionrecords.h"
#include "dorv/fields.h"

struct AWSRequest;

constexpr uint8_t CHAT_SERVICE = 205;

namespace Chat {

// Longest chat line: the wire's 9-bit length carries at most this many characters.
constexpr uint32_t kTextMax = 399;
// Text buffers of host and localised messages (399 or 400 characters and a terminator).
constexpr uint32_t kTextBuffer = 401;

// Message 202, sent: a chat line.
struct TextMessage {
  uint32_t length = 0;  // 9 bits, 0-399; above 399 is cut to 399 on unpack
  uint8_t channel = 0;
  char text[kTextBuffer] = {};
  FULL_OBJ_ID sender;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 205 sent, 204 received: tune a chat window's channel slot.
struct TuneToChannel {
  uint8_t slot = 0;    // 4 bits
  uint16_t kind = 0;   // 12 bits
  uint64_t name = 0;   // packed; only for kind 7
  uint8_t flag1 = 1;
  uint8_t flag2 = 1;
  char nameText[45] = {};  // received: the name decoded

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 206, sent.
struct ChannelFlag {
  uint8_t slot = 0;  // 7 bits
  uint8_t flag = 0;  // 1 bit

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 203, received: a line from the chat host.
struct HostMessage {
  uint32_t length = 0;   // 9 bits; above 399 is cut to 399 on unpack
  uint8_t colour = 0;    // 6 bits; the line's colour is the code - 1, 15 marks a private message
  uint8_t icons[6] = {}; // 6 bits each; n selects icon n - 1
  uint64_t sender = 0;   // packed name, 0 for lines without a sender
  char text[kTextBuffer] = {};

  int packer(int direction, ACTION_OBJECT* action);
  // Whether the line may be shown: its sender is none (0, a line of the host) or a valid packed
  // name, and its text is not empty, strictly UTF-8 throughout and free of control characters
  // (U+0000-U+001F, U+007F-U+009F) and of the non-characters U+FFFE and U+FFFF.
  bool Showable() const;
};

// Message 208, received: a player left a channel slot.
struct UserNLA {
  uint64_t name = 0;
  uint8_t slot = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 212, received: where the chat host is.
struct Redirect {
  uint32_t value = 0;
  uint32_t address = 0;  // IPv4, host order
  uint16_t port = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 216, received: a strategic announcement.
struct GCIMessage {
  static constexpr int kTextBytes = 64;

  uint8_t type = 0;    // 6 bits
  uint8_t value = 0;   // 2 bits
  FULL_OBJ_ID object1;
  FULL_OBJ_ID object2;
  char text[kTextBytes + 1] = {};

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 222, received: a localised game message with two argument texts.
struct LocalizedMessage {
  static constexpr uint32_t kLengthMax = 400;

  int16_t table = 0;
  int16_t number = 0;
  char text1[kLengthMax + 1] = {};
  char text2[kLengthMax + 1] = {};

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 224 (array), sent: a chat preference.
struct Preference {
  uint8_t id = 0;
  uint32_t value = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 15, received: the hold-or-fall vote on a strategic object.
struct HoldFallVote {
  uint64_t firstName = 0;
  uint64_t secondName = 0;
  FULL_OBJ_ID object;
  uint8_t state = 0;       // 0 request, 1 report, 2 and 3 standing result (3 tied)
  uint16_t duration = 0;   // seconds
  uint8_t counts[5] = {};  // first, threshold, hold, fall, delay

  int packer(int direction, ACTION_OBJECT* action);
};

// The key of a vote's result text ("chat.holdfall.hold", ...).
const char* holdFallResultKey(const HoldFallVote& vote);
// Prints the vote's chat line; nothing for an unknown state.
void holdFallShow(const HoldFallVote& vote);

}  // namespace Chat

// The chat channels the host has tuned the player to, one per slot (type 1 brigade, 2 mission,
// 3 squad, 4 gci, 5 cp, 8 admin, 9 origin, 10 objective, 11 side, 12 help, 13 ops, others
// custom); the interface shows them and sets which the player transmits on.
struct ChatChannel {
  std::wstring name;
  bool transmit = false;
  bool receive = false;
  int type = 0;
};
constexpr int kChatChannels = 6;
// The channel slot 0..5, or null.
ChatChannel* chatChannel(int slot);
// Every slot empty.
void chatResetChannels();
// The host tuned a slot: its type, flags and name (the packed name, else its type's, else
// "custom"); a slot beyond the last is ignored.
void chatTuneChannel(const Chat::TuneToChannel& message);
// The host took a slot away: it is empty again.
void chatClearChannel(const Chat::UserNLA& message);

// Registers service 205's messages; 0, or -22 when a registration threw.
int chatInstallClientCallbacks();
// Forgets the count of dropped host lines and when it was last told (tests).
void chatForgetDroppedLines();
// Forgets the service's message handles after the library was shut down, so that a restarted
// library can be installed again (tests).
void chatForgetHandles();

// Sends a chat line on the chat connection: at most 399 characters, the channel byte and the
// sender id. The result of dorvSend.
int chatSendText(int connection, int channel, const char* text);
void chatSetSenderId(const FULL_OBJ_ID& id);
const FULL_OBJ_ID& chatGetSenderId();
// Tunes a channel slot to a channel kind (name 0, both flags set).
int chatSendTune(int connection, int slot, int kind);
// Tunes a channel slot to a player's private channel (kind 7).
int chatSendTunePrivate(int connection, int slot, uint64_t packedName);
// The channel kind of a channel word, compared without regard to case: 0 for none, 7 for any
// other word (a player name).
int chatChannelKind(const char* word);
// Tunes a slot by channel word: a player name goes out as kind 7 with the name packed.
int chatSendTuneByName(int connection, int slot, const char* word);
int chatSendChannelFlag(int connection, int slot, int flag);
int chatRequestMotd(int connection, uint8_t value);
int chatRequestRecruiters(int connection, uint8_t value);
// Sends an air-warning request; true when dorvSend returned a positive value.
bool chatSendAwsRequest(AWSRequest* request, int connection);
// Sends a brigade-control request (message 242).
int chatSendBrigadeControl(int connection, BrigadeControlRequest& request);

// The settings' chat-preference sender: sends the preferences as one array (message 224) on the
// game client's chat connection; false, sending nothing, when there is none.
struct CFGCHATPREF;
bool chatSendPreferences(const CFGCHATPREF* prefs, int count);

// Outgoing server-tracked object (message 244): the object and its serialiser.
struct ChatStoOut {
  int (*serialize)(void* object, int direction, ACTION_OBJECT* action) = nullptr;
  void* object = nullptr;
};
int chatSendSto(int connection, ChatStoOut& out);
