// DDS textures: files read through the file interface, uploaded with their stored mip levels
// (compressed formats stay compressed on the card), and three process-wide caches so that one
// file becomes one GL texture however often it is asked for: path -> GL name, GL name -> texture
// handle, and the images read for each handle until its first upload request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TEXTURE;

// Flags of ddsLoadTexture.
enum {
  DDS_LOAD_KEEPPIXELS = 2,  // keep a pixel copy and never upload compressed data
  DDS_LOAD_DEFER = 4,       // read now, upload at the first upload request
  DDS_LOAD_FLIP = 16,       // flip the image vertically
};

// One surface of a DDS image: its size and its bytes.
struct DDSSURFACE {
  uint32_t width = 0, height = 0, depth = 0;
  std::vector<uint8_t> pixels;
};

// One texture of a DDS image (one, or six cube faces in the order +X, -X, +Y, -Y, +Z, -Z): the
// base surface and its mip surfaces.
struct DDSTEXTURE {
  DDSSURFACE base;
  std::vector<DDSSURFACE> mips;
};

// A DDS file in memory.
struct DDSIMAGE {
  unsigned format = 0;      // GL pixel format
  int components = 0;       // 1, 3 or 4
  int type = 0;             // 1 flat, 2 volume, 3 cube map
  bool valid = false;
  bool cached = false;      // the file was found in the name cache and not read
  unsigned target = 0;      // GL texture target
  std::vector<DDSTEXTURE> textures;

  bool compressed() const;
};

// A TEXTURE handle, or -1. flags: DDS_LOAD_*; other bits are ignored.
int ddsLoadTexture(const char* path, unsigned target, int flags);
// The texture loader's DDS entry: ddsLoadTexture with GL_TEXTURE_2D; the colour word is ignored.
int ddsLoadTexture2D(const char* path, uint32_t colour, int flags);
// A GL texture name (0 on failure) without a TEXTURE slot (the lens flares' way).
unsigned ddsCacheGetTexture(const char* path, int allowCompressed, int unused, unsigned target,
                            int flip);
// Uploads the handle's pending image; true when it was uploaded.
bool ddsUploadDeferred(int handle);
// Drops the DDS bookkeeping of a texture whose level 0 is being freed and deletes its GL texture.
void ddsReleaseTexture(TEXTURE* texture);
// Renderer start-up hook; does nothing.
void ddsInit();

// Reads a file into an image (flipped vertically when asked); 1, or 0 when it cannot be used.
// A file that ends before its last surface is refused (logged).
int ddsReadImage(DDSIMAGE* image, const char* path, int flip);
// Reads a DDS file already in memory; the same rules as ddsReadImage. `path` names it in logs.
int ddsReadImageBytes(DDSIMAGE* image, const uint8_t* bytes, size_t size, int flip,
                      const char* path);
// Creates the GL texture of an image (the name cache answers first for a path); 0 on failure.
unsigned ddsUploadImage(DDSIMAGE* image, int allowCompressed, const char* path);
// Removes a path from the name cache.
void ddsCacheForget(const char* path);
// Forgets every cached name, handle and pending image (a new GL context starts empty).
void ddsResetCaches();
