// The control variables: the 182 named values that a vehicle model's moving parts follow (each
// DOF node's joint name is one of them), their rows in one module-wide value block, and the read
// and write access of the instruments and the heads-up readouts.
#include <cmath>
#include <cstring>
#include <vector>

#include "ml/ml.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "trn/trn.h"

namespace {

// One row describes one control. Its position in the table is not its id: "canopy" has id 49 but
// stands in row 50, after "bombbaydoor" with id 54, so lookups by id go through indexMap.
struct Row {
    const char* name;
    int id;
    int count;        // elements
    // A row with 0 here gets no floats in the block: it reads as 0, writes to it are dropped, and
    // mlApplyControlDofs leaves its nodes as they are.
    int hasValues;
    int mode, enable; // the DOF flags
    // The named row must come earlier in the table and have at least as many elements, since an
    // element is checked against this row's own count only.
    const char* shares;  // the earlier row whose values this one shows, or null
};

// In table order.
const Row kRows[ML_CONTROL_COUNT] = {
    {"none", 0, 1, 0, 0, 0, nullptr},
    {"gearhandle", 1, 1, 1, 0, 0, nullptr},
    {"gearshiftx", 2, 1, 1, 0, 1, nullptr},
    {"gearshifty", 3, 1, 1, 0, 1, nullptr},
    {"lineargearshift", 4, 1, 1, 0, 1, nullptr},
    {"rtrim", 5, 1, 1, 0, 0, nullptr},
    {"etrim", 6, 1, 1, 0, 0, nullptr},
    {"atrim", 7, 1, 1, 0, 0, nullptr},
    {"throttle", 8, 8, 1, 0, 0, nullptr},
    {"mixture", 9, 8, 1, 0, 0, nullptr},
    {"rpmlever", 10, 8, 1, 0, 0, nullptr},
    {"pitchlever", 11, 8, 1, 0, 0, nullptr},
    {"rpmrocker", 12, 8, 1, 0, 0, nullptr},
    {"pitchrocker", 13, 8, 1, 0, 0, nullptr},
    {"supercharger", 14, 8, 1, 0, 0, nullptr},
    {"flaplever", 15, 1, 1, 0, 0, nullptr},
    {"llswitch", 16, 1, 1, 0, 0, nullptr},
    {"brakel", 17, 1, 1, 0, 0, nullptr},
    {"braker", 18, 1, 1, 0, 0, nullptr},
    {"brakeb", 19, 1, 1, 0, 0, nullptr},
    {"ttraversewheel", 20, 16, 1, 1, 1, nullptr},
    {"televatewheel", 21, 16, 1, 1, 1, nullptr},
    {"lefttrackclutch", 22, 1, 1, 0, 0, nullptr},
    {"righttrackclutch", 23, 1, 1, 0, 0, nullptr},
    {"fuelcock", 24, 8, 1, 0, 0, nullptr},
    {"cflaps", 25, 8, 1, 0, 0, nullptr},
    {"panellight", 26, 1, 1, 0, 0, nullptr},
    {"auxsight", 27, 1, 1, 0, 0, nullptr},
    {"radio", 28, 1, 1, 0, 0, nullptr},
    {"hatchcontrol", 29, 16, 1, 0, 0, nullptr},
    {"canopycontrol", 30, 16, 1, 0, 0, nullptr},
    {"maintrigger", 31, 1, 1, 0, 0, nullptr},
    {"secondtrigger", 32, 1, 1, 0, 0, nullptr},
    {"ordtrigger", 33, 1, 1, 0, 0, nullptr},
    {"ordselector", 34, 1, 1, 0, 0, nullptr},
    {"divebrake", 35, 1, 0, 0, 0, nullptr},
    {"autodive", 36, 1, 1, 0, 0, nullptr},
    {"map", 37, 1, 1, 0, 0, nullptr},
    {"starter", 38, 8, 1, 0, 0, nullptr},
    {"laileron", 39, 1, 1, 0, 0, nullptr},
    {"raileron", 40, 1, 1, 0, 0, nullptr},
    {"elevator", 41, 1, 1, 0, 0, nullptr},
    {"rudder", 42, 1, 1, 0, 0, nullptr},
    {"propspin", 43, 8, 1, 0, 0, nullptr},
    {"proppitch", 44, 8, 1, 0, 1, nullptr},
    {"proppitchdial", 45, 8, 1, 1, 0, "proppitch"},
    {"propeffect", 46, 8, 1, 0, 0, nullptr},
    {"flap", 47, 1, 0, 0, 0, nullptr},
    {"gear", 48, 1, 0, 0, 0, nullptr},
    {"bombbaydoor", 54, 1, 0, 0, 0, nullptr},
    {"canopy", 49, 16, 0, 0, 0, nullptr},
    {"lslot", 60, 1, 1, 0, 0, nullptr},
    {"gearshift", 62, 1, 1, 0, 0, nullptr},
    {"clutch", 63, 1, 1, 0, 0, nullptr},
    {"rslot", 61, 1, 1, 0, 0, nullptr},
    {"body", 50, 1, 0, 0, 0, nullptr},
    {"eye", 51, 1, 0, 0, 0, nullptr},
    {"head", 52, 1, 0, 0, 0, nullptr},
    {"hatch", 53, 16, 0, 0, 0, nullptr},
    {"asimph", 64, 1, 1, 1, 0, nullptr},
    {"asikph", 65, 1, 1, 1, 0, nullptr},
    {"asikts", 66, 1, 1, 1, 0, nullptr},
    {"asimphstop", 67, 1, 1, 0, 0, "asimph"},
    {"asikphstop", 68, 1, 1, 0, 0, "asikph"},
    {"asiktsstop", 69, 1, 1, 0, 0, "asikts"},
    {"vsift", 70, 1, 1, 0, 0, nullptr},
    {"vsim", 71, 1, 1, 0, 0, nullptr},
    {"rpm", 72, 8, 1, 0, 0, nullptr},
    {"proprpmsetting", 73, 8, 1, 0, 0, nullptr},
    {"propadjust", 74, 8, 1, 0, 0, nullptr},
    {"alt1ft", 75, 1, 1, 1, 0, nullptr},
    {"alt10ft", 76, 1, 1, 1, 0, nullptr},
    {"alt100ft", 77, 1, 1, 1, 0, nullptr},
    {"alt1m", 78, 1, 1, 1, 0, nullptr},
    {"alt10m", 79, 1, 1, 1, 0, "alt1ft"},
    {"aglmeters", 80, 1, 1, 0, 0, nullptr},
    {"aglfeet", 81, 1, 1, 0, 0, nullptr},
    {"slipdeg", 82, 1, 1, 0, 0, nullptr},
    {"turndeg", 83, 1, 1, 0, 0, nullptr},
    {"bankdeg", 84, 1, 1, 0, 0, nullptr},
    {"clockhr", 85, 1, 1, 1, 1, nullptr},
    {"clockmin", 86, 1, 1, 1, 1, nullptr},
    {"clocksec", 87, 1, 1, 1, 1, nullptr},
    {"oxygen", 88, 1, 1, 0, 0, nullptr},
    {"artificialhpitch", 89, 1, 1, 1, 0, nullptr},
    {"artificialhroll", 90, 1, 1, 1, 0, nullptr},
    {"dgyro", 91, 1, 1, 1, 0, nullptr},
    {"magcompass", 92, 1, 1, 1, 0, nullptr},
    {"fuelgauge", 93, 8, 1, 0, 0, nullptr},
    {"totalfuel", 94, 1, 1, 0, 0, nullptr},
    {"manpresscmhg", 95, 8, 1, 0, 0, nullptr},
    {"manpressinhg", 96, 8, 1, 0, 0, nullptr},
    {"manpresslbs", 97, 8, 1, 0, 0, nullptr},
    {"manpressatm", 98, 8, 1, 0, 0, nullptr},
    {"oilpress", 99, 8, 1, 0, 0, nullptr},
    {"oillevel", 100, 8, 1, 0, 0, nullptr},
    {"coolpress", 101, 8, 1, 0, 0, nullptr},
    {"engtemp", 102, 8, 1, 0, 0, nullptr},
    {"gearlup", 103, 1, 1, 0, 0, nullptr},
    {"gearrup", 104, 1, 1, 0, 0, nullptr},
    {"gearcup", 105, 1, 1, 0, 0, nullptr},
    {"gearldown", 106, 1, 1, 0, 0, nullptr},
    {"gearrdown", 107, 1, 1, 0, 0, nullptr},
    {"gearcdown", 108, 1, 1, 0, 0, nullptr},
    {"gearlmov", 109, 1, 1, 0, 0, nullptr},
    {"gearrmov", 110, 1, 1, 0, 0, nullptr},
    {"gearcmov", 111, 1, 1, 0, 0, nullptr},
    {"ammocounter", 112, 16, 1, 0, 0, nullptr},
    {"totalammo", 113, 1, 1, 0, 0, nullptr},
    {"bspeed", 114, 1, 1, 0, 1, nullptr},
    {"balt", 115, 1, 1, 0, 1, nullptr},
    {"bmpivot", 116, 1, 0, 0, 0, nullptr},
    {"bforesight", 118, 1, 0, 0, 0, nullptr},
    {"bbacksight", 117, 1, 0, 0, 0, nullptr},
    {"ttraverse", 55, 16, 1, 1, 1, "ttraversewheel"},
    {"televate", 56, 16, 1, 0, 1, "televatewheel"},
    {"ttraversestops", 57, 16, 1, 0, 1, nullptr},
    {"flextraverse", 58, 16, 1, 0, 1, "ttraversestops"},
    {"flexelevate", 59, 16, 1, 0, 1, "televatewheel"},
    {"recoil", 130, 16, 0, 0, 0, nullptr},
    {"iklink1", 119, 1, 0, 0, 0, nullptr},
    {"iklink2", 120, 1, 0, 0, 0, nullptr},
    {"iklink3", 121, 1, 0, 0, 0, nullptr},
    {"ikchainend", 122, 1, 0, 0, 0, nullptr},
    {"ik", 123, 1, 0, 0, 0, nullptr},
    {"viewpoint", 140, 1, 0, 0, 0, nullptr},
    {"spawn", 141, 16, 0, 0, 0, nullptr},
    {"ailocate", 142, 1, 0, 0, 0, nullptr},
    {"aielevate", 143, 1, 0, 0, 0, nullptr},
    {"aitraverse", 144, 1, 0, 0, 0, nullptr},
    {"aiview", 145, 1, 0, 0, 0, nullptr},
    {"aifire", 146, 1, 0, 0, 0, nullptr},
    {"wcontact", 124, 32, 0, 0, 1, nullptr},
    {"wrotate", 125, 32, 1, 0, 1, nullptr},
    {"wstrut", 126, 32, 1, 0, 1, nullptr},
    {"wbogie", 127, 32, 1, 0, 1, nullptr},
    {"wcastor", 128, 32, 1, 1, 1, nullptr},
    {"wsteer", 129, 1, 1, 0, 0, nullptr},
    {"mount", 131, 16, 0, 0, 0, nullptr},
    {"connect", 132, 8, 0, 0, 0, nullptr},
    {"firepoint", 133, 1, 0, 0, 0, nullptr},
    {"hitchlight", 135, 1, 0, 0, 0, nullptr},
    {"hitchmedium", 136, 1, 0, 0, 0, nullptr},
    {"hitchheavy", 137, 1, 0, 0, 0, nullptr},
    {"fpsseat", 138, 1, 0, 0, 0, nullptr},
    {"crap", 134, 1, 0, 0, 0, nullptr},
    {"pointcollide", 139, 1, 0, 0, 0, nullptr},
    {"demovar", 147, 1, 1, 0, 0, nullptr},
    {"ttraverseconverge1_", 148, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge2_", 149, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge3_", 150, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge4_", 151, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge5_", 152, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge6_", 153, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge7_", 154, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge8_", 155, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge9_", 156, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge10_", 157, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge11_", 158, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge12_", 159, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge13_", 160, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge14_", 161, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge15_", 162, 16, 1, 1, 1, nullptr},
    {"ttraverseconverge16_", 163, 16, 1, 1, 1, nullptr},
    {"televateconverge1_", 164, 16, 1, 1, 1, nullptr},
    {"televateconverge2_", 165, 16, 1, 1, 1, nullptr},
    {"televateconverge3_", 166, 16, 1, 1, 1, nullptr},
    {"televateconverge4_", 167, 16, 1, 1, 1, nullptr},
    {"televateconverge5_", 168, 16, 1, 1, 1, nullptr},
    {"televateconverge6_", 169, 16, 1, 1, 1, nullptr},
    {"televateconverge7_", 170, 16, 1, 1, 1, nullptr},
    {"televateconverge8_", 171, 16, 1, 1, 1, nullptr},
    {"televateconverge9_", 172, 16, 1, 1, 1, nullptr},
    {"televateconverge10_", 173, 16, 1, 1, 1, nullptr},
    {"televateconverge11_", 174, 16, 1, 1, 1, nullptr},
    {"televateconverge12_", 175, 16, 1, 1, 1, nullptr},
    {"televateconverge13_", 176, 16, 1, 1, 1, nullptr},
    {"televateconverge14_", 177, 16, 1, 1, 1, nullptr},
    {"televateconverge15_", 178, 16, 1, 1, 1, nullptr},
    {"televateconverge16_", 179, 16, 1, 1, 1, nullptr},
    {"hoist", 180, 1, 0, 0, 0, nullptr},
    {"vehseat", 181, 1, 0, 0, 0, nullptr},
};

// Filled by mlInitControlTables; before that each id maps to row 0.
int indexMap[ML_CONTROL_COUNT];       // control id -> row
// Offsets run on in table order: "none" takes no float, "gearhandle" gets 0, "throttle" gets 7 and
// fills 7 to 14, and "mixture" starts at 15.
int firstValue[ML_CONTROL_COUNT];     // row -> first float of the block, -1 none
char names[ML_CONTROL_COUNT][32];     // by control id
// Holds the values of all rows that own some; a row that shares has no floats of its own here.
std::vector<float> block;
float trackSpeeds[4], trackPositions[4];
float wheelSpeeds[32];                // revolutions per second, by gear number - 1
float propRpms[8];                    // by engine number - 1
bool fuelReported[8];                 // the tank's gauge was set since the last instrument update
// Lets valueOf, mlControlName and mlControlNames build the tables on first use.
bool built = false;

// Returns a row, not an id, by the first exact, case-sensitive match, or -1. It reads only the
// constant table, so it works before the tables are built.
int rowOfName(const char* name)
{
    for (int r = 0; r < ML_CONTROL_COUNT; ++r)
        if (!std::strcmp(kRows[r].name, name))
            return r;
    return -1;
}

} // namespace

// One pass over the rows fills the id map and names and hands out the block's offsets; the block
// is sized only once the total is known. Running it again sets all control values back to 0.
int mlInitControlTables()
{
    size_t used = 0;
    for (int r = 0; r < ML_CONTROL_COUNT; ++r) {
        indexMap[kRows[r].id] = r;
        // At most 31 characters are copied, so the last byte of the zero-initialised entry stays
        // as its terminator.
        std::strncpy(names[kRows[r].id], kRows[r].name, 31);
        firstValue[r] = -1;
        if (!kRows[r].hasValues)
            continue;
        if (kRows[r].shares) {
            // The source row's offset is already set because it stands earlier. "proppitchdial"
            // takes over the offset of "proppitch" and adds nothing to the total.
            const int s = rowOfName(kRows[r].shares);
            firstValue[r] = s >= 0 ? firstValue[s] : -1;
            continue;
        }
        firstValue[r] = int(used);
        used += size_t(kRows[r].count);
    }
    block.assign(used, 0.0f);
    built = true;
    // The terrain numbers the joints of its spawn points against the same names.
    trnSetDofNameTable(names, ML_CONTROL_COUNT, 32);
    return 0;
}

const char* mlControlName(int id)
{
    if (!built)
        mlInitControlTables();
    // An id out of range gives an empty string, never null. The pointer leads into the static name
    // table, so the caller does not free it.
    return id >= 0 && id < ML_CONTROL_COUNT ? names[id] : "";
}

// The row found is turned into its id: "canopy" is found in row 50 and gives 49. A null or unknown
// name gives -1, which the value functions treat as out of range.
int mlControlIdOf(const char* name)
{
    if (!name)
        return -1;
    const int r = rowOfName(name);
    return r < 0 ? -1 : kRows[r].id;
}

int mlControlCount(int id)
{
    // Reads indexMap as it stands, so the tables must be built before the count is right. An id
    // out of range has 0 elements.
    return id >= 0 && id < ML_CONTROL_COUNT ? kRows[indexMap[id]].count : 0;
}

// The float of one element of a control's values; null for an id out of range, a row without
// values or an element outside the row (negative ones too).
static float* valueOf(int id, int element)
{
    if (!built)
        mlInitControlTables();
    if (id < 0 || id >= ML_CONTROL_COUNT)
        return nullptr;
    const int r = indexMap[id];
    // The element is tested against the row's own count, because the next float in the block
    // belongs to another control: "throttle" element 8 would land on "mixture" element 0.
    if (firstValue[r] < 0 || element < 0 || element >= kRows[r].count)
        return nullptr;
    return &block[size_t(firstValue[r] + element)];
}

// The result is 1 only for an id out of range. A row without values or an element outside its row
// also yields the value 0 but returns 0, so a caller that must tell these apart checks the row
// itself, as mlApplyControlDofs does.
int mlGetControlValue(float* out, int id, int element)
{
    const float* value = valueOf(id, element);
    if (out)
        *out = value ? *value : 0;
    return id < 0 || id >= ML_CONTROL_COUNT ? 1 : 0;
}

// A write with no slot behind it is dropped silently. Rows that share use the same floats, so
// setting "alt10m" also changes "alt1ft".
void mlSetControlValue(int id, int element, float value)
{
    if (float* slot = valueOf(id, element))
        *slot = value;
}

// Either output may be null. For an id out of range it returns 1 and leaves both outputs as they
// were. Like mlControlCount it needs the tables built.
int mlControlDofFlags(int id, int* mode, int* enable)
{
    if (id < 0 || id >= ML_CONTROL_COUNT)
        return 1;
    const Row& row = kRows[indexMap[id]];
    if (mode)
        *mode = row.mode;
    if (enable)
        *enable = row.enable;
    return 0;
}

// The speed is stored as given; mlAdvanceTrackPositions turns it into a position later and deals
// with a non-finite result there.
void mlSetTrackSpeed(int track, float speed)
{
    if (track >= 0 && track < 4)
        trackSpeeds[track] = speed;
}

float mlGetTrackSpeed(int track)
{
    return track >= 0 && track < 4 ? trackSpeeds[track] : 0;
}

void mlSetConvergence(int turret, int gun, double traverse, double elevation)
{
    if (turret < 1 || turret > 16 || gun < 1 || gun > 16)
        return;
    // Turrets and guns count from 1. Each turret has its own control, with the gun as element:
    // turret 1 uses ids 148 and 164, turret 16 uses 163 and 179, and gun 1 is element 0.
    mlSetControlValue(147 + turret, gun - 1, float(traverse));
    mlSetControlValue(163 + turret, gun - 1, float(elevation));
}

void mlSetAmmoCounter(uint32_t count, int index)
{
    // The float holds counts exactly up to 16777216.
    if (index >= 0 && index < 16)
        mlSetControlValue(ML_CV_AMMOCOUNTER, index, float(count));
}

void mlSetWheelSpeed(int wheel, float revolutions)
{
    // A non-finite speed is stored as 0, so one bad value stops the wheel instead of spoiling the
    // phases worked out from it.
    if (wheel >= 0 && wheel < 32)
        wheelSpeeds[wheel] = std::isfinite(revolutions) ? revolutions : 0;
}

// Engines count from 0 here. The figure stays in its own array and does not touch the "rpm"
// control.
void mlSetPropRpm(int engine, float rpm)
{
    if (engine >= 0 && engine < 8)
        propRpms[engine] = rpm;
}

float mlGetPropRpm(int engine)
{
    return engine >= 0 && engine < 8 ? propRpms[engine] : 0;
}

void mlSetStrut(int wheel, float value)
{
    // No range test is needed here: valueOf finds no slot for a wheel outside 0 to 31, and the
    // write is dropped.
    mlSetControlValue(ML_CV_WSTRUT, wheel, value);
}

void mlSetCastor(int wheel, float value)
{
    mlSetControlValue(ML_CV_WCASTOR, wheel, value);
}

// The caller owns the phases, in turns, and must pass the same array each time for the wheels to
// turn on smoothly. The speeds are those last given to mlSetWheelSpeed.
void mlAdvanceWheelPhases(double phases[32], double seconds)
{
    for (int w = 0; w < 32; ++w) {
        const double p = phases[w] + wheelSpeeds[w] * seconds;
        // Taking off the floor keeps the phase in 0 to 1 both ways: 0.9 plus 2 turns per second
        // for 0.1 s is 1.1 and becomes 0.1, while 0.2 less 0.5 is -0.3 and becomes 0.7.
        phases[w] = std::isfinite(p) ? p - std::floor(p) : 0;
        // The control gets the complement, so it falls as the phase rises: a phase of 0.1 is shown
        // as 0.9.
        mlSetControlValue(ML_CV_WROTATE, w, float(1 - phases[w]));
    }
}

void mlSetBombSight(double speed, double altitude)
{
    mlSetControlValue(mlControlIdOf("bspeed"), 0, float(speed));
    mlSetControlValue(mlControlIdOf("balt"), 0, float(altitude));
}

// Only marks the tank; the level itself is read from the "fuelgauge" control when
// mlTakeFuelReports collects the marks, so the gauge must be set by then.
void mlNoteFuelReported(int tank)
{
    if (tank >= 0 && tank < 8)
        fuelReported[tank] = true;
}

// Collects and clears the marks, so a second call without new reports returns 0. The mean is not
// weighted by tank size: tanks 0 and 2 at 0.5 and 1.0 give 0.75 and a count of 2.
int mlTakeFuelReports(double* mean)
{
    double sum = 0;
    int n = 0;
    for (int t = 0; t < 8; ++t)
        if (fuelReported[t]) {
            float f = 0;
            mlGetControlValue(&f, mlControlIdOf("fuelgauge"), t);
            sum += f;
            ++n;
            fuelReported[t] = false;
        }
    // Without a report the mean is left untouched, so the caller goes by the count. A null mean
    // still uses up the marks.
    if (n > 0 && mean)
        *mean = sum / n;
    return n;
}

void mlAdvanceTrackPositions(double seconds)
{
    // The remainder is taken to the nearest multiple of 2000, which makes the position jump sides
    // at the end: 990 plus 40 per second for 0.5 s is 1010 and becomes -990.
    for (int t = 0; t < 4; ++t) {
        // Wrapped into -1000..1000 however far the track ran.
        float p = float(std::remainder(double(trackPositions[t]) + trackSpeeds[t] * seconds, 2000.0));
        // A non-finite position would never recover by adding to it, so it starts again from 0.
        trackPositions[t] = std::isfinite(p) ? p : 0;
    }
}

// A track outside 0 to 3 writes 0 and returns 1; the output may be null.
int mlGetTrackPosition(float* out, int track)
{
    if (out)
        *out = track >= 0 && track < 4 ? trackPositions[track] : 0;
    return track >= 0 && track < 4 ? 0 : 1;
}

// The array is indexed by control id, not by table row, and holds ML_CONTROL_COUNT entries.
const char (*mlControlNames())[32]
{
    if (!built)
        mlInitControlTables();
    return names;
}

// Copies the current control values into the model's joints, so the values of a frame must be set
// before it runs. Siblings are walked in the loop and children by recursion, so the call depth
// follows the depth of the tree, not its width.
int mlApplyControlDofs(OBJECT* object)
{
    // The object, its siblings and all their descendants.
    for (OBJECT* n = object; n; n = n->sibling) {
        // The masked flags tell what kind of node this is; only for a DOF node may the dof pointer
        // be cast to OBDOF.
        if ((n->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && n->dof) {
            const auto* dof = static_cast<const OBDOF*>(n->dof);
            const int id = dof->id;
            // Id 0 is "none", so a joint with that id is left alone like one out of range.
            if (id >= 1 && id < ML_CONTROL_COUNT) {
                const Row& row = kRows[indexMap[id]];
                float value = 0;
                // The row is tested first because mlGetControlValue answers 0 with success for a
                // missing value, which would force the joint to 0. A "throttle" joint of instance
                // 7 is set, one of instance 8 keeps its pose.
                if (row.hasValues && int(dof->instance) < row.count && mlGetControlValue(&value, id, dof->instance) == 0)
                    obSetDofValue(n, value, row.mode, row.enable);
            }
        }
        if (n->child)
            mlApplyControlDofs(n->child);
    }
    return 0;
}
