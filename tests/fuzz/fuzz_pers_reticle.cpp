// Fuzzes the reticle program reader and a draw pass of what it read. The first 16 bytes are an
// ammunition record's muzzle velocity and ballistic coefficient, the range knob (also the range of
// a high-angle launch) and a drag value (any bits: 0, negative, NaN, infinite); the rest is the
// program, whose "ammotype" lines can name a ballistic round, one without drag (C = 0) and a
// torpedo. Every input loads, draws and builds its tables within bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "pers/pers.h"
#include "support/data_dir.h"
#include "weap/weap.h"

namespace {

class NullCanvas : public persSightCanvas {
 public:
  void Field(float) override {}
  void Lines(const piLVERTEX*, int count) override {
    if (count < 0 || count > 500) __builtin_trap();
  }
  void Triangles(const piLVERTEX*, int count, int) override {
    if (count < 0 || count > 480) __builtin_trap();
  }
};

float floatAt(const uint8_t* data)
{
  float f;
  std::memcpy(&f, data, 4);
  return f;
}

void setUpOnce()
{
  static std::unique_ptr<qx3test::DataDir> dir;
  if (dir) return;
  dir = std::make_unique<qx3test::DataDir>();
  dir->write("vehicles/ammo.txt", "ap\nnodrag\ntorp\n");
  dir->write("vehicles/ammo/ap", "velocity = 800\nBC = 0.3\ntype = ballistic\n");
  dir->write("vehicles/ammo/nodrag", "velocity = 300\nBC = 0\ntype = ballistic\n");
  dir->write("vehicles/ammo/torp", "velocity = 20\ntype = torpedo\ntorpedorunspeed = 15\n");
  weapLoadAmmoTypes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 16 || size > (1u << 16)) return 0;
  setUpOnce();
  static NullCanvas canvas;
  persSightSetCanvas(&canvas);

  weapAmmoType ammo{};
  ammo.velocity = floatAt(data);
  ammo.bc = floatAt(data + 4);
  const float knob = floatAt(data + 8);
  const float drag = floatAt(data + 12);
  // The high-angle table is kept for the round and drag table it was built from, and building it
  // follows every launch angle for up to ten simulated minutes: a fixed round with the drag table
  // as every input starts (all zero) builds it once a process, at the range the knob names.
  static const weapAmmoType mortar = [] {
    weapAmmoType m{};
    m.velocity = 250.0f;
    m.bc = 0.3f;
    return m;
  }();
  persHighAngleElevation(&mortar, knob * 8000.0f);
  for (size_t i = 0; i < WEAP_DRAG_ENTRIES; i += 7) weapDragTable[i] = drag;
  static persBallisticTable table;
  persSightBuildTable(&table, &ammo, 2000.0f);

  persSightResetAll();
  persSightSetRangeKnob(knob);
  persSightLoadText(PERS_SIGHT_GUN, reinterpret_cast<const char*>(data + 16), size - 16);
  persSightLoadText(PERS_SIGHT_INSTRUMENT, reinterpret_cast<const char*>(data + 16), size - 16);
  if (persSightCommandCount(PERS_SIGHT_GUN) > PERS_SIGHT_COMMANDS) __builtin_trap();
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  persSightDraw(nullptr, PERS_SIGHT_INSTRUMENT);
  float fov;
  persSightGetGunsightMag(&fov);
  persSightUpdate();
  persSightResetAll();
  for (float& d : weapDragTable) d = 0.0f;
  persSightSetCanvas(nullptr);
  return 0;
}
