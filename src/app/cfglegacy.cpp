// The engine start values and the reader of the legacy "key value" configuration file.
#include <GL/gl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cfgstore.h"
#include "app/core/options.h"
#include "ogl/pi.h"
#include "sky/sky.h"
#include "str/str.h"


namespace {

// Value kinds of the legacy file.
enum {
    LEG_INT = 0,
    LEG_REAL = 1,
    LEG_TEXT = 2,
    LEG_SHADING = 3,   // "flat", "gouraud", "phong", kept as the index while reading
    LEG_LIST9 = 8,     // 0..8, kept as the position in the list
    LEG_FSAA = 9,      // 0, 2, 4, 6, kept as the position in the list
    LEG_BOOL = 10,     // "false", "true"
};

// One key of the legacy file. The position in kLegacyKeys is the slot, and the same number is
// passed to cfgSetVariable as the settings row. Both defaults go along in that call; number keys
// leave textDef null and text keys leave def at 0.
struct LegacyKey {
    const char* key;
    int type;
    // For the kinds kept as a position this is the position, not the value: shademode's 1 means
    // the second name, "gouraud".
    double def;            // numbers, indexes and list positions
    const char* textDef;   // text keys
};

// The 53 keys, slot for slot with rows 0 to 52 of the settings table.
const LegacyKey kLegacyKeys[] = {
    {"shademode", LEG_SHADING, 1, nullptr},  // gouraud
    {"bdithering", LEG_BOOL, 1, nullptr},
    {"bspecular", LEG_BOOL, 1, nullptr},
    {"texturereduction", LEG_BOOL, 0, nullptr},
    {"sound", LEG_TEXT, 0, "Primary Sound Driver"},
    {"bsoundenable", LEG_BOOL, 1, nullptr},
    {"b3dsoundenable", LEG_BOOL, 1, nullptr},
    {"video", LEG_TEXT, 0, "Primary Display Driver"},
    {"resolution", LEG_TEXT, 0, "800x600x32"},
    {"bnoframerunahead", LEG_BOOL, 0, nullptr},
    {"enablevsync", LEG_BOOL, 0, nullptr},
    {"gammared", LEG_REAL, 1.0, nullptr},
    {"gammagreen", LEG_REAL, 1.0, nullptr},
    {"gammablue", LEG_REAL, 1.0, nullptr},
    {"bshowinfo", LEG_BOOL, 0, nullptr},
    {"shadowsizeselect", LEG_LIST9, 0, nullptr},
    {"volumemultiplier", LEG_REAL, 100.0, nullptr},
    {"musicmultiplier", LEG_REAL, 1.0, nullptr},
    {"hudvisible", LEG_INT, 2, nullptr},
    {"fogscaleselector", LEG_INT, 0, nullptr},
    {"maxnumbersounds", LEG_INT, 16, nullptr},
    {"suppressmuzzlesmoke", LEG_BOOL, 0, nullptr},
    {"suppressmuzzlelight", LEG_BOOL, 0, nullptr},
    {"suppresstracersmoke", LEG_BOOL, 0, nullptr},
    {"lodfieldofview", LEG_BOOL, 0, nullptr},
    {"lodlimitperframe", LEG_BOOL, 0, nullptr},
    {"bcursorenabled", LEG_BOOL, 0, nullptr},
    {"friendlycolor", LEG_INT, 0xFF0000, nullptr},
    {"enemycolor", LEG_INT, 0xFF, nullptr},
    {"squadcolor", LEG_INT, 0xFFFFFF, nullptr},
    {"missioncolor", LEG_INT, 0x800000, nullptr},
    {"missionleadercolor", LEG_INT, 0x78F050, nullptr},
    {"language", LEG_INT, 0, nullptr},
    {"ambientlevel", LEG_INT, 0, nullptr},
    {"radialclutter", LEG_BOOL, 1, nullptr},
    {"radialdensity", LEG_REAL, 0.5, nullptr},
    {"radialradius", LEG_REAL, 0.5, nullptr},
    {"visplayerlimit", LEG_INT, 1, nullptr},
    {"fsaasamples", LEG_FSAA, 11, nullptr},  // stored as it stands
    {"fsaahighquality", LEG_BOOL, 0, nullptr},
    {"soundhighquality", LEG_BOOL, 1, nullptr},
    {"soundforcestereo", LEG_BOOL, 0, nullptr},
    {"soundconvertonload", LEG_BOOL, 1, nullptr},
    {"capturealldisplays", LEG_BOOL, 1, nullptr},
    {"enableh2oshaders", LEG_BOOL, 0, nullptr},
    {"postrenderfilter", LEG_BOOL, 0, nullptr},
    {"grassshader", LEG_BOOL, 1, nullptr},
    {"normalmaps", LEG_BOOL, 1, nullptr},
    {"waterreflections", LEG_BOOL, 0, nullptr},
    {"reflectionupdate", LEG_INT, 5, nullptr},
    {"wantmessagealert", LEG_BOOL, 1, nullptr},
    {"usenetworkroute", LEG_INT, 0, nullptr},
    {"wantsse2", LEG_BOOL, 0, nullptr},
};
constexpr int kLegacyKeyCount = int(sizeof kLegacyKeys / sizeof kLegacyKeys[0]);
// This catches a missing or extra key but not two swapped ones. A swapped pair would write each
// value into the other's variable, so keep the order in step with the settings rows.
static_assert(kLegacyKeyCount == 53, "the legacy file has 53 keys");

// The order matters: the index found here is what gets stored, and engConfigLoad takes 0 as flat
// and anything else as smooth.
const char* const kShadingNames[] = {"flat", "gouraud", "phong"};
// The position doubles as the stored value, so "false" must stay at 0 and "true" at 1.
const char* const kBoolNames[] = {"false", "true"};
// Each position equals its number, so this kind needs no conversion back after the file is read.
const int kList9[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Must match fsaaValues in engConfigLoad, which turns the stored position back into the number.
const int kFsaaList[] = {0, 2, 4, 6};

// The array's length is deduced from the argument. The comparison is exact, so the caller must
// have lowercased the value; -1 means no match.
template <size_t N>
int positionOfName(const char* const (&names)[N], const char* value) {
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], value) == 0) return int(i);
    return -1;
}

template <size_t N>
int positionOfNumber(const int (&list)[N], int value) {
    for (size_t i = 0; i < N; ++i)
        if (list[i] == value) return int(i);
    return -1;
}

void setLegacyDefault(int slot) {
    const LegacyKey& k = kLegacyKeys[slot];
    cfgSetVariable(slot, k.def, k.textDef);
}

// Converts one value of the file into the key's variable; values outside a kind's names or
// list leave the variable unchanged.
void setLegacyValue(int slot, const char* value) {
    // Stays -1 when the text is not in the kind's list, and the test after the switch then skips
    // the store.
    int pos = -1;
    switch (kLegacyKeys[slot].type) {
        case LEG_INT: cfgSetVariable(slot, std::atoi(value), nullptr); return;
        case LEG_REAL: cfgSetVariable(slot, float(std::atof(value)), nullptr); return;
        case LEG_TEXT: cfgSetVariable(slot, 0, value); return;
        case LEG_LIST9: pos = positionOfNumber(kList9, std::atoi(value)); break;
        // "4" is stored as position 2 for now; "3" is not in the list, so the variable keeps what
        // it had.
        case LEG_FSAA: pos = positionOfNumber(kFsaaList, std::atoi(value)); break;
        case LEG_SHADING: pos = positionOfName(kShadingNames, value); break;
        case LEG_BOOL: pos = positionOfName(kBoolNames, value); break;
        default: break;
    }
    if (pos >= 0) cfgSetVariable(slot, pos, nullptr);
}

// Handles one line of the file (at most 255 characters).
void readLegacyLine(char* line) {
    char* p = line;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // A blank line, or one of white space only, ends here.
    if (!*p) return;
    char* key = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Without a value this points at the line's end, giving an empty string: atoi then yields 0
    // for a number key, while a name key finds no match and keeps its value.
    char* value = p;
    if (*p) {
        *p++ = 0;
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        value = p;
    }
    // The table's keys are lowercase, so "bSpecular" in the file matches only after this.
    strLower(key);
    if (std::strncmp(key, "//", 2) == 0) return;
    // Text values are lowercased too, which lets "800X600X32" split at 'x' in cfgParseResolution.
    strLower(value);
    for (int slot = 0; slot < kLegacyKeyCount; ++slot) {
        if (std::strcmp(kLegacyKeys[slot].key, key) != 0) continue;
        int type = kLegacyKeys[slot].type;
        // These kinds use the whole string, so "true\n" would not match "true". Number kinds skip
        // the trimming because atoi and atof stop at the line end.
        if (type == LEG_TEXT || type == LEG_SHADING || type == LEG_BOOL) {
            size_t n = std::strlen(value);
            while (n > 0 && (value[n - 1] == '\n' || value[n - 1] == '\r')) value[--n] = 0;
        }
        // Stored at once, so when a key appears twice the later usable value wins. Keys not in the
        // table fall out of the loop and are ignored.
        setLegacyValue(slot, value);
        return;
    }
}

}  // namespace

void engSetStartValues() {
    ENGCONFIG& e = engConfig;
    e.projectionMode = 1;
    e.depthWrite = 1;
    e.depthFunc = GL_LEQUAL;
    e.texMagFilter = GL_LINEAR;
    e.texMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    e.mipFilter = GL_LINEAR;
    e.fillMode = GL_FILL;
    e.blendSrc = GL_SRC_ALPHA;
    e.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    e.fogOn = 1;
    e.fogColor = 0x7F7F7F;
    e.fogMode = GL_LINEAR;
    e.fogStart = 2700.0f;
    e.fogEnd = 6300.0f;
    e.fogDensity = 1.0f;
    e.clearColor = 0;
    e.clearDepth = 1;
    e.worldScale = 1.0f;
    // Needs worldScale set first; with 1.0 the result is 250000.
    e.squaredDistance = 500.0f * 500.0f * e.worldScale;
    e.fieldOfView = 90.0f;
    e.staticLights = 0;
    e.dynamicLights = 1;
    e.backdrop = 1;
    e.mirrorEffect = 0;
    e.effectPoolSize = 128;
    e.mipLevelFiles = 1;
    e.minMipSize = 1;
    e.objectStoreSwitch = 1;
    e.objectDrawSwitch = 0;
    e.objectDrawScale = 1.0f;
    e.skyEffectSwitch = 0;
    e.hardwareSwitch = 1;
    e.clutterSwitchA = 0;
    e.clutterSwitchB = 0;
    e.squadInvites = true;
}

void cfgParseResolution(const char* text) {
    // Up to four fields separated by 'x', each cut to 15 characters.
    char fields[4][16] = {};
    int count = 0;
    const char* p = text ? text : "";
    // "800x600x32" fills three fields and leaves at the missing separator. The loop stops after
    // four, so anything past a fourth 'x' is ignored.
    while (count < 4) {
        const char* end = std::strchr(p, 'x');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        // At most 15 characters are copied, leaving room for the terminator in the 16-byte field.
        std::snprintf(fields[count], sizeof fields[count], "%.*s", int(n < 15 ? n : 15), p);
        ++count;
        if (!end) break;
        p = end + 1;
    }
    // "1024x768" gives a count of 2 and returns before the first assignment, so the previous mode
    // is never half replaced.
    if (count < 3) {
        std::printf("[cfgParseResolution] screen mode \"%s\" needs width, height and depth\n",
                    text ? text : "");
        return;
    }
    optWidth = std::atoi(fields[0]);
    optHeight = std::atoi(fields[1]);
    optBpp = std::atoi(fields[2]);
    // A trailing 'x', as in "800x600x32x", gives an empty fourth field; the second test keeps it
    // from setting the refresh rate to 0.
    if (count == 4 && fields[3][0]) engConfig.refreshRate = std::atoi(fields[3]);
}

int engConfigLoad(const char* path) {
    // 1. Engine defaults, then 2. every key's default.
    engSetStartValues();
    piSetMinTextureSize(1);
    ldpixSetTextureReduction(0);
    // Defaults go in before the file is read, so a key that is absent or has an unusable value
    // keeps its default.
    for (int slot = 0; slot < kLegacyKeyCount; ++slot) setLegacyDefault(slot);

    // 3.-5. The file, when there is one.
    FILE* f = path ? std::fopen(path, "rt") : nullptr;
    // A second try under the same path with "::" in front; a null path skips both tries and leaves
    // the defaults standing.
    if (!f && path) {
        char alt[1100];
        std::snprintf(alt, sizeof alt, "::%s", path);
        f = std::fopen(alt, "rt");
    }
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) readLegacyLine(line);
        std::fclose(f);
    }

    // 6. The shading index becomes the OpenGL shading model.
    engConfig.shadeMode = engConfig.shadeMode == 0 ? GL_FLAT : GL_SMOOTH;
    // 7. Always a cursor; the tree shader starts off.
    engConfig.cursorEnabled = true;
    treeShaderEnabled = 0;
    // 8. The screen mode.
    cfgParseResolution(engConfig.resolution);
    // 9. List positions back to values.
    static const int fsaaValues[] = {0, 2, 4, 6};
    // Position 2 becomes 4. The default of 11 lies outside 0 to 3 and passes through unchanged.
    if (engConfig.fsaaSamples >= 0 && engConfig.fsaaSamples <= 3)
        engConfig.fsaaSamples = fsaaValues[engConfig.fsaaSamples];
    // 10.-12.
    if (engConfig.useNetworkRoute < 0) engConfig.useNetworkRoute = 0;
    // Repeats the call made before reading, now with the value the file may have changed.
    ldpixSetTextureReduction(engConfig.textureReduction ? 1 : 0);
    // Counts from 0 to 15 are raised to 16; larger ones stay.
    if (engConfig.maxNumberSounds >= 0 && engConfig.maxNumberSounds <= 15)
        engConfig.maxNumberSounds = 16;
    return 1;
}
