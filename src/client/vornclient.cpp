// The client-control service (128): the activation record and its handling, the dialog code, the
// error-information report queue and the own-state send counter of the client-control glue.
#include "client/vornclient.h"

#include <algorithm>
#include <cstring>

#include "client/gamenet.h"
#include "client/GameClient.h"
#include "client/netcode2.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/register.h"

namespace {

constexpr const char* kVornService = "vornClient";

struct VornHandles {
  DorvHandle activate = nullptr, dialog = nullptr, report = nullptr, noBody = nullptr;
};
VornHandles gVornHandles;

VornActivationState gState;
// Holds the next number to hand out: vornClientNextSendCount returns it before adding one, so the
// first send after a reset gets 0.
uint32_t gSendCounter = 0;
// Raised before use, so the first queued report carries 1. Emptying the queue does not reset it.
uint32_t gReportSequence = 0;
// Slots fill from the lowest free index and are only emptied all together, so the used ones form
// an unbroken run from slot 0. errinfoSendPendingOn relies on this when it stops at the first free
// slot.
ERRINFO_REPORT gQueue[kErrInfoQueueSize];

const VornChannelOps kChannel = {
    .start = netcode2Start,
    .stop = netcode2Stop,
};
VornChannelOps gChannel = kChannel;

// A text of a report: its length (characters plus the terminator) in `lengthBits` signed bits,
// then that many bytes. `room` counts the terminator.
void packText(DorvFields& f, char* text, int room, int lengthBits)
{
  if (f.packing()) {
    // The search stops at room - 1 characters, so a longer text is cut and the length never
    // exceeds room. The text "abc" travels as length 4, three bytes and a zero byte.
    int32_t length = int32_t(strnlen(text, size_t(room - 1))) + 1;
    f.i32(length, lengthBits);
    f.bytes(text, length - 1);
    uint8_t terminator = 0;
    f.u8(terminator);
    return;
  }
  int32_t length = 0;
  f.i32(length, lengthBits);
  if (!f.ok())
    return;
  // The length is signed and comes from the peer, so zero and negative values are refused too. The
  // test must precede the byte read, which writes straight into a buffer of only `room` bytes.
  if (length < 1 || length > room) {
    clientLog("[vornClient] report text of %d bytes refused (room %d)", length, room);
    f.action()->position = -DORV_EINVAL;
    return;
  }
  f.bytes(text, length);
  // The peer's last byte need not be zero, so it is overwritten to keep the text terminated.
  text[length - 1] = '\0';
}

int recvActivate(ACTION_OBJECT* action)
{
  return svcReceive<VORN_ACTIVATE>(action, kVornService, "activation", vornHandleActivation);
}

int recvDialog(ACTION_OBJECT* action)
{
  return svcReceive<SvcValue<8>>(action, kVornService, "dialog",
                                 [](int connection, SvcValue<8>& d) { routeDialog(connection, uint8_t(d.value)); });
}

}  // namespace

// ---- activation ---------------------------------------------------------------------------------

int VORN_ACTIVATE::packer(unsigned direction, ACTION_OBJECT* action)
{
  DorvFields f(int(direction), action);
  f.u32(type, 4);
  f.u16(port);
  // When unpacking, this value is replaced by the 4-bit count read next, which can reach 15. With
  // a received 6, addressCount becomes 4 and the loop still reads six words, so that serverTime is
  // read from the right position.
  uint32_t count = std::min<uint32_t>(addressCount, kAddresses);
  f.u32(count, 4);
  if (!f.packing())
    addressCount = std::min<uint32_t>(count, kAddresses);
  // Only four addresses fit the record: the rest of a longer list is read and dropped.
  for (uint32_t i = 0; i < count && f.ok(); ++i) {
    uint32_t scratch = 0;
    f.u32(i < uint32_t(kAddresses) ? addresses[i] : scratch);
  }
  f.u32(serverTime);
  f.u32(channel1, 14);
  f.u32(channel2);
  f.u32(channel3);
  // Both directions decide from the two channel words that have just travelled, so the key bytes
  // must stay behind them on the wire.
  if (channel1 != 0 && channel2 != 0)
    f.bytes(keyData, kKeyBytes);
  else if (!f.packing())
    std::fill(std::begin(keyData), std::end(keyData), 0);
  return f.position();
}

void vornHandleActivation(int connection, const VORN_ACTIVATE& record)
{
  VORN_ACTIVATE r = record;
  r.address = dorvApplyAddressPrefix(r.addressCount > 0 ? r.addresses[0] : 0);
  // Every activation stores the server's address and resets the server time reckoning; only a
  // start or a stop touches the second channel and reaches the client.
  gState.serverAddress = r.address;
  // These two values belong together: vornServerTimeNow uses their difference, so both must come
  // from the same activation.
  gState.serverTime = r.serverTime;
  gState.localSeconds = dorvClockSeconds();
  ++gState.activations;
  if (r.type != 1 && r.type != 2)
    return;
  if (r.type == 1) {
    char text[16] = {};
    dorvAddrText(r.address, text, sizeof text);
    // The key data travels only when the server offers the channel.
    const bool offered = r.channel1 != 0 && r.channel2 != 0;
    if (gChannel.start)
      gChannel.start(text, r.port, r.channel1, r.channel2, r.channel3, offered ? r.keyData : nullptr,
                     offered ? sizeof r.keyData : 0);
  } else if (gChannel.stop) {
    gChannel.stop();
  }
  // The client gets the local copy, because only that one has `address` filled in.
  routeActivate(connection, r);
}

const VornActivationState& vornActivationState() { return gState; }

// With server time 5000 stored at local second 200, the result at local second 260 is 5060.
// Unsigned wraparound keeps the sum right when the server's clock is behind the local one. Before
// any activation it equals the local clock.
uint32_t vornServerTimeNow() { return dorvClockSeconds() + (gState.serverTime - gState.localSeconds); }

// The table is copied, so the caller's structure need not outlive the call.
void vornSetChannelOps(const VornChannelOps* ops) { gChannel = ops ? *ops : kChannel; }

void vornClientResetSendCounter() { gSendCounter = 0; }

uint32_t vornClientNextSendCount() { return gSendCounter++; }

// ---- error-information reports ------------------------------------------------------------------

int ERRINFO_REPORT::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(type);
  f.u32(sequence);
  f.u32(version);
  f.u32(localTime);
  f.u32(serverTime);
  f.u32(serverAddress);
  f.u32(flag, 8);
  // The type has already travelled in the header, so when unpacking it selects the body that
  // follows.
  switch (type) {
    case 1:
      f.u32(values[0]);
      f.u32(values[1]);
      break;
    case 2:
      f.i32(signedValue);
      packText(f, text1, kErrInfoTextMax + 1, 12);
      packText(f, text2, kErrInfoTextMax + 1, 12);
      break;
    case 3:
      packText(f, text1, kErrInfoTextMax + 1, 12);
      packText(f, text2, kErrInfoTextMax + 1, 12);
      f.u32(values[0]);
      f.bytes(bytes, sizeof bytes);
      break;
    case 4:
      f.u32(values[0]);
      f.u32(values[1]);
      packText(f, longText, kErrInfoLongTextMax + 1, 32);
      break;
    default:
      // A failed header read keeps its own error code, and packing an unlisted type writes the
      // header alone.
      if (!f.packing() && f.ok()) {
        clientLog("[vornClient] report of type %u refused", type);
        action->position = -DORV_EINVAL;
      }
      break;
  }
  return f.position();
}

int errinfoQueueReport(const ERRINFO_REPORT& report)
{
  // Type 0 marks a free slot, so a report stored with it would be lost to the count and the
  // sender.
  if (report.type < 1 || report.type > 4)
    return -1;
  for (int slot = 0; slot < kErrInfoQueueSize; ++slot) {
    if (gQueue[slot].type != 0)
      continue;
    ERRINFO_REPORT& q = gQueue[slot];
    q = report;
    // The header is filled after the copy, which would otherwise overwrite it with the caller's
    // values. `flag` stays as the caller set it.
    q.sequence = ++gReportSequence;
    q.version = kErrInfoVersionWord;
    q.localTime = dorvClockSeconds();
    q.serverTime = vornServerTimeNow();
    q.serverAddress = gState.serverAddress;
    return slot;
  }
  return -1;
}

int errinfoPendingCount()
{
  return int(std::count_if(std::begin(gQueue), std::end(gQueue), [](const ERRINFO_REPORT& r) { return r.type != 0; }));
}

int errinfoSendPendingOn(int connection)
{
  // Returning before the loop leaves the reports queued for a later call.
  if (connection < 0)
    return 0;
  int sent = 0;
  for (ERRINFO_REPORT& r : gQueue) {
    if (r.type == 0)
      break;
    dorvSend(connection, gVornHandles.report, &r);
    ++sent;
  }
  // Default records have type 0, which frees every slot at once.
  std::fill(std::begin(gQueue), std::end(gQueue), ERRINFO_REPORT());
  return sent;
}

// The connection is asked for on every call, so reports queued without a host go out once there is
// one.
void errinfoSendPending() { errinfoSendPendingOn(GameClient::Instance()->GetHostConnection()); }

// ---- registration -------------------------------------------------------------------------------

int vornClientInstallCallbacks()
{
  return dorvInstall([] {
    CallBackRegister run(VORN_SERVICE, 0, 0);
    // A null send or receive callback makes the message one-way here: 3 and 1 are only received, 4
    // is only sent.
    run.dorvRegisterCallback(3, nullptr, recvActivate, &gVornHandles.activate);
    run.dorvRegisterCallback(1, nullptr, recvDialog, &gVornHandles.dialog);
    run.dorvRegisterCallback(4, svcSendRecord<ERRINFO_REPORT>, nullptr, &gVornHandles.report);
    run.dorvRegisterCallback(5, CallBackRegister::NoDataHandler, nullptr, &gVornHandles.noBody);
  });
}
