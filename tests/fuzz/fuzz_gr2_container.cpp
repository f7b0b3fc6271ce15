// Fuzzes the animation file reader: an input is loaded from memory, or through a reader that hands
// out small pieces either whole or section by section; root info, release.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/animkit/fileinfo.h"
#include "platform/animkit/grannyfile.h"

namespace {
// A reader over the input that gives at most Piece bytes per call.
struct PieceReader : gr2::FileReader {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t Piece = 1;
  static int32_t Read(gr2::FileReader* base, int32_t position, int32_t count, void* buffer) {
    auto* r = static_cast<PieceReader*>(base);
    if (position < 0 || size_t(position) >= r->Size) return 0;
    size_t n = std::min({size_t(count), r->Piece, r->Size - size_t(position)});
    std::memcpy(buffer, r->Data + position, n);
    return static_cast<int32_t>(n);
  }
};

void TouchRoot(gr2::GrannyFile* file) {
  if (gr2::FileInfo* info = gr2::GetFileRootInfo(file)) {
    for (int32_t i = 0; i < info->Models.Count && i < 16; ++i)
      if (const gr2::Model* m = info->Models.Get(i)) (void)m->Name;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sections of up to 64 KB: every decoder path (each block kind, model rescales, long copies)
  // is reached well inside that, and a larger bound only lets a mutated size field make each
  // input allocate, clear and decode up to the bound for nothing the search can use.
  static bool once = (gr2::SetMaxSectionSize(1u << 16), true);
  (void)once;
  if (size > (1u << 24)) return 0;
  PieceReader reader;
  reader.ReadAtMostCallback = &PieceReader::Read;
  reader.Data = data;
  reader.Size = size;
  reader.Piece = 1 + size % 61;
  // Each input is read one way, chosen by its length: whole from memory, whole through the reader
  // that hands out pieces, or section by section through it. The two whole reads load the same
  // file (the file tests pin that), so reading every input twice only doubled its decode; an input
  // one or two bytes longer (the bytes past the file's sections are never read) takes the others.
  switch (size % 3) {
    case 0: {
      gr2::GrannyFile* file = gr2::ReadFileFromMemory(static_cast<int32_t>(size), data);
      TouchRoot(file);
      gr2::ReleaseFile(file);
      break;
    }
    case 1: {
      gr2::GrannyFile* pieced = gr2::ReadFileFromReader(&reader);
      TouchRoot(pieced);
      gr2::ReleaseFile(pieced);
      break;
    }
    default:
      if (gr2::GrannyFile* header = gr2::ReadFileHeader(&reader)) {
        // Section by section, in platform byte order, with pointers left unpatched.
        for (int32_t i = 0; i < header->SectionCount && i < 64; ++i) gr2::LoadSection(&reader, header, i);
        if (gr2::GetFileRootInfo(header)) __builtin_trap();  // raw sections never give a root
        gr2::ReleaseFile(header);
      }
  }
  return 0;
}
