// Builds RIFF wave files chunk by chunk: the demo sounds and the sound tests' fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wav {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// One chunk; a declared length other than -1 is written in place of the body's true length.
struct Chunk {
  std::string id;
  std::vector<uint8_t> body;
  int64_t declared = -1;
};

// A "fmt " chunk body.
inline Chunk fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Chunk c{"fmt ", {}};
  const uint16_t align = uint16_t(channels * ((bits + 7) / 8));
  put16(c.body, tag);
  put16(c.body, channels);
  put32(c.body, rate);
  put32(c.body, rate * align);
  put16(c.body, align);
  put16(c.body, bits);
  return c;
}

inline Chunk data(std::vector<uint8_t> samples) { return Chunk{"data", std::move(samples)}; }

// The file: "RIFF", its size (the true one unless riffSize is given), "WAVE", then the chunks,
// each body padded to an even length.
inline std::vector<uint8_t> file(const std::vector<Chunk>& chunks, int64_t riffSize = -1) {
  std::vector<uint8_t> body;
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    put32(body, uint32_t(c.declared >= 0 ? uint64_t(c.declared) : c.body.size()));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  put32(out, uint32_t(riffSize >= 0 ? uint64_t(riffSize) : body.size() + 4));
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A PCM file of 8-bit or 16-bit mono samples.
inline std::vector<uint8_t> pcm(uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples) {
  return file({fmt(1, 1, rate, bits), data(samples)});
}

}  // namespace wav
