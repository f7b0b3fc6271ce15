// The OpenGL implementation behind the `pi` interface: the bodies the entries forward to, the
// driver capabilities other modules read, the shared view values and the client-state cache.
//
// Vertex formats of the primitive draw calls (byte offsets in one vertex; colours are 4 bytes
// r, g, b, a; texture coordinates are on unit 0):
//   format size position normal colour texcoords
//   0      32   0        12     -      24 (2)
//   1      32   0        -      16     24 (2)   piLVERTEX
//   2      32   0        -      16     24 (2)   piLVERTEX in window pixels, origin top left
//   3      40   0        12     24     32 (2)   piUNIFIED_VERTEX
//   4      40   0        12     24     28 (3)   colour drawn even with lighting on
//   5      44   0        12     -      36 (2)
// Formats 1..3 draw their colour only while lighting (render state 137) is 0.
#pragma once

#include <cstdint>

#include "ogl/pi.h"

// What the driver offers, recorded at piInit.
struct OGLCAPS {
  unsigned glMajor, glMinor;
  int maxTextureWidth, maxTextureHeight;
  int minTextureWidth, minTextureHeight;
  int maxLights;
  int maxClipPlanes;
  int maxTextureUnits;
  int multitexture;             // ARB_multitexture
  int imaging;                  // ARB_imaging
  int textureCompression;       // ARB_texture_compression and EXT_texture_compression_s3tc
  int dxt1, dxt1Alpha, dxt3, dxt5;
  int formatRGB, formatRGBA;    // GL_RGB8, GL_RGBA8
  uint32_t srcBlendCaps, destBlendCaps;
};
extern OGLCAPS oglCaps;

// The shared specular switch (render state 29) read by other renderers.
extern uint32_t oglSpecularEnable;

// Splits "major.minor..." (the minor read after the first point); false when no number leads.
bool oglParseVersion(const char* text, unsigned* major, unsigned* minor);
// 1.1 or higher is needed: true for any major above 1, or 1 with a minor other than 0.
bool oglVersionSupported(unsigned major, unsigned minor);

int oglSetRenderState(uint32_t state, uint32_t value);
// A render state as GL holds it now: the cache's value, or, while the cache has not learnt it (it
// holds 0xFFFFFFFF), GL's own for blending on, its source and destination factors and depth writes
// (0xFFFFFFFF for any other). What a draw saves with it and sets back is what was there.
uint32_t oglRenderStateNow(uint32_t state);
int oglSetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
// Makes the unit active (skipped when it already is).
void oglActiveTexture(int unit);
int oglSetTexture(int stage, int handle);
// Switches texturing off on every stage from `first` (clamped to 0..6) up to 6, forgetting their
// textures, then makes unit 0 active.
void oglDisableTextureStages(int first);
int oglTextureInvalidate(int handle, int level);
// Draws level 0 over the screen (stretched, or centred and grown to the nearer screen edges) and
// presents the frame.
void piDrawTexture(int handle, int stretch);

int oglSetWorldMatrix(const piMATRIX* m);
int oglSetViewMatrix(const piMATRIX* m);
int oglDrawIndexedPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount,
                            const piINDICES* indices, int indexCount);
int oglDrawPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount);
int oglSetMaterial(int index);
int oglFindMaterial(const char* name);

// The global millisecond time that stamps textures' last use: the frame clock's time.
int oglNow();

namespace ogl {

// ---- the client-state cache -------------------------------------------------------------------
// Each draw enables only the client arrays it asked for since the last draw and disables what the
// previous draw left behind; pointers and buffer bindings are compared before reaching GL.

void BindArrayBuffer(unsigned name);
void BindElementArrayBuffer(unsigned name);
void VertexPointer(int size, unsigned type, int stride, const void* pointer);
void NormalPointer(unsigned type, int stride, const void* pointer);
void ColorPointer(int size, unsigned type, int stride, const void* pointer);
// unit is GL_TEXTURE0 + i (i 0..3).
void TexCoordPointer(unsigned unit, int size, unsigned type, int stride, const void* pointer);
void VertexAttribPointer(unsigned index, int size, unsigned type, bool normalised, int stride,
                         const void* pointer);
void FlushClientState();
void DrawArrays(unsigned mode, int first, int count);
void DrawElements(unsigned mode, int count, unsigned type, const void* indices);
void DrawRangeElements(unsigned mode, unsigned lowest, unsigned highest, int count, unsigned type,
                       const void* offset);
// Disables every client array and unbinds both buffers (before immediate-mode drawing).
void ResetClientState();

}  // namespace ogl
