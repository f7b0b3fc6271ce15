// Authentication and redirect: the library's authentication sequence (service 250, messages 212
// and 213), the redirect protocol (service 15) that moves a connection this side opened to
// another host of its server, and the packers of the authentication service's records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorv/dorv.h"

// ---- Authentication sequence ------------------------------------------------------------------

// Sent as 250/212: on the wire the second word, the first word, then the 76-byte text.
struct DorvAuthRecord {
  uint32_t first = 0;
  uint32_t second = 0;
  char text[76] = {};
};

// The server's answer to an authentication (250/213): negative means refusal.
using DorvAuthReplyFn = void (*)(int connection, int value);

// Stores the reply callback and sends the record as 250/212; the result of dorvSend.
int dorvSendAuthentication(int connection, DorvAuthRecord* record, DorvAuthReplyFn onReply);

// ---- Redirect ---------------------------------------------------------------------------------

// What the redirect-done callback learns about the connection that replaced the old one.
struct DorvRedirectInfo {
  uint32_t remoteAddress;  // host order
  uint32_t remotePort;
  int32_t parent;          // the parent connection's handle, or 0
  int32_t connection;      // the handle, which now holds the new connection
  uint32_t localAddress;
};
using DorvRedirectDoneFn = void (*)(const DorvRedirectInfo* info);

// Redirect-done and redirect-failure callbacks (the failure callback has the error-callback form).
void dorvSetAuthCallbacks(DorvRedirectDoneFn onDone, DorvErrorFn onFailure);
// The callbacks in force (either pointer may be null).
void dorvGetAuthCallbacks(DorvRedirectDoneFn* onDone, DorvErrorFn* onFailure);
// True while a redirect waits for its new connection's handshake and answer.
bool dorvRedirectInProgress();

// ---- Authentication service records (service 250) ---------------------------------------------
// The launcher fills these by offset; the layouts are fixed.

// 250/202, sent.
struct AuthLoginRecord {
  int32_t w0;
  uint32_t w4;
  uint32_t w8;    // 8 bits on the wire
  uint32_t w12;
  uint8_t kind;   // 1 after unpacking (2 for the named form)
  char name[16];  // named form only
  uint8_t pad33;
  char password[33];
  uint8_t pad67;
};

// 250/203, received (the reply of 202).
struct AuthVersionRecord {
  int32_t w0;
  int32_t w4;
  int32_t w8;
  int32_t w12;
  char tag[4];
  int32_t w20;
};

// 250/204, sent; the extended form adds the fields from offset 336.
struct AuthCredentialsRecord {
  static constexpr int kTextCapacity = 256;
  char user[16];
  uint8_t b16;
  char password[33];
  uint8_t pad50[2];
  int32_t w52;
  uint32_t w56;
  int32_t w60;
  uint32_t w64;
  int32_t w68;
  int32_t textLength;
  char text[kTextCapacity];
  uint32_t w332;
  uint8_t b336;
  char ext1[33];
  uint8_t pad370;
  char ext2[33];
};

// 250/205, received (the reply of 204): the login result and where to go.
struct APP_LAUNCH {
  static constexpr int kDataCapacity = 255;
  int32_t arenaID;   // never travels
  int32_t sessionID; // never travels
  int32_t appID;     // the result code
  int32_t appVersion;
  uint32_t otp;
  uint32_t serverIP;
  uint32_t serverPort;
  uint32_t protocol;
  int32_t status;
  int32_t dataSize;
  char appleID[4];
  char data[kDataCapacity];
  uint8_t unused299;
  uint32_t action;
  int32_t dlAppID;
};

static_assert(sizeof(AuthLoginRecord) == 68 && offsetof(AuthLoginRecord, password) == 34);
static_assert(offsetof(AuthVersionRecord, tag) == 16 && sizeof(AuthVersionRecord) == 24);
static_assert(offsetof(AuthCredentialsRecord, text) == 76 && offsetof(AuthCredentialsRecord, w332) == 332 &&
              offsetof(AuthCredentialsRecord, ext2) == 371 && sizeof(AuthCredentialsRecord) == 404);
static_assert(offsetof(APP_LAUNCH, data) == 44 && offsetof(APP_LAUNCH, action) == 300 && sizeof(APP_LAUNCH) == 308);

// Record packers (direction 1 packs, 0 unpacks; the last argument is unused unless noted). Each
// returns the new bit position or a negative error. A received text length that does not fit its
// area with the terminating zero refuses the record (-22).
int dorvPackAuthLogin(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthVersion(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthCredentials(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthReply(int direction, DorvBuffer buf, int pos, void* record, int unused);  // APP_LAUNCH
int dorvPackAuthCredentialsExt(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthLoginNamed(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthNames(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthTriple(int direction, DorvBuffer buf, int pos, void* record, int unused);
// The fourth word travels when packing, or when the message holds more than `endBits` bits.
int dorvPackAuthQuad(int direction, DorvBuffer buf, int pos, void* record, int endBits);
int dorvPackAuthSeven(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthWord(int direction, DorvBuffer buf, int pos, void* record, int unused);
int dorvPackAuthWordAlt(int direction, DorvBuffer buf, int pos, void* record, int unused);
// These two advance the action's bit position.
int dorvPackAuthPairs(void* record, int direction, ACTION_OBJECT* action);
int dorvPackAuthMixed(void* record, int direction, ACTION_OBJECT* action);

// ---- Authentication channel (the launcher's four messages of service 250) ---------------------

// What the launcher does with the server's records and with a failure of the channel: given when
// it registers the channel.
struct AuthnetHandlers {
  void (*onVersion)(int connection, const AuthVersionRecord* record) = nullptr;
  void (*onReply)(int connection, const APP_LAUNCH* record) = nullptr;
  // A message of the channel could not be sent (sending true) or received: reported, never fatal.
  void (*onFailure)(int connection, int code, bool sending) = nullptr;
};

// Registers 250/202 and 250/204 (sent, class 3) and 250/203 and 250/205 (received, class 1), whose
// records and failures go to `handlers` (an empty entry drops them): 0, or minus the library's
// error code when a registration failed (earlier ones, and the handlers before, stay in force).
int authnetRegister(const AuthnetHandlers& handlers);

// Handles of the channel's messages, for the launcher's senders.
extern DorvHandle authnetLoginHandle;        // 202
extern DorvHandle authnetCredentialsHandle;  // 204
extern DorvHandle authnetVersionHandle;      // 203
extern DorvHandle authnetReplyHandle;        // 205
