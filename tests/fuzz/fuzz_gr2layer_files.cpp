// Fuzzes what the animated-model layer reads of a data folder: the input is a model file, an event
// file and a blend description (one file under three names); the model's file is read through the
// layer's cache, the model is made through the layer as the game makes it, every mesh of every
// model is bound and (when weighted) skinned with the kit's deformers, and the animation with its
// events and the blend are loaded and freed. Textures are left out (they need a graphics context).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "gr2/gr2model.h"
#include "platform/animkit/grannyfile.h"

namespace {

void bindMeshes(const gr2::FileInfo* info) {
  for (int i = 0; i < info->Models.Count && i < 8; ++i) {
    const gr2::Model* model = info->Models.Get(i);
    if (!model) continue;
    for (int k = 0; k < model->MeshBindings.Count && k < 8; ++k) {
      const gr2::Mesh* mesh = model->MeshBindings.Items[k].Mesh;
      if (!mesh) continue;
      gr2::MeshBinding* binding = gr2::NewMeshBinding(mesh, model->Skeleton, model->Skeleton);
      const int count = gr2::GetMeshVertexCount(mesh);
      if (count > 0 && count <= 65536) {
        std::vector<gr2::VertexPNT> plain(static_cast<size_t>(count));
        gr2::CopyMeshVertices(mesh, gr2::VertexPNTType(), plain.data());
        std::vector<uint16_t> indices(size_t(gr2::GetMeshIndexCount(mesh)));
        if (!indices.empty()) gr2::CopyMeshIndices16(mesh, indices.data());
        const int bones = gr2::GetMeshBindingBoneCount(binding);
        std::vector<float> matrices(size_t(bones) * 16 + 16, 0.0f);
        for (size_t m = 0; m < matrices.size(); m += 16) matrices[m] = matrices[m + 5] = matrices[m + 10] = matrices[m + 15] = 1;
        if (gr2::MeshDeformer* d = gr2::NewMeshDeformer(mesh->PrimaryVertexData->Vertices.Type, gr2::VertexPNTType())) {
          gr2::DeformVertices(d, matrices.data(), bones, count, mesh->PrimaryVertexData->Vertices.Items, plain.data());
          gr2::FreeMeshDeformer(d);
        }
      }
      gr2::FreeMeshBinding(binding);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Set up once a process, as the game sets the layer up once, and shut down at exit before the
  // layer's own pools are destroyed. Sections of up to 64 KB, as in the container target: the
  // game's bound (256 MB) let a mutated size field allocate and clear hundreds of megabytes for an
  // input of a few hundred bytes.
  static bool once = (gr2::SetMaxSectionSize(1u << 16), gr2Init(), std::atexit(gr2Shutdown), true);
  (void)once;
  fuzzfiles::writeInputAs("gr2layer", "gr2Data/fuzz.gr2", {"gr2Data/fuzz.evt", "gr2Data/fuzz.txt"}, data, size);
  int bones = 0;
  gr2LoadModel("fuzz@1", nullptr, &bones, 0, -1);
  // Made as the game makes its models: meshes bound, indices checked against their vertices
  // (without a graphics context the textures are refused and the model goes on without them).
  gr2ReleaseModel(gr2LoadModel("fuzz", nullptr, nullptr, 1, 0));
  if (const gr2::FileInfo* info = gr2ReadFile("fuzz", 1)) bindMeshes(info);
  // Uncached for one input length in eight (the file is read a second time, as the layer does for
  // an animation it is not to keep), else from the cache the model's read filled: both ways stay
  // reached, and the second read, which reaches nothing the first did not, costs few inputs a
  // second decode of the same bytes.
  if (gr2Animation* a = gr2LoadAnimation("fuzz", int(size % 8 != 1))) gr2FreeAnimation(a);
  gr2FreeBlendedAnimation(gr2LoadBlendedAnimation("fuzz", 64));
  // Every file this input read is freed; the layer's pools and shared pose stay for the next.
  gr2ReleaseFiles();
  return 0;
}
