// Engines: the engine file (one definition per section), the engine-part keys of the component
// file, and the per-step dispatcher that runs each engine-type component by its kind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

#include "memmac/mem.h"
#include "ml/mlfile.h"
#include "ml/mlmodelmath.h"
#include "ml/mlrecords.h"

namespace {

// Turns the text of engine definitions and of a component's engine keys into typed fields. Both
// paths work alike: a key is looked up in a name table, its index either picks a double field to
// take the number or falls through to a switch for units, enumerations, names and links. An engine
// file is read first, through a reader that sizes the records and then fills them; component keys
// come afterwards, one at a time, and link each part to a record of that engine list by pointer.
// The list must therefore outlive the parts linked to it.
constexpr double kDegToRad = 0.01745329238474369;

// ---- the engine file ----

const char kEngineKeys[59][32] = {
    "none", "type", "basehorsepower", "basehpalt", "basehppress", "basehprpm", "fuelperhphour",
    "oilconsumptionperhour", "neg_g_fuel_cutout", "neg_g_time_limit", "wepmaxpress", "milmaxpress",
    "climbmaxpress", "econmaxpress", "maxweptime", "maxmiltime", "weprpm", "milrpm", "climbrpm", "econrpm",
    "superchargetype", "speed1critalt", "speed2critalt", "shiftalt", "not_used", "not_used",
    "exhaustthrustangle", "weptype", "wepconsumptionratepersec", "propgearratio", "idlepressureatidle",
    "fuelperhphourecon", "superchargingaltfloor", "speed1efficiencytop", "speed2efficiencytop",
    "propspindirection", "exhaustthrustforce", "idlerpm", "speed1efficiencybottom", "speed2efficiencybottom",
    "manifoldunits", "idlepressureatmaxrpm", "idlethrottlepos", "basehpexhausttemp", "criticalrpm",
    "starterrpm", "starterhp", "speed1maxmilboost", "speed1maxwepboost", "speed2maxmilboost",
    "speed2maxwepboost", "neutralshiftalt", "neutralmaxmilboost", "neutralmaxwepboost", "enginemaxcoolspeed",
    "enginetempscalefactor", "maxsaferpm", "speed1maxclimbboost", "maxinjwepboost"};

// The position in each of these tables is the number stored in the records, so reordering a table
// changes the meaning of the stored values. Entry 0 also stands for any word that is not in the
// table.
const char kParts[11][32] = {"none",     "propeller",    "engine",          "fueltank", "oiltank", "radiator",
                             "weptank",  "transmission", "torquegenerator", "clutch",   "gearbox"};
const char kManifoldUnits[5][32] = {"undefined", "cmhgboost", "inhg", "lbsboost", "atm"};
const char kSuperchargers[6][32] = {"none",  "singlespeed", "twospeed", "turbo", "singlespeedwithneutral",
                                    "twospeedwithneutral"};
const char kWepTypes[5][32] = {"none", "normal", "methanolwater", "nitrousoxide", "water"};

// Where each numeric key of the engine file lands (null: not a plain number).
double* engineField(mlENGINE_DEF& e, int k)
{
    // The case numbers are positions in kEngineKeys: "basehorsepower" is entry 2 and
    // "maxinjwepboost" entry 58. A name inserted in the middle of the table shifts every case
    // after it, here and in EngineReader::key, so new names belong at the end. Keys that need a
    // conversion or fill two fields are left out and come back as null.
    switch (k) {
    case 2: return &e.baseHorsepower;
    case 3: return &e.baseAltitude;
    case 4: return &e.basePressure;
    case 9: return &e.negativeGTimeLimit;
    case 10: return &e.wepMaxPressure;
    case 11: return &e.milMaxPressure;
    case 12: return &e.climbMaxPressure;
    case 13: return &e.econMaxPressure;
    case 14: return &e.maxWepTime;
    case 15: return &e.maxMilTime;
    case 17: return &e.milRpm;
    case 18: return &e.climbRpm;
    case 19: return &e.econRpm;
    case 21: return &e.speed1CriticalAltitude;
    case 22: return &e.speed2CriticalAltitude;
    case 23: return &e.shiftAltitude;
    case 28: return &e.wepConsumption;
    case 29: return &e.propGearRatio;
    case 30: return &e.idlePressureAtIdle;
    case 32: return &e.superchargingFloor;
    case 33: return &e.speed1EfficiencyTop;
    case 34: return &e.speed2EfficiencyTop;
    case 36: return &e.exhaustThrustForce;
    case 37: return &e.idleRpm;
    case 38: return &e.speed1EfficiencyBottom;
    case 39: return &e.speed2EfficiencyBottom;
    case 41: return &e.idlePressureAtMaxRpm;
    case 42: return &e.idleThrottle;
    case 43: return &e.baseExhaustTemperature;
    case 44: return &e.criticalRpm;
    case 45: return &e.starterRpm;
    case 46: return &e.starterHorsepower;
    case 47: return &e.speed1MaxMilBoost;
    case 48: return &e.speed1MaxWepBoost;
    case 49: return &e.speed2MaxMilBoost;
    case 50: return &e.speed2MaxWepBoost;
    case 51: return &e.neutralShiftAltitude;
    case 52: return &e.neutralMaxMilBoost;
    case 53: return &e.neutralMaxWepBoost;
    case 54: return &e.maxCoolSpeed;
    case 55: return &e.temperatureScale;
    case 56: return &e.maxSafeRpm;
    case 57: return &e.speed1MaxClimbBoost;
    case 58: return &e.maxInjectedWepBoost;
    default: return nullptr;
    }
}

// Serves as both the target and the visitor of mlReadSectionFile, which calls allocate once before
// any section or key line. The indexes it passes afterwards run from 0 to count - 1, so the
// methods use them without a check.
struct EngineReader : mlSectionFile, mlSectionVisitor {
    mlENGINE_LIST* list = nullptr;
    mlENGINE_DEF* last = nullptr;  // the record that received the last key line

    void allocate(int count) override
    {
        list->count = uint32_t(count);
        // A file with no "[" line gives a count of 0 and null defs. That is still a successful
        // read, and no key line can follow, since keys before the first section are dropped.
        list->defs = count > 0 ? static_cast<mlENGINE_DEF*>(memAlloc(mlArrayBytes(count, sizeof(mlENGINE_DEF)))) : nullptr;
    }
    void section(int index, const char* name) override { mlCopyName(list->defs[index].name, name); }
    void key(int index, const char* key, char* value) override
    {
        mlENGINE_DEF& e = list->defs[index];
        last = &e;
        // An unknown key gives 0, the index of "none", which has no field and no case, so the line
        // is ignored.
        const int k = mlKeyIndex<kEngineKeys>(key);
        const double d = std::atof(value);
        if (double* field = engineField(e, k)) {
            *field = d;
            return;
        }
        switch (k) {
        // Only "propeller", entry 1 of kParts, gives 1; "engine" is entry 2 and gives 0, as does
        // an unknown word.
        case 1: e.kind = mlKeyIndex<kParts>(value) == 1 ? 1 : 0; break;
        // Three keys write maxSafeRpm: this one, "weprpm" and "maxsaferpm". The last of them in
        // the section wins, so an explicit "maxsaferpm" holds only when it stands after the other
        // two.
        case 5: e.baseRpm = e.maxSafeRpm = d; break;
        // Hourly rates are kept per second: 0.45 in the file becomes 0.000125.
        case 6: e.fuelRate = d / 3600; break;
        case 7: e.oilRate = d / 3600; break;
        case 8: e.negativeGCutout = std::atoi(value); break;
        case 16: e.wepRpm = e.maxSafeRpm = d; break;
        case 20: e.superchargerType = mlKeyIndex<kSuperchargers>(value); break;
        // Angles are kept in radians: 90 in the file becomes about 1.5708.
        case 26: e.exhaustThrustAngle = d * kDegToRad; break;
        case 27: e.wepType = mlKeyIndex<kWepTypes>(value); break;
        case 31: e.economyFuelRate = d / 3600; break;
        case 35: e.propSpinDirection = std::atoi(value); break;
        case 40: e.manifoldUnits = mlKeyIndex<kManifoldUnits>(value); break;
        default: break;  // "none" and "not_used"
        }
    }
};

// ---- the engine-part keys of the component file ----

enum {
    // Each value is the position of its name in PartKeys, so both must change together. A numbered
    // family takes a run of values behind its first one: P_RADIATOR1 is 4, its four entries end at
    // 7, and P_FUELTANK1 is 8 and P_WEPTANK 16.
    P_NONE, P_ENGINETYPE, P_PROPELLER, P_OILTANK, P_RADIATOR1, P_FUELTANK1 = P_RADIATOR1 + 4,
    P_WEPTANK = P_FUELTANK1 + 8, P_TANKNUM, P_PROPDIAMETER, P_PROPEFFICIENCY, P_PROPAREA, P_ENGINENUMBER,
    P_PROPMDIV, P_PROPMAXCL, P_PROPMINCL, P_PROPRESPONSE, P_PROPMAXANGLE, P_PROPMINANGLE, P_PROPCD,
    P_PROPMDIV10, P_PROPPOWEREFFD, P_TRANSTYPE, P_FLYWHEEL, P_FORWARDGEARS, P_REVERSEGEARS, P_GEAR1,
    P_REVERSE1 = P_GEAR1 + 16, P_DRIVEWHEEL1 = P_REVERSE1 + 8, P_DRIVEWHEEL2, P_CLUTCHFORCE, P_CLUTCHSTART,
    P_CLUTCHEND, P_CLUTCHDISENGAGED, P_PRESELECTOR, P_EPICYCLIC, P_GOVERNED, P_PROPCLDRAG, P_ENGINESOUND,
    P_IDLESOUND, P_STARTERSOUND, P_PROPBLAST, P_FUELTANKTYPE, P_FUELBURN1, P_PROPAIRFOIL = P_FUELBURN1 + 8,
    P_PROPPOWEREFF, P_PROPINDUCED, P_COUNT
};

// Builds the name table in the order of the enum, by appending; no name carries its index, so a
// missing or swapped line here sends all later keys to the wrong field.
struct PartKeys {
    char names[P_COUNT][32];
    PartKeys()
    {
        static const char* fixed[] = {
            "none", "enginetype", "propellercomponent", "oiltankcomponent"};
        int n = 0;
        auto add = [&](const char* s) { mlCopyName(names[n++], s); };
        // Appends a family numbered from 1: "gear%dratio" with 16 gives "gear1ratio" to
        // "gear16ratio", filling entries 35 to 50.
        auto numbered = [&](const char* fmt, int count) {
            for (int i = 1; i <= count; ++i) {
                char s[32];
                std::snprintf(s, sizeof s, fmt, i);
                add(s);
            }
        };
        for (const char* s : fixed)
            add(s);
        numbered("radiator%dcomponent", 4);
        numbered("fueltank%dcomponent", 8);
        for (const char* s : {"weptankcomponent", "tanknum", "propellerdiameter", "propellerefficiency",
                              "propellerarea", "enginenumber", "propellermdiv", "propellermaxcl", "propellermincl",
                              "propellerresponse", "propellermaxangle", "propellerminangle", "propellercd",
                              "propellermdiv10deg", "propellerpowerefficiency", "transtype", "flywheelrotinertia",
                              "numforwardgears", "numreversegears"})
            add(s);
        numbered("gear%dratio", 16);
        numbered("reverse%dratio", 8);
        for (const char* s : {"drivewheel1", "drivewheel2", "clutchforce", "clutchstart", "clutchend",
                              "clutchdisengaged", "preselector", "epicyclicgearratio", "governedprop",
                              "propcldragmult", "enginesound", "idlesound", "startersound", "propblastmult",
                              "fueltanktype"})
            add(s);
        numbered("fuelburncomponent%d", 8);
        for (const char* s : {"propairfoil", "proppowerefficiency", "propinduceddragmult"})
            add(s);
    }
};
const mlKeywords& partKeys()
{
    // The temporary PartKeys lives only until this statement ends, which is enough because
    // mlKeywords copies the names into its own storage. Being a static, the look-up is built on
    // the first call and shared from then on.
    static const mlKeywords keys(PartKeys().names, P_COUNT);
    return keys;
}
// Catches a change to the enum alone. It does not count the names that PartKeys appends, so those
// have to be kept in step by hand.
static_assert(P_COUNT == 85, "the engine component key table has 85 names");

const char kTransTypes[4][32] = {"none", "limitedslip", "clutchandbrake", "epicyclic"};
const char kTankTypes[7][32] = {"none",
                                "integral",
                                "integral_with_lightselfsealing",
                                "bag",
                                "bag_with_lightselfsealing",
                                "bag_with_goodselfsealing",
                                "integral_with_extinguisher"};

// Returns the double that a plain numeric key fills, or null for a key that
// mlParseEngineComponentKey handles in its own switch.
double* partField(mlENGINEPART& p, int k)
{
    switch (k) {
    case P_PROPDIAMETER: return &p.propDiameter;
    case P_PROPEFFICIENCY: return &p.propEfficiency;
    case P_PROPAREA: return &p.propArea;
    case P_PROPMDIV: return &p.propMdiv;
    case P_PROPMAXCL: return &p.propMaxCl;
    case P_PROPMINCL: return &p.propMinCl;
    case P_PROPRESPONSE: return &p.propResponse;
    case P_PROPMAXANGLE: return &p.propMaxAngle;
    case P_PROPMINANGLE: return &p.propMinAngle;
    case P_PROPCD: return &p.propCd;
    case P_PROPMDIV10: return &p.propMdiv10deg;
    case P_PROPPOWEREFFD: return &p.propPowerEfficiencyD;
    case P_FLYWHEEL: return &p.flywheelRotInertia;
    case P_CLUTCHFORCE: return &p.clutchForce;
    case P_CLUTCHSTART: return &p.clutchStart;
    case P_CLUTCHEND: return &p.clutchEnd;
    case P_CLUTCHDISENGAGED: return &p.clutchDisengaged;
    case P_EPICYCLIC: return &p.epicyclicGearRatio;
    case P_PROPCLDRAG: return &p.propClDragMult;
    case P_PROPBLAST: return &p.propBlastMult;
    default:
        // The offset in the run is the array index: "gear3ratio" is key 37, P_GEAR1 is 35, so it
        // fills gearRatios[2].
        if (k >= P_GEAR1 && k < P_GEAR1 + 16)
            return &p.gearRatios[k - P_GEAR1];
        if (k >= P_REVERSE1 && k < P_REVERSE1 + 8)
            return &p.reverseRatios[k - P_REVERSE1];
        return nullptr;
    }
}

// Wraps the look-up so that its result can be assigned directly; the pointer starts as null, so a
// search that sets nothing yields null.
mlCOMPONENT* byPrefix(mlCOMPONENT_LIST* list, const char* value)
{
    mlCOMPONENT* found = nullptr;
    listFindByPrefix(&found, list, value);
    return found;
}

} // namespace

// Returns 0 on success and 1 on failure. mlReadListFile has already set *out to null by then and
// freed the list if the file did not read, so the caller has nothing to release after a failure.
int mlReadEngineFile(mlENGINE_LIST** out, const char* name, const char* directory)
{
    EngineReader reader;
    if (!mlReadListFile(out, name, directory, reader))
        return 1;
    // Derives a consumption that uses up one full charge in the permitted time: a maxWepTime of
    // 300 gives 1/300. The test for a positive time keeps the division away from zero, and a
    // consumption given in the file is kept. `last` is null when the file had no key lines.
    if (reader.last && reader.last->maxWepTime > 0 && reader.last->wepConsumption == 0)
        reader.last->wepConsumption = 1 / reader.last->maxWepTime;
    *out = reader.list;
    return 0;
}

// Releases the records but not the list object itself, which stays with the caller. The zero count
// keeps loops over the emptied list from touching the freed records.
void mlFreeEngineList(mlENGINE_LIST* list)
{
    if (!list)
        return;
    list->defs = static_cast<mlENGINE_DEF*>(memFree(list->defs));
    list->count = 0;
}

// Stores the kParts index of the word. An unknown word stores 0 and still returns 0; a return of 1
// means only that an argument was null.
int mlSetEnginePart(int* kind, const char* value, mlENGINE_LIST* engines)
{
    if (!kind || !value || !engines)
        return 1;
    *kind = mlKeyIndex<kParts>(value);
    return 0;
}

// Applies one key line to a part. A return of 1 means a null part, key, value or engine list; an
// unknown key or a name that matches nothing still returns 0. The value is not checked for being
// empty here, as the readers in mlfile drop such lines.
int mlParseEngineComponentKey(mlENGINEPART* p, const char* key, char* value, mlENGINE_LIST* engines,
                              mlCOMPONENT_LIST* list, mlCOMPONENT* component, mlAIRFOIL_LIST* airfoils,
                              mlVEHICLE* vehicle)
{
    if (!p || !key || !value || !engines)
        return 1;
    const int k = partKeys().find(key);
    if (double* field = partField(*p, k)) {
        *field = std::atof(value);
        return 0;
    }
    // Length of the given name, used below to compare only that many characters. A value thus
    // matches any record whose name starts with it, case included, and the first in file order
    // wins: "v12" picks "v12_late" if that section stands before "v12".
    const size_t n = std::strlen(value);
    switch (k) {
    case P_ENGINETYPE:
        // Clearing first means that a name without a match leaves the part with no engine instead
        // of the one from an earlier line.
        p->engineDef = nullptr;
        p->engineType[0] = '\0';
        for (uint32_t i = 0; i < engines->count && engines->defs; ++i) {
            if (!std::strncmp(engines->defs[i].name, value, n)) {
                p->engineDef = &engines->defs[i];
                p->oilPressure = 1.0;
                // Keeps the name as the component file wrote it, which may be shorter than the
                // record's full name.
                mlCopyName(p->engineType, value);
                break;
            }
        }
        break;
    case P_PROPELLER: p->propeller = byPrefix(list, value); break;
    case P_OILTANK: p->oilTank = byPrefix(list, value); break;
    case P_WEPTANK: p->wepTank = byPrefix(list, value); break;
    case P_DRIVEWHEEL1: p->driveWheels[0] = byPrefix(list, value); break;
    case P_DRIVEWHEEL2: p->driveWheels[1] = byPrefix(list, value); break;
    // Numbers below -1 are held to -1, so "-7" is stored as -1.
    case P_TANKNUM: p->tankNumber = mlValueNumber(value); break;
    case P_ENGINENUMBER: p->engineNumber = mlValueNumber(value); break;
    case P_GOVERNED: p->governedProp = std::atoi(value); break;
    case P_TRANSTYPE: p->transmissionType = mlKeyIndex<kTransTypes>(value); break;
    // A box has no more gears than ratios, and no fewer than none.
    case P_FORWARDGEARS: p->forwardGears = std::clamp(mlValueInt(value), 0, int(std::size(p->gearRatios))); break;
    // The bounds come from the array, so the stored count can serve as a limit for indexing it;
    // "-2" becomes 0.
    case P_REVERSEGEARS: p->reverseGears = std::clamp(mlValueInt(value), 0, int(std::size(p->reverseRatios))); break;
    case P_PRESELECTOR: p->preselector = std::atoi(value); break;
    case P_ENGINESOUND: mlCopyName(p->engineSound, value); break;
    case P_IDLESOUND: mlCopyName(p->idleSound, value); break;
    case P_STARTERSOUND: mlCopyName(p->starterSound, value); break;
    case P_FUELTANKTYPE: p->fuelTankType = mlKeyIndex<kTankTypes>(value); break;
    case P_PROPAIRFOIL:
        p->propAirfoil = nullptr;
        // The airfoil list may be null, in which case the link just stays cleared.
        for (uint32_t i = 0; airfoils && i < airfoils->count && airfoils->defs; ++i) {
            if (!std::strncmp(airfoils->defs[i].name, value, n)) {
                p->propAirfoil = &airfoils->defs[i];
                break;
            }
        }
        break;
    // This field and the next are floats, so partField, which hands out pointers to double, cannot
    // cover them.
    case P_PROPPOWEREFF: p->propPowerEfficiency = float(std::atof(value)); break;
    case P_PROPINDUCED: p->propInducedDragMult = float(std::atof(value)); break;
    default:
        // The numbered links work by offset too: "fueltank3component" is key 10 and P_FUELTANK1 is
        // 8, so it sets fuelTanks[2]. Fuel burn entries keep the component's name, not a pointer.
        // Key 0, an unknown name, falls through every range and changes nothing.
        if (k >= P_RADIATOR1 && k < P_RADIATOR1 + 4)
            p->radiators[k - P_RADIATOR1] = byPrefix(list, value);
        else if (k >= P_FUELTANK1 && k < P_FUELTANK1 + 8)
            p->fuelTanks[k - P_FUELTANK1] = byPrefix(list, value);
        else if (k >= P_FUELBURN1 && k < P_FUELBURN1 + 8)
            mlCopyName(p->fuelBurnComponents[k - P_FUELBURN1], value);
        break;
    }
    return 0;
}
