// Reads the particle texture rectangles ("fx/xml/fx_uv.xml") and the named particle effects
// ("fx/xml/effects.xml") into the effect table, and loads or frees the particle data root.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/file.h"
#include "fx/fx.h"
#include "fx/fxparticle.h"
#include "ogl/ldpix.h"

FxData gFxData;

namespace {

std::map<std::string, std::unique_ptr<EFFECT>> gEffects;

// Parts bursting more than this many particles at once are refused at load.
constexpr int32_t kMaxBurst = 4096;

bool named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// The text content of an element; empty when it has none.
std::string content(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

xmlDoc* readDoc(const char* fileName) {
  fileRegisterXmlInput();
  xmlDoc* doc = xmlReadFile(fileName, nullptr,
                            XML_PARSE_RECOVER | XML_PARSE_DTDLOAD | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                XML_PARSE_NOWARNING);
  fileReleaseXmlInput();
  return doc;
}

void readUVEntry(xmlNode* particle, const char* fileName) {
  bool have[4] = {false, false, false, false};
  double uv[4] = {0, 0, 0, 0};
  long id = -1;
  bool haveId = false;
  static const char* const kNames[4] = {"u1", "v1", "u2", "v2"};
  for (xmlNode* c = particle->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (named(c, "id")) {
      id = std::atol(content(c).c_str());
      haveId = true;
    }
    for (int k = 0; k < 4; ++k)
      if (named(c, kNames[k])) {
        uv[k] = std::atof(content(c).c_str());
        have[k] = true;
      }
  }
  const long expected = long(gFxData.uv.size());
  if (!haveId || id != expected || !have[0] || !have[1] || !have[2] || !have[3]) {
    std::fprintf(stderr, "fx: %s: particle rectangle %ld skipped (needs id %ld and u1, v1, u2, v2)\n", fileName,
                 id, expected);
    return;
  }
  gFxData.uv.push_back(piQUAT{float(uv[0]), float(1.0 - uv[1]), float(uv[2]), float(1.0 - uv[3])});
}

float decimal(const std::string& s) { return float(std::atof(s.c_str())); }
int32_t integer(const std::string& s) { return int32_t(std::atol(s.c_str())); }

// Reads one child element of a part.
void readPartElement(FX* fx, xmlNode* c) {
  const std::string name = reinterpret_cast<const char*>(c->name);
  const std::string text = content(c);
  const bool empty = blank(text);
  const uint32_t dragOrGravity = fx->isEmitter ? 1u : 0u;
  if (name == "number") {
    if (!empty) fx->numbers.push_back(integer(text));
  } else if (name == "texture") {
    if (!empty) fx->textures.push_back(integer(text));
  } else if (name == "time") {
    fx->particleFlags |= FXP_TIME;
    if (!empty) fx->times.push_back(integer(text));
  } else if (name == "delaystart") {
    if (!empty) fx->delaystart = integer(text);
  } else if (name == "delayeachparticle") {
    if (!empty) fx->delayeachparticle = integer(text);
  } else if (name == "lifetime") {
    if (!empty) fx->lifetime = integer(text);
  } else if (name == "numpersec") {
    if (!empty) fx->numpersec = integer(text);
  } else if (name == "alpha") {
    fx->particleFlags |= FXP_ALPHA;
    if (!empty) fx->alphas.push_back(decimal(text));
  } else if (name == "use") {
    if (!empty) fx->uses.push_back(text);
  } else if (name == "attach") {
    if (!empty) fx->attaches.push_back(text);
  } else if (name == "size") {
    fx->particleFlags |= FXP_SIZE;
    if (!empty) fx->sizes.push_back(decimal(text));
  } else if (name == "posvariance") {
    fx->varianceFlags |= FXV_POSVARIANCE;
    float* v = fx->posvariance;
    if (!empty) std::sscanf(text.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  } else if (name == "drag") {
    if (dragOrGravity) fx->emitterFlags |= FXE_DRAG;
    else fx->particleFlags |= FXP_DRAG;
    if (!empty) fx->drag = decimal(text);
  } else if (name == "rotate") {
    fx->particleFlags |= FXP_ROTATE;
    if (!empty) fx->rotate = decimal(text);
  } else if (name == "stretch") {
    fx->particleFlags |= FXP_STRETCH;
    fx->stretch = 0.1f;
    if (!empty) fx->stretch = decimal(text);
  } else if (name == "fixstretch") {
    fx->particleFlags |= FXP_FIXSTRETCH;
    fx->stretch = 8.0f;
    if (!empty) fx->stretch = decimal(text);
  } else if (name == "fountain") {
    fx->emitterFlags |= FXE_FOUNTAIN;
    if (!empty) fx->numpersec = std::atoi(text.c_str());
  } else if (name == "separation") {
    if (!empty) fx->separation = decimal(text);
  } else if (name == "glow") {
    fx->particleFlags |= FXP_GLOW;
    if (!empty) fx->glow = integer(text);
  } else if (name == "outdofdirection") {
    fx->varianceFlags |= FXV_OUTOFDIRECTION;
  } else if (name == "overridedirection") {
    float* v = fx->overridedirection;
    if (!empty) {
      fx->varianceFlags |= FXV_OVERRIDEDIRECTION;
      std::sscanf(text.c_str(), "%f %f %f", &v[0], &v[1], &v[2]);
    }
  } else if (name == "stretchalways") {
    fx->particleFlags |= FXP_STRETCHALWAYS;
  } else if (name == "randomdirection") {
    fx->varianceFlags |= FXV_RANDOMDIRECTION;
    if (!empty) fx->randomdirection = integer(text);
  } else if (name == "stopstretch") {
    if (!empty) fx->stopstretch = integer(text);
  } else if (name == "alphadegradation") {
    fx->emitterFlags |= FXE_ALPHADEGRADATION;
  } else if (name == "noflip") {
    fx->particleFlags |= FXP_NOFLIP;
  } else if (name == "gravity") {
    if (dragOrGravity) fx->emitterFlags |= FXE_GRAVITY;
    else fx->particleFlags |= FXP_GRAVITY;
    if (!empty) fx->gravity = decimal(text);
  } else if (name == "speed") {
    if (!empty) fx->speed = decimal(text);
  } else if (name == "velvariance") {
    fx->varianceFlags |= FXV_VELVARIANCE;
    fx->particleFlags |= FXP_VELVARIANCE;
    float* v = fx->velvariance;
    if (!empty) std::sscanf(text.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  } else if (name == "velreduction") {
    fx->varianceFlags |= FXV_VELREDUCTION;
    if (!empty) fx->velreduction = decimal(text);
  } else if (name == "alphastart" || name == "alphaend") {
    if (!empty) fx->alphas.push_back(decimal(text));
  } else if (name == "sizestart" || name == "sizeend") {
    if (!empty) fx->sizes.push_back(decimal(text));
  } else if (name == "material") {
    if (!empty) fx->material = piFindMaterial(text.c_str());
  }
}

// Why a part cannot be used, or null when it can.
const char* partFault(const FX& fx) {
  if (!fx.isEmitter && !fx.uses.empty()) return nullptr;  // only names other effects
  if (fx.numbers.empty()) return "has no number";
  if (fx.numbers.size() >= 2 && fx.numbers[1] < fx.numbers[0]) return "has a number range that runs backwards";
  for (size_t k = 0; k < fx.numbers.size() && k < 2; ++k)
    if (fx.numbers[k] < 0 || fx.numbers[k] > kMaxBurst) return "has a number outside 0..4096";
  if (fx.isEmitter) return nullptr;
  if (fx.textures.empty()) return "has no texture";
  for (int32_t t : fx.textures)
    if (t < 0) return "has a negative texture index";
  if (fx.alphas.size() < ((fx.particleFlags & FXP_ALPHA) ? 4u : 2u)) return "lacks alpha keys";
  if (fx.sizes.size() < ((fx.particleFlags & FXP_SIZE) ? 4u : 2u)) return "lacks size keys";
  if ((fx.particleFlags & FXP_TIME) && fx.times.size() < 4) return "lacks key times";
  return nullptr;
}

void readEffect(xmlNode* node, const char* fileName) {
  xmlChar* attr = xmlGetProp(node, BAD_CAST "name");
  if (!attr) return;
  auto effect = std::make_unique<EFFECT>();
  effect->name = reinterpret_cast<const char*>(attr);
  xmlFree(attr);
  for (xmlNode* c = node->children; c; c = c->next) {
    const bool particle = named(c, "fxparticle");
    if (!particle && !named(c, "fxemitter")) continue;
    auto fx = std::make_unique<FX>();
    fx->isEmitter = !particle;
    for (xmlNode* e = c->children; e; e = e->next)
      if (e->type == XML_ELEMENT_NODE) readPartElement(fx.get(), e);
    if (const char* fault = partFault(*fx)) {
      std::fprintf(stderr, "fx: %s: a part of effect \"%s\" %s and is left out\n", fileName, effect->name.c_str(),
                   fault);
      continue;
    }
    effect->parts.push_back(fx.release());
  }
  const std::string key = effect->name;
  auto& slot = gEffects[key];
  if (slot)
    for (FX* fx : slot->parts) delete fx;
  slot = std::move(effect);
}

}  // namespace

void fxReadParticleUV(const char* fileName) {
  xmlDoc* doc = readDoc(fileName);
  if (!doc) return;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && named(root, "FXUV")) {
    gFxData.uv.clear();
    for (xmlNode* c = root->children; c; c = c->next)
      if (named(c, "particle")) readUVEntry(c, fileName);
  }
  xmlFreeDoc(doc);
}

void fxReadEffects(const char* fileName) {
  xmlDoc* doc = readDoc(fileName);
  if (!doc) return;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && named(root, "FXEFFECTS"))
    for (xmlNode* c = root->children; c; c = c->next)
      if (named(c, "effect")) readEffect(c, fileName);
  xmlFreeDoc(doc);
}

int fxEffectCount() { return int(gEffects.size()); }

const EFFECT* fxFindEffect(const char* name) {
  if (!name) return nullptr;
  auto it = gEffects.find(name);
  return it == gEffects.end() ? nullptr : it->second.get();
}

bool fxGetParticleUV(int index, float* ua, float* va, float* ub, float* vb) {
  if (index < 0 || size_t(index) >= gFxData.uv.size()) return false;
  const piQUAT& q = gFxData.uv[size_t(index)];
  *ua = q.x;
  *va = q.y;
  *ub = q.z;
  *vb = q.w;
  return true;
}

void fxEmittersFill(int count);
void fxEmittersFree();

int fxEffectsLoad() {
  fxReadParticleUV("fx/xml/fx_uv.xml");
  fxReadEffects("fx/xml/effects.xml");
  gFxData.texture = ldpixLoadTexture("fx\\fx2.dds", 0, 8);
  gFxData.drift[0] = -0.1f;
  gFxData.drift[1] = -0.1f;
  gFxData.drift[2] = 0.02f;
  gParticles.fill(4096);
  fxEmittersFill(512);
  std::fprintf(stderr, "fx: %d particle effects, %d particle rectangles\n", fxEffectCount(),
               int(gFxData.uv.size()));
  return 1;
}

void fxEffectsFree() {
  if (gFxData.texture >= 0 && piIsTextureValid(gFxData.texture, 0)) piReleaseTexture(gFxData.texture);
  gFxData.texture = -1;
  for (auto& e : gEffects)
    for (FX* fx : e.second->parts) delete fx;
  gEffects.clear();
  gFxData.uv.clear();
  fxEmittersFree();
  gParticles.clear();
}
