// Ballistic flight: gravity plus drag from one drag curve (drag coefficient by Mach number) scaled
// per ammunition type by its ballistic coefficient.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

float weapDragTable[WEAP_DRAG_ENTRIES];

void weapLoadDragTable() {
  for (float& entry : weapDragTable) entry = 0.0f;
  const int handle = fileOpen("vehicles\\mcg1.txt");
  if (handle < 0) {
    printf("[weapLoadDragTable] vehicles\\mcg1.txt is missing: rounds fly without drag\n");
    return;
  }
  // The file's polyline from the point (0, 0), resampled every 0.005 Mach; the cursor re-bases
  // on each point of the file.
  float p = 0.0f, v = 0.0f, x = 0.0f, y = 0.0f;
  int n = 0;
  char line[256];
  bool full = false;
  while (!full && fileGets(handle, line, sizeof line) > 0) {
    float a, b;
    if (sscanf(line, "%f %f", &a, &b) == 2) {
      if (!std::isfinite(a) || !std::isfinite(b)) {
        printf("[weapLoadDragTable] a point that is not a number skipped: %.40s\n", line);
        continue;
      }
      x = a;
      y = b;
    }
    if (x == p) {
      v = y;
    } else {
      // Points whose values lie far apart overflow the slope: the slope and the values are held to
      // the largest float (and a slope that is no number, of points both far apart, is level), so
      // every entry stays a number.
      float step = (y - v) / (x - p) * 0.005f;
      if (std::isnan(step)) step = 0.0f;
      step = std::clamp(step, -FLT_MAX, FLT_MAX);
      while (p < x - 0.0025f) {
        if (n > WEAP_DRAG_ENTRIES - 1) {
          full = true;
          break;
        }
        weapDragTable[n++] = v;
        p += 0.005f;
        v = std::clamp(v + step, -FLT_MAX, FLT_MAX);
      }
      if (full) break;
      p = x;
    }
    if (n > WEAP_DRAG_ENTRIES - 1) break;
    v = y;
  }
  fileClose(handle);
}

int weapAmmoFly(weapAmmo* round) {
  const double now = gameloopTime / 1000.0;
  const double dt = now - round->lastUpdate;
  if (!(dt >= 1.1754943508222875e-38)) return 1;
  const weapAmmoType* type = round->type;
  double* vel = round->velocity;
  const double speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
  double sound = 0.0, rho = 0.0;
  mathSpeedOfSound(&sound, round->position[2]);
  const double mach = sound > 0.0 ? speed / sound : 0.0;

  const double f = mach / 0.005;
  uint32_t i = 0;
  if (f >= 4294967295.0) i = 0xFFFFFFFFu;
  else if (f > 0.0) i = static_cast<uint32_t>(std::floor(f));
  double cd;
  if (i >= WEAP_DRAG_ENTRIES - 1) {
    cd = weapDragTable[WEAP_DRAG_ENTRIES - 1];
  } else {
    cd = weapDragTable[i] + (double(weapDragTable[i + 1]) - weapDragTable[i]) * (f - i);
  }
  mathAirDensity(&rho, round->position[2]);
  const float scale = 1790.0f * type->bc;
  // A type without a ballistic coefficient has no drag (rather than an infinite one).
  const double k = scale != 0.0f ? -rho * cd * speed / double(scale) : 0.0;

  double mean[3];
  for (int c = 0; c < 3; ++c) {
    const double a = k * vel[c];
    mean[c] = (a + round->dragAccel[c]) / 2.0;
    round->dragAccel[c] = a;
  }
  for (int c = 0; c < 3; ++c) vel[c] += dt * mean[c];
  vel[2] += dt * -9.8;
  const double from[3] = {round->position[0], round->position[1], round->position[2]};
  for (int c = 0; c < 3; ++c) round->position[c] += dt * round->stepStartVelocity[c] + 0.5 * mean[c] * dt * dt;
  for (int c = 0; c < 3; ++c) round->stepStartVelocity[c] = vel[c];

  if (type->isTracer == 1 && !((round->flags & WEAP_ROUND_FIRST_STEP) && type->dontdisplayfirstframe != 0) &&
      type->tracertime > 0 && round->fireTime + type->tracertime > round->lastUpdate)
    weapTracerSprites(round, from);
  if (round->previousUpdate != 0.0) round->flags &= ~WEAP_ROUND_FIRST_STEP;
  const int r = weapAmmoStep(round, round->stepStart, dt, now);
  if (type->model) weapBulletFlightSounds(round);
  return r;
}
