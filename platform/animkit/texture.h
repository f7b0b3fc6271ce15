// Texture images: the wavelet plane codec of the wavelet texture encoding (inverse and forward
// transform levels, coefficient coding with rate control) and copying texture images out of a
// loaded file into a requested pixel layout (raw pixels, S3TC blocks, wavelet-coded planes).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/animkit/fileinfo.h"

namespace gr2 {

// ---------------------------------------------------------------- wavelet levels
// One level of the inverse transform over a region of 16-bit samples whose rows lie rowStep
// bytes apart; rowFlags (one per row, or null) mark rows whose right half is all zero.
// temp must hold width × height samples.
void InverseWaveletLevel(int16_t* region, uint32_t rowStep, uint32_t width, uint32_t height, const uint8_t* rowFlags,
                         int16_t* temp);
// The forward counterpart: leaves the level's low band and three detail bands in place.
void ForwardWaveletLevel(int16_t* region, uint32_t rowStep, uint32_t width, uint32_t height, int16_t* temp);

// ---------------------------------------------------------------- plane sets
void PadTextureSize(uint32_t& width, uint32_t& height);
uint32_t TextureWorkSize(uint32_t width, uint32_t height);
uint32_t TextureOutputBound(uint32_t width, uint32_t height, uint32_t planes, uint32_t target);
// The scratch size stored at the start of a compressed set (0 when the data is too short).
uint32_t TextureScratchSize(const uint8_t* data, uint32_t size);

// Transforms each plane (width × height samples, both multiples of 16) in place and codes the
// set aiming at targetBytes; returns the compressed bytes (empty on bad arguments).
std::vector<uint8_t> CompressTexturePlanes(uint32_t targetBytes, int16_t* const* planes, const float* weights,
                                           uint32_t planeCount, uint32_t width, uint32_t height);
// Whether a compressed set holds planeCount plane blocks inside its size, each with the raw bits
// that any plane reads; checked before plane memory is taken (logged when not).
bool TexturePlanesFit(const uint8_t* data, uint32_t size, uint32_t planeCount);
// Decodes every plane; false (with a log line) when the data is malformed. With scratch of at
// least the stored size the row flags of the finest level are used.
bool DecompressTexturePlanes(int16_t* const* planes, uint32_t planeCount, const uint8_t* data, uint32_t size,
                             uint32_t width, uint32_t height, uint8_t* scratch = nullptr, uint32_t scratchSize = 0);

// ---------------------------------------------------------------- images
extern const TextureLayout RGB888;
extern const TextureLayout BGRA8888;
extern const TextureLayout RGBA8888;

void ConvertPixelLayout(int32_t width, int32_t height, const TextureLayout& sourceLayout, int32_t sourceStride,
                        const void* sourcePixels, const TextureLayout& destLayout, int32_t destStride, void* destPixels);
void DecodeDXT1Image(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height);
void DecodeDXT3Image(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height);
void DecodeDXT5Image(uint8_t* destination, const uint8_t* blocks, int32_t width, int32_t height);

bool GrannyCopyTextureImage(const Texture* texture, int32_t imageIndex, int32_t mipIndex, const TextureLayout& layout,
                            int32_t width, int32_t height, int32_t stride, void* pixels);

// The project's encoder for the wavelet texture encoding: RGB(A) pixels in RGBA8888 order to the
// stored bytes of a texture whose Encoding is 3.
std::vector<uint8_t> EncodeWaveletTexture(const uint8_t* rgba, uint32_t width, uint32_t height, bool alpha,
                                          uint32_t targetBytes);

}  // namespace gr2
