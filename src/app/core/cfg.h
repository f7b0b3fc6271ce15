// The settings: the table of the 65 "app." settings, the engine settings record and the typed
// accessors by index and by key, for every module.
//
// The values live in the settings store, which the program shell keeps (app/cfgstore.h: loading
// "rorere.xml", saving, applying a setting into the modules), reached through the shell service
// (app/core/shellservice.h) it installs when it loads the settings; until then there is no store:
// setters store nothing and getters find nothing (the defaults are used).
#pragma once

#include <cstdint>

// The interface's views are only named here (the view-state calls pass them through).
namespace kaui {
class View;  // handle: the view-state calls pass the interface's views to the store
}

// ---- the settings table ---------------------------------------------------------------------

#define CFG_SETTING_COUNT 65

// Setting types.
enum {
    CFG_BOOL = 0,    // the variable's first byte, 0 or 1
    CFG_INT = 1,
    CFG_ENUM = 2,    // enumerated int
    CFG_INT3 = 3,
    CFG_FLOAT = 4,
    CFG_DOUBLE = 5,
    CFG_STRING = 6,  // character buffer of max + 1 bytes
};

// One row of the settings table.
struct CFGSETTING {
    char name[32];     // the key: "app." and a lower-case word
    int32_t reserved;  // always 0
    void* variable;    // the bound program variable, or null when the value lives in the store only
    int type;          // CFG_BOOL .. CFG_STRING
    int now;           // 1: a change takes effect at once; 0: after a restart
    int min, max;      // int range (0 and 0: none); for strings max is the text capacity
};

// ---- the program variables bound to settings, and the engine start values -------------------

struct ENGCONFIG {
    // Bound settings (rows 0 to 52 and 54 of the table; row 7 is optScreen of app/core/options.h,
    // and the screen size of row 8 lands in optWidth, optHeight and optBpp).
    int shadeMode;               // GL shading model (GL_FLAT or GL_SMOOTH)
    bool dithering;
    bool specular;
    bool textureReduction;
    char sound[64];
    bool soundEnable;
    bool sound3DEnable;
    char resolution[32];         // "WIDTHxHEIGHTxDEPTH[xREFRESH]"
    bool noFrameRunAhead;
    bool enableVsync;
    float gammaRed, gammaGreen, gammaBlue;
    bool showInfo;
    int shadowSizeSelect;
    float volumeMultiplier;
    float musicMultiplier;
    int hudVisible;
    int fogScaleSelector;
    int maxNumberSounds;
    bool suppressMuzzleSmoke;
    bool suppressMuzzleLight;
    bool suppressTracerSmoke;
    bool lodFieldOfView;
    bool lodLimitPerFrame;
    bool cursorEnabled;
    int friendlyColor, enemyColor, squadColor, missionColor, missionLeaderColor;
    int language;
    int ambientLevel;
    bool radialClutter;
    float radialDensity;
    float radialRadius;
    int visPlayerLimit;
    int fsaaSamples;
    bool fsaaHighQuality;
    bool soundHighQuality;
    bool soundForceStereo;
    bool soundConvertOnLoad;
    bool captureAllDisplays;
    bool enableH2OShaders;
    bool postRenderFilter;
    bool grassShader;
    bool normalMaps;
    bool waterReflections;
    int reflectionUpdate;
    bool wantMessageAlert;
    int useNetworkRoute;
    bool wantSse2;
    bool squadInvites;
    // Refresh rate of the screen mode (the optional fourth field of "app.resolution"); 0 until
    // one is given.
    int refreshRate;

    // Engine start values that no key reaches (set before the settings are read).
    int projectionMode;          // 1; mode 2 selects the near distance 0.05
    int depthWrite;              // 1
    int depthFunc;               // GL_LEQUAL
    int texMagFilter;            // GL_LINEAR
    int texMinFilter;            // GL_LINEAR_MIPMAP_LINEAR
    int mipFilter;               // GL_LINEAR
    int fillMode;                // GL_FILL
    int blendSrc, blendDst;      // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    int fogOn;                   // 1
    uint32_t fogColor;           // 0x7F7F7F
    int fogMode;                 // GL_LINEAR
    float fogStart, fogEnd, fogDensity;  // 2700, 6300 (also the far distance), 1.0
    int clearColor, clearDepth;  // 0, 1: the frame's buffer clears
    float worldScale;            // 1.0
    float squaredDistance;       // 500 squared times the world scale
    float fieldOfView;           // 90 degrees
    int staticLights, dynamicLights;  // 0, 1
    int backdrop;                // 1
    int mirrorEffect;            // 0
    int effectPoolSize;          // 128 (used within 16..128)
    int mipLevelFiles;           // 1: look for separate mip-level files
    int minMipSize;              // 1
    int objectStoreSwitch;       // 1
    int objectDrawSwitch;        // 0
    float objectDrawScale;       // 1.0
    int skyEffectSwitch;         // 0
    int hardwareSwitch;          // 1 (later set from an OpenGL capability)
    int clutterSwitchA, clutterSwitchB;  // 0, 0
};
extern ENGCONFIG engConfig;

// ---- the store ------------------------------------------------------------------------------

// Writes the store to "rorere.xml" (temporary file, checked to read back, renamed into place).
// 1 on success, 0 when there is no store or the file could not be written.
int cfgSave();

// ---- view state -----------------------------------------------------------------------------
// Saves or restores a named view's state in the store; flags: 1 the control values of its
// subtree, 2 position ("view.<name>.x", ".y"), 4 size (".width", ".height"), both in a 1024 x 768
// frame, 8 visibility (".visible"). Nothing happens without a store or for an unnamed view.
void cfgSaveViewState(kaui::View* view, int flags);
void cfgRestoreViewState(kaui::View* view, int flags);
// The same under the names the interface code uses.
void cfgStoreViewSettings(kaui::View* view, int flags);
void cfgRestoreViewSettings(kaui::View* view, int flags);

// ---- by index (0 to 64) ---------------------------------------------------------------------

const CFGSETTING* cfgSettingRecord(int index);
const char* cfgSettingName(int index);
// The row whose key equals the name ignoring case, or null / -1.
const CFGSETTING* cfgFindSetting(const char* name);
int cfgFindSettingIndex(const char* name);
// Stores the value under the row's key. With `assign`, also copies it into the bound variable
// (rows that take effect at once) or raises the restart flag (rows that need a restart). Rows
// that take effect at once are applied. 1 on success, 0 for a bad index or a refused field.
int cfgSetByIndex(int index, const void* value, bool assign);
// Writes the value into the buffer by type (bool 1 byte, double 8, string at most max bytes and
// a NUL, others 32 bits): the stored value when `fromStore` and present, else the bound
// variable. 0 when neither is there.
int cfgGetByIndex(int index, void* buffer, bool fromStore);
// Sets the row's bound variable by its type: bool, ints, float and double from `number`, strings
// from `text` (cut to max). Rows without a variable are ignored.
void cfgSetVariable(int index, double number, const char* text);
// Returns the restart flag and clears it.
bool cfgTakeChangedFlag();

// ---- by key, on the store -------------------------------------------------------------------
// Setters return 1 on success (0 when the key holds another kind or there is no store); getters
// without a default return 1 when found and leave the output alone otherwise.

int cfgSetBool(const char* key, bool value);
int cfgSetInt(const char* key, int value);
int cfgSetLong(const char* key, int value);
int cfgSetFloat(const char* key, float value);
int cfgSetDouble(const char* key, double value);
int cfgSetString(const char* key, const char* value);
int cfgGetBool(const char* key, bool* out);
int cfgGetInt(const char* key, int* out);
int cfgGetIntOut(const char* key, int* out);
int cfgGetFloat(const char* key, float* out);
int cfgGetDouble(const char* key, double* out);
int cfgGetString(const char* key, const char** out);
bool cfgGetBoolDefault(const char* key, bool def);
int cfgGetIntDefault(const char* key, int def);
int cfgGetLongDefault(const char* key, int def);
float cfgGetFloatDefault(const char* key, float def);
double cfgGetDoubleDefault(const char* key, double def);
const char* cfgGetStringDefault(const char* key, const char* def);

// ---- chat preferences -----------------------------------------------------------------------

// One chat preference {kind, value}: 1 visible-player limit, 2 and 3 language, 4 recruiting,
// 5 automatic leader.
struct CFGCHATPREF {
    int kind;
    int value;
};
// The current value of one preference kind from the store; false for kinds outside 1 to 5.
bool cfgChatPreference(int kind, CFGCHATPREF* out);
// Sends one preference (kinds 1 to 5; others send nothing) on the game client's chat connection
// (the shell service's sendChatPreferences); nothing is sent without one.
void cfgSendChatPreference(int kind);
// Sends kinds 1 to 5 in one array.
void cfgSendChatPreferences();
// Sends the listed kinds (those of 1 to 5) in one array.
void cfgSendChatPreferenceList(const int* kinds, int count);
