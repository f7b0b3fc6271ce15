// The thin entries of the interface that reach the display layer and the clocks, and the plain
// 24-bit surfaces that hold pixels without a GL texture.
#include <cstdlib>
#include <cstring>

#include "app/core/display.h"
#include "app/core/sys.h"
#include "ogl/ogl.h"

void piPresent() { sysFlushBuffer(); }

int piGetMilliseconds(uint32_t* out)
{
  if (out)
    *out = sysGetMilliseconds();
  return 0;
}

int piGetScreenWidth() { return macGetScreenWidth(); }
int piGetScreenHeight() { return macGetScreenHeight(); }
int piGetScreenBitsPerPixel() { return sysGetColorDepth(); }

int piRequestScreenshot(int kind)
{
  // Other kinds request nothing, yet the result is still 1.
  if (kind == 1)
    sysRequestScreenshot();
  return 1;
}

int piSaveBitmap(const unsigned char* pixels, int width, int height, const char* path)
{
  return sysWriteBMP(pixels, width, height, path);
}

void piExit() { exit(0); }

int piDelay()
{
  // volatile makes each read and write of the counter really happen, so the compiler cannot drop
  // the empty loop.
  volatile int steps = 256;
  while (steps > 0) {
    int next = steps - 1;
    steps = next;
  }
  return 1;
}

int piCreateSurface(const piSURFACEDESC* desc, piSURFACEDESC** out)
{
  if (!desc || !out || desc->width < 0 || desc->height < 0)
    return 0;
  auto* s = static_cast<piSURFACEDESC*>(malloc(sizeof(piSURFACEDESC)));
  if (!s)
    return 0;
  *s = *desc;
  // The caller's pitch, depth and masks are replaced: rows are packed without padding, so a width
  // of 5 gives a pitch of 15 bytes.
  s->pitch = 3 * desc->width;
  s->bitsPerPixel = 24;
  s->redMask = 0x00FF0000;
  s->greenMask = 0x0000FF00;
  s->blueMask = 0x000000FF;
  s->alphaMask = 0;
  size_t n = size_t(desc->width) * size_t(desc->height) * 3;
  // calloc of zero bytes may return null, so an empty surface still asks for one byte and null can
  // only mean a failed allocation.
  s->pixels = calloc(n ? n : 1, 1);
  if (!s->pixels) {
    free(s);
    return 0;
  }
  *out = s;
  return 1;
}

int piCopySurfaceDesc(piSURFACEDESC* dst, const piSURFACEDESC* src)
{
  // The pixel pointer is copied, not the pixels: both descriptions then share one buffer, which
  // must be freed only once.
  if (!dst || !src)
    return 0;
  *dst = *src;
  return 1;
}

int piCopySurfaceDescription(piSURFACEDESC* dst, const piSURFACEDESC* src)
{
  return piCopySurfaceDesc(dst, src);
}

int piCopySurfacePixels(piSURFACEDESC* dst, const piSURFACEDESC* src)
{
  if (!dst || !src || !dst->pixels || !src->pixels)
    return 0;
  size_t a = size_t(dst->width > 0 ? dst->width : 0) * size_t(dst->height > 0 ? dst->height : 0);
  size_t b = size_t(src->width > 0 ? src->width : 0) * size_t(src->height > 0 ? src->height : 0);
  memcpy(dst->pixels, src->pixels, a < b ? a : b);
  return 1;
}

void piFreeSurface(piSURFACEDESC* surface)
{
  if (!surface)
    return;
  // The pixel pointer is held in the description, so the pixels have to be freed first.
  free(surface->pixels);
  free(surface);
}

