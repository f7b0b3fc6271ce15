// Vehicles of the persona tests: real vehicle records with a type, a physics model and a model
// tree built node by node.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/core/localplayer.h"
#include "app/gameloop.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "ml/mlrecords.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace perstest {

// A vehicle record of the vehicle manager with its type, physics model and object data, read by
// the persona through the vehicle manager's and the physics model's own accessors.
struct TestVehicle {
  std::unique_ptr<vehType> type = std::make_unique<vehType>();
  std::unique_ptr<mlVEHICLE> physics = std::make_unique<mlVEHICLE>();
  std::unique_ptr<mlObjectData> objectData = std::make_unique<mlObjectData>();
  std::unique_ptr<vehVehicle> record = std::make_unique<vehVehicle>();
  OBJECT*& root = objectData->root;

  TestVehicle() {
    record->type = type.get();
    record->ml = physics.get();
    record->model = objectData.get();
    physics->vehicle = record.get();
    physics->objectData = objectData.get();
  }
  // The crew-position value the physics model holds (0 any, 1 driver or pilot, 2 second man).
  void setCrewValue(int value) { physics->crewPosition = value; }
  // A remote-like record: no physics model.
  void dropPhysics() { record->ml = nullptr; }
};

inline vehVehicle* asVehicle(TestVehicle* v) { return v->record.get(); }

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
    persEnterVehicle(nullptr, 0);
    persResetAllPhysiology();
    localPlayerSetGLoad(1.0f);
    gameloopTime = 100000;
    persSetPhysiologyClock([] { return gameloopTime; });
  }
  void TearDown() override {
    persEnterVehicle(nullptr, 0);
    persSetPhysiologyClock(nullptr);
  }
  // A vehicle whose position 1 ("posit1") has the full head chain with the eye at `eyeAt`.
  TestVehicle& vehicleWithEye(int category, const float eyeAt[3] = nullptr) {
    TestVehicle& v = *vehicles_.emplace_back(std::make_unique<TestVehicle>());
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
  std::vector<std::unique_ptr<TestVehicle>> vehicles_;
};

}  // namespace perstest
