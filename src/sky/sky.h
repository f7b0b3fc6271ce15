// Sky, weather and vegetation: sky dome and fog, clouds, ground clutter, grass and trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ogl/pi.h"

// Tree-shader switch (engine value): the legacy configuration reader clears it after reading,
// and the tree renderer clears it when its vertex program cannot be loaded.
extern int treeShaderEnabled;

// Per-frame sky update (sky objects follow the camera, sun and moon from the world clock).
int trnSkyUpdate();
// Draws the sky dome and stars; non-zero when it drew.
int trnSkyDraw();
// Further sky passes. (Cloud models are models of the cloud kind: cloudsDraw draws them.)
int trnSkyDrawStars();
// Selects a fog set and option (0-based); recomputes the fog when they change or when forced.
int trnSetFog(int set, int option, int force);

// Called after the server changed the sky set and fog option; does nothing.
void cloudsOnWeatherChange();

// Ground clutter start-up ("clutter1.bmp", "clutter%d"): the near clutter over the terrain.
int clutterInit();
// Draws the grass fields.
int grassDraw();

// ---- trees -----------------------------------------------------------------------------------
struct OBJECT;

// The tree instances registered in one terrain cell (12800 x 12800, corner at cellX x 12800,
// cellY x 12800), one id set per 800 x 800 sub-cell. A terrain cell slot carries one.
struct TreeCellIndex;

// The sky's layer as the terrain drives it (the shell puts these in the terrain's world service,
// trn/worldservice.h). At the terrain's start: the light, fog and cloud files, the grass, then the
// trees (false when they do not start); after its window, the sky dome (optional: logged), the water's textures (false when they
// do not load) and the radial clutter. All of it freed, sky first and trees last. Once a frame,
// after the terrain's update (the frame loop runs it): the light, the water's animation, the
// radial clutter and one pending grass holder. The radial clutter, drawn by the frame loop after
// the ground.
bool skyStartVegetation();
bool skyStartLayer();
void skyShutdown();
void skyUpdate();
void skyDrawClutter();

// Start-up: kinds from "terrain/trees/trees.xml", the wind, the instance pool. False stops it.
bool treesInit();
void treesShutdown();
// Reads the kind list (once in the program's life; a later call does nothing and returns false).
bool treesLoadList();
// The object pass's tree drawing, once a frame.
void treesDraw();
// Places a tree: its id (1..400000), or 0 when no kind is loaded or the pool is exhausted. The
// position (x, y, height up) may be nudged in place.
uint32_t treesAddInstance(OBJECT* owner, int kind, TreeCellIndex* cell, double position[3]);
// The tree module's index of a terrain cell (made on first use), which placed trees join.
TreeCellIndex* treesCellIndex(int cellX, int cellY);
void treesReleaseInstance(uint32_t id);
void treesRemoveObject(OBJECT* owner);
bool treesKindHasCollision(int kind);
void treesSetOption(int option, int value);
// Plants a forest: one tree on every vertex of the object's base positions, its kind drawn from
// the list (element 0 the count, then listLength 1-based kinds, of which the first `count` are
// drawn from); the object's box grows to hold them.
void treesPlaceOnObject(OBJECT* forest, const int32_t* kinds, int listLength);
// Segment tests against the collision shapes of an owned tree (render coordinates, z down):
// true at the first hit with the hit point and the segment parameter.
bool treesTestInstanceSegment(uint32_t id, const float start[3], const float end[3], float hit[3],
                              float* t);
// The same over every tree of an owner; counter grows by one per tree missed before the hit.
bool treesTestObjectSegment(OBJECT* owner, const float start[3], const float end[3], float hit[3],
                            float* t, int* counter);
// The terrain's tree collision: every tree of a forest owner, or without one the one owned tree of
// that id (piece: the trees missed before the hit).
bool treesTestSegment(OBJECT* forest, uint32_t id, const float start[3], const float end[3], float hit[3],
                      float* t, int* piece);
// The statistics line of the last re-cull.
void treesFormatStats(char* buffer, size_t size);

// ---- sky, light, fog and cloud files ("terrain/xml/light.xml", "cloud.xml", "fog.xml") --------

// One sky set: eleven colours (red, green, blue) and its 1-based number. The four light
// intensities (sun_noon, sun_itself_noon, sun_night, sunset) are 0..1, the rest levels 0..255.
struct tagTERRAINSKY {
  float sky_color[3] = {0, 0, 0};
  float sky_color_night[3] = {0, 0, 0};
  float sky_clear_ambient[3] = {0, 0, 0};
  float sky_night_ambient[3] = {0, 0, 0};
  float sun_noon[3] = {0, 0, 0};
  float sun_itself_noon[3] = {0, 0, 0};
  float sun_night[3] = {0, 0, 0};
  float sunset[3] = {0, 0, 0};
  float horizon[3] = {0, 0, 0};
  float moon[3] = {0, 0, 0};
  float moon_day[3] = {0, 0, 0};
  int number = 0;
};

// One fog option: parallel lists of second of the day, start density and end density.
struct tagFOGOPTION {
  int number = 0;
  std::vector<int> time;
  std::vector<float> start;
  std::vector<float> end;
};

// One fog set: its 1-based number and its options in file order (owned).
struct tagTERRAINFOG {
  int number = 0;
  std::vector<tagFOGOPTION*> options;
  ~tagTERRAINFOG();
};

// One cloud set: per layer (1..3) sizes, heights and counts, a seed and a texture name.
struct tagTERRAINCLOUD {
  int grid_size[3] = {0, 0, 0};
  int min_size[3] = {0, 0, 0};
  int max_size[3] = {0, 0, 0};
  int min_alt[3] = {0, 0, 0};
  int max_alt[3] = {0, 0, 0};
  int haze_start[3] = {0, 0, 0};
  int num_clouds[3] = {0, 0, 0};
  int seed = 0;
  std::string texture;
  int number = 0;
};

// Colour k (0..10, the file order) of a sky set, and its element name.
float* trnSkySetColour(tagTERRAINSKY& set, int k);
const char* trnSkyColourName(int k);
// Reads light.xml, then cloud.xml, then fog.xml, appending to the three lists. A file that is
// missing or cannot be parsed leaves its list as it was (with a log line); values are clamped.
// Returns the number of files read.
int trnLoadLightFiles();
// Empties the three lists.
void trnFreeLightFiles();
// Sky set i (0-based; out of range gives set 0); null when there are none.
tagTERRAINSKY* trnGetSkySet(int i);
// Option j of fog set i (out of range gives set 0 / option 0); null without fog sets or options.
tagFOGOPTION* trnGetFogOptionRecord(int i, int j);
// Cloud set i, as trnGetSkySet.
tagTERRAINCLOUD* trnGetCloudSet(int i);
// Counts of the three lists.
int trnGetSkySetCount();
int trnGetFogSetCount();
int trnGetCloudSetCount();
// Terrain's per-frame hook; does nothing.
void trnLightUpdateHook();
// Reads one of the three files by name into its list (used by the loader above and by tests).
bool trnReadLightFile(const char* name);
bool trnReadCloudFile(const char* name);
bool trnReadFogFile(const char* name);
// Reads a file holding any one of the three (its root element says which) into that list: one
// parse where a reader of unknown files would otherwise try all three.
bool trnReadWeatherFile(const char* name);
// Fog clock text value hhmm to a second of the day, clamped to 0..86399.
int trnFogClockToSeconds(int hhmm);

struct OBJECT;

// ---- sky and time of day --------------------------------------------------------------------

// Colour table indices (colour k is floats 3k..3k+2 of the table).
enum {
  SKY_COLOR = 0, SKY_COLOR_NIGHT, SKY_CLEAR_AMBIENT, SKY_NIGHT_AMBIENT, SKY_SUN_NOON, SKY_SUN_ITSELF_NOON,
  SKY_SUN_NIGHT, SKY_SUNSET, SKY_HORIZON, SKY_MOON, SKY_MOON_DAY, SKY_COLOUR_COUNT
};

// Makes sky set 0 current (colours and fog densities). The sky objects, lights and glare need the
// object store's sky models and are made by the renderer once those exist. 1 (a sky without sets
// keeps its colour table of zeros and is not a failure of the terrain start-up).
int trnSkyInit(const char* name, int ringCount, float radius);
void trnSkyFree();
// Sun angle (radians) and elevation (degrees) for a second of the day.
float trnSkySunAngle(uint32_t secondOfDay);
float trnSkySunElevation(uint32_t secondOfDay);
// The sun light's diffuse colour (intensities 0..1) for an elevation in degrees.
void trnSkySunDiffuse(float elevation, float out[3]);
// The sun light's diffuse colour for the world clock's present second of the day.
void trnSkySunDiffuseNow(float out[3]);
// The fog colour (levels 0..255) for an elevation and an altitude above the world datum.
void trnSkyFogColour(float elevation, float altitude, float out[3]);
// The sky dome colour (levels 0..255) for an elevation and altitude, before the sun weight.
void trnSkyDomeColour(float elevation, float altitude, float out[3]);
// The fog update's height terms: f (fog divisor) and k (sky scale) for a height above ground; at
// sea f = 1, k = 0.95.
void trnSkyFogTerms(float heightAboveGround, bool atSea, float* f, float* k);
// Runs the fog update for a height above ground: keeps the height, the sky scale and the fog
// factor that the water reads (fog far distance and view range scale given by the renderer).
void trnSkyUpdateFogFor(float heightAboveGround, bool atSea, float fogFar, float viewRangeScale);
// The view range the player chose (1, 0.75, 0.5 or 0.25; 1 until he changes it), which widens or
// narrows the fog and the sky with it; the persona sets it where he changes it.
void trnSkySetViewRangeScale(float scale);
float trnSkyGetViewRangeScale();
float trnSkyGetHeightAboveGround();
float trnSkyGetScale();
float trnSkyGetFogFactor();
// Accessors of the light tuning panel.
int trnSkyGetSetIndex();
int trnSkyGetFogOption();
void trnSkyGetFogDensities(float* start, float* end);
float trnSkyGetColorComponent(int i);
// Writes float i (0..32) of the colour table; ignored out of range (light tuning panel).
void trnSkySetColorComponent(int i, float value);
void trnSkySetFogDensities(float start, float end);
// Sets both reset flags: the next light callbacks apply their colours without a fade.
void trnSkyResetLights();
// The sun's light record (null before start-up), the sun disk, and sky object k (0 sky1, 1 horiz,
// 2 horiztop, 3 sun disk, 4 moon disk).
piLIGHT* trnSkyGetSunLight();
OBJECT* trnSkyGetSunDisk();
// The sun glare, in frame order: after the sky is drawn, place it at the sun's screen position with
// the sun's colour and an intensity that fades towards the screen's edge (and draw its glow), then
// read the reference depth block; after the sorted objects, measure how much of that block the
// world covered and draw the overlay (tint and flare sprites). Each returns 1.
int trnSkyGlareUpdate();
int trnSkyGlareSample();
int trnSkyGlareMeasure();
int trnSkyGlareDraw();
struct OBGLARE;
const OBGLARE* trnSkyGetGlare();
OBJECT* trnSkyGetObject(int k);
// The sky fog colour word of the last sun callback.
piRGBA trnSkyGetFogColour();
// The per-frame callbacks of the "sun" and "moon" lights (also run by trnSkyUpdate).
int trnSkySunCallback(piLIGHT* light);
int trnSkyMoonCallback(piLIGHT* light);
// Paints every vertex of an object tree with a colour word.
void trnSkyPaintObject(OBJECT* object, piRGBA word);
// Alpha 0 on the dome's rim ring, so it fades into the horizon.
void trnSkyClearRimAlpha();
// The fog update for the eye's present height above the ground.
void trnSkyUpdateFog();
// The stars' alpha (0..1) at a sun elevation: 0 at 5 degrees and above, 1 at -10 and below.
float trnSkyStarAlpha(float elevation);
// Fills out (512 vertices) with the stars above the eye's horizontal plane; their count.
int trnSkyBuildStars(float elevation, float theta, const float eye[3], piLVERTEX* out);

struct OBJECT;

// ---- water ------------------------------------------------------------------------------------

// Water start-up: "app.waterreflections" off, the eight water terrain textures (0 when one does not
// load), and the program path when the settings and the machine allow it, else fixed function.
int trnmainInit();
// Per frame: bump animation index (one step per 50 ms period) and texture matrices. 1.
int trnWaterUpdate();
void trnWaterFree();
// True for the handles of the eight water textures.
bool trnIsWaterMaterial(int texture);
void trnWaterSetPassKind(int kind);
// True when the programs are loaded and in use (false: the two-pass fixed-function path).
bool trnWaterUsesShaders();
int trnWaterGetBumpIndex();
// Tuning parameters: floats 0-6 and 8, the bump speed (7) and the packed colours 9-11.
void trnWaterSetParam(int index, float value);
float trnWaterGetParam(int index);
void trnWaterSetVectorParam(int index, int component, float value);
// The two-float bump speed for index 7, else null.
const float* trnWaterGetVectorParam(int index);
void trnWaterSetColorParam(int index, int channel, float value);
uint32_t trnWaterGetColorParam(int index);
// Flips the program path (only on when usable); returns the new state.
bool trnWaterToggleShaders();
// Draws a water terrain object (terrain draw pass) or a queued water object (the object
// renderer's water pass): its own texture, then the animated bump pass when the texture is water.
// Nothing with pass kind 2 or OBJECT_SKIPDRAWING.
void trnWaterDrawTerrainObject(OBJECT* object);
void trnWaterDrawObject(OBJECT* object);
// The bump pass around a water-textured object's second pass.
int trnWaterSetupBumpPass(OBJECT* object);
int trnWaterSetupTerrainBumpPass(OBJECT* object);
int trnWaterEndBumpPass();
// The program set-up around a water draw: null unbinds; the first object only uploads the constant
// parameters from its material; later objects bind both programs and set the per-draw values.
// 0 when called with an object while the programs are not usable.
int trnWaterBindShaders(OBJECT* object);
// Water draws made with the programs bound since start (tests and statistics).
int trnWaterGetProgramDraws();

struct OBJECT;

// ---- grass ------------------------------------------------------------------------------------

// One grass quad: corners top-left, bottom-left, bottom-right, top-right (top = lower z).
struct tagGRASSOBJECT {
  float corners[12];
};

// One patch template, kept in a GL buffer when buffers are available.
struct tagGRASSFIELD {
  unsigned buffer = 0;
  size_t quadOffset = 0, normalOffset = 0, texOffset = 0, swayOffset = 0, boxOffset = 0;
  std::vector<tagGRASSOBJECT> quads;
  std::vector<float> centres;  // 3 per cluster
  std::vector<float> box;      // 8 corners
  std::vector<uint16_t> boxIndices;
  std::vector<float> normals;
  std::vector<float> texCoords;
  std::vector<float> sway;
  ~tagGRASSFIELD();
};

// Start-up: the four fields from seed 4909, texture, queries. 1. The vertex program
// ("app.grassshader") is loaded at the first draw with the setting on; a program that does not
// load turns the setting off.
int grassInit();
void grassFree();
// Whether the grass draws through its vertex program.
bool grassUsesProgram();
// Builds one field of n clusters over a x b and appends it to the field table.
tagGRASSFIELD* grassBuildField(int n, float a, float b);
int grassGetFieldCount();
const tagGRASSFIELD* grassGetField(int i);
void grassSetVisible(int on);
// Terrain placement hands over each placed object's root: its first plain object becomes a
// pending holder when the world data marked it as grass (second flags 0x80000000, field number
// in `layer` above 0).
void grassAddObject(OBJECT* root);
// Per frame: fits at most one pending holder to the ground, in frames with a 100 ms tick.
void grassUpdate();
// Forgets a holder (pending or fitted) that the object store frees.
void grassRemoveObject(OBJECT* object);
// Fitted holders (and the pending ones through the out argument).
int grassHolderCount(int* pending);
// The fitted quad corners of a holder (12 floats a quad), or null.
const std::vector<float>* grassGetFittedQuads(OBJECT* holder);
// "GRASS: %d blades, %d triangles"; the text's length.
int grassFormatStats(char* text, size_t size);
// The occlusion switch (on by default): holders hidden behind drawn geometry are skipped.
void grassSetOcclusion(int on);
// Queries issued by the latest occlusion pass, and whether a holder was found visible.
int grassGetQueriesIssued();
bool grassHolderVisible(const OBJECT* holder);

// ---- clouds -----------------------------------------------------------------------------------

struct OBJECT;
// The cloud objects (instances of the cloud kind of models).
void cloudsAddObject(OBJECT* object);
void cloudsRemoveObject(OBJECT* object);
int cloudsGetObjectCount();
// Draws every visible piece of the cloud objects, far to near from the eye (render coordinates),
// blended and without depth writes. The objects' own passes leave them out, so the frame draws
// them once, after the opaque world and before anything blended near the eye (effects, flashes).
void cloudsDrawFrom(const float eye[3]);
// The same from the camera's eye.
void cloudsDraw();
// Simulation stage: the mist of the cloud the eye is in, at most every 100 ms. 1.
int cloudsUpdate();
// The mist strength at an eye position (render coordinates): the sum over every geometry node of
// every cloud object whose box, widened by 50, holds the eye.
float cloudsMistStrength(const float eye[3]);
// One mist update at a game-clock time (ms), an eye in render coordinates and its world position,
// and the viewer's velocity; true when a sprite was released.
bool cloudsMistUpdateAt(uint32_t nowMs, const float eye[3], const double eyeWorld[3], const float velocity[3]);
// Where mist sprites go: position, the four fade values, the key times, the spin angle.
struct CloudMistSprite {
  double position[3];
  float fade[4];
  float size[4];
  uint32_t keyTimes[4];
  int spriteIndex;
  float angle;
  int flags;
};
typedef void (*CloudMistSink)(const CloudMistSprite& sprite);
void cloudsSetMistSink(CloudMistSink sink);

// ---- light tuning panel (the logic; the interface's ui/skypanels.h draws it) ---------------

// One row of the panel's colour groups: label, x, label offset from the bottom of the screen, the
// scale of its sliders and the first of its three colour floats.
struct LightToolGroup {
  const char* label;
  int x;
  int labelOffset;
  float scale;
  int firstFloat;
};
extern const LightToolGroup lighttoolGroups[11];
// A colour slider of the panel moved: float i (0..32) of sky set 0 = toolkit value (0..1) × the
// group's scale, then the sky re-applies its set. False (nothing written) for a bad index or value.
bool lighttoolSetColour(int index, float sliderValue);
// Reads a panel log ("lightlog.xml" relative to the working folder) over sky set 0; false when it
// is missing or not a "TerrainSky" fragment.
bool lighttoolReadLog(const char* path);
// Writes the colours of sky set 0 as a "TerrainSky" fragment in the folder: "lightlog.xml", or
// the first free "lightlogN.xml" (N = 1..64; 64 is overwritten). Written to a temporary file and
// renamed into place. The name written, or "" when there is no sky set or it cannot be written.
std::string lighttoolSave(const char* folder);

// ---- cloud tuning panel (the logic; the interface's ui/skypanels.h draws it) ---------------

// Slider kinds 0..6: grid_size, min_alt, max_alt, min_size, max_size, haze_start, num_clouds.
struct CloudToolKind {
  const char* label;
  int max;  // range 0..max
};
extern const CloudToolKind cloudtoolKinds[7];
void cloudsSetActiveLayer(int layer);  // 0..2; others ignored
int cloudsGetActiveLayer();
// A slider released: its field for the active layer of cloud set 0 = value (clamped to its range).
bool cloudtoolSetField(int kind, int value);
// The field of a kind for the active layer of cloud set 0 (0 without a set).
int cloudtoolGetField(int kind);
// The SEED button: cloud set 0's seed = 1..10000; the new seed (0 without a set).
int cloudtoolNewSeed();
// Reads a "TerrainCloud" log (relative to the working folder) over cloud set 0.
bool cloudtoolReadLog(const char* path);
// Writes cloud set 0 to "cloudlog.xml" or the first free "cloudlogN.xml" (N = 1..63) in the
// folder; "" (nothing written) when all 64 exist or there is no cloud set.
std::string cloudtoolSave(const char* folder);

// ---- water tuning panel (the logic; the interface's ui/skypanels.h draws it) ---------------

// A slider of parameter index (0..11) and component/channel moved to value: stored through the
// water setters when inside the slider's range; false (nothing stored) otherwise.
bool waterToolSlider(int index, int component, float value);
// Reads a saved "waterlog.txt"; lines without their separators are ignored. False when missing.
bool waterToolReadLog(const char* path);
// Writes the twelve parameters as source assignments to "waterlog.txt" or the first free
// "waterlogN.txt" in the folder; the name written, or "".
std::string waterToolSave(const char* folder);

// Fills the world's part of the game's network handlers (client/nethandlers.h); part of the start-up.
void skyRegisterClientHandlers();
// The server's time block arrived: its fog set and option (1-based; 0 or below when it names none)
// set the terrain's fog and the clouds' weather; the terrain and the object store refresh.
void skyApplyWorldTime(int fogSet, int fogOption);
