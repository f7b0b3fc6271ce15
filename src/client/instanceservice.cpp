// The instance listing service (209): registration, the instance records' wire forms, the
// select-instance request and its answer.
#include "client/instanceservice.h"

#include "client/Client.h"
#include "client/classdata.h"
#include "client/online.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/register.h"

namespace {

constexpr const char* kInstanceService = "instance";

// instanceInstallClientCallbacks hands the address of each member to its registration. Sending
// here goes through select, so registration has to come before the first instanceSendSelect.
struct InstanceHandles {
  DorvHandle listing = nullptr, select = nullptr, other = nullptr;
};
InstanceHandles gInstanceHandles;

// Bits of one Instance::ClientStatus on the wire.
constexpr int kClientStatusBits = (48 + 64 + 12 + 12) + 4 * 12 + 2 * 24 + 11 + 13 + 16;

// The listing record with the packer the receive helper expects.
struct ListingRecord : Instance::Listing {
  int packer(int direction, ACTION_OBJECT* action) { return Serialize(direction, action); }
};

// A listing is unpacked and discarded: the client does not use it.
int recvListing(ACTION_OBJECT* action)
{
  return svcReceive<ListingRecord>(action, kInstanceService, "instance listing", [](int, ListingRecord&) {});
}

// An answer to a selection with status 1 reaches the client; other statuses reach no handler.
int recvSelect(ACTION_OBJECT* action)
{
  return svcReceive<InstanceAnswer>(action, kInstanceService, "instance selection", [](int connection, InstanceAnswer& a) {
    if (a.status != 1)
      return;
    InstanceSelection selection;
    selection.result = int32_t(a.status);
    // Each 64-bit field is split low half first: an id of 0x0000000500000007 gives words[0] = 7
    // and words[1] = 5. The id has 48 bits on the wire, so words[1] stays within 16 bits.
    selection.words[0] = int32_t(uint32_t(a.key.id));
    selection.words[1] = int32_t(uint32_t(a.key.id >> 32));
    selection.words[2] = int32_t(uint32_t(a.key.value));
    selection.words[3] = int32_t(uint32_t(a.key.value >> 32));
    // Index 4 has to stay the category: instanceSelect compares the same index of the client's
    // stored instance with the requested number.
    selection.words[4] = int32_t(a.key.category);
    selection.words[5] = int32_t(a.key.type);
    routeInstanceSelection(connection, selection);
  });
}

int recvOther(ACTION_OBJECT* action)
{
  return svcReceive<InstanceAnswer>(action, kInstanceService, "instance answer", [](int, InstanceAnswer&) {});
}

}  // namespace

// ---- records ------------------------------------------------------------------------------------

int InstanceKey::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u64(id, 48);
  f.u64(value);
  f.u32(category, 12);
  f.u32(type, 12);
  return f.position();
}

int InstanceAnswer::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(status, 8);
  // The key's packer opens its own cursor on the same action and continues at the action's
  // position, so the position returned below covers the key too.
  if (f.ok())
    key.packer(direction, action);
  return f.position();
}

int InstanceListingRequest::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(value);
  if (f.ok())
    key.packer(direction, action);
  return f.position();
}

namespace Instance {

// The fields take 136 + 48 + 48 + 11 + 13 = 256 bits, and ClientStatus adds 16 to make 272. A
// changed width or a new field must also go into kClientStatusBits, or Listing's size check goes
// wrong.
int BasicStatus::Serialize(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  if (key.packer(direction, action) < 0)
    return f.position();
  for (uint32_t& v : values)
    f.u32(v, 12);
  for (uint32_t& t : times)
    if (f.ok())
      f.time(t, 24);
  f.u32(value11, 11);
  f.u32(value13, 13);
  return f.position();
}

int ClientStatus::Serialize(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // The qualified name bypasses virtual dispatch; a plain Serialize call would recurse into this
  // method.
  if (BasicStatus::Serialize(direction, action) < 0)
    return f.position();
  f.u32(value16, 16);
  return f.position();
}

int Listing::Serialize(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(requestId);
  f.u32(status);
  if (status != 1 || !f.ok())
    return f.position();
  // Packing sends this size; unpacking overwrites it with the received count.
  uint32_t count = uint32_t(statuses.size());
  f.u32(count);
  if (!f.ok())
    return f.position();
  if (!f.packing()) {
    // The count comes from the peer: it may not promise more records than the message holds.
    const int64_t room = int64_t(action->buffer.limit) - action->position;
    // The product needs 64 bits: a count of 268435456 times 272 is 17 times 2^32, which would wrap
    // to 0 in 32 bits and pass the check.
    if (int64_t(count) * kClientStatusBits > room) {
      clientLog("[instance] listing of %u instances does not fit its message; dropped", count);
      return action->position = -DORV_EINVAL;
    }
    statuses.assign(count, ClientStatus());
  }
  for (ClientStatus& s : statuses)
    if (s.Serialize(direction, action) < 0)
      break;
  return f.position();
}

}  // namespace Instance

// ---- senders ------------------------------------------------------------------------------------

int instanceSendSelect(int connection, uint32_t number)
{
  InstanceKey key;
  key.category = number;
  return dorvSend(connection, gInstanceHandles.select, &key);
}

int instanceSelect(qx3::Client& client, uint32_t number, int waitSeconds)
{
  if (!rnOnline)
    return -2;
  if (number == uint32_t(client.GetClassData()->instance.words[4]))
    return 1;
  // The slot is marked before sending, so a failed send has to clear it again or it would stay
  // pending.
  client.MarkReplyPending(qx3::kReplyInstanceSelect);
  const int sent = instanceSendSelect(client.GetHostConnection(), number);
  // A frame the socket could not take at once stays queued: it is on its way.
  if (sent < 0 && sent != -DORV_EWOULDBLOCK) {
    client.ClearReplySlot(qx3::kReplyInstanceSelect);
    return -2;
  }
  // WaitForReply sets the slot back to pending before it pumps, so an answer dispatched between
  // the send and this call would be missed. recvSelect drops answers with a status other than 1,
  // so a refusal does not end the wait by itself. With waitSeconds 0 it still pumps once.
  return client.WaitForReply(qx3::kReplyInstanceSelect, waitSeconds);
}

// ---- registration -------------------------------------------------------------------------------

int instanceInstallClientCallbacks()
{
  return dorvInstall([] {
    CallBackRegister run(INSTANCE_SERVICE, 0, 0);
    run.dorvRegisterCallback(1, svcSendRecord<InstanceListingRequest>, recvListing, &gInstanceHandles.listing);
    // The template argument names the record the sender packs, so instanceSendSelect must pass an
    // InstanceKey with this handle.
    run.dorvRegisterCallback(2, svcSendRecord<InstanceKey>, recvSelect, &gInstanceHandles.select);
    run.dorvRegisterCallback(3, svcSendRecord<InstanceKey>, recvOther, &gInstanceHandles.other);
  });
}
