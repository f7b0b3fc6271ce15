// Vehicle animation: the named states of a vehicle (gear, flaps, hatches, engines, "hulk" ...) and
// the per-frame state pass that turns their values into smoothed positions and model-group
// switches.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "ml/mlvars.h"

namespace {

// The state index of a name in the type's table, or -1.
int findState(const vehType* type, const char* name) {
  if (!type || !name) return -1;
  for (int i = 0; i < VEH_MAX_STATES; ++i) {
    if (!type->States[i].Name[0]) continue;
    if (std::strncmp(type->States[i].Name, name, sizeof type->States[i].Name) == 0) return i;
  }
  return -1;
}

// Moves a position toward its target by at most dt * 1000 / timeMs (time 0 reaches it at once).
float approach(float position, float target, float dt, uint32_t timeMs) {
  if (timeMs == 0) return target;
  const float step = dt * 1000.0f / float(timeMs);
  if (target > position) return position + step < target ? position + step : target;
  if (target < position) return position - step > target ? position - step : target;
  return position;
}

// A point through a matrix (row vectors: p x M).
void transformPoint(float out[3], const float p[3], const piMATRIX& m) {
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
}

// The inverse of a rotation and translation: the transposed rotation and the translation -t x R^T.
piMATRIX rigidInverse(const piMATRIX& m) {
  piMATRIX r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
  for (int j = 0; j < 3; ++j) r.m[3][j] = -(m.m[3][0] * m.m[j][0] + m.m[3][1] * m.m[j][1] + m.m[3][2] * m.m[j][2]);
  r.m[3][3] = 1;
  return r;
}

// Shows or hides the listed state groups of the model.
void showGroups(OBJECT* const* list, int count, bool show) {
  for (int i = 0; i < count && i < ML_GROUP_SIZE; ++i) {
    if (!list[i]) continue;
    if (show)
      obShowTree(list[i]);
    else
      obHideTree(list[i]);
  }
}

void switchGear(const mlObjectData* d, bool down) {
  showGroups(d->groups[ML_GROUP_GEARDN], d->groupCounts[ML_GROUP_GEARDN], down);
  showGroups(d->groups[ML_GROUP_GEARUP], d->groupCounts[ML_GROUP_GEARUP], !down);
}

void switchFlaps(const mlObjectData* d, bool down) {
  showGroups(d->groups[ML_GROUP_FLAPDN], d->groupCounts[ML_GROUP_FLAPDN], down);
  showGroups(d->groups[ML_GROUP_FLAPUP], d->groupCounts[ML_GROUP_FLAPUP], !down);
}

void switchEngine(const mlObjectData* d, int engine, bool fast) {
  showGroups(d->engineFast[engine - 1], d->engineFastCounts[engine - 1], fast);
  showGroups(d->engineSlow[engine - 1], d->engineSlowCounts[engine - 1], !fast);
}

// The dofstate and effect entries: the targets and transit times of the animated parts.
void applyDofEntry(VEH_ANIM& a, const VEHICLE_STATE& e, uint32_t value) {
  const int p1 = e.Param1, p2 = e.Param2;
  switch (e.SubKind) {
    case VEH_SUB_GEAR:
      a.gearTarget = value == 1;
      a.gearTime = uint32_t(p1);
      break;
    case VEH_SUB_FLAP:
      if (value == 1) a.flapTarget = uint32_t(p1);
      a.flapTime = uint32_t(p2);
      break;
    case VEH_SUB_PROP:
      // Engines and slots are numbered from 1; an index outside the table is ignored.
      if (p1 >= 1 && p1 <= VEH_ANIM_ENGINES) {
        a.engineRunning[p1 - 1] = int32_t(value);
        a.propRpm[p1 - 1] = float(p2);
      }
      break;
    case VEH_SUB_CANOPY:
      if (p1 >= 1 && p1 <= VEH_MAX_GUNS) {
        a.canopyTarget[p1 - 1] = value == 1;
        a.canopyTime[p1 - 1] = uint32_t(p2);
      }
      break;
    case VEH_SUB_HATCH:
      if (p1 >= 1 && p1 <= VEH_MAX_GUNS) {
        a.hatchTarget[p1 - 1] = value == 1;
        a.hatchTime[p1 - 1] = uint32_t(p2);
      }
      break;
    case VEH_SUB_BOMBBAYDOOR:
      a.bombBayTarget = value != 0;
      a.bombBayTime = uint32_t(p1);
      break;
    case VEH_SUB_DIVEBRAKE:
      a.diveBrakeTarget = value == 1;
      a.diveBrakeTime = uint32_t(p1);
      break;
    case VEH_SUB_CRASHEXPLOSION:
      if (value == 1) a.crashExplosion = 1;
      break;
    case VEH_SUB_CRASHEJECTRIDERS:
      a.crashEjectRiders = value == 1;
      break;
    default:
      break;
  }
}

}  // namespace

int vehtypeFindStateIndex(const vehType* type, const char* name) { return findState(type, name); }

bool vehStateBlockedByCrew(const vehVehicle* v, int index) {
  if (!v->ml || !v->type) return false;
  const int crew = vehPhysics().crewPosition(v->ml);
  const int filter = v->type->States[index].CrewStation;
  return crew != 0 && crew != filter;
}

int vehanimUpdateStates(vehVehicle* v, bool driveJoints) {
  if (!v || !v->type || !v->model || !v->model->root) return 0;
  VEH_ANIM& a = v->anim;
  OBJECT* root = v->model->root;
  const int32_t now = vehNow();
  const float dt = float(now - v->drawnTime) / 1000.0f;
  a.flapTarget = 0;
  // 1. The entries, in table order.
  for (int i = 0; i < VEH_MAX_STATES; ++i) {
    const VEHICLE_STATE& e = v->type->States[i];
    switch (e.Kind) {
      case VEH_STATE_DOF:
      case VEH_STATE_EFFECT:
        applyDofEntry(a, e, v->states[i]);
        break;
      case VEH_STATE_SMOKE:
        if (e.Param1 != 0) applyDofEntry(a, e, v->states[i]);
        break;
      case VEH_STATE_SOUND:
        vehsndStateHandler(v, e, v->crashed ? 0 : v->states[i], v->prevStates[i]);
        break;
      case VEH_STATE_VISDAMAGE:
        vehanimApplyVisDamageState(v, e, v->states[i], v->prevStates[i]);
        break;
      default:
        break;
    }
  }
  // 2. The smoothed positions and the group switches on their thresholds.
  const float gearBefore = a.gear, flapBefore = a.flap;
  a.gear = approach(a.gear, float(a.gearTarget), dt, a.gearTime);
  a.bombBay = approach(a.bombBay, float(a.bombBayTarget), dt, a.bombBayTime);
  a.diveBrake = approach(a.diveBrake, float(a.diveBrakeTarget), dt, a.diveBrakeTime);
  if ((gearBefore >= 0.1f) != (a.gear >= 0.1f)) switchGear(v->model, a.gear >= 0.1f);
  a.gearDof = a.gear;
  a.flap = approach(a.flap, float(a.flapTarget), dt, a.flapTime);
  if ((flapBefore >= 0.2f) != (a.flap >= 0.2f)) switchFlaps(v->model, a.flap >= 0.2f);
  a.flapDof = a.flap;
  for (int i = 0; i < VEH_MAX_GUNS; ++i) {
    a.canopy[i] = approach(a.canopy[i], float(a.canopyTarget[i]), dt, a.canopyTime[i]);
    a.hatch[i] = approach(a.hatch[i], float(a.hatchTarget[i]), dt, a.hatchTime[i]);
    a.canopyDof[i] = a.canopy[i];
    a.hatchDof[i] = a.hatch[i];
  }
  a.bombBayDof = a.bombBay;
  a.diveBrakeDof = a.diveBrake;
  // 3. Engines: the fast and slow groups, and the propellers' turn.
  for (int e = 0; e < VEH_ANIM_ENGINES; ++e) {
    if ((a.engineRunning[e] != 0) != (a.enginePrevRunning[e] != 0)) switchEngine(v->model, e + 1, a.engineRunning[e] != 0);
    a.enginePrevRunning[e] = a.engineRunning[e];
    if (a.engineRunning[e] == 1) {
      // The phase keeps its fraction however far the propeller turned in the frame.
      a.propPhase[e] += a.propRpm[e] / 60.0f * dt;
      a.propPhase[e] -= std::floor(a.propPhase[e]);
    }
  }
  // 4. The damage and fire effects, then the model's DOF nodes.
  vehfxUpdate(v);
  vehanimSmoothTurrets(v, now);
  if (driveJoints) vehanimDriveDofs(v, root);
  std::memcpy(v->prevStates, v->states, sizeof v->prevStates);
  a.stateFlags |= VEH_ANIM_STATES_RUN;
  return 0;
}

float vehanimSmoothClamped(float value, float target, float step) {
  if (target > value) value = value + step < target ? value + step : target;
  else if (target < value) value = value - step > target ? value - step : target;
  return value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

float vehanimSmoothWrapped(float value, float target, float step) {
  float t = target < 0 ? target + 1.0f : target;
  float c = value < 0 ? value + 1.0f : value;
  float d = t - c;
  if (d == 0) return value;
  if (d > 0.5f) d -= 1.0f;
  else if (d < -0.5f) d += 1.0f;
  const float move = (d < 0 ? -d : d) < step ? (d < 0 ? -d : d) : step;
  c += d < 0 ? -move : move;
  if (c > 1.0f) {
    c -= 1.0f;
    if (c > 1.0f) c = 1.0f;
  } else if (c < 0.0f) {
    c += 1.0f;
    if (c < 0.0f) c = 0.0f;
  }
  return c;
}

void vehanimSmoothTurrets(vehVehicle* v, int32_t now) {
  if (!v->type) return;
  auto stepOf = [&](int32_t stamp, float r) {
    if (!(r > 0)) return 0.0f;
    const float f = (r - 0.75f) / r;
    return float(now - stamp) / 1000.0f * (f > 0.75f ? f : 0.75f) / r;
  };
  for (int k = 0; k < VEH_MAX_GUNS; ++k) {
    if (v->traverseStamp[k] != now) {
      const float step = stepOf(v->traverseStamp[k], v->type->TraverseRate[k]);
      v->traverse[k] = v->type->TurretType[k] == 1 ? vehanimSmoothWrapped(v->traverse[k], v->traverseTarget[k], step)
                                                   : vehanimSmoothClamped(v->traverse[k], v->traverseTarget[k], step);
      v->traverseStamp[k] = now;
    }
    if (v->elevationStamp[k] != now) {
      const float step = stepOf(v->elevationStamp[k], v->type->ElevationRate[k]);
      v->elevation[k] = vehanimSmoothClamped(v->elevation[k], v->elevationTarget[k], step);
      v->elevationStamp[k] = now;
    }
  }
}

void vehanimDecayRecoil(vehVehicle* v) {
  const int32_t now = vehNow();
  for (int k = 0; k < VEH_MAX_GUNS; ++k) {
    VEH_ANIM& a = v->anim;
    if (a.recoilStart[k] == 0) continue;
    // A mount without a recoil time does not recoil.
    if (!(a.recoilTau[k] > 0)) {
      a.recoil[k] = 0;
      a.recoilStart[k] = 0;
      continue;
    }
    const int32_t t = now - a.recoilStart[k] > 0 ? now - a.recoilStart[k] : 0;
    const float s = float(t) * 0.001f;
    a.recoil[k] = 2.7182817f / a.recoilTau[k] * s * std::exp(-s / a.recoilTau[k]);
    if (a.recoil[k] < 0.001f && t >= 1) {
      a.recoil[k] = 0;
      a.recoilStart[k] = 0;
    }
  }
}

namespace {

// The drive's walk below a node; the crew position (-1 for a remote vehicle) and whether it is not
// the first are asked once for the whole tree.
void driveDofs(vehVehicle* v, OBJECT* node, bool second, int crew) {
  const VEH_ANIM& a = v->anim;
  for (; node; node = node->sibling) {
    // The walk waits on memory more than it computes: the next nodes are asked for early.
    __builtin_prefetch(node->sibling);
    __builtin_prefetch(node->child);
    if ((node->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && node->dof) {
      const OBDOF* dof = static_cast<const OBDOF*>(node->dof);
      const int id = dof->id, k = dof->instance;
      const bool slot16 = k >= 0 && k < VEH_MAX_GUNS;
      const bool ownTurret = v->ml && slot16 && v->type && v->type->MultiCrew[k] == crew;
      switch (id) {
        case 48: obSetDofValue(node, a.gearDof, 0, 0); break;
        case 47: obSetDofValue(node, a.flapDof, 0, 0); break;
        case 49: if (slot16) obSetDofValue(node, a.canopyDof[k], 0, 0); break;
        case 53: if (slot16) obSetDofValue(node, a.hatchDof[k], 0, 0); break;
        case 54: obSetDofValue(node, a.bombBayDof, 0, 0); break;
        case 35: obSetDofValue(node, a.diveBrakeDof, 0, 0); break;
        case 125: if (a.motionFrame == 1 && k >= 0 && k < VEH_ANIM_WHEELS) obSetDofValue(node, a.wheelPhase[k], 0, 1); break;
        case 39: case 40: if (a.motionFrame == 1) obSetDofValue(node, a.aileron, 0, 0); break;
        case 41: if (a.motionFrame == 1) obSetDofValue(node, a.elevator, 0, 0); break;
        case 42: if (a.motionFrame == 1) obSetDofValue(node, a.rudder, 0, 0); break;
        case 130: if (slot16) obSetDofValue(node, a.recoil[k], 0, 0); break;
        case 43: case 46: if (second && k >= 0 && k < VEH_ANIM_ENGINES) obSetDofValue(node, a.propPhase[k], 0, 0); break;
        case 55:
          if (second && slot16 && !ownTurret && v->type->TurretType[k] == 1) obSetDofValue(node, v->traverse[k], 1, 1);
          break;
        case 57: case 58:
          if (second && slot16 && !ownTurret && v->type->TurretType[k] == 2) obSetDofValue(node, v->traverse[k], 0, 1);
          break;
        case 56: case 59:
          if (second && slot16 && !ownTurret && (v->type->TurretType[k] == 1 || v->type->TurretType[k] == 2))
            obSetDofValue(node, v->elevation[k], 0, 1);
          break;
        default: break;
      }
    }
    const bool skipLod = (node->flags & OBJECT_SKIPDRAWING) && (node->flags & OBJECT_NOTOBJECT) == OBJECT_LOD &&
                         !(node->flags2 & (0x80u | 0x10000u));
    const bool skipMarked = (node->flags2 & 0x40000u) && !(node->flags2 & 0x80u);
    if (!skipLod && !skipMarked && node->child) driveDofs(v, node->child, second, crew);
  }
}

}  // namespace

void vehanimDriveDofs(vehVehicle* v, OBJECT* node) {
  const int crew = v->ml ? vehPhysics().crewPosition(v->ml) : -1;
  driveDofs(v, node, !v->ml || crew != 0, crew);
}

int vehanimUpdateMotion(vehVehicle* v) {
  if (!v || !v->model) return 0;
  VEH_ANIM& a = v->anim;
  a.motionFrame = 1;
  const float dt = float(vehNow() - v->drawnTime) / 1000.0f;
  // The drawn attitude matrix; forward is the body's y axis.
  float m[16];
  double drawn[3];
  vehDrawnAttitudeOf(v, drawn);
  const float angles[3] = {float(drawn[1]), float(drawn[0]), float(drawn[2])};
  mathEulerToPiMatrix(m, 0, angles);
  const double vel[3] = {v->velocity[0], v->velocity[1], v->velocity[2]};
  const double forward = vel[0] * m[4] + vel[1] * m[5] + vel[2] * m[6];
  const double d = forward * dt;
  auto frac = [](double x) { return float(x - std::floor(x)); };
  a.trackPhase[0] = frac(a.trackPhase[0] + d);
  a.trackPhase[1] = frac(a.trackPhase[1] + 1.001 * d);
  // The tracks' texture and the connected parts follow the phase as it stands now, whenever they
  // are brought along: out of sight they wait for the frame that shows them.
  if (!v->outOfSight) vehanimUpdateMeshes(v, v->type && v->type->Type == VEH_TYPE_SEA);
  // Each wheel turns by the distance over its circumference.
  int wheels = 0;
  for (int i = 0; i < VEH_ANIM_WHEELS; ++i) {
    const float r = v->model->jointRadius[i];
    if (r > 0) {
      a.wheelPhase[i] = frac(a.wheelPhase[i] + d / (double(r) * 2 * M_PI));
      ++wheels;
    }
    a.wheelPhase[i] = frac(a.wheelPhase[i]);
  }
  // The first ten metres are told once: from then on its wheels and tracks run with it.
  if (!(a.stateFlags & VEH_ANIM_MOTION_REPORTED)) {
    a.travelled += float(std::fabs(d));
    if (a.travelled >= 10.0f) {
      a.stateFlags |= VEH_ANIM_MOTION_REPORTED;
      std::printf("[vehanimUpdateMotion] vehicle %d (%s): %d wheels and %d track parts turn with its travel\n",
                  int(v->id), v->type ? v->type->Id : "?", wheels, v->model->trackMoverCount);
    }
  }
  // The control surfaces a remote pilot must be holding, from the motion.
  double h = forward >= 10 ? 1.0 : (forward / 20) * (forward / 20);
  if (h < 0.001) h = 0.001;
  a.prevAileron = a.aileron;
  a.prevElevator = a.elevator;
  a.prevRudder = a.rudder;
  auto clamp1 = [](double x) { return float(x > 1 ? 1 : x < -1 ? -1 : x); };
  float aileron = clamp1(v->angularRate[0] * h / 1.4137167);
  // Body velocity: the world velocity (forward raised to at least 0.001) through the inverse
  // attitude.
  const double wv[3] = {vel[0], vel[1] < 0.001 ? 0.001 : vel[1], vel[2]};
  const double bx = wv[0] * m[0] + wv[1] * m[1] + wv[2] * m[2];
  const double by = wv[0] * m[4] + wv[1] * m[5] + wv[2] * m[6];
  const double bz = wv[0] * m[8] + wv[1] * m[9] + wv[2] * m[10];
  float elevator = 0, rudder = 0;
  if (by >= 0.001) {
    elevator = clamp1(-bz / by * 2.5 * h);
    rudder = clamp1(-bx / by * 7.5 * h);
  }
  // Smoothed over a tenth of a second.
  const float H = dt >= 0.0001f ? 0.1f / dt : 0.0f;
  a.aileron = (H * a.prevAileron + aileron) / (H + 1);
  a.elevator = (H * a.prevElevator + elevator) / (H + 1);
  a.rudder = (H * a.prevRudder + rudder) / (H + 1);
  if (!v->ml) vehanimDecayRecoil(v);
  return 0;
}

void vehanimUpdateMeshes(vehVehicle* v, bool withConnected) {
  if (!v || !v->model) return;
  const mlObjectData* d = v->model;
  if (withConnected && d->connectionCount > 0) {
    // The connected parts are read through their nodes' matrices.
    vehPoseModel(v);
    for (int i = 0; i < d->connectionCount; ++i) {
      const mlCONNECTION& c = d->connections[i];
      if (!c.node || !c.partner || c.pairCount <= 0) continue;
      // The partner's vertices through its matrix, then back through the inverse of the node's.
      const piMATRIX inverse = rigidInverse(c.node->matrix);
      const OBSTREAM from = obGetBasePositions(c.partner);
      const OBSTREAM to = obGetEditablePositions(c.node);
      if (!from.ptr || !to.ptr) continue;
      for (int k = 0; k < c.pairCount && k < 32; ++k) {
        const int mine = c.pairs[k][0], theirs = c.pairs[k][1];
        if (mine < 0 || mine >= c.node->vertexCount || theirs < 0 || theirs >= c.partner->vertexCount) continue;
        const float* p = reinterpret_cast<const float*>(static_cast<const char*>(from.ptr) + size_t(theirs) * size_t(from.stride));
        float world[3], local[3];
        transformPoint(world, p, c.partner->matrix);
        transformPoint(local, world, inverse);
        std::memcpy(static_cast<char*>(to.ptr) + size_t(mine) * size_t(to.stride), local, sizeof local);
      }
      obVerticesChanged(c.node);
    }
  }
  for (int i = 0; i < d->trackMoverCount; ++i) {
    const mlTRACK_MOVER& t = d->trackMovers[i];
    OBJECT* n = t.node;
    if (!n || !(n->flags & OBJECT_VISIBLE) || (n->flags & OBJECT_SKIPDRAWING) || t.track < 1 || t.track > 2) continue;
    const double x = double(v->anim.trackPhase[t.track - 1]) * double(t.scroll);
    const float shift = float(x - std::floor(x));
    const OBSTREAM base = obGetBaseTexCoords(n);
    const OBSTREAM edit = obGetEditableTexCoords(n);
    if (!base.ptr || !edit.ptr) continue;
    for (int k = 0; k < n->vertexCount; ++k) {
      const float* b = reinterpret_cast<const float*>(static_cast<const char*>(base.ptr) + size_t(k) * size_t(base.stride));
      float* e = reinterpret_cast<float*>(static_cast<char*>(edit.ptr) + size_t(k) * size_t(edit.stride));
      e[1] = b[1] - shift;
    }
    obVerticesChanged(n);
  }
}

int vehanimUpdateOwn(vehVehicle* v) {
  if (!v || !v->model) return 0;
  for (int t = 0; t < 2; ++t) {
    float travel = 0;
    mlGetTrackPosition(&travel, t);
    v->anim.trackPhase[t] = float(travel - std::floor(travel));
  }
  vehanimUpdateMeshes(v, true);
  vehanimDecayRecoil(v);
  // The tracks' first ten metres are told once: the track parts run with them from then on.
  float travel = 0;
  mlGetTrackPosition(&travel, 0);
  if (!(v->anim.stateFlags & VEH_ANIM_TRACKS_REPORTED) && std::fabs(travel) >= 10.0f && v->model->trackMoverCount > 0) {
    v->anim.stateFlags |= VEH_ANIM_TRACKS_REPORTED;
    std::printf("[vehanimUpdateOwn] %s: the tracks ran %.1f m, %d track parts run with them\n",
                v->type ? v->type->Id : "?", double(travel), v->model->trackMoverCount);
  }
  return 0;
}

int vehanimInit(vehVehicle* v) {
  if (!v || !v->model || !v->model->root) return 0;
  vehanimUpdateStates(v);
  switchGear(v->model, v->anim.gear >= 0.1f);
  switchFlaps(v->model, v->anim.flap >= 0.2f);
  for (int e = 0; e < VEH_ANIM_ENGINES; ++e) switchEngine(v->model, e + 1, v->anim.engineRunning[e] == 1);
  return 0;
}

void vehanimStopSounds(vehVehicle* v) {
  if (!v) return;
  vehsndStopAll(v);
  vehFireForget(v);
}

void vehGetOpenings(const vehVehicle* vehicle, int position, float* canopy, float* hatch) {
  float c = 0.0f, h = 0.0f;
  if (vehicle && position >= 0 && position < 16) {
    c = vehicle->anim.canopy[position];
    h = vehicle->anim.hatch[position];
  }
  if (canopy) *canopy = c;
  if (hatch) *hatch = h;
}
