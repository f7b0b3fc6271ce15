// Private state of the OpenGL layer shared by its source files.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>

#include "ogl/ogl.h"

#define OGL_STAGE_CACHE 9  // stages held by the texture-stage cache

struct OGLSTATE {
  bool initialised = false;
  uint32_t renderState[PI_RENDER_STATES];
  bool renderLock[PI_RENDER_STATES];
  bool texturingLock = false;
  bool materialLock = false;
  bool worldLock = false, viewLock = false, projectionLock = false, textureMatrixLock = false;
  uint32_t stageState[OGL_STAGE_CACHE][PI_STAGE_STATES];
  int activeUnit = 0;
  int boundTexture[PI_TEXTURE_STAGES];
  bool texture2DOn[PI_TEXTURE_STAGES];
  int boundTexture3D = -1;
  uint32_t blendSrc = 0, blendDst = 0;
  uint32_t alphaFunc = 0;
  float alphaRef = 0.0f;

  // Tables.
  TEXTURE* textures = nullptr;
  std::deque<TEXTURE*> freeTextures;
  piTEXTURE3D* textures3D = nullptr;
  int texture3DCount = 0;
  MATERIAL* materials = nullptr;
  int materialCount = 0;
  int currentMaterial = -1;
  int defaultMaterial = -1;
  int foliageMaterial = -1;
  piLIGHT* lights = nullptr;
  int lightCapacity = 0;
  int lightCount = 0;
  pthread_mutex_t* textureMutex = nullptr;
  pthread_mutex_t* materialMutex = nullptr;

  // Matrices and viewport.
  piMATRIX view, world, projection, textureMatrix, baseView, camera;
  std::deque<piMATRIX> stacks[5];
  int matrixMode = 0;  // 0: none recorded
  int viewport[4] = {0, 0, 0, 0};
  float depthNear = 0.0f, depthFar = 1.0f;
  float fieldOfView = 90.0f;
  float horizontalAngle = 1.5707964f;
  float nearDistance = 1.0f, farDistance = 1000000.0f;

  // Statistics.
  int points = 0, lines = 0, triangles = 0, vertices = 0;
  long long primitiveSum = 0;
  int histogram[2][257];
  int drawCalls[2] = {0, 0};
  // Since the start, never reset (the frame's counts above are reset during a frame).
  long long trianglesSinceStart = 0, drawCallsSinceStart = 0;
};
extern OGLSTATE oglState;

// Resets the matrices (identity, base view and camera zero), stacks and locks.
void oglMatricesInit();
// Switches the GL matrix mode through the cache.
void oglMatrixMode(int mode);
// Allocates the texture tables; false when out of memory.
bool oglTexturesInit();
bool oglTextures3DInit();
// Allocates the material and light tables; false when out of memory.
bool oglMaterialsInit();
bool oglLightsInit(int count);
// Environment GL_MODULATE, wrap GL_REPEAT, the filters and plain unpacking for the texture
// bound to target.
void oglPrepareBoundTexture(unsigned target, int minFilter, int unpackAlignment);
// The stage cache forgets what the active unit holds (something bound a texture there behind
// it); `disabled` also records that the unit's 2-D texturing was switched off.
void oglForgetActiveUnit(bool disabled = false);

// Sets the unpack (and, when given, pack) row alignment for one upload and puts the previous
// values back when the scope ends, so no upload leaves the setting changed for the next.
class OglUnpackAlignment {
public:
  explicit OglUnpackAlignment(int unpack, int pack = 0);
  ~OglUnpackAlignment();
  OglUnpackAlignment(const OglUnpackAlignment&) = delete;
  OglUnpackAlignment& operator=(const OglUnpackAlignment&) = delete;

private:
  int unpack_ = 4, pack_ = 0;
};

// The identity matrix.
piMATRIX oglIdentity();
