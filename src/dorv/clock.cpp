// The library's millisecond clock (refreshed explicitly), 20-bit stamp arithmetic, the error code
// and the address and time text helpers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "dorv/dorv.h"

namespace {

// Holds one cached time reading in four widths, all derived from the same 64-bit millisecond count
// in dorvClockUpdate, so the getters agree with each other and stand still until the next update.
// The stamp helpers work on its low 20 bits, which wrap after 1048576 ms, about 17 minutes, so two
// stamps must be compared through dorvClockDiff and not by size. Three of the text helpers return
// static buffers that later calls overwrite.
uint64_t (*gSource)() = nullptr;
uint64_t gMs64 = 0;
uint32_t gMs32 = 0;
uint32_t gSeconds = 0;
uint32_t gStamp = 0;

uint64_t systemMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

constexpr int32_t kMask = 0xFFFFF;

}  // namespace

void dorvClockSetSource(uint64_t (*microseconds)()) {
  gSource = microseconds;
  dorvClockUpdate();
}

uint32_t dorvClockUpdate() {
  // Without a source the monotonic clock is read, so setting the wall clock does not move the
  // stamps.
  gMs64 = (gSource ? gSource() : systemMicroseconds()) / 1000u;
  gMs32 = uint32_t(gMs64);
  gSeconds = uint32_t(gMs64 / 1000u);  // whole seconds of the 64-bit count: no wrap after 49 days
  gStamp = gMs32 & kMask;
  return gStamp;
}

uint32_t dorvClockMs20() { return gStamp; }
uint32_t dorvClockSeconds() { return gSeconds; }
uint32_t dorvClockMs32() { return gMs32; }
uint64_t dorvClockMs64() { return gMs64; }

int32_t dorvClockLowBits(int n) {
  // 32 is refused because shifting a 32-bit value by its full width is undefined; n of 0 asks for
  // the whole word.
  if (n < 0 || n >= 32) return -DORV_EINVAL;
  if (n == 0) return int32_t(gMs32);
  return int32_t(gMs32 & ((uint32_t(1) << n) - 1));
}

int32_t dorvClockAdd(int32_t stamp, int32_t delta) {
  if (stamp < 0 || stamp > kMask || delta < -0x7FFFF || delta > 0x7FFFF) return -DORV_EINVAL;
  // The mask wraps both ways: 0xFFFFF plus 1 gives 0, and 0 minus 1 gives 0xFFFFF.
  return (stamp + delta) & kMask;
}

int32_t dorvClockSub(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a > kMask || b > kMask) return -DORV_EINVAL;
  return (a - b) & kMask;
}

int32_t dorvClockDiff(int32_t a, int32_t b) {
  int32_t d = a - b;
  // Takes the shorter way round: a = 5 and b = 1048571 differ by -1048566, which becomes 10. This
  // holds while the true distance is under half the range.
  if (d > 524287) d -= 0x100000;
  else if (d < -524287) d += 0x100000;
  return d;
}

int32_t dorvClockSince(int32_t stamp) { return dorvClockDiff(int32_t(gStamp), stamp); }

uint32_t dorvCounterDiff(uint32_t a, uint32_t b) { return a >= b ? a - b : a - b - 1; }

int* dorvSetError(int code) {
  errno = code;
  return &errno;
}

int dorvGetError() { return errno; }

const char* dorvAddrString(uint32_t address) {
  // Sixteen buffers in turn let one print call use several addresses; the seventeenth call
  // overwrites the first result.
  static char ring[16][16];
  static int next = 0;
  char* out = ring[next];
  next = (next + 1) % 16;
  in_addr a{};
  a.s_addr = htonl(address);
  return inet_ntop(AF_INET, &a, out, 16);
}

const char* dorvSockaddrString(const void* sockaddrIn) {
  static char text[254];
  const sockaddr_in* sa = static_cast<const sockaddr_in*>(sockaddrIn);
  if (sa == nullptr || sa->sin_family != AF_INET) return nullptr;
  std::snprintf(text, sizeof text, "%s port %u", dorvAddrString(ntohl(sa->sin_addr.s_addr)), unsigned(ntohs(sa->sin_port)));
  return text;
}

const char* dorvAddrText(uint32_t address, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  in_addr a{};
  a.s_addr = htonl(address);
  return inet_ntop(AF_INET, &a, buffer, socklen_t(size));
}

const char* dorvTimeText() {
  static char text[64];
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm t{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &t);
  std::snprintf(text, sizeof text, "%s %d/%02d %02d:%02d.%02d.%03d", days[t.tm_wday % 7], t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, int(tv.tv_usec / 1000));
  return text;
}

const char* dorvHexDump(const void* bytes, int length) {
  static char text[1600];
  if (bytes == nullptr || length < 0) return nullptr;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  int used = 0;
  text[0] = 0;
  // Each byte takes three characters, so at most 530 bytes are shown and a longer input is cut.
  for (int i = 0; i < length && used + 3 <= 1590; ++i) used += std::snprintf(text + used, sizeof text - size_t(used), "%02x:", b[i]);
  return text;
}

void dorvSleep(int ms) {
  if (ms <= 0) return;
  // The microsecond part must stay below a million: 2500 ms becomes 2 s and 500000 us.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  select(0, nullptr, nullptr, nullptr, &tv);
}
