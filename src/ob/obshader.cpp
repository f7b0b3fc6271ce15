// Object shaders: the normal-mapping switch and the per-frame copies of the four named lights and
// the sun-lit colour that the shaded draws use.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "ob/ob.h"
#include "ogl/ogl.h"

namespace {

bool gNormalMapping = false;
bool gLightsUpdated = false;

// The named lights, found once each, and their per-frame copies.
const char* const kLightNames[OB_SHADER_LIGHTS] = {"sun", "moon", "fxmuzzle", "fxbomb"};
piLIGHT* gLights[OB_SHADER_LIGHTS] = {};
piLIGHT gCopies[OB_SHADER_LIGHTS] = {};

float gLitColour[4] = {0, 0, 0, 1};
piRGBA gAmbient = 0;
float gAmbientFloats[3] = {0, 0, 0};
bool gAmbientKnown = false;

}  // namespace

int obShadersInit()
{
  const bool programs = glewIsSupported("GL_VERSION_2_0") != 0;
  gNormalMapping = obShadersChooseNormalMapping(programs, oglCaps.maxTextureUnits);
  return 0;
}

bool obShadersChooseNormalMapping(bool programs, int textureUnits) { return programs && textureUnits > 3; }

bool obShadersNormalMapping() { return gNormalMapping; }

void obShadersFree() {}

void obShadersUpdate()
{
  for (int i = 0; i < OB_SHADER_LIGHTS; ++i) {
    if (!gLights[i])
      gLights[i] = obLightFind(kLightNames[i]);
    if (!gLights[i])
      continue;
    gCopies[i] = *gLights[i];
    // The sun and the moon shine from far along the opposite of their direction.
    if (i < 2)
      for (int k = 0; k < 3; ++k)
        gCopies[i].light.position[k] = -10000.0f * gLights[i]->light.direction[k];
  }
  const piRGBA ambient = piGetAmbient();
  if (!gAmbientKnown || ambient != gAmbient) {
    gAmbient = ambient;
    gAmbientKnown = true;
    for (int k = 0; k < 3; ++k)
      gAmbientFloats[k] = float((ambient >> (8 * k)) & 0xFF) / 255.0f;
  }
  const piLIGHT* sun = gLights[0] ? &gCopies[0] : nullptr;
  const float s = sun ? std::max(0.0f, sun->light.direction[2]) : 0.0f;
  for (int k = 0; k < 3; ++k)
    gLitColour[k] = std::min(1.0f, s * (sun ? sun->light.diffuse[k] : 0.0f) + gAmbientFloats[k]);
  gLitColour[3] = 1.0f;
  gLightsUpdated = true;
}

const piLIGHT* obShadersLight(int which)
{
  return which >= 0 && which < OB_SHADER_LIGHTS && gLights[which] ? &gCopies[which] : nullptr;
}

const float* obShadersLitColour() { return gLitColour; }

void obShadersForget()
{
  std::fill(std::begin(gLights), std::end(gLights), nullptr);
  gAmbientKnown = false;
  gLightsUpdated = false;
}
