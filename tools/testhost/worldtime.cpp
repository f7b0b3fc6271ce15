// The test host's world time (see worldtime.h).
#include "worldtime.h"

#include <cstdio>
#include <vector>

#include "client/comm.h"
#include "client/poscodec.h"
#include "support/gamehost.h"
#include "support/posfixture.h"

namespace worldtime {

namespace {

constexpr uint8_t kPositions = 35;
constexpr uint32_t kNoon = 43200, kDay = 86400;
constexpr int64_t kEveryMs = 10000;
// Negative until the first send or tick, whichever comes first, sets it, so both count from one
// start.
int64_t gStartMs = -1;  // the host's clock when its day began
int64_t gLastMs = 0;

}  // namespace

void send(qx3test::GameHost& host, int endpoint, int64_t nowMs)
{
  if (gStartMs < 0) gStartMs = nowMs;
  qx3test::UpdateListWriter w;
  w.flags = VUPD_MSG_WORLDTIME;
  // Whole seconds since the start are added to noon and wrap at midnight: after 43200 s, 86400 %
  // 86400 gives 0, or 00:00:00.
  w.worldTime[0] = uint32_t((kNoon + (nowMs - gStartMs) / 1000) % kDay);
  w.worldTime[1] = 1;  // world seconds per second
  std::vector<uint8_t> bytes(64);
  const int bits = w.write(bytes.data(), int(bytes.size()));
  if (bits <= 0) return;
  // Rounds the bit count up to whole bytes, so 65 bits keep 9 bytes, and drops the buffer's unused
  // tail.
  bytes.resize(size_t((bits + 7) / 8));
  host.sendBytes(endpoint, COMM_SERVICE, kPositions, bytes);
  std::printf("[testhost] world time %02u:%02u:%02u sent on connection %d\n", unsigned(w.worldTime[0] / 3600),
              unsigned(w.worldTime[0] / 60 % 60), unsigned(w.worldTime[0] % 60), endpoint);
  std::fflush(stdout);
}

void tick(qx3test::GameHost& host, int64_t nowMs)
{
  if (gStartMs < 0) gStartMs = nowMs;
  // A direct send leaves gLastMs alone, so a client just told may hear again within ten seconds.
  if (nowMs - gLastMs < kEveryMs) return;
  gLastMs = nowMs;
  for (int endpoint : host.connections("game")) send(host, endpoint, nowMs);
}

}  // namespace worldtime
