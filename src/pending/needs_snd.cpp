// What the sound sources and the ambience read of modules not built yet: no vehicle, a fully
// conscious player, closed hatches, no live round. Weak, so the real ones replace them.
#include "pers/pers.h"
#include "weap/weap.h"

__attribute__((weak)) int persGetConsciousness(float* consciousness, float* threshold) {
  if (consciousness) *consciousness = 1.0f;
  if (threshold) *threshold = 0.5f;
  return 0;
}
__attribute__((weak)) void persGetVehicleVelocity(float velocity[3]) {
  velocity[0] = velocity[1] = velocity[2] = 0.0f;
}
__attribute__((weak)) bool persIsHatchOpen(int position) { return false; }
__attribute__((weak)) bool persIsCanopyOpen(int position) { return false; }
