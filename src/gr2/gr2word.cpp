// The soldier's packed animation word: slot, pose, move type, weapon carriage, the two lean bits,
// death, emote and the four single-bit flags (alternate weapon, free fall, open canopy, alternate
// body), from the most significant end down. Each field is as wide as its table's largest value
// needs. The local soldier's word is packed here as every other soldier's is read.
#include <cstdint>

#include "gr2/gr2anim.h"

namespace {

constexpr int width(unsigned n) {
  int w = 0;
  while (n) {
    ++w;
    n >>= 1;
  }
  return w;
}

// The largest value of each field: 14 emotes, 4 deaths, 18 carriages, 13 move types, 5 poses,
// 15 slots.
constexpr int wEmote = width(14), wDeath = width(4), wPoint = width(18), wMove = width(13), wPose = width(5),
              wSlot = width(15);

}  // namespace

uint32_t gr2AnimPackState(const gr2AnimState& s) {
  uint32_t w = 0;
  auto put = [&](int value, int bits) { w = (w << bits) | (uint32_t(value) & ((1u << bits) - 1)); };
  put(s.slot, wSlot);
  put(s.pose, wPose);
  put(s.moveType, wMove);
  put(s.point, wPoint);
  put(s.lean == 1, 1);
  put(s.lean == 2, 1);
  put(s.death, wDeath);
  put(s.emote, wEmote);
  put(s.altWeapon, 1);
  put(s.freeFall, 1);
  put(s.chuteOpen, 1);
  put(s.altBody, 1);
  return w;
}

void gr2AnimUnpackState(uint32_t w, gr2AnimState* s) {
  if (!s) return;
  auto take = [&](int bits) {
    const int v = int(w & ((1u << bits) - 1));
    w >>= bits;
    return v;
  };
  s->altBody = take(1);
  s->chuteOpen = take(1);
  s->freeFall = take(1);
  s->altWeapon = take(1);
  s->emote = take(wEmote);
  s->death = take(wDeath);
  const int lean2 = take(1), lean1 = take(1);
  s->lean = lean1 ? 1 : lean2 ? 2 : 0;
  s->point = take(wPoint);
  s->moveType = take(wMove);
  s->pose = take(wPose);
  s->slot = take(wSlot);
  if (s->slot > 10) s->slot = 0;
}
