// The rigid body of a thrown or bouncing round: a body of the physics layer that knows its round,
// so that a round striking water splashes and sinks instead of bouncing.
#pragma once

#include "weap/physics.h"

struct weapAmmo;

class ammoPhysicsBody : public physicsBody {
 public:
  explicit ammoPhysicsBody(weapAmmo* round) : round_(round) {}
  // Water ends the round (one splash, no contact joint); any other surface bounces.
  bool handleContact(dContact* contact) override;
  weapAmmo* round() const { return round_; }

 private:
  weapAmmo* round_;
  bool loggedContact_ = false;
};
