// Vehicles of the persona tests: a type, a model tree built node by node and a physics stand-in,
// reached through the persona's vehicle table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/gameloop.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "pers/persvehicle.h"
#include "veh/vehtype.h"

namespace perstest {

struct FakeVehicle {
  std::unique_ptr<vehType> type = std::make_unique<vehType>();
  OBJECT* root = nullptr;
  bool hasPhysics = true;
  int crewValue = 0;
  int destroyed = 0;
  int activity = 0;
  int groundFlag = 0;
};

inline FakeVehicle* fake(const vehVehicle* v) {
  return reinterpret_cast<FakeVehicle*>(const_cast<vehVehicle*>(v));
}
inline vehVehicle* asVehicle(FakeVehicle* f) { return reinterpret_cast<vehVehicle*>(f); }

// The physics "model" of a fake vehicle is the fake itself.
inline FakeVehicle* fakeOfModel(const mlVEHICLE* m) {
  return reinterpret_cast<FakeVehicle*>(const_cast<mlVEHICLE*>(m));
}

inline const persVehicleAccess kFakeAccess = {
    [](const vehVehicle* v) -> vehType* { return fake(v)->type.get(); },
    [](const vehVehicle* v) -> mlVEHICLE* {
      return fake(v)->hasPhysics ? reinterpret_cast<mlVEHICLE*>(fake(v)) : nullptr;
    },
    [](const vehVehicle* v) -> OBJECT* { return fake(v)->root; },
    [](const vehVehicle* v, int entry) -> int {
      return entry == PERS_STATE_DESTROYED ? fake(v)->destroyed : fake(v)->activity;
    },
    [](const vehVehicle*) -> int { return 1; },
    [](const mlVEHICLE* m) -> int { return fakeOfModel(m)->crewValue; },
    [](const mlVEHICLE* m) -> int { return fakeOfModel(m)->groundFlag; },
    [](const mlVEHICLE*, float out[3]) -> int {
      out[0] = out[1] = out[2] = 0.0f;
      return 0;
    },
};

// Model trees: nodes owned by the test.
class Tree {
 public:
  OBJECT* node(const char* name, OBJECT* parent = nullptr, uint32_t kind = 0) {
    nodes_.push_back(std::make_unique<OBJECT>());
    OBJECT* n = nodes_.back().get();
    std::memset(n, 0, sizeof *n);
    std::strncpy(n->name, name, sizeof n->name - 1);
    n->flags = kind | OBJECT_VISIBLE;
    obMatrixIdentity(&n->matrix);
    if (parent) obAppendChild(parent, n);
    return n;
  }
  OBJECT* dof(int id, OBJECT* parent, const char* name = "dof") {
    OBJECT* n = node(name, parent, OBJECT_DOF);
    dofs_.push_back(std::make_unique<OBDOF>());
    OBDOF* d = dofs_.back().get();
    std::memset(d, 0, sizeof *d);
    d->id = uint16_t(id);
    obMatrixIdentity(&d->toLocal);
    obMatrixIdentity(&d->fromLocal);
    obMatrixIdentity(&d->directMatrix);
    n->dof = d;
    return n;
  }

 private:
  std::vector<std::unique_ptr<OBJECT>> nodes_;
  std::vector<std::unique_ptr<OBDOF>> dofs_;
};

// Every test starts with no vehicle, healthy crews and the fake vehicle table.
class PersonaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persSetVehicleAccess(&kFakeAccess);
    persEnterVehicle(nullptr, 0);
    persResetAllPhysiology();
    persResetGLoad();
    gameloopTime = 100000;
    persSetPhysiologyClock([] { return gameloopTime; });
  }
  void TearDown() override {
    persEnterVehicle(nullptr, 0);
    persSetVehicleAccess(nullptr);
    persSetPhysiologyClock(nullptr);
  }
  // A vehicle whose position 1 ("posit1") has the full head chain with the eye at `eyeAt`.
  FakeVehicle& vehicleWithEye(int category, const float eyeAt[3] = nullptr) {
    FakeVehicle& v = *vehicles_.emplace_back(std::make_unique<FakeVehicle>());
    v.type->Type = category;
    v.root = tree_.node("root");
    OBJECT* posit = tree_.node("posit1", v.root);
    OBJECT* head = tree_.dof(50, posit, "head");
    OBJECT* turn = tree_.dof(52, head, "turn");
    OBJECT* eye = tree_.dof(51, turn, "eye");
    if (eyeAt) {
      OBDOF* d = static_cast<OBDOF*>(eye->dof);
      for (int i = 0; i < 3; i++) d->fromLocal.e[12 + i] = eyeAt[i];
    }
    return v;
  }
  // Advances the clock and runs one physiology step.
  void tick(int ms) {
    gameloopTime += ms;
    persPhysiologyTick();
  }
  // Steps the physiology for the given seconds in 100 ms ticks.
  void run(float seconds) {
    for (int i = 0, n = int(seconds * 10.0f + 0.5f); i < n; i++) tick(100);
  }

  Tree tree_;
  std::vector<std::unique_ptr<FakeVehicle>> vehicles_;
};

}  // namespace perstest
