// What the effect families share inside the module: the sprite record and list, the effect light
// record, the frame draw list and the game clock.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "fx/fxpart.h"

// The game clock (ms) the effects step by.
int fxNow();
// True once fxInit has handed the explosion builder its manager.
bool fxBuilderReady();

// The effect pools' intrusive doubly linked lists. A record links by `next` and `prev` (or
// `previous`, as some records name it); a list lies between a head and a tail sentinel, or around
// one sentinel that is its own head and tail.
template <class T>
auto& fxListPrev(T* r)
{
  if constexpr (requires { r->previous; })
    return r->previous;
  else
    return r->prev;
}
// Takes a linked record out of its list (its own links are left as they were).
template <class T>
void fxListUnlink(T* r)
{
  fxListPrev(r)->next = r->next;
  fxListPrev(r->next) = fxListPrev(r);
}
// Takes a record out of its list when it is in one, and leaves it unlinked (null links).
template <class T>
void fxListRemove(T* r)
{
  if (!fxListPrev(r) || !r->next) return;
  fxListUnlink(r);
  r->next = fxListPrev(r) = nullptr;
}
template <class T>
void fxListInsertAfter(T* at, T* r)
{
  fxListPrev(r) = at;
  r->next = at->next;
  fxListPrev(at->next) = r;
  at->next = r;
}
// An empty list between the sentinels head and tail (one sentinel: head == tail).
template <class T>
void fxListEmpty(T* head, T* tail)
{
  head->next = tail;
  fxListPrev(tail) = head;
}

// Clears the sentinel records and makes the empty list between them.
template <class T>
void fxListReset(T* head, T* tail)
{
  std::memset(static_cast<void*>(head), 0, sizeof *head);
  std::memset(static_cast<void*>(tail), 0, sizeof *tail);
  fxListEmpty(head, tail);
}

// The same lists in a table, linked by index (`next`, `prev`; -1 when unlinked): the sentinels
// are entries of the table too.
template <class Table>
void fxIndexListRemove(Table& table, int i)
{
  auto& r = table[size_t(i)];
  if (r.prev < 0) return;
  table[size_t(r.prev)].next = r.next;
  table[size_t(r.next)].prev = r.prev;
  r.prev = r.next = -1;
}
template <class Table>
void fxIndexListInsertAfter(Table& table, int at, int i)
{
  auto& r = table[size_t(i)];
  r.prev = at;
  r.next = table[size_t(at)].next;
  table[size_t(r.next)].prev = i;
  table[size_t(at)].next = i;
}

// ---- sprites -------------------------------------------------------------------------------
// Sprite flag bits.
enum : uint32_t {
  FXSPRITE_ROTATES = 0x2,
  FXSPRITE_FALLS = 0x8,
  FXSPRITE_DRAG = 0x10,
  FXSPRITE_RISES = 0x20,
  FXSPRITE_ADDITIVE = 0x40,
  FXSPRITE_STREAK = 0x80,
  FXSPRITE_COCKPIT = 0x100,
  FXSPRITE_CUTOUT = 0x200,
  FXSPRITE_PRIORITY = 0x400,
  FXSPRITE_MINSIZE = 0x800,
  FXSPRITE_ONEFRAME = 0x1000,
  FXSPRITE_HIDDEN = 0x2000,
  FXSPRITE_HIDEFIRST = 0x4000,
  FXSPRITE_GROUNDED = 0x8000,
  FXSPRITE_ATTACHED = 0x40000,
};

// Bit of OBJECT::flags2 that makes the object's deletion reach fxObjectFreed.
constexpr uint32_t FX_OBJECT_FOLLOWED = 0x80000;

struct FXSPRITE {
  FXSPRITE* next;
  FXSPRITE* prev;
  FLOAT64VECTOR position;
  double offset[3];
  double depth;
  float velocity[3];
  float speed;
  float drag;
  float startHeight;
  float angle;
  float spin;
  float alphaKeys[4];
  float sizeKeys[4];
  int32_t times[4];
  float size;
  float alpha;
  OBJECT* object;
  int32_t cell;
  uint32_t flags;
  int32_t lastUpdate;
  int32_t slot;
};

constexpr int FX_SPRITE_COUNT = 4096;
constexpr int FX_SPRITE_RESERVE = 512;
constexpr int FX_SPRITE_VERTICES = 512;

struct FXSPRITELIST {
  FXSPRITE records[FX_SPRITE_COUNT];
  FXSPRITE freeHead, freeTail, busyHead, busyTail;
  int busyCount;
  int textureA = -1, textureB = -1;
  piLVERTEX vertices[FX_SPRITE_VERTICES];
  int vertexCount;
  struct DepthSlot {
    double depth;
    int slot;
  } order[FX_SPRITE_COUNT];
  FXSPRITELIST();
};

// Frees every busy sprite; the textures stay.
void fxSpriteListClear(FXSPRITELIST* list);
// The slot of the sprite added last (the head of the busy list), or -1 when none is busy.
int fxSpriteListNewest(const FXSPRITELIST* list);
// The busy sprite of a slot 0..4095, or null when that slot is free.
FXSPRITE* fxSpriteListBusy(FXSPRITELIST* list, int slot);
// Builds the corners of one sprite as the draw does (after rotation and streak stretching);
// false when a streak sprite crosses the camera plane and is not drawn.
bool fxSpriteCorners(const FXSPRITE* sprite, float halfSize, float corners[4][3]);

// ---- effect lights -----------------------------------------------------------------------------
constexpr int FX_LIGHT_COUNT = 16;
// Appends (3, slot 0..15, distance) for every busy light while count < FX_DRAWLIST_MAX.
void fxLightsCollectForDraw(FXDRAWENTRY* list, int* count);
// Busy lights, and the light table's "fxmuzzle" and "fxbomb" (null before fxLightsInit).
int fxLightsBusyCount();
piLIGHT* fxLightTableLight(int kind);
// The current linear attenuation and colour (r, g, b, a) of a slot 1..16; false for other slots.
bool fxLightState(int slot, float* attenuation, float colour[4], int* alive);

// ---- explosion-and-fire slots ----------------------------------------------------------------
constexpr int FX_HIT_COUNT = 128;

struct FXEXPLOSION {
  FXEXPLOSION* next;
  FXEXPLOSION* prev;
  piVECTOR render;
  float direction[3];
  float ringCorners[4][3];
  float velocity[3];
  FLOAT64VECTOR position;
  double energy;
  float scale;
  float distance;
  float size;
  piMATRIX ringMatrix;
  vehVehicle* vehicle;
  float colour[4];
  int32_t slot;
  int32_t type;
  int32_t ringActive;
  int32_t water;
  float colourKeys[4][4];
  float shakeArrival;
  float shakeValue;
  float shakeAmplitude;
  float shakeDuration;
  int32_t shakeActive;
  float times[4];
  float startTime;
  int32_t mode;
  weapAmmo* round;
};

// The record of a slot 1..128, or null.
const FXEXPLOSION* fxHitGet(int slot);
// Busy explosion slots.
int fxHitBusyCount();

// ---- the manager's frame state --------------------------------------------------------------
// The frame draw list (null before fxInit) and its count.
const FXDRAWENTRY* fxGetDrawList(int* count);
// Rebuilds the frame draw list from the families, sorted far to near.
void fxBuildDrawList();
// Recomputes the scene light colour from the sun or moon and the ambient colour.
void fxUpdateSceneLight();
// Recomputes the billboard matrix from the view matrix.
void fxUpdateBillboardMatrix();
// Fills the whole-degree cosine and sine tables.
void fxFillTrigTables();
// Reads the atlas rectangle list (the rectangles read; -1 when the file does not open).
int fxReadAtlasRects(const char* path);
// Reads the surface material table afresh (the materials read; 0 for a missing or broken file,
// -1 for a document without a root element).
int fxReadMaterialProps(const char* path);

// ---- burning spots of the world's data ----------------------------------------------------------
// Reads "fx\\spots.txt" (missing: no spots); the number of spots read.
int fxSpotsLoad();
// Keeps each spot's fire and smoke in place and sets off every spot whose period has run out;
// called every frame.
void fxSpotsUpdate();
void fxSpotsClear();
// The effects were flushed: every spot starts afresh, its steady sprites added again and its
// first flare-up due at once and logged again, as when the world loaded.
void fxSpotsRestart();

// Constants and small helpers the effect families' sources share.
namespace fxlocal {

// Bits of an effect type's flags.
constexpr uint32_t kPersistent = 0x2, kKeyedVelocity = 0x4, kKeyedColour = 0x8, kKeyedAlpha = 0x10,
                   kKeyedSize = 0x20, kAdditive = 0x40, kTurns = 0x200, kModel = 0x2000, kDrag = 0x4000,
                   kStill = 0x20000, kGroundEnd = 0x40000;
// The GL blend factors the effects draw with.
constexpr uint32_t kGlOne = 1, kGlSrcAlpha = 0x302, kGlOneMinusSrcAlpha = 0x303;
constexpr float kTwoPi = 6.2831855f;

// The game clock (ms) as a float.
inline float now() { return float(gameloopTime); }
inline void set3(float out[3], float x, float y, float z) { out[0] = x, out[1] = y, out[2] = z; }
// A random value in [0, 1).
inline float r() { return mathRandUnit(); }
// A non-negative value as an unsigned integer, clamped to 0..4294967295.
inline uint32_t trunc32(double x) {
  if (!(x > 0.0)) return 0;
  return x >= 4294967295.0 ? 4294967295u : uint32_t(x);
}

}  // namespace fxlocal
