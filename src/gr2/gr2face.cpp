// Faces and unit patches of third-person soldiers: a face picked from the player's name, the
// personal decal of his unit on the first patch placeholder, and hidden placeholders.
#include <cstdint>
#include <cstring>

#include "client/GameClient.h"
#include "fp/fpdata.h"
#include "gr2/gr2model.h"
#include "ogl/ldpix.h"
#include "veh/vehdecal.h"

namespace {

bool connected() {
  GameClient* client = GameClient::Instance();
  return client && client->GetWorldConnection() >= 0;
}

// Guards the tables indexed by kind.
bool validKind(int kind) { return kind >= 0 && kind < NUM_INFANTRY_TYPES; }

}  // namespace

void gr2HidePatch(gr2Model* model, int placeholder) {
  if (!model || placeholder < 0) return;
  // -2 means not tried yet. A handle that is no longer valid is loaded again; another negative
  // result is kept and not retried.
  static int dummy = -2;
  if (dummy == -2 || (dummy >= 0 && !piIsTextureValid(dummy, 0))) dummy = ldpixLoadTexture("vehicles/vo/dummy.bmp", 0, 0);
  if (dummy >= 0) gr2ReplaceTexture(model, placeholder, dummy);
}

void gr2HidePatches(gr2Model* model, int kind) {
  if (!model || !validKind(kind)) return;
  for (int i = 0; i < 3; ++i) gr2HidePatch(model, fpTPSPatchTextures[kind][i]);
}

// The face index the name picks among the faces of the table.
int gr2PickFace(const char* name, int kind, int variant) {
  if (!name || fpTPSFaceCount <= 0) return -1;
  uint32_t sum = 0;
  int32_t alt = 0;
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < n; ++i) {
    // Characters are taken as signed on purpose of a fixed result: a name with bytes above 127
    // then picks the same face whatever the compiler's plain char is.
    const int32_t c = static_cast<signed char>(name[i]);
    sum += uint32_t(c);
    alt += (i % 2 == 0) ? c : -c;
  }
  // For "ab", sum is 97 + 98 = 195 and alt is 97 - 98 = -1. Kind 1 and variant 0 add (3 - 1) * -1,
  // giving 193, which among 10 faces picks face 3.
  sum += uint32_t((kind * 3 + variant - 1) * alt);
  return int(sum % uint32_t(fpTPSFaceCount));
}

void gr2ApplyFace(gr2Model* model, int kind, int variant, const char* name, int unit) {
  if (!model || !validKind(kind)) return;
  if (!connected() || !name || !*name) {
    gr2HidePatches(model, kind);
    return;
  }
  if (fpTPSFaceCount > 0 && kind != 3 && kind != 4 && kind != 5) {
    const int pick = gr2PickFace(name, kind, variant);
    // The handle the meshes carry now, the last pick or the kind's default, since
    // gr2ReplaceTexture finds materials by handle.
    const int current = model->faceIndex >= 0 ? fpTPSFaces[model->faceIndex] : fpTPSFaceTextures[kind];
    if ((model->faceIndex < 0 && fpTPSFaces[pick] == fpTPSFaceTextures[kind]) || model->faceIndex == pick) {
      gr2HidePatches(model, kind);
      return;
    }
    gr2ReplaceTexture(model, current, fpTPSFaces[pick]);
    model->faceIndex = pick;
  }
  const int first = fpTPSPatchTextures[kind][0];
  if (first < 0) {
    model->patchTexture = -1;
    gr2HidePatches(model, kind);
    return;
  }
  const int decal = vehdecalGetPersonalTexture(unit);
  if (decal >= 0) {
    gr2ReplaceTexture(model, first, decal);
    // The model holds its own reference, which gr2Model::reset releases. It is taken before the
    // old one is dropped, so applying the same decal again cannot free it in between.
    piAddRefTexture(decal);
    if (model->patchTexture >= 0) piReleaseTexture(model->patchTexture);
    model->patchTexture = decal;
    gr2HidePatch(model, fpTPSPatchTextures[kind][1]);
    gr2HidePatch(model, fpTPSPatchTextures[kind][2]);
  } else {
    gr2HidePatches(model, kind);
    model->patchTexture = -1;
  }
}
