// The explosion builder's sprite bursts: one call adds a fixed set of sprites to the manager's
// sprite list, each with its whole life described, scaled by the energy of the event.
#include <algorithm>
#include <cmath>

#include "app/core/mathutil.h"
#include "fx/fxinternal.h"
#include "fx/fxfamily.h"
#include "ml/ml.h"

using namespace fxlocal;

namespace {

// Bounds on what ammunition-file energies make: the cube root of a muzzle blast (its key times
// run to 32 times that many milliseconds) and the pieces of one shell burst.
constexpr double kMaxBlastRoot = 10000.0;
// The piece count is a quarter of the energy's fourth root, so this cap takes hold once that root
// passes 1024. Without it one huge energy would flood the sprite list from a single call.
constexpr int kMaxBurstPieces = 256;

// Stretches r() to both sides of zero: 0 gives -1, 0.5 gives 0 and 1 gives 1.
float jitter() { return 2.0f * r() - 1.0f; }

// The arguments of one fxAddSprite call under construction. Alpha, size and times are parallel:
// index k of each belongs to the same key. Velocity and rotation count only when their switch,
// moving or rotates, is set as well.
struct Sprite {
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  bool moving = false;
  float drag = 0.0f;
  float alpha[4] = {};
  float size[4] = {};
  int times[4] = {};
  int cell = 0;
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  bool rotates = false;
  uint32_t flags = 0;
  OBJECT* object = nullptr;
};

// Passes null for a velocity or rotation whose switch is off, so filling the array alone has no
// effect.
void add(const FLOAT64VECTOR* p, const Sprite& s)
{
  fxAddSprite(p, s.moving ? s.velocity : nullptr, s.drag, s.alpha[0], s.alpha[1], s.alpha[2], s.alpha[3],
              s.size[0], s.size[1], s.size[2], s.size[3], s.times[0], s.times[1], s.times[2], s.times[3], s.cell,
              s.rotates ? s.rotation : nullptr, s.flags, s.object);
}

// Takes absolute times on the fxNow() clock, not durations; callers add their offsets to the start
// themselves.
void setTimes(Sprite& s, int t0, int t1, int t2, int t3)
{
  s.times[0] = t0;
  s.times[1] = t1;
  s.times[2] = t2;
  s.times[3] = t3;
}

void setKeys(float out[4], float a, float b, float c, float d)
{
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

// The growing puff sizes (0, half, 0.866 of, all of w).
void puffSizes(Sprite& s, float w) { setKeys(s.size, 0.0f, 0.5f * w, 0.866f * w, w); }

// Dust alpha: scaled down for small puffs (g <= 1).
void dustAlpha(Sprite& s, float g)
{
  // Both branches meet at g = 1, so alpha doesn't jump there. A puff with g = 0.5 gets 0.175,
  // 0.175, 0.075 and 0.
  if (g <= 1.0f)
    setKeys(s.alpha, 0.35f * g, 0.35f * g, 0.15f * g, 0.0f);
  else
    setKeys(s.alpha, 0.35f, 0.35f, 0.15f, 0.0f);
}

}  // namespace

// Draws one flash, then n rounds of fire, smoke and dust, with cells chosen by the surface that
// was hit. Returns 0 only without an object or position; a surface with no effect row still counts
// as handled and returns 1.
int fxExplosionEffect(const FLOAT64VECTOR* position, double energy, const float* direction, OBJECT* object,
                      int face, const char* surface)
{
  if (!object || !position)
    return 0;
  // The floor keeps weak hits visible and the logarithm well above zero. At 200, L is about 5.3,
  // which gives n = 2, T = 132, S about 1.44 and F about 0.36.
  const double E = std::max(energy, 200.0);
  int c1 = 0, c2 = 0, c3 = 0;
  if (mlGetSurfaceEffects(&c1, &c2, &c3, surface && surface[0] ? surface : "default") != 0)
    return 1;  // no row for the surface nor a default one: nothing is drawn
  const int now = fxNow();
  const double L = std::log(E);
  // The number of rounds grows with the logarithm: energy 1000 gives 2, energy 10000 gives 4.
  const int n = std::max(1, int(trunc32(0.5 * L + 0.5)) - 1);
  const float R = float(std::pow(E, 0.33)), S = 0.25f * R, F = 0.0625f * R;
  const int T = int(trunc32(25.0 * L));
  // The direction and the face normal turned by the object's matrix (rows 0..2).
  const float* m = object->matrix.e;
  // Treats d as a row vector and leaves out the matrix's fourth row, so the object's translation
  // doesn't enter a direction.
  auto turn = [m](const float d[3], float out[3]) {
    for (int i = 0; i < 3; i++)
      out[i] = d[0] * m[i] + d[1] * m[4 + i] + d[2] * m[8 + i];
  };
  const float up[3] = {0.0f, 0.0f, 1.0f};
  float D[3], N[3];
  turn(direction ? direction : up, D);
  // The face normal is used only along with a given direction, and only when the face index is
  // within the object's table; otherwise the object's own up axis stands in.
  const float* normal = up;
  if (direction && object->faceNormals && face >= 0 && face < object->faceCount)
    normal = object->faceNormals + 3 * face;
  turn(normal, N);
  // World z runs against the z of the object's matrix, as in fxObjectPointToWorld, so the turned
  // normal is flipped before it becomes a velocity. The z term of O below carries its minus sign
  // for the same reason.
  N[2] = -N[2];
  const float O[3] = {0.1f * S * D[0], 0.1f * S * D[1], -0.05f * S * D[2]};

  if (c1 > 0) {
    Sprite flash;
    // Random brightness and first size come from the same draw, so a smaller flash is also a
    // dimmer one. Alpha is capped at 1 because F exceeds 1 for large energies.
    const float g = (0.5f * r() + 0.5f) * F, a = std::min(1.0f, g);
    flash.drag = 0.2f;
    setKeys(flash.alpha, a, a, a, a);
    setKeys(flash.size, g, F, F, F);
    // With T = 132 the keys fall 33, 91 and 158 ms after the start. Alpha is equal at all four, so
    // the flash ends by its time and not by fading.
    setTimes(flash, now, now + 25 + T / 16, now + 75 + T / 8, now + 125 + T / 4);
    // Cells in the surface table count from one, which leaves 0 to mean that the surface has no
    // such sprite.
    flash.cell = c1 - 1;
    flash.flags = 0x1840;
    add(position, flash);
  }
  // Hands the smoke's rotation on to the dust of the same round. On a surface without a c2 cell
  // both values stay zero.
  float lastRotation[2] = {0.0f, 0.0f};
  for (int i = 0; i < n; i++) {
    if (c2 > 0) {
      Sprite fire;
      fire.moving = true;
      fire.velocity[0] = O[0] + jitter() * 0.08f * S;
      fire.velocity[1] = O[1] + jitter() * 0.08f * S;
      fire.velocity[2] = O[2] + jitter() * 0.4f * S;
      fire.rotates = true;
      fire.rotation[0] = kTwoPi * r();
      // Divided by F, so larger blasts get smaller values here.
      fire.rotation[1] = jitter() * 3.0f / F;
      const float W = 0.5f * r() + 0.5f;
      fire.drag = 3.0f;
      setKeys(fire.alpha, 0.75f, 0.55f, 0.35f, 0.0f);
      puffSizes(fire, 1.5f * F * W);
      // The times scale with S: at energy 200 they are 14, 57 and 258 ms after the start.
      setTimes(fire, now, now + int(trunc32(10.0 * S)), now + int(trunc32(40.0 * S)), now + int(trunc32(180.0 * S)));
      fire.cell = c2 - 1;
      fire.flags = 0xCA18;
      add(position, fire);

      Sprite smoke;
      smoke.moving = true;
      // Pushes the smoke away from the face along N, by up to 0.8 times the energy's fourth root;
      // about 3 at energy 200.
      const float k = r() * 0.02f * float(std::pow(E, 0.25)) * 40.0f;
      smoke.velocity[0] = O[0] + jitter() * 0.08f * S + N[0] * k;
      smoke.velocity[1] = O[1] + jitter() * 0.08f * S + N[1] * k;
      smoke.velocity[2] = O[2] + jitter() * 0.4f * S + N[2] * k;
      smoke.rotates = true;
      smoke.rotation[0] = kTwoPi * r();
      smoke.rotation[1] = jitter() * 3.0f / F;
      const float Ws = 0.5f * r() + 0.5f;
      smoke.drag = 3.0f;
      // Starts invisible and comes up as the fire fades. Its last key at 340 * S lies well past
      // the fire's 180 * S, so smoke is what remains.
      setKeys(smoke.alpha, 0.0f, 0.5f, 0.5f, 0.0f);
      puffSizes(smoke, 0.75f * F * Ws);
      setTimes(smoke, now, now + int(trunc32(10.0 * S)), now + int(trunc32(40.0 * S)), now + int(trunc32(340.0 * S)));
      smoke.cell = c2 - 1;
      smoke.flags = 0xCA18;
      add(position, smoke);
      lastRotation[0] = smoke.rotation[0];
      lastRotation[1] = smoke.rotation[1];
    }
    if (c3 > 0) {
      Sprite dust;
      dust.moving = true;
      dust.velocity[0] = O[0] + jitter() * 0.1f * S;
      dust.velocity[1] = O[1] + jitter() * 0.1f * S;
      dust.velocity[2] = O[2] + jitter() * 0.01f * S;
      const float W = 0.5f * r() + 0.5f, g = F * W;
      dust.drag = 0.5f;
      dustAlpha(dust, g);
      puffSizes(dust, 2.0f * F * W);
      // The last key follows the square root of S, so dust lingers even after small blasts: about
      // 1195 ms at energy 200.
      setTimes(dust, now, now + int(trunc32(2.5 * S)), now + int(trunc32(10.0 * S)),
               now + int(trunc32(997.5 * std::sqrt(double(S)))));
      dust.cell = c3 - 1;
      dust.rotates = true;
      dust.rotation[0] = lastRotation[0];
      dust.rotation[1] = lastRotation[1];
      dust.flags = 0x4810;
      add(position, dust);
    }
  }
  return 1;
}

// The burst without a surface: cells are fixed and there is no object or normal to turn, so it
// only spreads sideways and upwards. Every path returns 1, including the one that draws nothing.
int fxExplosionBurst(const FLOAT64VECTOR* position, double energy)
{
  // The energy comes from ammunition files: nothing for none, a negative or a non-finite one.
  if (!position || !(energy > 0.0) || !std::isfinite(energy))
    return 1;
  const int now = fxNow();
  const double L = std::log(energy);
  // Energies below 1 have a negative logarithm, so here the lower bound matters: it still gives
  // one round of fire and dust.
  const int n = std::max(1, int(trunc32(0.5 * L + 0.5)) - 1);
  // F equals S here, while fxExplosionEffect uses a quarter of it. Energy 10000 has a fourth root
  // of 10, so both are 2.5.
  const float S = float(0.25 * std::pow(energy, 0.25)), F = S;
  const int T = int(trunc32(25.0 * L));

  Sprite flash;
  const float g = (0.5f * r() + 0.5f) * F, a = std::min(1.0f, g);
  flash.drag = 0.2f;
  setKeys(flash.alpha, a, a, a, a);
  // The first size is twice the random g, so the flash opens at between F and 2 * F and settles at
  // F.
  setKeys(flash.size, 2.0f * g, F, F, F);
  setTimes(flash, now, now + 25 + T / 16, now + 75 + T / 8, now + 125 + T / 4);
  flash.cell = 28;
  flash.flags = 0x1840;
  add(position, flash);

  for (int i = 0; i < n; i++) {
    Sprite fire;
    fire.moving = true;
    fire.velocity[0] = jitter() * 0.24f * S;
    fire.velocity[1] = jitter() * 0.24f * S;
    // Uses r() rather than jitter(), so the fire rises and is not thrown downwards.
    fire.velocity[2] = r() * 1.2f * S;
    fire.rotates = true;
    fire.rotation[0] = kTwoPi * r();
    fire.rotation[1] = jitter();
    const float W = 0.5f * r() + 0.5f;
    fire.drag = 1.2f;
    setKeys(fire.alpha, 0.75f, 0.55f, 0.35f, 0.0f);
    puffSizes(fire, 1.5f * F * W);
    setTimes(fire, now, now + int(trunc32(4.0 * S)), now + int(trunc32(16.0 * S)), now + int(trunc32(64.0 * S)));
    fire.cell = 29;
    fire.flags = 0x4838;
    add(position, fire);

    Sprite dust;
    dust.moving = true;
    dust.velocity[0] = jitter() * 0.3f * S;
    dust.velocity[1] = jitter() * 0.3f * S;
    dust.velocity[2] = jitter() * 0.03f * S;
    const float Wd = 0.5f * r() + 0.5f, gd = F * Wd;
    dust.drag = 1.0f;
    dustAlpha(dust, gd);
    puffSizes(dust, 2.0f * F * Wd);
    setTimes(dust, now, now + int(trunc32(2.5 * S)), now + int(trunc32(10.0 * S)),
             now + int(trunc32(997.5 * std::sqrt(double(S)))));
    dust.cell = 11;
    dust.rotates = true;
    // Dust shares the fire's rotation, so the two layers of a round turn alike.
    dust.rotation[0] = fire.rotation[0];
    dust.rotation[1] = fire.rotation[1];
    dust.flags = 0x4830;
    add(position, dust);
  }
  return 1;
}

// Adds a flash at P and, when smoke is exactly 1, a smoke puff on the same course. Returns 0 when
// nothing was added.
int fxMuzzleBlast(const FLOAT64VECTOR* P, const FLOAT64VECTOR* Q, const double V[3], float blast, int t,
                  OBJECT* object, int smoke)
{
  if (!fxBuilderReady() || !P || !Q || !V)
    return 0;
  // The blast value comes from ammunition files: a negative or non-finite one shows nothing, and a
  // huge one is held where the key times still fit.
  if (!(blast >= 0.0f) || !std::isfinite(blast))
    return 0;
  // A blast of 1100 gives c of about 10.3 and e = 20, so the flash keys fall at t, t + 10, t + 20
  // and t + 40.
  const double c = std::min(std::pow(double(blast), 0.333333), kMaxBlastRoot);
  int e = int(2.0 * c);
  int times[4];
  // Blasts below about 0.125 truncate to zero, which would put all keys on one instant. Setting e
  // to 1 also gives the smoke below a life of 16 ms.
  if (e == 0) {
    e = 1;
    times[0] = t, times[1] = t, times[2] = t + 1, times[3] = t + 2;
  } else {
    times[0] = t, times[1] = t + e / 2, times[2] = t + e, times[3] = t + 2 * e;
  }
  const double u = 2.0 * c / 100.0;
  // The common part of flash and smoke: both copies keep the same rotation, velocity and object.
  Sprite puff;
  puff.rotates = true;
  puff.rotation[0] = kTwoPi * r();
  puff.rotation[1] = 4.0f * r() - 2.0f;
  // A zero length would divide by zero below, so in that case the velocity is Q alone.
  const double len = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
  const double q[3] = {Q->x, Q->y, Q->z};
  puff.moving = true;
  for (int i = 0; i < 3; i++)
    puff.velocity[i] = float(len > 0.0 ? q[i] + 2.0 * u * (V[i] - q[i]) / len : q[i]);
  puff.object = object;
  const float uf = float(u);

  Sprite flash = puff;
  flash.drag = 0.03f;
  setKeys(flash.alpha, 0.85f, 0.85f, 0.55f, 0.0f);
  setKeys(flash.size, 0.0f, 0.3f * uf, uf, 1.25f * uf);
  setTimes(flash, times[0], times[1], times[2], times[3]);
  flash.cell = 29;
  flash.flags = 0x40;
  add(P, flash);

  if (smoke == 1) {
    // The starting value of 1 keeps the drag division defined even if the density call leaves rho0
    // untouched.
    double rho = 0.0, rho0 = 1.0;
    mathAirDensity(&rho, P->z);
    mathAirDensity(&rho0, 0.0);
    const float C = std::min(1.0f, uf);
    Sprite s = puff;
    // Drag is 0.7 at height zero and falls with the air density, so smoke higher up is slowed
    // less.
    s.drag = float(0.7 * rho / rho0);
    setKeys(s.alpha, 0.0f, 0.5f * C, 0.1f * C, 0.0f);
    setKeys(s.size, 0.0f, 1.5f * uf, 2.5f * uf, 4.0f * uf);
    setTimes(s, t, t + e / 2, t + e, t + 16 * e);
    s.cell = 27;
    s.flags = 0x10;
    add(P, s);
  }
  return 1;
}

// One ball plus n pieces, all moving on with V. Energy 10000 gives u of about 0.86, n = 2 and t =
// 430; energies below 256 give no pieces, only the ball.
int fxShellBurst(const FLOAT64VECTOR* position, double energy, const float V[3], OBJECT* object)
{
  if (!position || !V || !(energy > 0.0) || !std::isfinite(energy))
    return 1;
  const int now = fxNow();
  const float u = float(std::cbrt(energy) / 25.0);
  const int n = std::min(int(trunc32(0.25 * std::pow(energy, 0.25))), kMaxBurstPieces);
  const int t = int(trunc32(25.0 * std::log(energy))) + 200;
  // Delays the start by up to 0.3 * t, about 129 ms for t = 430, so neighbouring bursts don't
  // flash in step.
  const int t0 = now + int(trunc32(0.3 * r() * t));
  Sprite ball;
  ball.moving = true;
  for (int i = 0; i < 3; i++)
    ball.velocity[i] = V[i];
  ball.drag = 0.03f;
  setKeys(ball.alpha, 1.0f, 1.0f, 1.0f, 0.0f);
  setKeys(ball.size, 0.0f, 0.3f * u, u, 1.25f * u);
  setTimes(ball, t0, t0 + t / 4, t0 + t / 2, t0 + t);
  ball.cell = 30;
  ball.rotates = true;
  ball.rotation[0] = kTwoPi * r();
  ball.rotation[1] = 20.0f * r() - 1.0f;
  ball.flags = 0x840;
  ball.object = object;
  add(position, ball);
  for (int i = 0; i < n; i++) {
    Sprite piece;
    piece.moving = true;
    for (int k = 0; k < 3; k++)
      piece.velocity[k] = V[k] + jitter() * 0.04f * u;
    piece.drag = 0.7f + 0.5f * jitter();
    piece.rotates = true;
    piece.rotation[0] = kTwoPi * r();
    piece.rotation[1] = 100.0f * r() - 25.0f;
    piece.object = object;
    // Each piece draws its own delay, at least 100 ms after the call.
    const int t1 = now + int(trunc32(0.3 * r() * t)) + 100;
    if (r() < 0.5f) {  // a spark
      setKeys(piece.alpha, 0.15f, 0.1f, 0.05f, 0.0f);
      setKeys(piece.size, u, 1.732f * u, 2.0f * u, 2.0f * u);
      setTimes(piece, t1, t1 + t, t1 + 2 * t, t1 + 4 * t);
      piece.cell = 12;
      piece.flags = 0x810;
    } else {  // an ember
      // Replaces the random drag set above, so embers keep nearly all their speed while sparks are
      // braked. An ember is over after t, a spark after 4 * t.
      piece.drag = 0.01f;
      setKeys(piece.alpha, 1.0f, 0.25f, 0.25f, 0.0f);
      setKeys(piece.size, 0.0f, 0.75f * u, 1.5f * u, 3.0f * u);
      setTimes(piece, t1, t1 + t / 4, t1 + t / 2, t1 + t);
      piece.cell = 31;
      piece.flags = 0x850;
    }
    add(position, piece);
  }
  return 1;
}

// The sound is started before the marker is taken, so it can be heard even when no marker is free
// and the function returns 0 without sprites.
int fxExplosionWithSound(double x, double y, double z)
{
  if (!fxBuilderReady())
    return 0;
  const FLOAT64VECTOR P{x, y, z};
  const int s = fxSoundAlloc();
  // Sound is optional: without a slot the blast is still drawn.
  if (s > 0) {
    fxSoundSetName(s, "sounds\\explosion.wav");
    fxSoundSetPitch(s, 1.0f);
    fxSoundSetVolume(s, 1.0f);
    fxSoundSetPriority(s, 0);
    fxSoundSetPlayMode(s, 202);
    fxSoundSetPosition(s, x, y, z);
    fxSoundSetPositionMode(s, -101);
    fxSoundStart(s);
  }
  // A stream record without kind marks the blast for one frame; the next stream step frees it.
  if (!fxStreamTakeMarker(P))
    return 0;
  const int now = fxNow();
  Sprite flash;
  setKeys(flash.alpha, 1.0f, 1.0f, 0.5f, 0.0f);
  setKeys(flash.size, 0.0f, 10.0f, 15.0f, 20.0f);
  setTimes(flash, now, now + 5000, now + 20000, now + 40000);
  flash.cell = 16;
  add(&P, flash);
  for (int i = 0; i < 10; i++) {
    Sprite spark;
    spark.moving = true;
    spark.velocity[0] = (2.0f * float(int16_t(mathRandShort())) / 32768.0f - 1.0f) * 3.0f;
    spark.velocity[1] = (2.0f * float(int16_t(mathRandShort())) / 32768.0f - 1.0f) * 3.0f;
    // Read as unsigned, so the value lies from 0 to just under 30 and sparks are not thrown
    // downwards.
    spark.velocity[2] = float(uint16_t(mathRandShort())) / 65536.0f * 30.0f;
    spark.drag = 0.2f;
    setKeys(spark.alpha, 0.0f, 0.0f, 0.5f, 0.0f);
    setKeys(spark.size, 0.0f, 6.0f, 12.0f, 20.0f);
    setTimes(spark, now, now, now + 500, now + 10000);
    spark.cell = 12;
    spark.flags = 0x10;
    add(&P, spark);
  }
  return 1;
}
