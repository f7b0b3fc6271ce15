// The texture cache: DDS files loaded through the texture library (readDDSImage, Texture2D) and
// published as ordinary TEXTURE slots. Every image read is kept by file name (also a failed
// read, as null); one Texture2D lives per slot until the slot's level 0 is freed.
#pragma once

#include "ogl/image.h"

struct TEXTURE;

// Flag of texcacheLoad and texcacheLoadImage: flip a newly read image vertically.
#define TEXCACHE_FLIP 16

// A TEXTURE handle, or -1 (names without ".dds" included).
int texcacheLoad(const char* name, int flags);
// The cached or newly read image, or null.
ogl::Image* texcacheLoadImage(const char* name, int flags);
// Drops the Texture2D of a slot whose level 0 is being freed.
void texcacheForget(TEXTURE* texture);
// Forgets every image and texture (a new GL context starts empty).
void texcacheReset();
