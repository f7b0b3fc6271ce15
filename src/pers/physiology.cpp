// The physiology of the crew positions: G-load starves the brain of oxygen, wounds bleed and
// tire, blood loss lowers the pressure that protects against G. All 16 positions step every tick;
// the current position's values drive the screen effects, sounds and control ability.
#include <algorithm>
#include <cmath>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/localplayer.h"
#include "fp/fp.h"
#include "app/core/lessonsink.h"
#include "ml/ml.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "pers/persnet.h"
#include "pers/persprivate.h"
#include "veh/vehtype.h"

namespace {

// Keeps one health record per crew position and advances all of them by elapsed time in
// persPhysiologyTick. A step runs in a fixed order, oxygen deficit, fatigue, energy, blood loss,
// then pressure, so a position's oxygen step uses the pressure and blood loss left by the step
// before. Wounds and kills only change the stored values, and the next tick carries their
// consequences on. The local player's current position also sets the screen effects, pain and
// control ability. Functions here that change health finish with persPublishHealth, except the
// occupied mark.
persPersonaHealth gHealth[PERS_CREW_POSITIONS] = {};
int (*gClock)() = nullptr;
int gLastTick = 0;
bool gTicked = false;

int now() { return gClock ? gClock() : gameloopTime; }

const float kDeadDeficit = 0.8f;

// The oxygen recovery rate for the G excess e (negative rates raise the deficit).
float recoveryRate(float e)
{
  // With e 0.5 the rate is 0.05 per second, with e 3 it is -0.2 and with e -3 it is -0.6, so
  // negative excess starves three times as fast. The rate peaks at 0.1 for e 0, which the third
  // branch handles.
  if (e > 0.0f && e < 1.0f) return 0.1f * (1.0f - e);
  if (e >= 1.0f) return -0.1f * (e - 1.0f);
  if (e > -1.0f) return 0.1f * (1.0f + e);
  return -0.3f * (-1.0f - e);
}

bool incapacitated(const persPersonaHealth& h) { return h.damage >= 0.7f || h.bleeding >= 0.5f; }

}  // namespace

void persSetPhysiologyClock(int (*clock)())
{
  gClock = clock;
  // Forgetting the last tick makes the next step 0 s long, so times from two different clocks are
  // never subtracted.
  gTicked = false;
}

persPersonaHealth* persGetHealth(int position)
{
  return position >= 0 && position < PERS_CREW_POSITIONS ? &gHealth[position] : nullptr;
}

void persPublishHealth()
{
  LocalPlayerPhysiology p;
  persGetPhysiology(&p.oxygen, &p.energy, &p.pressure, &p.blood);
  persGetHearing(&p.hearing, nullptr);
  localPlayerSetPhysiology(p);
  uint16_t dead = 0, disabled = 0;
  for (unsigned i = 0; i < PERS_CREW_POSITIONS; i++) {
    // Bit i stands for position i in both masks, so uint16_t holds exactly the 16 positions.
    if (persIsCrewDead(i)) dead |= uint16_t(1u << i);
    if (persIsCrewDisabled(i)) disabled |= uint16_t(1u << i);
  }
  localPlayerSetCrewStates(dead, disabled);
}

void persResetPhysiology(persPersonaHealth* health)
{
  if (health) *health = persPersonaHealth{};
  persPublishHealth();
}

void persResetAllPhysiology()
{
  for (persPersonaHealth& h : gHealth) h = persPersonaHealth{};
  persPublishHealth();
}

void persMarkCrewOccupied(unsigned position)
{
  if (position < PERS_CREW_POSITIONS) gHealth[position].occupied = 1;
}

int persIsCrewDead(unsigned position)
{
  return position < PERS_CREW_POSITIONS && gHealth[position].deficit > kDeadDeficit ? 1 : 0;
}

int persIsCrewDisabled(unsigned position)
{
  if (position >= PERS_CREW_POSITIONS) return 0;
  const persPersonaHealth& h = gHealth[position];
  return h.bleeding > 0.375f || h.deficit > kDeadDeficit ? 1 : 0;
}

// The script side's form of the same question.

int persIsCrewIncapacitated()
{
  if (!persGetVehicle()) return 0;
  // On foot only record 0 is asked. In other vehicles one able occupied position is enough for 0,
  // and a crew with no occupied position also gives 0.
  if (persVehicleCategoryIs(VEH_TYPE_PERSON)) return incapacitated(gHealth[0]) ? 1 : 0;
  bool any = false;
  for (const persPersonaHealth& h : gHealth) {
    if (!h.occupied) continue;
    any = true;
    if (!incapacitated(h)) return 0;
  }
  return any ? 1 : 0;
}

int persApplyWound(float x, unsigned position, int kind, int shockOnly)
{
  if (position >= PERS_CREW_POSITIONS || kind < PERS_WOUND_HEAD || kind > PERS_WOUND_LEGS) return 0;
  static const float kShock[4] = {0.025f, 0.0033333f, 0.0016666f, 0.0022222f};
  static const float kBleed[4] = {0.0125f, 0.0016666f, 0.000833333f, 0.0011111f};
  persPersonaHealth& h = gHealth[position];
  // The wound kind indexes both tables, which the range check above keeps within 0..3. A head
  // wound with x 10 gives k 0.25, added to damage, deficit and shock.
  const float k = kShock[kind] * x;
  if (!shockOnly) {
    if (kind == PERS_WOUND_HEAD) {
      h.damage = std::min(h.damage + k, 1.0f);
      h.deficit = std::min(h.deficit + k, 1.0f);
    }
    h.bleeding += kBleed[kind] * x;
    h.shock += k;
  }
  // Energy is spent even for a shock-only hit, while bleeding and lasting shock are left alone.
  h.atp += k + 0.01f * x;
  h.shock = std::min(h.shock, 1.0f);
  h.atp = std::min(h.atp, 1.0f);
  persPublishHealth();
  return 0;
}

int persKillCrew()
{
  if (mlVEHICLE* model = persGetLocalMLModel()) mlSetCrewKilled(model);
  for (persPersonaHealth& h : gHealth) {
    // The deficit is not touched here: the next tick raises it to the damage, and from then on
    // persIsCrewDead answers 1.
    h.damage = 1.0f;
    h.bleeding = 1.0f;
  }
  persPublishHealth();
  lessonPost(TUT_EVENT_DIED, {});
  return 0;
}

void persPhysiologyTick()
{
  persPersonaState& s = *persGetPersonaState();
  const int t = now();
  float dt = gTicked ? float(t - gLastTick) / 1000.0f : 0.0f;
  // The step is held within 0..0.5 s, so a long pause or a clock running backwards cannot cause a
  // jump in health.
  dt = std::min(std::max(dt, 0.0f), 0.5f);
  gLastTick = t;
  gTicked = true;

  s.redout = 0;
  s.blackout = 0.0f;
  const float G = localPlayer().crew.gLoad;
  const bool inVehicle = localPlayer().vehicle != nullptr;
  OBJECT* root = persGetVehicleModel();
  const bool animated = root && (root->flags2 & 0x400);
  float oxygenFactor = 1.0f, atpFactor = 1.0f, pain = 0.0f;
  bool unconscious = false;
  const int current = localPlayer().crewPosition;

  for (int i = 0; i < PERS_CREW_POSITIONS; i++) {
    persPersonaHealth& h = gHealth[i];
    const bool isCurrent = i == current;
    // 1.-3. Brain oxygen.
    if (inVehicle) {
      // Above a deficit of 0.7 blood loss decides instead of G: loss 0 recovers at 0.1 per second,
      // loss 0.5 stands still and more loss keeps sinking.
      const float e = h.deficit <= 0.7f ? G - h.pressure : 2.0f * h.loss;
      float r = recoveryRate(e);
      if (r > 0.0f) r *= (1.5f - h.fatigue) / 1.5f;
      h.deficit -= r * dt;
    }
    // Damage is the floor of the deficit, so lasting harm can never be recovered as oxygen.
    h.deficit = std::min(std::max(h.deficit, h.damage), 1.0f);
    if (h.deficit > kDeadDeficit) {
      // Past the death threshold the excess turns into damage, which in turn raises the floor.
      h.damage = std::min(h.damage + (h.deficit - kDeadDeficit) * dt, 1.0f);
      h.deficit = std::max(h.deficit, h.damage);
    }
    // 4. Redout, blackout and unconsciousness of the current position.
    if (isCurrent) {
      s.redout = G < 0.0f ? 1 : 0;
      // Blackout fades in between 0.3 and 0.5: a deficit of 0.4 gives about 0.5.
      if (h.deficit <= 0.3f) s.blackout = 0.0f;
      else if (h.deficit < 0.5f) s.blackout = (h.deficit - 0.3f) / 0.19999999f;
      else s.blackout = 1.0f;
      if (h.deficit >= 0.7f) {
        unconscious = true;
        oxygenFactor = 0.0f;
      } else if (h.deficit > 0.4f) {
        const float f = (h.deficit - 0.4f) / 0.29999998f;
        oxygenFactor = 1.0f - f * f;
      }
    }
    // 5. Fatigue.
    float q;
    if (animated) {
      q = 0.0f;
      fpFPSGetATPRate(&q, dt);
    } else if (G <= 0.0f) {
      // A positive q rests the crew and a negative one tires it. In the positive G branch the sign
      // turns near G 3.95, here near G -0.95.
      q = 0.003f - 0.03f * (G / 3.0f) * (G / 3.0f);
    } else {
      q = 0.003f - 0.00173f * (G / 3.0f) * (G / 3.0f);
    }
    // Shock is the floor of fatigue, so a wounded position cannot rest below it.
    h.fatigue = std::min(std::max(h.fatigue - q * dt, h.shock), 1.0f);
    // 6. ATP follows fatigue at 0.1 per second.
    const float step = 0.1f * dt;
    if (h.atp > h.fatigue) h.atp = std::max(h.atp - step, h.fatigue);
    else if (h.atp < h.fatigue) h.atp = std::min(h.atp + step, h.fatigue);
    // 7. Energy, unconsciousness and pain of the current position.
    if (isCurrent) {
      atpFactor = std::sqrt(std::max(1.0f - h.atp, 0.0f));
      if (h.atp > 0.8f) unconscious = true;
      pain = h.fatigue >= 1.0f ? 1.0f : 0.0f;
      if (h.shock > pain) pain = h.fatigue;
    }
    // 8. Blood loss follows bleeding with a 30 s half-life.
    if (h.loss < h.bleeding) {
      // The exponential form makes the result independent of the tick length: with bleeding steady
      // at 0.4 and loss 0, 30 s bring the loss to 0.2.
      h.loss += (h.bleeding - h.loss) * (1.0f - std::exp(-0.023104906f * dt));
      h.loss = std::min(h.loss, 1.0f);
    }
    // 9. Blood pressure.
    const float limit = 4.5f * (1.0f - 2.0f * h.loss);
    // Pressure follows G without overshooting, falling twenty times as fast as it rises, so a
    // sudden pull finds it lagging behind.
    if (h.pressure > G) h.pressure = std::max(h.pressure - (1.0f - h.loss) * 45.0f * dt, G);
    else if (h.pressure < G) h.pressure = std::min(h.pressure + (1.0f - h.loss) * 2.25f * dt, G);
    if (limit < 0.0f) {
      h.pressure = limit;
    } else {
      h.pressure = std::max(std::min(h.pressure, limit), -0.5f);
    }
  }

  // 10. Control ability.
  s.pain = pain;
  localPlayerSetControl((1.0f - pain) * oxygenFactor * atpFactor, unconscious);
  persPublishHealth();
  // 11. A trooper dies of total blackout or shock.
  if (current >= 0 && current < PERS_CREW_POSITIONS && persVehicleCategoryIs(VEH_TYPE_PERSON) &&
      !s.trooperKilled && (s.blackout > 0.999f || gHealth[current].shock > 0.99f)) {
    fpFPSKillTrooper();
    s.trooperKilled = 1;
  }
}

int persGetPhysiology(float* oxygen, float* energy, float* pressure, float* blood)
{
  const persPersonaHealth* h = persGetHealth(localPlayer().crewPosition);
  // Without a valid crew position the values of record 0 are reported, so the outputs are filled
  // in either case.
  if (!h) h = &gHealth[0];
  if (oxygen) *oxygen = 1.0f - h->deficit;
  if (energy) *energy = 1.0f - h->atp;
  if (pressure) *pressure = h->pressure;
  if (blood) *blood = 1.0f - h->loss;
  return 0;
}

void persGetHearing(float* hearing, float* threshold)
{
  const persPersonaHealth* h = persGetHealth(localPlayer().crewPosition);
  if (!h) h = &gHealth[0];
  if (hearing) *hearing = 1.0f - h->damage;
  if (threshold) *threshold = 0.5f;
}

