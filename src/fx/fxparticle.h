// The XML particle effects: named effects of "fx/xml/effects.xml" made of particle and emitter parts,
// the particle texture rectangles of "fx/xml/fx_uv.xml", running emitters grouped by instance id and
// the pooled, depth-sorted camera-facing particles they emit.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ob/ob.h"
#include "ogl/pi.h"

// Particle flags of a part (copied into its particles).
enum : uint32_t {
  FXP_GRAVITY = 0x1,
  FXP_DRAG = 0x2,
  FXP_ROTATE = 0x4,
  FXP_STRETCH = 0x8,
  FXP_GLOW = 0x10,
  FXP_FIXSTRETCH = 0x20,
  FXP_NOFLIP = 0x40,
  FXP_TIME = 0x80,
  FXP_ALPHA = 0x100,
  FXP_SIZE = 0x200,
  FXP_VELVARIANCE = 0x400,
  FXP_STRETCHALWAYS = 0x800,
};
// Variance flags of a part (read when particles or emitters are made).
enum : uint32_t {
  FXV_VELVARIANCE = 0x1,
  FXV_VELREDUCTION = 0x2,
  FXV_POSVARIANCE = 0x4,
  FXV_OUTOFDIRECTION = 0x8,
  FXV_RANDOMDIRECTION = 0x10,
  FXV_OVERRIDEDIRECTION = 0x20,
};
// Emitter flags of a part (copied into its emitters).
enum : uint32_t {
  FXE_GRAVITY = 0x1,
  FXE_DRAG = 0x2,
  FXE_FOUNTAIN = 0x4,
  FXE_ALPHADEGRADATION = 0x8,
  FXE_ONOBJECT = 0x10,
};

// One part of an effect: a burst of particles or a set of emitters.
struct FX {
  std::vector<int32_t> textures;
  std::vector<int32_t> numbers;
  std::vector<int32_t> times;
  std::vector<float> alphas;
  std::vector<float> sizes;
  std::vector<std::string> uses;
  std::vector<std::string> attaches;
  float speed = 1.0f;
  float drag = 0.0f;
  float gravity = -9.8f;
  float velreduction = 0.0f;
  float rotate = 0.0f;
  float separation = 0.1f;
  float stretch = 0.1f;
  float posvariance[6] = {0, 0, 0, 0, 0, 0};
  float velvariance[6] = {0, 0, 0, 0, 0, 0};
  float overridedirection[3] = {0, 0, 0};
  int32_t material = 0;
  int32_t lifetime = 0;
  int32_t delaystart = 0;
  int32_t delayeachparticle = 0;
  int32_t numpersec = 0;
  int32_t glow = -1;
  int32_t stopstretch = 0;
  int32_t randomdirection = 0;
  uint32_t particleFlags = 0;
  uint32_t varianceFlags = 0;
  uint32_t emitterFlags = 0;
  bool isEmitter = false;
};

struct EFFECT {
  std::string name;
  std::vector<FX*> parts;  // file order; owned
};

// The particle data root: UV rectangles (ua, va, ub, vb), the drift and the particle texture.
class FxData {
 public:
  virtual ~FxData() = default;
  std::vector<piQUAT> uv;
  float drift[3] = {0, 0, 0};
  int texture = -1;
};
extern FxData gFxData;

// ---- definitions -----------------------------------------------------------------------------
// Loads the UV table, the effects, the particle texture and the drift, then fills the pools.
int fxEffectsLoad();
// Frees the texture, the definitions, every running emitter and every particle.
void fxEffectsFree();
// Frees the effect and UV tables only; the pools stay. Running emitters point at the definitions:
// end them first (fxEffectsClear).
void fxEffectsFreeDefinitions();
// The effect of exactly that name, or null.
const EFFECT* fxFindEffect(const char* name);
// UV table entry index; false (outputs untouched) when the index is outside the table.
bool fxGetParticleUV(int index, float* ua, float* va, float* ub, float* vb);
// Reads one UV file or one effects file through the file interface (the loader's two halves).
void fxReadParticleUV(const char* fileName);
void fxReadEffects(const char* fileName);
// Number of effects in the table.
int fxEffectCount();

// ---- instances and emitters ------------------------------------------------------------------
struct EMITTER {
  std::vector<FX*> parts;
  int32_t id = 0;
  int32_t start = 0;
  int32_t duration = 0;
  int32_t lastUpdate = 0;
  int32_t rate = 0;
  int32_t lastEmission = 0;
  OBJECT* object = nullptr;
  void* body = nullptr;
  uint32_t particleFlags = 0;
  uint32_t emitterFlags = 0;
  FLOAT64VECTOR position{0, 0, 0};
  FLOAT64VECTOR emissionPoint{0, 0, 0};
  float gravity = 0;
  float drag = 0;
  float separation = 0.1f;
  float velocity[3] = {0, 0, 0};
  bool finished = false;
  void (*update)(EMITTER*) = nullptr;
};

// The most emitters one start may add (its "use" effects included) and the most running at once:
// far above what any real effect asks for, they bound a definition that asks for thousands at each
// start. An emitter refused for want of room is not started; everything else the start does (its
// id, its particle bursts, the effects it uses) happens as usual, and one line is logged.
constexpr int FX_MAX_EMITTERS_PER_SPAWN = 256;
constexpr size_t FX_MAX_RUNNING_EMITTERS = 4096;

// Starts a named effect whose emitters follow an object's attachment point; its id, or 0.
int fxSpawnEffectOnObject(const char* name, OBJECT* object, const piVECTOR* direction, int durationMs);
// Finishes every emitter that follows a round that is being freed (its record carries the next
// round afterwards).
void fxKillEffectsOnBody(const struct weapAmmo* body);
// The per-frame step: emitters, finished instances, then the particles.
void fxEffectsUpdate();
// One emitter's step (run by fxEffectsUpdate).
void fxEmitterUpdate(EMITTER* e);
// The running emitters by instance id, and the number of idle pooled ones.
const std::multimap<int32_t, EMITTER*>& fxRunningEmitters();
int fxIdleEmitterCount();

// ---- particles -------------------------------------------------------------------------------
class Particle {
 public:
  virtual ~Particle() = default;
  virtual void update();
  virtual void setdelay(int) {}
  virtual int gettextureindex() { return textureIndex; }
  // The four corner offsets of its quad around the render position p, with the current size.
  virtual void getcorners(const float p[3], float corners[4][3]);

  uint32_t flags = 0;
  int32_t keyTimes[4] = {0, 0, 0, 0};
  int32_t lastUpdate = 0;
  int32_t material = -1;
  int32_t textureIndex = 0;
  int32_t glow = 0;
  int32_t stopstretch = 0;
  float viewDepth = 0;
  float alphaKeys[4] = {0, 0, 0, 0};
  float sizeKeys[4] = {0, 0, 0, 0};
  float stretch = 0;
  float alpha = 0;
  float size = 0;
  float drag = 0;
  float rotation = 0;
  float gravity = -9.8f;
  FLOAT64VECTOR position{0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float varianceAccel[3] = {0, 0, 0};
  float drift[3] = {0, 0, 0};
  float corners[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  int32_t id = 0;
  bool pendingRemoval = false;
};

class ParticleManager {
 public:
  virtual ~ParticleManager();
  void fill(int count);
  // A reset particle filed in the live map; null when maxLive are live already.
  Particle* alloc();
  void update();
  void remove(int32_t id);
  void clear();
  // Draws visible particles from *cursor on while their depth is at least depth.
  void draw(float depth, int* cursor);

  std::vector<Particle*> visible;
  std::deque<Particle*> pool;
  std::map<int32_t, Particle*> live;
  // The most particles live at once: runaway definitions could otherwise grow the pool without
  // bound (the fuzz target of the effect files lowers it, so an input's frames stay cheap).
  size_t maxLive = 65536;
  float light[4] = {1, 1, 1, 1};
};
extern ParticleManager gParticles;

// One burst of a particle part at a world position (render-orientation direction).
void fxSpawnParticles(const FX* part, const FLOAT64VECTOR* position, const piVECTOR* direction,
                      float alphaScale, int startTime);
void fxDrawParticlesFrom(float depth, int* cursor);
void fxDrawParticlesRest(int* cursor);
// The scene light colour that tints lit particles (r, g, b, a).
void fxSetParticleLight(const float colour[4]);
// A colour channel 0..1 as a byte (truncated); below 0 and NaN give 0.
uint32_t fxUnitToByte(float v);
// Key segment e (0 without key times) and the clamped fraction within it at time now.
void fxParticleSegment(const Particle* p, int now, int* segment, float* fraction);
