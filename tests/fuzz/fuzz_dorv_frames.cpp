// Fuzzes the frame receive path: a stream endpoint's receive buffer is filled with the input, then
// scanned for frames, which are unscrambled, sequenced and dispatched to registered messages whose
// receive callbacks unpack fields and counted texts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dorv/endpoint.h"
#include "dorv/reliable.h"

namespace {

int readFields(ACTION_OBJECT* a) {
  uint16_t count = 0;
  a->position = dorvPackU16(0, a->buffer, a->position, &count, 10);
  if (a->position < 0) return a->position;
  uint32_t values[8];
  const int n = count > 8 ? 8 : count;  // a count from the peer never exceeds its storage
  for (int i = 0; i < n && a->position >= 0; ++i) a->position = dorvPackU32(0, a->buffer, a->position, &values[i], 20);
  char text[32];
  uint8_t length = 0;
  if (a->position >= 0) a->position = dorvPackU8(0, a->buffer, a->position, &length, 8);
  if (a->position >= 0 && length < sizeof text) a->position = dorvPackBytes(0, a->buffer, a->position, text, length);
  return a->position;
}

int packNothing(ACTION_OBJECT* a) { return a->position; }

bool setUpFrames() {
  dorvTestForgetShutdown();
  if (dorvInit(-1, "fuzz", nullptr, nullptr, nullptr) != 0) return false;
  dorvSetReportHook([](int, int, const char*) {});  // every input is hostile here: no log lines
  const struct {
    uint8_t service, message;
    int cls;
  } rows[] = {{200, 1, 0}, {200, 2, 3}, {200, 3, 2}, {201, 0, 3}, {201, 1, 0}};
  for (const auto& r : rows) {
    DorvDescriptor d;
    d.service = r.service;
    d.message = r.message;
    d.send = packNothing;
    d.receive = readFields;
    d.deliveryClass = r.cls;
    dorvRegisterObject(&d);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setUpFrames();
  if (!ready || size < 1) return 0;
  DorvEndpoint ep;
  ep.number = 130;
  ep.kind = DORV_KIND_TCP;
  ep.stream = true;
  ep.state = (data[0] & 1) ? DORV_CONNECTED : DORV_OPENING;
  ep.recvMode = ep.sendMode = (data[0] & 2) ? 256 : 0;
  ep.maxBytes = 1338;
  ep.maxBits = 1338 * 8;
  ep.recvBuf = new uint8_t[16384]();
  if (!dorvQueuesCreate(&ep)) {
    delete[] ep.recvBuf;
    return 0;
  }
  // The input arrives in two reads, split where its second byte says.
  const uint8_t* rest = data + 1;
  size_t left = size - 1;
  const size_t split = left ? (size_t(rest[0]) * 7) % (left + 1) : 0;
  const size_t parts[2] = {split, left - split};
  for (size_t part : parts) {
    const size_t take = part > size_t(16374 - ep.recvFill) ? size_t(16374 - ep.recvFill) : part;
    std::memcpy(ep.recvBuf + ep.recvFill, rest, take);
    ep.recvFill += int(take);
    rest += part;
    dorvScanStream(&ep);
    while (DorvGram* g = ep.rxHead) {
      ep.rxHead = g->next;
      if (ep.rxHead == nullptr) ep.rxTail = nullptr;
      dorvReceiveFrame(&ep, g->data, g->length);
      dorvPoolFree(g);
    }
  }
  dorvQueuesDestroy(&ep);
  delete[] ep.recvBuf;
  return 0;
}
