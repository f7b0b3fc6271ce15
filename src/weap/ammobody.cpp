// Bodies of physical rounds: their set-up from the round's type and a seed both clients share,
// and their contact with water.
#include "weap/ammobody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fx/fx.h"
#include "ob/ob.h"
#include "weap/weap.h"

bool ammoPhysicsBody::handleContact(dContact* contact) {
  void* data = dGeomGetData(contact->geom.g2);
  if (data == nullptr) data = dGeomGetData(contact->geom.g1);
  OBJECT* touched = static_cast<OBJECT*>(data);
  if (touched == nullptr || !vehIsWaterObject(touched)) {
    // The first touch of a relayed round is logged (what another player's grenade does shows).
    if (round_ && (round_->flags & WEAP_ROUND_GHOST) && !loggedContact_) {
      loggedContact_ = true;
      double at[3];
      GetPosition(at);
      printf("[weapAmmo] relayed %s touched %s at (%.1f, %.1f, %.1f)\n", round_->type ? round_->type->name : "?",
             touched ? touched->name : "the ground", at[0], at[1], at[2]);
    }
    return physicsBody::handleContact(contact);
  }
  // Water: one splash where the round went in; it sinks through and ends at its next update.
  if (round_ && !(round_->state & WEAP_STATE_FINISHED)) {
    double at[3];
    GetPosition(at);
    const FLOAT64VECTOR p{at[0], at[1], at[2]};
    const piVECTOR down{0.0f, 0.0f, -1.0f};
    fxSpawnEffect("watersplash", &p, &down, 0);
    fxSoundPlayAt("sounds/grenadesplash.wav", 5.0f, 100.0f, 1, at[0], at[1], at[2]);
    round_->state |= WEAP_STATE_FINISHED;
  }
  return false;
}

void weapCreateAmmoBody(weapAmmo* round, uint32_t seed) {
  if (round == nullptr || round->type == nullptr) return;
  const weapAmmoType* t = round->type;
  auto unit = [&seed]() {
    mathLcgNext(&seed);
    return (double(int32_t(seed)) / 2147483648.0 + 1.0) * 0.5;
  };
  // The relayed copy carries the velocity in single precision: both clients start from that.
  for (double& v : round->velocity) v = double(float(v));
  const double* v = round->velocity;
  double spin[3] = {v[1], -v[0], 0.0};
  const double across = std::sqrt(spin[0] * spin[0] + spin[1] * spin[1]);
  for (int c = 0; c < 3; ++c) {
    spin[c] = across > 0 ? spin[c] / across * t->grenaderotaterate : 0.0;
    spin[c] += unit() * 0.2 * t->grenaderotaterate;
  }
  round->fuzeDelay = static_cast<float>(t->fuzetime + unit());
  if (physicsGetWorld() == nullptr) return;  // no physics world: the round waits where it is
  auto* body = new ammoPhysicsBody(round);
  round->body = body;
  body->SetAngularVel(spin);
  OBJECT* shape = t->model ? t->model->child : nullptr;
  const double centre[3] = {t->modelcmx, t->modelcmy, t->modelcmz};
  body->SetMass(t->weight > 0 ? t->weight : 1.0, centre, t->unitinertiaxx, t->unitinertiayy, t->unitinertiazz,
                t->unitinertiaxy, t->unitinertiaxz, t->unitinertiayz, shape);
  if (shape) {
    body->SetCapsuleGeom(shape);
  } else {
    // A type without a shape model rolls as a small ball.
    body->colliders->AddSphere(0.05);
    body->colliders->SetBody(body->body);
  }
  double q[4];
  physicsQuatFromAxisAngle(q, v, t->grenadeorient);
  body->SetQuaternion(q);
  // The restitution comes from the ammunition file: above 1 every bounce would gain energy, and a
  // value that is no number would poison the body.
  const float restitution = t->grenaderestitution;
  body->SetBounce(std::isfinite(restitution) ? std::clamp(restitution, 0.0f, 1.0f) : 0.0f);
  body->SetWorldPosition(WorldPosition_m{round->position[0], round->position[1], round->position[2]});
  body->SetLinearVel(v);
}
