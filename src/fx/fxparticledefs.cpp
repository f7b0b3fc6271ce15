// Reads the particle texture rectangles ("fx/xml/fx_uv.xml") and the named particle effects
// ("fx/xml/effects.xml") into the effect table, and loads or frees the particle data root.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "fx/fx.h"
#include "fx/fxparticle.h"
#include "ogl/ldpix.h"

// Turns two XML files into lookup tables for the particle code: texture rectangles in gFxData.uv,
// addressed by index, and EFFECT records in gEffects, addressed by name. readDoc parses a file
// into a tree, and the two public readers check its root and hand matching children to readUVEntry
// or readEffect, which copy what they need before the tree is freed. Within an effect, partFields
// maps element names to small handlers that fill an FX, and partFault then decides whether the
// part is kept. fxEffectsLoad runs both readers on fixed paths, and fxEffectsFree undoes its work.
FxData gFxData;

namespace {

// Ordered by name; looked up by a plain C string without making a string of it.
std::map<std::string, std::unique_ptr<EFFECT>, std::less<>> gEffects;

// Parts bursting more than this many particles at once are refused at load.
constexpr int32_t kMaxBurst = 4096;

// The type test comes first because libxml2 also gives text and comment nodes a name, which must
// not match an element of the same name.
bool named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// The text content of an element; empty when it has none.
std::string content(xmlNode* n) {
  // xmlNodeGetContent returns an allocated copy, so it is freed here once the string has taken its
  // own.
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

// An empty string counts as blank too, since the search then finds nothing.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Builds each element as libxml2 does; when the document's first element is not named as the
// reader's root, stops the parse there (the reader takes nothing from such a document).
void startElementOrStop(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                        int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                        const xmlChar** attributes) {
  // The normal handler has to run first: it creates the node and makes it ctxt->node, which the
  // test below reads.
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                        attributes);
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  const auto* root = static_cast<const char*>(ctxt->_private);
  const xmlNode* made = ctxt->node;
  // Only the document's first element has the document itself as parent, so deeper elements pass
  // without a name check.
  if (root && made && made->parent == reinterpret_cast<xmlNode*>(ctxt->myDoc) && !named(made, root))
    xmlStopParser(ctxt);
}

// A data file read whole through the file layer and parsed from memory under its own name (a DTD
// it names is looked for beside it, as when libxml2 opened the file). Null when the file is
// missing, empty, of 2 GB or more, or not a document. The tree is complete when its first element
// is named `root`, and holds at most that element otherwise.
xmlDoc* readDoc(const char* fileName, const char* root) {
  std::string bytes;
  // The INT_MAX limit is what lets the size be narrowed to int for the parser below.
  if (fileReadAll(fileName, INT_MAX, &bytes) < 1) return nullptr;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  // Carries the wanted root name to startElementOrStop, which receives nothing but the parser
  // context.
  ctxt->_private = const_cast<char*>(root);
  // The hook is installed only over the stock handler, because it calls that very handler itself.
  if (ctxt->sax && ctxt->sax->startElementNs == xmlSAX2StartElementNs)
    ctxt->sax->startElementNs = startElementOrStop;
  xmlChar* url = xmlCanonicPath(BAD_CAST fileName);
  fileRegisterXmlInput();
  // XML_PARSE_RECOVER makes libxml2 return the tree built so far even from a malformed file, so
  // the readers may see only the first part of the entries.
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()),
                                  url ? reinterpret_cast<const char*>(url) : fileName, nullptr,
                                  XML_PARSE_RECOVER | XML_PARSE_DTDLOAD | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                      XML_PARSE_NOWARNING);
  fileReleaseXmlInput();
  xmlFree(url);
  xmlFreeParserCtxt(ctxt);
  return doc;
}

// Appends one rectangle to gFxData.uv. The id must equal the number already stored, so a
// rectangle's id is also its index. With ids 0, 1, 3 the last is skipped because 2 was expected,
// and so are later ones until an entry with id 2 turns up.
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
        // A repeated element overwrites the earlier value, and text that is not a number reads as
        // 0 but still counts as present.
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
  // V is flipped as it is stored: v1 = 0.25 and v2 = 0.5 become 0.75 and 0.5. U is kept unchanged.
  gFxData.uv.push_back(piQUAT{float(uv[0]), float(1.0 - uv[1]), float(uv[2]), float(1.0 - uv[3])});
}

// Text that does not start with a number gives 0 here and in integer, with no error reported.
float decimal(const std::string& s) { return float(std::atof(s.c_str())); }
int32_t integer(const std::string& s) { return int32_t(std::atol(s.c_str())); }

// What one child element of a part does with its text (`empty`: the text is only blanks).
using PartField = void (*)(FX* fx, const std::string& text, bool empty);

// The elements a part reads, by name; others are skipped.
const std::unordered_map<std::string_view, PartField>& partFields() {
  // Built on the first call and kept. The keys are views of string literals, which live as long as
  // the program. Handlers that append make a repeated element add another value, so two "number"
  // elements give a range and four "alpha" elements give four keys.
  static const std::unordered_map<std::string_view, PartField> fields = {
      {"number", [](FX* fx, const std::string& t, bool e) { if (!e) fx->numbers.push_back(integer(t)); }},
      {"texture", [](FX* fx, const std::string& t, bool e) { if (!e) fx->textures.push_back(integer(t)); }},
      {"time",
       [](FX* fx, const std::string& t, bool e) {
         // The flag is set even for blank text, and it makes partFault ask for four key times.
         fx->particleFlags |= FXP_TIME;
         if (!e) fx->times.push_back(integer(t));
       }},
      {"delaystart", [](FX* fx, const std::string& t, bool e) { if (!e) fx->delaystart = integer(t); }},
      {"delayeachparticle", [](FX* fx, const std::string& t, bool e) { if (!e) fx->delayeachparticle = integer(t); }},
      {"lifetime", [](FX* fx, const std::string& t, bool e) { if (!e) fx->lifetime = integer(t); }},
      {"numpersec", [](FX* fx, const std::string& t, bool e) { if (!e) fx->numpersec = integer(t); }},
      {"alpha",
       [](FX* fx, const std::string& t, bool e) {
         // alphastart and alphaend append to this same list without setting the flag. A part with
         // only those two needs two values, while one "alpha" element raises the need to four.
         // Sizes work the same way.
         fx->particleFlags |= FXP_ALPHA;
         if (!e) fx->alphas.push_back(decimal(t));
       }},
      {"use", [](FX* fx, const std::string& t, bool e) { if (!e) fx->uses.push_back(t); }},
      {"attach", [](FX* fx, const std::string& t, bool e) { if (!e) fx->attaches.push_back(t); }},
      {"size",
       [](FX* fx, const std::string& t, bool e) {
         fx->particleFlags |= FXP_SIZE;
         if (!e) fx->sizes.push_back(decimal(t));
       }},
      {"posvariance",
       [](FX* fx, const std::string& t, bool e) {
         fx->varianceFlags |= FXV_POSVARIANCE;
         float* v = fx->posvariance;
         // sscanf stops at the first thing that is not a number, so "1 2 3" sets the first three
         // values and leaves the other three as they were.
         if (!e) std::sscanf(t.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
       }},
      {"drag",
       [](FX* fx, const std::string& t, bool e) {
         // isEmitter must already be set when this runs; readEffect does so before it reads the
         // children.
         if (fx->isEmitter) fx->emitterFlags |= FXE_DRAG;  // the emitter's own drag
         else fx->particleFlags |= FXP_DRAG;
         if (!e) fx->drag = decimal(t);
       }},
      {"rotate",
       [](FX* fx, const std::string& t, bool e) {
         fx->particleFlags |= FXP_ROTATE;
         if (!e) fx->rotate = decimal(t);
       }},
      {"stretch",
       [](FX* fx, const std::string& t, bool e) {
         fx->particleFlags |= FXP_STRETCH;
         // Shares its field with fixstretch, so when a part has both, the later element decides
         // the value while both flags stay set. A blank element means 0.1 here and 8 there.
         fx->stretch = e ? 0.1f : decimal(t);
       }},
      {"fixstretch",
       [](FX* fx, const std::string& t, bool e) {
         fx->particleFlags |= FXP_FIXSTRETCH;
         fx->stretch = e ? 8.0f : decimal(t);
       }},
      {"fountain",
       [](FX* fx, const std::string& t, bool e) {
         fx->emitterFlags |= FXE_FOUNTAIN;
         // Writes the same field as the numpersec element, so the later of the two wins.
         if (!e) fx->numpersec = std::atoi(t.c_str());
       }},
      {"separation", [](FX* fx, const std::string& t, bool e) { if (!e) fx->separation = decimal(t); }},
      {"glow",
       [](FX* fx, const std::string& t, bool e) {
         fx->particleFlags |= FXP_GLOW;
         if (!e) fx->glow = integer(t);
       }},
      {"outdofdirection", [](FX* fx, const std::string&, bool) { fx->varianceFlags |= FXV_OUTOFDIRECTION; }},
      {"overridedirection",
       [](FX* fx, const std::string& t, bool e) {
         float* v = fx->overridedirection;
         // A blank element leaves the flag clear, unlike most flagged elements here, because there
         // is no direction to apply.
         if (e) return;
         fx->varianceFlags |= FXV_OVERRIDEDIRECTION;
         std::sscanf(t.c_str(), "%f %f %f", &v[0], &v[1], &v[2]);
       }},
      {"stretchalways", [](FX* fx, const std::string&, bool) { fx->particleFlags |= FXP_STRETCHALWAYS; }},
      {"randomdirection",
       [](FX* fx, const std::string& t, bool e) {
         fx->varianceFlags |= FXV_RANDOMDIRECTION;
         if (!e) fx->randomdirection = integer(t);
       }},
      {"stopstretch", [](FX* fx, const std::string& t, bool e) { if (!e) fx->stopstretch = integer(t); }},
      {"alphadegradation", [](FX* fx, const std::string&, bool) { fx->emitterFlags |= FXE_ALPHADEGRADATION; }},
      {"noflip", [](FX* fx, const std::string&, bool) { fx->particleFlags |= FXP_NOFLIP; }},
      {"gravity",
       [](FX* fx, const std::string& t, bool e) {
         if (fx->isEmitter) fx->emitterFlags |= FXE_GRAVITY;  // the emitter's own gravity
         else fx->particleFlags |= FXP_GRAVITY;
         if (!e) fx->gravity = decimal(t);
       }},
      {"speed", [](FX* fx, const std::string& t, bool e) { if (!e) fx->speed = decimal(t); }},
      {"velvariance",
       [](FX* fx, const std::string& t, bool e) {
         // Recorded in both flag words, so either can be tested for it.
         fx->varianceFlags |= FXV_VELVARIANCE;
         fx->particleFlags |= FXP_VELVARIANCE;
         float* v = fx->velvariance;
         if (!e) std::sscanf(t.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
       }},
      {"velreduction",
       [](FX* fx, const std::string& t, bool e) {
         fx->varianceFlags |= FXV_VELREDUCTION;
         if (!e) fx->velreduction = decimal(t);
       }},
      {"alphastart", [](FX* fx, const std::string& t, bool e) { if (!e) fx->alphas.push_back(decimal(t)); }},
      {"alphaend", [](FX* fx, const std::string& t, bool e) { if (!e) fx->alphas.push_back(decimal(t)); }},
      {"sizestart", [](FX* fx, const std::string& t, bool e) { if (!e) fx->sizes.push_back(decimal(t)); }},
      {"sizeend", [](FX* fx, const std::string& t, bool e) { if (!e) fx->sizes.push_back(decimal(t)); }},
      {"material", [](FX* fx, const std::string& t, bool e) { if (!e) fx->material = piFindMaterial(t.c_str()); }},
  };
  return fields;
}

// Reads one child element of a part; the text of an element the part does not read is not taken.
void readPartElement(FX* fx, xmlNode* c) {
  const auto& fields = partFields();
  const auto field = fields.find(reinterpret_cast<const char*>(c->name));
  // An unknown element is passed over without a message.
  if (field == fields.end()) return;
  const std::string text = content(c);
  field->second(fx, text, blank(text));
}

// Why a part cannot be used, or null when it can.
const char* partFault(const FX& fx) {
  // An emitter gets no such pass: even with uses it needs a valid number.
  if (!fx.isEmitter && !fx.uses.empty()) return nullptr;  // only names other effects
  if (fx.numbers.empty()) return "has no number";
  // One number is enough. With two, the first is the lower bound, so 3 then 5 is accepted and 5
  // then 3 is refused; further numbers are not looked at.
  if (fx.numbers.size() >= 2 && fx.numbers[1] < fx.numbers[0]) return "has a number range that runs backwards";
  // The limits in the message are written out by hand and must be changed together with kMaxBurst.
  for (size_t k = 0; k < fx.numbers.size() && k < 2; ++k)
    if (fx.numbers[k] < 0 || fx.numbers[k] > kMaxBurst) return "has a number outside 0..4096";
  if (fx.isEmitter) return nullptr;
  if (fx.textures.empty()) return "has no texture";
  // Only the sign is tested here; fxGetParticleUV does the upper bound test against the rectangles
  // that are loaded.
  for (int32_t t : fx.textures)
    if (t < 0) return "has a negative texture index";
  if (fx.alphas.size() < ((fx.particleFlags & FXP_ALPHA) ? 4u : 2u)) return "lacks alpha keys";
  if (fx.sizes.size() < ((fx.particleFlags & FXP_SIZE) ? 4u : 2u)) return "lacks size keys";
  if ((fx.particleFlags & FXP_TIME) && fx.times.size() < 4) return "lacks key times";
  return nullptr;
}

// Builds an EFFECT from one node and files it under its name. An effect without a name is dropped
// silently. A refused part is left out alone, so an effect can be stored with fewer parts than the
// file lists, or with none.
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
    // Has to precede the loop, because the drag and gravity handlers choose their flag by it.
    fx->isEmitter = !particle;
    for (xmlNode* e = c->children; e; e = e->next)
      if (e->type == XML_ELEMENT_NODE) readPartElement(fx.get(), e);
    if (const char* fault = partFault(*fx)) {
      std::fprintf(stderr, "fx: %s: a part of effect \"%s\" %s and is left out\n", fileName, effect->name.c_str(),
                   fault);
      continue;
    }
    // Ownership passes to the effect's raw pointer list at this point; a refused part never gets
    // here and is freed by its unique_ptr.
    effect->parts.push_back(fx.release());
  }
  const std::string key = effect->name;
  auto& slot = gEffects[key];
  // A later effect of the same name replaces the earlier one whole. The old parts are deleted by
  // hand first, and pointers that fxFindEffect gave out for the old record become invalid.
  if (slot)
    for (FX* fx : slot->parts) delete fx;
  slot = std::move(effect);
}

}  // namespace

void fxReadParticleUV(const char* fileName) {
  xmlDoc* doc = readDoc(fileName, "FXUV");
  if (!doc) return;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && named(root, "FXUV")) {
    // Cleared only once the root is known to be right, so a missing or foreign file leaves the
    // present rectangles in place.
    gFxData.uv.clear();
    for (xmlNode* c = root->children; c; c = c->next)
      if (named(c, "particle")) readUVEntry(c, fileName);
  }
  xmlFreeDoc(doc);
}

// Adds to the table rather than clearing it, so effects from several files can be combined, with
// the last definition of a name winning.
void fxReadEffects(const char* fileName) {
  xmlDoc* doc = readDoc(fileName, "FXEFFECTS");
  if (!doc) return;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && named(root, "FXEFFECTS"))
    for (xmlNode* c = root->children; c; c = c->next)
      if (named(c, "effect")) readEffect(c, fileName);
  xmlFreeDoc(doc);
}

int fxEffectCount() { return int(gEffects.size()); }

// The table keeps ownership. The pointer holds until the effect is read again under the same name
// or the definitions are freed.
const EFFECT* fxFindEffect(const char* name) {
  if (!name) return nullptr;
  auto it = gEffects.find(name);
  return it == gEffects.end() ? nullptr : it->second.get();
}

bool fxGetParticleUV(int index, float* ua, float* va, float* ub, float* vb) {
  // On failure the four outputs are left untouched, so the caller must look at the result before
  // using them.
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

// Returns 1 whatever was found: a missing data file shows only in the counts printed at the end.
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

void fxEffectsFreeDefinitions() {
  // The parts go first, because clearing the map destroys the records that hold the only pointers
  // to them.
  for (auto& e : gEffects)
    for (FX* fx : e.second->parts) delete fx;
  gEffects.clear();
  gFxData.uv.clear();
}

void fxEffectsFree() {
  if (gFxData.texture >= 0 && piIsTextureValid(gFxData.texture, 0)) piReleaseTexture(gFxData.texture);
  // Marks the texture as gone, so a second call does not release the same handle again.
  gFxData.texture = -1;
  fxEffectsFreeDefinitions();
  fxEmittersFree();
  gParticles.clear();
}
