// The named dynamic lights: a table of 16 slots registered with the graphics layer's lights, each
// with a per-frame callback.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"

namespace {

const int kCapacity = 16;
const int kReserved = 2;  // slots 0 and 1: the sun and the moon

struct LightSlot {
  piLIGHT light;
  OBLIGHTFN callback;
  int glLight;
};

LightSlot* slots = nullptr;
int count = 0;
bool dynamicLights = true;

void scaleToUnit(float v[3])
{
  float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (l2 == 0) return;
  float l = std::sqrt(l2);
  for (int k = 0; k < 3; k++) v[k] /= l;
}

void setSlot(piLIGHT* light, int slot) { memcpy(light->user, &slot, sizeof slot); }

}  // namespace

const char* obLightName(const piLIGHT* light) { return reinterpret_cast<const char*>(light->header); }

void obLightSetName(piLIGHT* light, const char* name)
{
  obCopyName(reinterpret_cast<char*>(light->header), sizeof light->header, name);
}

int obLightSlot(const piLIGHT* light)
{
  int slot;
  memcpy(&slot, light->user, sizeof slot);
  return slot;
}

int obLightInit()
{
  count = 0;
  if (!slots) slots = static_cast<LightSlot*>(memAlloc(kCapacity * int(sizeof(LightSlot))));
  if (!slots) return 0;
  memset(slots, 0, sizeof(LightSlot) * kCapacity);
  // Missing flare bitmaps cost the flares only (logged by the flare start-up), not the start-up.
  obLensFlareInit();
  return 1;
}

void obLightFree()
{
  slots = static_cast<LightSlot*>(memFree(slots));
  count = 0;
  obLensFlareFree();
}

int obLightGetAll(piLIGHT** tableOut)
{
  if (!tableOut) return -1;
  *tableOut = slots ? &slots[0].light : nullptr;
  return count;
}

const piLIGHT* obLightAt(int index)
{
  return (slots && index >= 0 && index < count) ? &slots[index].light : nullptr;
}

piLIGHT* obLightFind(const char* name)
{
  if (!name || !slots) return nullptr;
  for (int i = 0; i < count; i++)
    if (strncmp(obLightName(&slots[i].light), name, 32) == 0) return &slots[i].light;
  return nullptr;
}

int obLightAdd(piLIGHT* light, OBLIGHTFN callback)
{
  if (!light || !slots) return 0;
  // The sky's "sun" and "moon" own slots 0 and 1, which their readers take them from; a light
  // added before them (a world-list light: the list is read before the sky starts) takes a later
  // slot and leaves those two free.
  const char* name = reinterpret_cast<const char*>(light->header);
  const int own = strncmp(name, "sun", sizeof light->header) == 0    ? 0
                  : strncmp(name, "moon", sizeof light->header) == 0 ? 1
                                                                       : -1;
  int slot = -1;
  if (own >= 0 && (own >= count || slots[own].light.light.type == 0)) {
    slot = own;
  } else {
    for (int i = kReserved; i < count && slot < 0; i++)
      if (slots[i].light.light.type == 0) slot = i;
    if (slot < 0) slot = count < kReserved && own < 0 ? kReserved : count;
  }
  if (slot >= kCapacity) return 0;
  if (slot >= count) count = slot + 1;
  LightSlot& s = slots[slot];
  memset(&s, 0, sizeof s);
  setSlot(light, slot);
  s.light = *light;
  s.callback = callback;
  if (s.light.light.type == PI_LIGHT_DIRECTIONAL) {
    memcpy(s.light.light.direction, s.light.light.position, sizeof s.light.light.direction);
    scaleToUnit(s.light.light.direction);
  }
  s.glLight = piCreateLight(&light->light);
  return s.glLight != -1 ? 1 : 0;
}

int obLightSet(piLIGHT* light)
{
  if (!light || !slots || !(light->flags & LITE_ON)) return 0;
  int slot = obLightSlot(light);
  if (slot < 0 || slot >= count) return 0;
  LightSlot& s = slots[slot];
  if (&s.light != light) s.light = *light;
  if (s.light.light.type == PI_LIGHT_DIRECTIONAL) {
    memcpy(s.light.light.direction, s.light.light.position, sizeof s.light.light.direction);
    scaleToUnit(s.light.light.direction);
  }
  return piSetLight(s.glLight, &s.light);
}

int obLightEnable(piLIGHT* light, int on)
{
  if (!light || !slots) return 0;
  int slot = obLightSlot(light);
  if (slot < 0 || slot >= count) return 0;
  if (on) light->flags |= LITE_ON;
  else light->flags &= ~int(LITE_ON);
  return piEnableLight(slots[slot].glLight, on);
}

int obLightCallAll()
{
  if (!dynamicLights || !slots) return 1;
  for (int i = 0; i < count; i++)
    if (slots[i].callback) slots[i].callback(&slots[i].light);
  return 1;
}

void obLightSetDynamic(int on) { dynamicLights = on != 0; }
