// The player seated in a physics model, as the tests put him there.
#pragma once

#include "app/core/localplayer.h"
#include "ml/mlrecords.h"

namespace mltest {
// The physics model of the player's vehicle, as a test seats him in it: assigning a model writes
// the local player's record (the model, and the crew seat the model holds, which the game keeps
// the same as the persona's); null takes him out.
struct LocalModel {
  mlVEHICLE* model = nullptr;
  LocalModel& operator=(mlVEHICLE* m)
  {
    model = m;
    localPlayerSetVehicle(nullptr, m, 0);
    localPlayerSetCrewPosition(m ? m->crewPosition : 0);
    return *this;
  }
  operator mlVEHICLE*() const { return model; }
  mlVEHICLE* operator->() const { return model; }
};
extern LocalModel localModel;  // test_demo_models.cpp
}  // namespace mltest
