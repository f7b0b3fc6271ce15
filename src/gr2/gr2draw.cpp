// Drawing of animated models: meshes skinned on the processor, rigid meshes placed by their bone,
// each triangle group with its texture and material; a group whose texture has a normal map is
// drawn through the object renderer's normal-mapped programs when shaders are on.
#include <cstdio>
#include <vector>

#include "gr2/gr2model.h"
#include "ob/ob.h"
#include "ogl/pi.h"

namespace {

constexpr uint32_t kTriangles = 4;
constexpr int kFormatPNT = 0;   // 32-byte vertices
constexpr int kFormatPNGT = 5;  // 44-byte vertices

// The bone matrices of the mesh binding, grown only.
std::vector<float> matrixBuffer;
// The tangents of the mesh being drawn, three floats a vertex, for the normal-mapped programs.
std::vector<float> tangentBuffer;

// Draws one group's triangles through the normal-mapped programs: 1 when drawn.
int drawMapped(const std::vector<gr2::VertexPNGT>& v, const uint16_t* indices, int count, int texture) {
  if (tangentBuffer.size() < v.size() * 3) tangentBuffer.resize(v.size() * 3);
  for (size_t i = 0; i < v.size(); ++i)
    for (int k = 0; k < 3; ++k) tangentBuffer[i * 3 + size_t(k)] = v[i].Tangent[k];
  const piMATRIX world = *piGetWorldMatrix();
  const int drawn = obNormalMapDraw(v[0].Position, v[0].Normal, v[0].TextureCoordinates0, tangentBuffer.data(), indices, 0,
                                    &world, piGetCurrentMaterial(), texture, int(sizeof(gr2::VertexPNGT)),
                                    int(v.size()), count, nullptr);
  piSetWorldMatrix(&world);
  return drawn;
}

void multiply(piMATRIX& out, const float* a, const piMATRIX& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b.e[k * 4 + j];
      out.e[i * 4 + j] = s;
    }
}

}  // namespace

int gr2DrawModel(gr2Model* model) {
  if (!model || !model->drawFlag) return 1;
  const uint32_t blendState = piGetRenderState(PI_RS_ALPHABLENDENABLE);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  const piMATRIX world = *piGetWorldMatrix();
  int result = 1;
  // The pose the meshes follow: the skeleton owner's for a model that shares a skeleton.
  gr2Model* poseOwner = gr2GetSkeletonOwner(model);
  for (int i = 0; i < model->meshCount && result; ++i) {
    gr2Mesh& mesh = model->meshes[i];
    if (!mesh.visible || mesh.vertices.empty()) continue;
    const int bones = gr2::GetMeshBindingBoneCount(mesh.binding);
    if (matrixBuffer.size() < size_t(bones) * 16) matrixBuffer.resize(size_t(bones) * 16);
    gr2::BuildMeshBinding4x4Array(mesh.binding, poseOwner->worldPose, 0, bones, matrixBuffer.data());
    const int vertexCount = int(mesh.vertices.size());
    bool placed = false;
    if (mesh.rigid) {
      // A rigid mesh without a bone has no place to be drawn.
      if (bones < 1 || mesh.binding->ToBoneIndices[0] < 0) continue;
      piMATRIX m;
      multiply(m, matrixBuffer.data(), world);
      piSetWorldMatrix(&m);
      placed = true;
    } else {
      if (!mesh.deformer) continue;
      const gr2::VariantArray& v = mesh.mesh->PrimaryVertexData->Vertices;
      if (!mesh.tangentVertices.empty() && mesh.deformer->TargetType == gr2::VertexPNGTType())
        gr2::DeformVertices(mesh.deformer, matrixBuffer.data(), bones, vertexCount, v.Items, mesh.tangentVertices.data());
      else
        gr2::DeformVertices(mesh.deformer, matrixBuffer.data(), bones, vertexCount, v.Items, mesh.vertices.data());
    }
    const gr2::TriTopology* topology = mesh.mesh->PrimaryTopology;
    const int groups = topology ? topology->Groups.Count : 0;
    const int indexCount = int(mesh.indices.size());
    const bool shaders = obShadersNormalMapping();
    // A rigid mesh (no deformer) keeps its tangent vertices as they were made.
    const bool tangents =
        !mesh.tangentVertices.empty() && (!mesh.deformer || mesh.deformer->TargetType == gr2::VertexPNGTType());
    for (int g = 0; g < groups; ++g) {
      const gr2::TriTopologyGroup& group = topology->Groups.Items[g];
      if (group.MaterialIndex < 0) continue;  // refused: no such material
      // The texture remembered for normal mapping is the group's own: a group without a valid
      // texture of its own is drawn plainly, never with an earlier group's maps.
      int mapped = -1;
      if (group.MaterialIndex < mesh.materialCount) {
        const int texture = mesh.materialTextures[size_t(group.MaterialIndex)];
        const int material = group.MaterialIndex < int(mesh.materialHandles.size())
                                 ? mesh.materialHandles[size_t(group.MaterialIndex)]
                                 : -1;
        if (shaders && !piIsInteriorMaterial(piGetCurrentMaterial()) && piIsTextureValid(texture, 0))
          mapped = texture;
        if (material >= 0 && piIsMaterialValid(material) && !piIsInteriorMaterial(piGetCurrentMaterial()))
          piSetMaterial(material);
        piSetTexture(texture, 0);
      }
      const long first = long(group.TriFirst) * 3, count = long(group.TriCount) * 3;
      if (group.TriFirst < 0 || group.TriCount <= 0 || first + count > indexCount) continue;  // reaches past the indices
      const TEXTURE* record = mapped >= 0 ? piGetTextureRecord(mapped) : nullptr;
      if (tangents && record && piIsTextureValid(record->normalMap, 0) &&
          drawMapped(mesh.tangentVertices, mesh.indices.data() + first, int(count), mapped)) {
        // Restore what the programs' passes left: the group's texture on stage 0.
        piSetTexture(-1, 0);
        piSetTexture(mapped, 0);
        // The first model drawn through the programs is noted once.
        static bool noted = false;
        if (!noted) {
          noted = true;
          std::printf("[gr2DrawModel] %s drawn normal-mapped\n", model->name ? model->name : "a model");
        }
      } else if (tangents) {
        piDrawIndexedPrimitive(kTriangles, kFormatPNGT, mesh.tangentVertices.data(), vertexCount,
                               mesh.indices.data() + first, int(count));
      } else if (!piDrawIndexedPrimitive(kTriangles, kFormatPNT, mesh.vertices.data(), vertexCount,
                                         mesh.indices.data() + first, int(count))) {
        result = 0;
        break;
      }
    }
    if (placed) piSetWorldMatrix(&world);
  }
  piSetRenderState(PI_RS_ALPHABLENDENABLE, blendState == 0xFFFFFFFFu ? 0 : blendState);
  return result;
}
