// Airfoils: the airfoil file with its coefficient tables, stall and compressibility files, the
// airfoil-component keys of the component file, and the table look-up.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "memmac/mem.h"
#include "ml/mlfile.h"
#include "ml/mlrecords.h"

namespace {

// Loads airfoil definitions from text files and ties vehicle components to them. mlReadAirfoilFile
// lets AirfoilReader create one definition per section, whose keys name further files for the
// coefficient tables and the stall and compressibility values. mlParseAirfoilComponentKey then
// fills a component's record key by key and stores pointers into that list, so the list must be
// loaded first and outlive the components. At run time mlTableAt interpolates the tables. Keywords
// are matched by position throughout, so each name list must keep the order of the numbers used
// with it.
const char kFileKeys[6][32] = {"none", "baseairfoil", "up10degairfoil", "down10degairfoil", "stallfile",
                               "compressibilityfile"};
// Position k fills the k-th pointer that AirfoilReader::key hands to ValueFile; reordering the
// names alone would put values into the wrong fields.
const char kStallKeys[6][32] = {"none", "stallposaoa_startalpha", "stallposaoa_fullalpha",
                                "stallnegaoa_startalpha", "stallnegaoa_fullalpha", "clmovement"};
const char kCompressKeys[5][32] = {"none", "mdivneutral", "mdivpos10deg", "mdivneg10deg", "compressclmovement"};
// The position of a name is the type number stored by mlSetAirfoilType, so the order must agree
// with the ML_AF_ constants.
const char kTypes[14][32] = {"none",   "normal",      "aileron",  "elevator",           "rudder",
                             "fuselage", "vortexpoint", "flap",   "vortexpointaileron", "vortexpointelevator",
                             "vortexpointrudder", "gear", "canopy", "deploy"};

// Fills a table's entries from a table file's lines (taken from the file once however many tables
// it fills).
int readTable(mlTextFile& file, mlAIRFOIL_ENTRY* table)
{
    // Only entries that have a line are written; the others keep what the table held before.
    for (const mlTableLine& l : file.tableLines(ML_TABLE_ANGLES))
        table[l.index] = {l.lift, l.drag, l.moment};
    return 0;
}

// A definition's table from the table file `name`; a file that cannot be read leaves the table as
// it was (unwritten, it reads as zeros, and takes no memory).
void readTable(mlAirfoilTable& table, const char* name, const char* directory)
{
    char path[ML_PATH_SIZE];
    mlJoinPath(path, directory, name);
    mlTextFile file(path);
    if (file.ok())
        readTable(file, table.fill());
}

// One of the stall or compressibility files of a definition.
struct ValueFile : mlSectionVisitor {
    // Takes at most five pointers, in key-table order without the leading "none". They point into
    // the definition being read, so the object is meant to live only for that one file.
    ValueFile(int (*index)(const char*), std::initializer_list<double*> f) : keyIndex(index)
    {
        int i = 0;
        for (double* p : f)
            fields[i++] = p;
    }
    int (*keyIndex)(const char*);
    double* fields[5] = {};
    // Section headers are ignored, so a key counts wherever it stands in the file.
    void section(int, const char*) override {}
    void key(int, const char* key, char* value) override
    {
        // Position 0 is the "none" entry and has no field, hence the shift by one.
        const int k = keyIndex(key);
        if (k > 0)
            *fields[k - 1] = std::atof(value);
    }
};

struct AirfoilReader : mlSectionFile, mlSectionVisitor {
    mlAIRFOIL_LIST* list = nullptr;
    const char* directory = "";

    void allocate(int count) override
    {
        list->count = uint32_t(count);
        list->defs = count > 0 ? static_cast<mlAIRFOIL_DEF*>(memAlloc(mlArrayBytes(count, sizeof(mlAIRFOIL_DEF)))) : nullptr;
        // memAlloc returns raw memory, so each definition is constructed in place.
        // mlFreeAirfoilList runs the matching destructors by hand.
        for (int i = 0; list->defs && i < count; ++i)
            new (&list->defs[i]) mlAIRFOIL_DEF();
    }
    void section(int index, const char* name) override { mlCopyName(list->defs[index].name, name); }
    void key(int index, const char* key, char* value) override
    {
        mlAIRFOIL_DEF& d = list->defs[index];
        char path[ML_PATH_SIZE];
        // The case numbers are positions in kFileKeys. Table files go to the definition's own
        // tables, while the two value files are read at once through a short-lived ValueFile.
        switch (mlKeyIndex<kFileKeys>(key)) {
        case 1: readTable(d.base, value, directory); break;
        case 2: readTable(d.up, value, directory); break;
        case 3: readTable(d.down, value, directory); break;
        case 4: {
            ValueFile f{mlKeyIndex<kStallKeys>,
                        {&d.stallPosStart, &d.stallPosFull, &d.stallNegStart, &d.stallNegFull, &d.stallClMovement}};
            mlJoinPath(path, directory, value);
            mlReadKeyFile(path, f);
            break;
        }
        case 5: {
            ValueFile f{mlKeyIndex<kCompressKeys>,
                        {&d.mdivNeutral, &d.mdivPos10, &d.mdivNeg10, &d.compressClMovement}};
            mlJoinPath(path, directory, value);
            mlReadKeyFile(path, f);
            break;
        }
        default:
            break;
        }
    }
};

// Airfoil-component keys.
enum {
    // Positions in the name table built by AirfoilKeys. Three blocks are computed rather than
    // listed: 24 blanking keys (3 zones, 2 axes, 4 limits), 12 flap keys (4 positions, 3
    // coefficients) and 8 induced-drag links.
    A_NONE, A_AIRFOILTYPE, A_AREA, A_CHORD, A_ASPECT, A_CONTROLMIN, A_CONTROLMAX, A_DRAGAREA, A_DRAGK,
    A_USESDOWNWASH, A_DOWNWASHCOMP, A_DOWNWASHMIN, A_DOWNWASHMAX, A_USESSLOTS, A_SLOTTYPE, A_SLOTMIN, A_SLOTMAX,
    A_BLANK1, A_FLAP1 = A_BLANK1 + 24, A_VORTEXCOMP = A_FLAP1 + 12, A_VORTEXEFFECT, A_VORTEXOFFSET,
    A_DOWNWASHPERCENT, A_STALLSOUND, A_TWIST, A_INDUCEDCOMP, A_SLOTCLOSE, A_SLOTTIME, A_WINGSPAN, A_TRIMUP,
    A_TRIMDOWN, A_DOWNWASHMULT, A_INNERCHORD, A_OUTERCHORD, A_DIVEAREA, A_DIVEANGLE, A_INDUCED1,
    A_INDUCEDMULT = A_INDUCED1 + 8, A_CANOPYNUM, A_GEARNUM, A_POSITION, A_MAXOPEN, A_MAXCLOSE, A_MAXDAMAGE,
    A_COUNT
};
// Checks only the number of keys; a swapped pair of names would still compile and fill the wrong
// fields.
static_assert(A_COUNT == 85, "the airfoil component key table has 85 names");

// Adds the names in exactly the order of the enum, with the innermost loop running fastest. The
// parser relies on this when it splits a key number back into zone, axis and part.
struct AirfoilKeys {
    char names[A_COUNT][32];
    AirfoilKeys()
    {
        int n = 0;
        auto add = [&](const char* s) { mlCopyName(names[n++], s); };
        for (const char* s : {"none", "airfoiltype", "area", "wingchord", "aspectratio", "controlmin", "controlmax",
                              "dragarea", "dragk", "usesdownwash", "downwashcomponent", "downwashminaoa",
                              "downwashmaxaoa", "usespopoutslots", "slotairfoiltype", "slotdeployminaoa",
                              "slotdeploymaxaoa"})
            add(s);
        for (int z = 1; z <= 3; ++z) {
            for (const char* axis : {"pitch", "yaw"}) {
                for (const char* part : {"start", "startfull", "endfull", "end"}) {
                    char s[32];
                    std::snprintf(s, sizeof s, "blank%d_%s%s", z, axis, part);
                    add(s);
                }
            }
        }
        for (int f = 1; f <= 4; ++f) {
            for (const char* c : {"cl", "cd", "cm"}) {
                char s[32];
                std::snprintf(s, sizeof s, "flappos%d%s", f, c);
                add(s);
            }
        }
        for (const char* s : {"vortexcomponent", "vortexeffectpercent", "vortexoffset", "downwashpercent",
                              "stallsound", "wingtwistco", "induceddragcomponent", "slotcloseaoa", "slotdeploytime",
                              "wingspan", "horizstabtrimdegup", "horizstabtrimdegdown", "downwashmult", "innerchord",
                              "outerchord", "divebrakearea", "divebrakeangle"})
            add(s);
        for (int i = 1; i <= 8; ++i) {
            char s[32];
            std::snprintf(s, sizeof s, "induceddragcomponent%d", i);
            add(s);
        }
        for (const char* s : {"induceddragmult", "canopynum", "gearnum", "position", "maxopenspeed", "maxclosespeed",
                              "maxdamagespeed"})
            add(s);
    }
};
const mlKeywords& airfoilKeys()
{
    // Built on first use and then shared by every later look-up.
    static const mlKeywords keys(AirfoilKeys().names, A_COUNT);
    return keys;
}

// Covers the keys that store a plain number unchanged. Null means that the key needs the special
// handling in mlParseAirfoilComponentKey, or is unknown.
double* airfoilField(mlAIRFOIL_COMPONENT& a, int k)
{
    switch (k) {
    case A_AREA: return &a.area;
    case A_CHORD: return &a.chord;
    case A_ASPECT: return &a.aspectRatio;
    case A_CONTROLMIN: return &a.controlMin;
    case A_CONTROLMAX: return &a.controlMax;
    case A_DRAGAREA: return &a.dragArea;
    case A_DRAGK: return &a.dragFactor;
    case A_DOWNWASHMIN: return &a.downwashMinAoa;
    case A_DOWNWASHMAX: return &a.downwashMaxAoa;
    case A_SLOTMIN: return &a.slotDeployMinAoa;
    case A_SLOTMAX: return &a.slotDeployMaxAoa;
    case A_VORTEXEFFECT: return &a.washFactor;
    // In spite of its key name this value is a factor: the force step multiplies the propeller's
    // swirl by it.
    case A_VORTEXOFFSET: return &a.swirlFactor;
    case A_DOWNWASHPERCENT: return &a.downwashPercent;
    case A_TWIST: return &a.wingTwist;
    case A_SLOTCLOSE: return &a.slotCloseAoa;
    case A_WINGSPAN: return &a.wingspan;
    case A_TRIMUP: return &a.trimUp;
    case A_TRIMDOWN: return &a.trimDown;
    case A_DOWNWASHMULT: return &a.downwashFactor;
    case A_INNERCHORD: return &a.innerChord;
    case A_OUTERCHORD: return &a.outerChord;
    case A_DIVEAREA: return &a.diveBrakeArea;
    case A_DIVEANGLE: return &a.diveBrakeAngle;
    case A_INDUCEDMULT: return &a.inducedDragFactor;
    default:
        // Splits the offset into position and coefficient: flappos2cm has offset 5, giving
        // position 2 and remainder 2, the moment. Position 0, flaps up, has no key.
        if (k >= A_FLAP1 && k < A_FLAP1 + 12) {
            const int pos = (k - A_FLAP1) / 3 + 1, which = (k - A_FLAP1) % 3;
            return which == 0 ? &a.flapLift[pos] : which == 1 ? &a.flapDrag[pos] : &a.flapMoment[pos];
        }
        return nullptr;
    }
}

// Returns the first definition whose name begins with value, so the order of the file matters:
// "wing" also finds an earlier "wingroot", and an empty value finds the first definition. The
// comparison is case-sensitive.
mlAIRFOIL_DEF* definitionByPrefix(mlAIRFOIL_LIST* list, const char* value)
{
    const size_t n = std::strlen(value);
    for (uint32_t i = 0; list && i < list->count && list->defs; ++i) {
        if (!std::strncmp(list->defs[i].name, value, n))
            return &list->defs[i];
    }
    return nullptr;
}

// The opening or closing speed limit of a gear, canopy or deployable surface, kept with the
// vehicle's controls; other airfoil types have none.
void setDeployLimit(mlVEHICLE* vehicle, int airfoilType, int number, bool opening, double speed)
{
    if (!vehicle)
        return;
    mlDEPLOY_LIMITS& l = vehicle->deployLimits;
    // Gear and deployable surfaces have one pair of limits per vehicle, so the last component read
    // sets it. Canopies have a pair per crew position, and a number out of range is ignored.
    if (airfoilType == ML_AF_GEAR)
        (opening ? l.gearOpen : l.gearClose) = speed;
    else if (airfoilType == ML_AF_CANOPY && number >= 0 && number < ML_CREW_POSITIONS)
        (opening ? l.canopyOpen : l.canopyClose)[number] = speed;
    else if (airfoilType == ML_AF_DEPLOY)
        (opening ? l.deployOpen : l.deployClose) = speed;
}

mlCOMPONENT* exactly(mlCOMPONENT_LIST* list, const char* value)
{
    // Starts null so that a name without a match leaves the link empty. Links are resolved during
    // parsing and can only reach components that the list already holds.
    mlCOMPONENT* found = nullptr;
    mlFindComponent(&found, list, value);
    return found;
}

} // namespace

// The caller supplies the array, which needs room for ML_TABLE_ANGLES entries. An unreadable file
// returns 1 and leaves it untouched.
int mlReadAirfoilTable(mlAIRFOIL_ENTRY* table, const char* name, const char* directory)
{
    char path[ML_PATH_SIZE];
    mlJoinPath(path, directory, name);
    mlTextFile file(path);
    if (!file.ok())
        return 1;
    return readTable(file, table);
}

mlAIRFOIL_ENTRY* mlAirfoilTable::fill()
{
    // Allocates once; a repeated key in the airfoil file overwrites the same block instead of
    // leaking the first.
    if (!entries_)
        entries_ = static_cast<mlAIRFOIL_ENTRY*>(memAlloc(int(ML_TABLE_ANGLES * sizeof(mlAIRFOIL_ENTRY))));
    return entries_;
}

void mlAirfoilTable::release()
{
    entries_ = static_cast<mlAIRFOIL_ENTRY*>(memFree(entries_));
}

const mlAIRFOIL_ENTRY* mlAirfoilTable::zeros()
{
    // One shared read-only table stands in for those never filled, so look-ups give zero
    // coefficients without a special case.
    static const mlAIRFOIL_ENTRY none[ML_TABLE_ANGLES] = {};
    return none;
}

int mlReadAirfoilFile(mlAIRFOIL_LIST** out, const char* name, const char* directory)
{
    // Has to stay alive until the whole list is read, so it is declared ahead of the reader.
    const mlSharedTexts shared;  // definitions that name the same table read it once
    AirfoilReader reader;
    reader.directory = directory ? directory : "";
    if (!mlReadListFile(out, name, directory, reader))
        return 1;
    *out = reader.list;
    return 0;
}

void mlFreeAirfoilList(mlAIRFOIL_LIST* list)
{
    if (!list)
        return;
    // Destructors run before the block goes, since each definition was constructed in place.
    // Components still hold pointers into this array and must not use them afterwards; the list
    // object itself is not freed.
    for (uint32_t i = 0; list->defs && i < list->count; ++i)
        list->defs[i].~mlAIRFOIL_DEF();
    list->defs = static_cast<mlAIRFOIL_DEF*>(memFree(list->defs));
    list->count = 0;
}

int mlSetAirfoilType(int* type, const char* value)
{
    if (!type || !value)
        return 1;
    *type = mlKeyIndex<kTypes>(value);
    return 0;
}

// Keys are applied in file order and some depend on earlier ones: a speed limit is filed under the
// type and number that the record holds at that moment. Unknown keys are accepted and return 0;
// only missing arguments return 1.
int mlParseAirfoilComponentKey(mlAIRFOIL_COMPONENT* a, const char* key, char* value, mlAIRFOIL_LIST* airfoils,
                               mlCOMPONENT_LIST* list, mlCOMPONENT* component, mlVEHICLE* vehicle)
{
    if (!a || !key || !value || !airfoils)
        return 1;
    const int k = airfoilKeys().find(key);
    if (double* field = airfoilField(*a, k)) {
        *field = std::atof(value);
        return 0;
    }
    switch (k) {
    case A_AIRFOILTYPE:
        // The key "airfoiltype" names a definition, not the kind of surface, which is kept
        // separately in airfoilType. The name is stored even when no definition matches and the
        // pointer stays null.
        mlCopyName(a->definitionName, value);
        a->definition = definitionByPrefix(airfoils, value);
        break;
    case A_SLOTTYPE: a->slotDefinition = definitionByPrefix(airfoils, value); break;
    case A_USESDOWNWASH: a->usesDownwash = std::atoi(value); break;
    case A_USESSLOTS: a->usesSlots = std::atoi(value); break;
    case A_STALLSOUND: a->stallSound = std::atoi(value); break;
    case A_DOWNWASHCOMP: a->downwashComponent = exactly(list, value); break;
    case A_VORTEXCOMP: a->vortexComponent = exactly(list, value); break;
    case A_INDUCEDCOMP: a->inducedDragComponent = exactly(list, value); break;
    // Scaled once here, so a file value of 3.6 is stored as 1.0. The slot code takes it as the
    // travel time in seconds at 27.8 m/s.
    case A_SLOTTIME: a->slotDeployTime = std::atof(value) / 3.6; break;
    case A_CANOPYNUM:
    case A_GEARNUM:
    case A_POSITION: {
        // Files count from 1 and the record from 0. The three keys share one field, and anything
        // outside 1..ML_CREW_POSITIONS falls back to 0.
        const int n = std::atoi(value);
        a->number = n >= 1 && n <= ML_CREW_POSITIONS ? n - 1 : 0;
        break;
    }
    case A_MAXOPEN:
    case A_MAXCLOSE:
        // Speed limits of gear, canopies and deployable surfaces belong to the controls.
        setDeployLimit(vehicle, a->airfoilType, a->number, k == A_MAXOPEN, mathParseSpeed(value));
        break;
    case A_MAXDAMAGE: a->maxDamageSpeed = mathParseSpeed(value); break;
    default:
        if (k >= A_BLANK1 && k < A_BLANK1 + 24) {
            // Undoes the nesting of the name loops: blank2_yawendfull has offset 14, which gives
            // zone 1, axis 1 (yaw) and part 2.
            const int zone = (k - A_BLANK1) / 8, axis = (k - A_BLANK1) % 8 / 4, part = (k - A_BLANK1) % 4;
            if (axis == 0)
                a->blankPitch[zone][part] = std::atof(value);
            else
                a->blankYaw[zone][part] = -std::atof(value);
        } else if (k >= A_INDUCED1 && k < A_INDUCED1 + 8) {
            a->inducedDragComponents[k - A_INDUCED1] = exactly(list, value);
        }
        break;
    }
    return 0;
}

// Takes radians, unlike mlTableAt, and reads the base table alone, without controls or flaps. A
// null definition gives zeros and still returns 0; each output may be null.
int mlAirfoilTableLookup(float* lift, float* drag, float* moment, double angle, const mlAIRFOIL_DEF* def)
{
    mlAIRFOIL_ENTRY e{};
    if (def)
        e = mlTableAt(def->base, angle * 57.295780181884766);
    if (lift)
        *lift = e.lift;
    if (drag)
        *drag = e.drag;
    if (moment)
        *moment = e.moment;
    return 0;
}

mlAIRFOIL_ENTRY mlTableAt(const mlAIRFOIL_ENTRY* table, double degrees)
{
    // Checked first because converting a non-finite value to an int index would be undefined.
    if (!std::isfinite(degrees))
        return {};
    // floor, not truncation, keeps the weight in 0..1 for negative angles too: -0.25 lies between
    // -1 and 0 with weight 0.75.
    const double lower = std::floor(degrees);
    const double w = degrees - lower;
    auto wrap = [](double a) {
        // Entry 0 stands for -180 degrees, so 0 degrees is entry 180. Wrapping both neighbours
        // separately closes the circle: 179.5 is interpolated between the entries for 179 and
        // -180.
        a = std::fmod(a + 180.0, 360.0);
        if (a < 0)
            a += 360.0;
        return int(a) % ML_TABLE_ANGLES;
    };
    const mlAIRFOIL_ENTRY& a = table[wrap(lower)];
    const mlAIRFOIL_ENTRY& b = table[wrap(lower + 1)];
    return {float(a.lift + (b.lift - a.lift) * w), float(a.drag + (b.drag - a.drag) * w),
            float(a.moment + (b.moment - a.moment) * w)};
}
