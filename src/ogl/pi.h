// The platform graphics interface: the flat set of `pi` functions through which every module
// draws, shaped like an immediate-mode device with numbered render states, texture stages,
// world/view/projection matrices, fixed vertex formats, integer texture handles and material
// indices. The OpenGL implementation sits behind it (ogl/ogl.h). The value-type layouts below are
// fixed (files and the draw calls depend on them).
//
// Results follow the program's convention: 1 success, 0 failure; handles and indices -1 on failure.
#pragma once

#include <cstdint>

// 4x4 single-precision matrix, row-vector convention: translation in elements 12..14
// (m[3][0..2]), element e[i*4+j] == m[i][j].
struct piMATRIX {
  union {
    float m[4][4];
    float e[16];
  };
};
static_assert(sizeof(piMATRIX) == 64, "piMATRIX is 16 floats");

struct piVECTOR {
  float x, y, z;
};
static_assert(sizeof(piVECTOR) == 12, "piVECTOR is 3 floats");

struct piQUAT {
  float x, y, z, w;
};
static_assert(sizeof(piQUAT) == 16, "piQUAT is 4 floats");

// Packed colour: bytes r, g, b, a in memory (r in the low byte of the word).
typedef uint32_t piRGBA;

// Lit vertex of the draw calls (vertex formats 1 and 2).
struct piLVERTEX {
  float x, y, z;
  uint32_t reserved;  // not drawn
  piRGBA color;
  piRGBA specular;    // not drawn
  float u, v;
};
static_assert(sizeof(piLVERTEX) == 32, "piLVERTEX is 32 bytes");

// Vertex of object geometry (vertex format 3).
struct piUNIFIED_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  piRGBA color;
  piRGBA color2;      // second colour word, not drawn
  float u, v;
};
static_assert(sizeof(piUNIFIED_VERTEX) == 40, "piUNIFIED_VERTEX is 40 bytes");

// 16-bit vertex index of the indexed draw calls.
typedef uint16_t piINDICES;

// ---- constants ---------------------------------------------------------------------------------

#define PI_TEXTURE_SLOTS 4608   // slots of the texture table
#define PI_TEXTURE_LEVELS 12    // mip levels one slot holds
#define PI_TEXTURE_STAGES 7     // texture stages 0..6 callers may bind
#define PI_RENDER_STATES 256
#define PI_STAGE_STATES 32
#define PI_MAX_VERTEX_COUNT 65535

// Render-state numbers (the classic device's enumeration) the layer acts on.
enum {
  PI_RS_ANTIALIAS = 2,
  PI_RS_TEXTUREPERSPECTIVE = 4,
  PI_RS_WRAPU = 5,
  PI_RS_WRAPV = 6,
  PI_RS_ZENABLE = 7,
  PI_RS_FILLMODE = 8,
  PI_RS_SHADEMODE = 9,
  PI_RS_LINEPATTERN = 10,
  PI_RS_ZWRITEENABLE = 14,
  PI_RS_ALPHATESTENABLE = 15,
  PI_RS_TEXTUREMAG = 17,
  PI_RS_TEXTUREMIN = 18,
  PI_RS_SRCBLEND = 19,
  PI_RS_DESTBLEND = 20,
  PI_RS_TEXTUREMAPBLEND = 21,
  PI_RS_CULLMODE = 22,
  PI_RS_ZFUNC = 23,
  PI_RS_ALPHAREF = 24,
  PI_RS_ALPHAFUNC = 25,
  PI_RS_DITHERENABLE = 26,
  PI_RS_ALPHABLENDENABLE = 27,
  PI_RS_FOGENABLE = 28,
  PI_RS_SPECULARENABLE = 29,
  PI_RS_FOGCOLOR = 34,
  PI_RS_FOGTABLEMODE = 35,
  PI_RS_FOGSTART = 36,
  PI_RS_FOGEND = 37,
  PI_RS_FOGDENSITY = 38,
  PI_RS_STIPPLEENABLE = 39,
  PI_RS_EDGEANTIALIAS = 40,
  PI_RS_LIGHTING = 137,
  PI_RS_AMBIENT = 139,
  PI_RS_BLENDOP = 171,
  PI_RS_COLORWRITEMASK = 177,
};

// Clear flags of piClear and piClearRect.
enum {
  PI_CLEAR_COLOR = 1,
  PI_CLEAR_DEPTH = 2,
  PI_CLEAR_STENCIL = 4,
  PI_CLEAR_ACCUM = 8,
};

// Matrix kinds of piPushMatrix and piPopMatrix.
enum {
  PI_MATRIX_VIEW = 0,
  PI_MATRIX_WORLD = 1,
  PI_MATRIX_PROJECTION = 2,
  PI_MATRIX_TEXTURE = 3,
  PI_MATRIX_BASEVIEW = 4,
};

// Flags of piCreateRawTexture.
enum {
  PI_TEX_FORMAT_ONLY = 1,  // only set the level's bytes per pixel and internal format
  PI_TEX_MIPCHAIN = 2,     // build the whole mip chain from the first level down
  PI_TEX_KEEPPIXELS = 4,   // keep pixels uncompressed and after upload
};

// Kinds of texture (the loader that filled a slot).
enum {
  PI_TEXKIND_RAW = 0,
  PI_TEXKIND_DDS = 1,
  PI_TEXKIND_BMP = 3,
  PI_TEXKIND_PCX = 4,
};

// ---- records -----------------------------------------------------------------------------------

// Locked pixel memory of a texture level or of a plain 24-bit surface. Pixels are stored as bytes
// in the order of the masks' byte positions in a little-endian word.
struct piSURFACEDESC {
  int height;        // rows of the padded image
  int width;         // padded width
  int pitch;         // bytes per row
  void* pixels;
  int bitsPerPixel;  // 24 or 32
  uint32_t redMask;  // 0x00FF0000
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t alphaMask;  // 0xFF000000 for 32-bit pixels, 0 for 24-bit
};

// One stream of the strided draw calls.
struct piStrideData {
  const void* ptr;
  uint32_t stride;
};

// The streams of a strided draw: position, normal, diffuse colour, specular colour (not drawn),
// texture coordinates per unit (unit 0 is drawn).
struct piStridedVertexConstPtr {
  piStrideData position;
  piStrideData normal;
  piStrideData diffuse;
  piStrideData specular;
  piStrideData textureCoords[8];
};

// One slot of the texture table.
struct TEXTURE {
  char name[128];              // loaders store the lower-case name without extension
  int alphaKind;               // 0 none, 1 one-bit, other values full alpha
  int keepPixels;              // non-zero: uncompressed, CPU copies kept after upload
  float uScale[PI_TEXTURE_LEVELS];
  float vScale[PI_TEXTURE_LEVELS];
  int lastUse;                 // global millisecond time of the last bind, upload or change
  int glTarget;                // GL_TEXTURE_2D
  unsigned glName;             // 0 none
  int uploaded[PI_TEXTURE_LEVELS];
  int identity;                // slot index + 1, kept across reuse
  int refCount;                // 0 = free
  int width[PI_TEXTURE_LEVELS];
  int height[PI_TEXTURE_LEVELS];
  int byteSize[PI_TEXTURE_LEVELS];
  int paddedWidth[PI_TEXTURE_LEVELS];
  int paddedHeight[PI_TEXTURE_LEVELS];
  int bytesPerPixel[PI_TEXTURE_LEVELS];  // 3 or 4; a compressed level holds its format here
  int internalFormat[PI_TEXTURE_LEVELS];
  int levelCount;              // 0 = empty
  int normalMap;               // handle, -1 none
  int companion;               // handle, -1 none
  int cacheOwned;              // the GL texture belongs to the texture cache
  int kind;                    // PI_TEXKIND_*
  unsigned char* pixels[PI_TEXTURE_LEVELS];
};

// One volume texture: depth slices taken from member textures.
struct piTEXTURE3D {
  char name[128];
  int alphaKind;
  int keepPixels;
  unsigned glName;
  int* members;       // 8 texture handles, one per depth slice (-1 none)
  int depth;
  int paddedDepth;
  float depthScale;   // depth / padded depth
  int lastUse;
  int refCount;       // non-zero = in use
};
#define PI_TEXTURE3D_MEMBERS 8

// The material colour set that piCreateMaterial copies (17 floats).
struct piMATERIALDESC {
  float diffuse[4];
  float ambient[4];
  float specular[4];
  float emissive[4];
  float power;
};
static_assert(sizeof(piMATERIALDESC) == 68, "the material description is 17 floats");

// One slot of the material table.
struct MATERIAL {
  char name[32];          // "default" and "foliage" are special
  char textureName[260];  // empty: none
  char alphaName[260];
  float diffuse[4];
  float ambient[4];
  float specular[4];
  float emissive[4];
  float power;
  int index;
  int texture;            // handle, -1 none
  int refCount;           // 0 = free
  unsigned displayList;   // 0 none
};
static_assert(sizeof(MATERIAL) == 636, "a material record is 636 bytes");

// Light types.
enum {
  PI_LIGHT_POINT = 1,
  PI_LIGHT_SPOT = 2,
  PI_LIGHT_DIRECTIONAL = 3,
};

// A light description (104 bytes).
struct piLIGHTDESC {
  int type;
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[3];
  float direction[3];
  float range;
  float falloff;
  float attenuation0;  // constant
  float attenuation1;  // linear
  float attenuation2;  // quadratic
  float theta;
  float phi;
};
static_assert(sizeof(piLIGHTDESC) == 104, "a light description is 104 bytes");

// One slot of the light table; slot i drives GL light i.
struct piLIGHT {
  unsigned char header[32];
  int flags;               // bit 0: on
  piLIGHTDESC light;
  unsigned char user[32];  // owned by the caller
};

// ---- device, frame and display -----------------------------------------------------------------

// Brings the OpenGL layer up on the current context; 0 after printing the video error.
int piInit();
int piPostInit();
void piBeginScene();
int piEndScene();
int piBeginRenderStates();
int piEndRenderStates();
// Shows the finished frame.
void piPresent();
// Stores the millisecond clock in *out; returns 0.
int piGetMilliseconds(uint32_t* out);
int piGetScreenWidth();
int piGetScreenHeight();
int piGetScreenBitsPerPixel();
// Kind 1 adds one pending screenshot; returns 1.
int piRequestScreenshot(int kind);
// Writes 24-bit pixels (r, g, b; rows bottom first) as a BMP file.
int piSaveBitmap(const unsigned char* pixels, int width, int height, const char* path);
[[noreturn]] void piExit();
// An empty countdown; returns 1.
int piDelay();

// ---- frame statistics --------------------------------------------------------------------------

void piResetFrameStats();
// The frame-rate counter (ogl/framerate.cpp): the frames shown since the count was last restarted,
// frames x 1000 / milliseconds of the frame clock since then (0 when no time has passed), a
// restart asked for the end of the next frame, and the frame clock's time of the last restart
// (stored in *out; returns 0).
int piGetFrameCount();
float piGetFrameRate();
void piResetFrameRate();
int piGetFrameRateStart(uint32_t* out);
// The frame driver's side: one more frame shown; and at the end of a frame, the restart when one
// was asked (the count 0, its start the frame clock's time now): true when it restarted.
void piCountFrame();
bool piTakeFrameRateReset();
// Test hook: no frames, no restart asked, the start at time 0.
void piResetFrameRateForTests();
void piGetPrimitiveStats(int* points, int* lines, int* triangles, int* vertices);
void piGetDrawCallStats(int* nonIndexed, int* indexed);
// Triangles and draw calls counted since the start, never reset: a caller measuring over many
// frames takes the difference of two readings.
void piGetDrawTotals(long long* triangles, long long* drawCalls);
void piClearPrimitiveHistogram();
// Histogram of primitives per draw (bins 0..255 and one for larger draws) of non-indexed
// (indexed = 0) or indexed draws.
const int* piGetPrimitiveHistogram(int indexed);

// ---- clearing and viewport ---------------------------------------------------------------------

int piClear(int flags);
// Clears the rectangle (window pixels, top-down) only; returns 0.
int piClearRect(int left, int top, int right, int bottom, int flags);
int piSetViewport(float x, float y, float width, float height, float minZ, float maxZ);
int piGetViewport(float* x, float* y, float* width, float* height, float* minZ, float* maxZ);
int piSetDepthRange(float minZ, float maxZ);
int piGetDepthRange(float* minZ, float* maxZ);

// ---- render states -----------------------------------------------------------------------------

int piSetRenderState(uint32_t state, uint32_t value);
// The cached value (0xFFFFFFFF when never read or set).
uint32_t piGetRenderState(uint32_t state);
int piSetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
uint32_t piGetTextureStageState(uint32_t stage, uint32_t state);
int piSetAmbient(piRGBA colour);
piRGBA piGetAmbient();
int piEnableTexturing();
int piDisableTexturing();
void piLockRenderState(uint32_t state, int flag);
void piLockTexturing(int flag);
uint32_t piFloatToDword(float f);
float piDwordToFloat(uint32_t w);

// ---- matrices ----------------------------------------------------------------------------------

int piSetWorldMatrix(const piMATRIX* m);
int piSetViewMatrix(const piMATRIX* m);
int piSetProjectionMatrix(const piMATRIX* m);
int piSetTextureMatrix(const piMATRIX* m);
piMATRIX* piGetWorldMatrix();
piMATRIX* piGetViewMatrix();
piMATRIX* piGetProjectionMatrix();
piMATRIX* piGetTextureMatrix();
// Perspective projection: field of view in degrees as float bits, near and far distances.
int piSetProjection(uint32_t fovBits, float nearDistance, float farDistance);
int piSetBaseViewMatrix(const piMATRIX* m);
piMATRIX* piGetBaseViewMatrix();
int piSetCameraMatrix(const piMATRIX* m);
piMATRIX* piGetCameraMatrix();
void piPushMatrix(int kind);
void piPopMatrix(int kind);
// roll: null, or axis x, y, z and angle in degrees.
void piLookAt(piMATRIX* out, const piVECTOR* eye, const piVECTOR* target, const piVECTOR* up,
              const float* roll);
// Window coordinates of a point through the current GL matrices; non-zero on success.
int piProject(double x, double y, double z, double* outX, double* outY, double* outZ);
void piLockWorldMatrix(int flag);
void piLockViewMatrix(int flag);
void piLockProjectionMatrix(int flag);
void piLockTextureMatrix(int flag);
float piGetNearDistance();
float piGetFarDistance();
// The field-of-view setting (degrees) and the effective horizontal view angle (radians).
float piGetFieldOfView();
float piGetHorizontalViewAngle();

// ---- drawing -----------------------------------------------------------------------------------

// Vertex formats 0..5 (see the draw calls' layout table in ogl/ogl.h).
int piDrawPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount);
int piDrawIndexedPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount,
                           const piINDICES* indices, int indexCount);
int piDrawPrimitiveStrided(uint32_t mode, int format, const piStridedVertexConstPtr* streams,
                           int vertexCount);
int piDrawIndexedPrimitiveStrided(uint32_t mode, int format, const piStridedVertexConstPtr* streams,
                                  int vertexCount, const piINDICES* indices, int indexCount);
int piDrawArrays(uint32_t mode, const float* positions, const float* normals, const float* texCoords,
                 const piRGBA* colours, const piINDICES* indices, int stride, int vertexCount,
                 int indexCount);
int piGetMaxVertexCount();

// ---- textures ----------------------------------------------------------------------------------

// A fresh slot's handle; stops the program with "Textures exhausted!" when none is free.
int piAllocTexture();
int piCreateRawTexture(int handle, int level, int width, int height, int bitsPerPixel, int alphaKind,
                       int flags);
// 1 uploaded, 0 handed to the DDS layer, -1 failure.
int piUploadTexture(int handle, int level);
void piReleaseTexture(int handle);
int piAddRefTexture(int handle);
int piFindTexture(const char* name);
int piSetTextureName(int handle, const char* name);
bool piIsTextureValid(int handle, int level);
bool piTextureHasAlpha(int handle);
TEXTURE* piGetTexture(int handle);
TEXTURE* piGetTextureRecord(int handle);
int piGetTextureLevelCount(int handle);
int piGetTextureUVScale(int handle, int level, float* u, float* v);
int piSetTexture(int handle, int stage);
// Smallest padded texture width and height (both).
void piSetMinTextureSize(int n);
int piLockTextureMemorySurface(int handle, int level, piSURFACEDESC* out);
int piUnlockTextureMemorySurface(int handle, int level);
int piInvalidateTextureLevel(int handle, int level);
int piFreeTextureLevel(int handle, int level);
int piFreeTextureLevelUnchecked(int handle, int level);
void piTouchTexture(int handle);
int piCopyTexture(int handle, int level);
int piGetTextureAlpha(int* out, int handle, int level, float u, float v);
int piGetTexturePixelChannel(int* out, int handle, int level, float u, float v);
uint32_t piColorToSurfacePixel(const piSURFACEDESC* surface, piRGBA colour);
int piMaskShift(uint32_t mask);
int piMaskBits(uint32_t mask);
int piGetTextureMemory(int* total, int* free);

// Volume textures.
int piCreateTexture3D(int index, int width, int height, int depth, int alphaKind, int flags);
bool piIsTexture3DValid(int index);
piTEXTURE3D* piGetTexture3D(int index);
// Puts a texture handle into depth slice `slice` (0..7) of a volume texture; 1, or 0 when invalid.
int piSetTexture3DMember(int index, int slice, int handle);
int piUploadTexture3D(int index);
int piSetTexture3D(int index, int stage);
void piReleaseTexture3D(int index);
void piDisableTexture3D();

// ---- plain 24-bit surfaces ---------------------------------------------------------------------

int piCreateSurface(const piSURFACEDESC* desc, piSURFACEDESC** out);
int piCopySurfaceDesc(piSURFACEDESC* dst, const piSURFACEDESC* src);
int piCopySurfaceDescription(piSURFACEDESC* dst, const piSURFACEDESC* src);
int piCopySurfacePixels(piSURFACEDESC* dst, const piSURFACEDESC* src);
void piFreeSurface(piSURFACEDESC* surface);

// ---- materials and lights ----------------------------------------------------------------------

int piCreateMaterial(const piMATERIALDESC* desc);
int piFindMaterial(const char* name);
bool piIsMaterialValid(int index);
int piSetMaterial(int index);
int piSetDefaultMaterial();
int piGetCurrentMaterial();
// Stores the table in *out; returns the slot count.
int piGetMaterials(MATERIAL** out);
int piGetMaterialTexture(int index);
// Copies the texture name into buffer (260 bytes); 1, or 0 when invalid.
int piGetMaterialTextureName(int index, char* buffer);
int piSetMaterialName(int index, const char* name);
void piReleaseMaterial(int index);
bool piMaterialHasSpecular(int index);
void piLockMaterial(int flag);
bool piIsInteriorMaterial(int index);
// The material loader names the default and foliage materials (-1 none).
void piSetDefaultMaterialIndex(int index);
void piSetFoliageMaterialIndex(int index);

int piCreateLight(const piLIGHTDESC* desc);
int piSetLight(int index, const piLIGHT* record);
int piEnableLight(int index, int on);
// Stores the table in *out; returns the count of slots in use.
int piGetLights(piLIGHT** out);

// ---- post-render filter ------------------------------------------------------------------------

int piApplyPostFilter();
int piSetPostFilterEffect(float a, float b, float c, float d);
// The screen texture's GL name (0 while the filter is unavailable or off) and its GL target.
int piGetPostFilterTexture(unsigned* name, unsigned* target);

// ---- texture loader settings (the texture loader is built with the texture files) --------------

// The texture loader's reduction switch (0 off), from the setting "app.texturereduction".
void ldpixSetTextureReduction(int on);
