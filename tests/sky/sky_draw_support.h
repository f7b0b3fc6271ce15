// What the sky module's drawing tests share: a GL window over the demo data with the object store,
// the lights and the light files up and the camera looking straight up; a water-sized square
// overhead.
#pragma once

#include <cstring>

#include "../ogl/tex_fixture.h"
#include "app/core/file.h"
#include "app/gameloop.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "support/data_dir.h"
#include "test_sky_prefs.h"

namespace skytest {

class DemoSkyTest : public TexTest {
 protected:
  void SetUp() override {
    TexTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    prefs.open();
    fileSetDataPrefix(qx3test::demoDataRoot().c_str());
    obStoreInit();
    obDrawInit();
    ASSERT_EQ(obLightInit(), 1);
    rnCameraReset();
    rnInitFog();
    // Turned half round its x axis the camera looks straight up (render z points down).
    piMATRIX up = identity();
    up.m[1][1] = up.m[2][2] = -1.0f;
    piSetViewMatrix(&up);
    piSetProjection(piFloatToDword(90.0f), 1.0f, 20000.0f);
    gameloopTime = 1000;
    ASSERT_EQ(3, trnLoadLightFiles());
  }
  void TearDown() override {
    trnSkyFree();
    trnWaterFree();
    trnFreeLightFiles();
    obLightFree();
    obFlushDeferred();
    obMgrReset();
    prefs.close();
    TexTest::TearDown();
  }
  PrefsStore prefs;
};

// A 100 x 100 square 50 units overhead (render z points down), as two triangles with the texture
// and no material.
inline OBJECT* overheadSquare(int texture) {
  OBJECT* o = obNewObject();
  o->flags = OBJECT_VISIBLE | OBJECT_TRIANGLELIST;
  o->vertexCount = 6;
  obAllocVertices(o);
  const float corners[6][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, -50}, {50, 50}, {-50, 50}};
  for (int i = 0; i < 6; ++i) {
    piUNIFIED_VERTEX& v = o->vertices[i];
    memset(&v, 0, sizeof v);
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = -50.0f;
    v.nz = 1.0f;
    v.color = 0xFFFFFFFFu;
    v.u = (corners[i][0] + 50) / 100;
    v.v = (corners[i][1] + 50) / 100;
  }
  o->texture = texture;
  o->materialId = -1;
  return o;
}

// A grass holder of the field number, 20 units overhead (seen from below), handed to the grass
// module and fitted in one update frame.
inline OBJECT* fittedGrassHolder(int16_t field) {
  OBJECT* holder = obNewObject();
  holder->flags = OBJECT_VISIBLE;
  holder->flags2 = 0x80000000u;
  holder->layer = field;
  obMatrixIdentity(&holder->matrix);
  holder->matrix.m[3][2] = -20.0f;
  grassAddObject(holder);
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 1;
  grassUpdate();
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 0;
  return holder;
}

}  // namespace skytest
