// The component list of a vehicle model: the component file (".cmp") with its full and summary
// readers, iteration over the live components and look-up by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <string>
#include <vector>

#include "memmac/mem.h"
#include "ml/mlfile.h"
#include "ml/mlrecords.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

namespace {

// Turns a component file into a list of records and serves walks and searches over it.
// mlReadSectionFile drives ComponentReader, which sizes the array, opens a component for a section
// and stores its keys; keys that name other components are held back until the whole file is read.
// The full reader builds type records and can refuse the file, while the summary reader keeps just
// types, hit zones and the total mass. A caller that gets a list owns it and gives it back with
// mlFreeComponentList followed by memFree. Walks return live components and skip other states.
constexpr double kDegToRad = 0.01745329238474369;

// A name's place in this table is the number stored as the component's type, so the order has to
// agree with the ML_COMP constants.
const char kTypes[10][32] = {"none",   "ballast",     "airfoil", "engine",   "pitot",
                             "gear",   "weaponmount", "crew",    "towpoint", "haulpoint"};

// These values are indexes into kKeys, so both lists must keep the same order. The numbered keys
// occupy four consecutive places, which lets one range test serve them all.
enum {
    K_NONE, K_TYPE, K_SUBTYPE, K_X, K_Y, K_Z, K_ATTPITCH, K_ATTROLL, K_ATTYAW, K_INERTIAPITCH,
    K_INERTIAROLL, K_INERTIAYAW, K_MASS, K_DAMAGELEVEL1, K_DAMAGELEVEL4 = K_DAMAGELEVEL1 + 3, K_HITMAP1,
    K_HITMAP4 = K_HITMAP1 + 3, K_CREWPOSITION, K_DAMAGEGROUP, K_TOWTYPE, K_FORCE, K_SPEED, K_HAULSOUND,
    K_OVERRIDEPOS, K_CRITICALPRIMARY, K_CRITICALSECONDARY, K_TOTALMASS, K_MASSOBJECT, K_INTERNALMASS,
    K_FREEFLOOD, K_AIRVOL, K_VISDAMAGE, K_VISDAMAGEPARENT, K_DAMAGELEVELFAIL, K_HULKIFFAIL,
    K_ACTIVATEIFFAIL, K_COUNT
};
const char kKeys[K_COUNT][32] = {
    "none", "type", "subtype", "x", "y", "z", "attpitch", "attroll", "attyaw", "inertiapitch",
    "inertiaroll", "inertiayaw", "mass", "damagelevel1", "damagelevel2", "damagelevel3", "damagelevel4",
    "hitmapcomponent1", "hitmapcomponent2", "hitmapcomponent3", "hitmapcomponent4", "crewposition",
    "damagegroupnum", "towtype", "force", "speed", "haulsound", "overridepos", "criticalprimary",
    "criticalsecondary", "totalmass", "massobject", "internalmass", "freeflood", "airvol", "visdamage",
    "visdamageparent", "damagelevelfail", "hulkiffail", "activateiffail"};
// kKeys takes its size from K_COUNT, so a key added to the enum alone stops the build here. The
// order of the names is not checked.
static_assert(sizeof kKeys / sizeof kKeys[0] == 40, "the component key table has 40 names");

// Placement new applies the member defaults of T to memory from memAlloc. The record is later
// released by memFree without a destructor call, so T must not own anything that needs one.
template <typename T> T* newRecord() { return new (memAlloc(int(sizeof(T)))) T; }

// Releases a component's type record.
void freeTypeRecord(mlCOMPONENT& c)
{
    c.typeRecord = memFree(c.typeRecord);
}

// A fresh type record for a component type; null for the types without one.
void* makeTypeRecord(int type)
{
    switch (type) {
    case ML_COMP_AIRFOIL:
        return newRecord<mlAIRFOIL_COMPONENT>();
    case ML_COMP_ENGINE:
        return newRecord<mlENGINEPART>();
    case ML_COMP_GEAR:
        return newRecord<mlGEAR>();
    case ML_COMP_WEAPONMOUNT: {
        mlWeaponMount* mount = newRecord<mlWeaponMount>();
        mount->defaultRange = 50.0;
        return mount;
    }
    case ML_COMP_CREW:
        return memAlloc(int(sizeof(int32_t)));
    // Ballast, pitot, tow point and haul point end here. With no record, their subtype and any key
    // outside the component table are dropped.
    default:
        return nullptr;
    }
}

// The crew position of a 1-based value; 0 outside 1..16.
int crewIndex(int value)
{
    // 16 gives 15, while 0 and 17 both give 0, the same index as crew position 1.
    return value >= 1 && value <= ML_CREW_POSITIONS ? value - 1 : 0;
}

// A key of a type record that names another component ("vortexcomponent", "propellercomponent",
// "radiator2component", "drivewheel1", ...). Its part may be listed later in the file, so the key
// is resolved once every part has been read.
bool namesComponent(const char* key)
{
    const size_t n = std::strlen(key);
    // Trailing digits are stripped before the suffix is compared, so "vortexcomponent2" matches
    // just as "vortexcomponent" does.
    size_t end = n;
    while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9')
        --end;
    static const char kSuffix[] = "component";
    const size_t s = sizeof kSuffix - 1;
    if (end >= s && !strncasecmp(key + end - s, kSuffix, s))
        return true;
    // This is a prefix test, so whatever follows "drivewheel" is accepted.
    return !strncasecmp(key, "drivewheel", 10);
}

// The second pass of either reader over the list it allocated.
struct ComponentReader : mlSectionFile, mlSectionVisitor {
    mlCOMPONENT_LIST* list = nullptr;
    int capacity = 0;
    bool summary = false;
    mlAIRFOIL_LIST* airfoils = nullptr;
    mlENGINE_LIST* engines = nullptr;
    int typeIndex = 0;
    mlVEHICLE* vehicle = nullptr;
    vehType* type = nullptr;
    // The keys naming other components, in file order: section index, key, value.
    struct Reference {
        int index;
        std::string key, value;
    };
    // Key and value are copied as strings because they are used after the callback that delivered
    // them has returned.
    std::vector<Reference> references;

    void allocate(int count) override
    {
        capacity = count;
        list->components = count > 0 ? static_cast<mlCOMPONENT*>(memAlloc(mlArrayBytes(count, sizeof(mlCOMPONENT)))) : nullptr;
        list->count = 0;  // grows as sections are read
    }
    void section(int index, const char* name) override
    {
        mlCOMPONENT& c = list->components[index];
        mlCopyName(c.name, name);
        c.haulSoundHandle = -1;
        // The count covers just the sections begun so far, so when reading fails midway
        // mlFreeComponentList visits no component that was never opened.
        list->count = uint32_t(index + 1);
    }
    void key(int index, const char* key, char* value) override
    {
        mlCOMPONENT& c = list->components[index];
        // A key missing from the table comes back as K_NONE and is passed on to the parser of the
        // component's type.
        const int k = mlKeyIndex<kKeys>(key);
        if (summary) {
            summaryKey(c, k, value);
            return;
        }
        // The value as a number, read only by the keys that take one.
        const auto d = [value] { return std::atof(value); };
        const auto i = [value] { return std::atoi(value); };
        switch (k) {
        case K_NONE:
            typeKey(c, key, value);
            break;
        case K_TYPE: {
            const int t = mlKeyIndex<kTypes>(value);
            c.type = t;
            if (t != 0) {
                // A second type key in the same section replaces the record, so the earlier one is
                // released first.
                freeTypeRecord(c);
                c.typeRecord = makeTypeRecord(t);
            }
            break;
        }
        case K_SUBTYPE:
            // The record is made by the type key, so type has to stand before subtype in a
            // section; otherwise the subtype is ignored.
            if (!c.typeRecord)
                break;
            if (c.type == ML_COMP_ENGINE && engines)
                mlSetEnginePart(&static_cast<mlENGINEPART*>(c.typeRecord)->kind, value, engines);
            else if (c.type == ML_COMP_GEAR)
                mlGearTypeIndex(&static_cast<mlGEAR*>(c.typeRecord)->gearType, value);
            else if (c.type == ML_COMP_AIRFOIL)
                mlSetAirfoilType(&static_cast<mlAIRFOIL_COMPONENT*>(c.typeRecord)->airfoilType, value);
            break;
        case K_X: c.x = d(); break;
        case K_Y: c.y = d(); break;
        case K_Z: c.z = d(); break;
        // File angles are in degrees and are stored in radians. Yaw also changes sign: an attyaw
        // of 90 is stored as about -1.571, while an attpitch of 90 becomes +1.571.
        case K_ATTPITCH: c.attitude.a1 = d() * kDegToRad; break;
        case K_ATTROLL: c.attitude.a0 = d() * kDegToRad; break;
        case K_ATTYAW: c.attitude.a2 = d() * -kDegToRad; break;
        case K_INERTIAPITCH: c.inertiaPitch = d(); break;
        case K_INERTIAROLL: c.inertiaRoll = d(); break;
        case K_INERTIAYAW: c.inertiaYaw = d(); break;
        case K_MASS: c.mass = d(); break;
        case K_CREWPOSITION: c.crewPosition = crewIndex(i()); break;
        case K_DAMAGEGROUP: c.damageGroup = i(); break;
        case K_TOWTYPE:
            // The match is exact and case-sensitive; another word leaves towType as it was.
            if (!std::strcmp(value, "light"))
                c.towType = 1;
            else if (!std::strcmp(value, "medium"))
                c.towType = 2;
            else if (!std::strcmp(value, "heavy"))
                c.towType = 3;
            break;
        case K_FORCE: c.force = d(); break;
        case K_SPEED: c.speed = d(); break;
        case K_HAULSOUND: mlCopyName(c.haulSound, value); break;
        case K_OVERRIDEPOS: c.overridePosition = i(); break;
        case K_CRITICALPRIMARY: c.criticalPrimary = i(); break;
        case K_CRITICALSECONDARY:
            c.criticalSecondary = i();
            // Classes count from 1, and 0 means none. A value of 3 raises criticalCount[2], so
            // anything outside the range is turned into 0 before it can index the array.
            if (c.criticalSecondary < 0 || c.criticalSecondary > ML_CRITICAL_CLASSES)
                c.criticalSecondary = 0;
            if (c.criticalSecondary > 0 && vehicle)
                ++vehicle->criticalCount[c.criticalSecondary - 1];
            break;
        case K_INTERNALMASS: c.internalMass = i(); break;
        case K_FREEFLOOD: c.freeFlood = i(); break;
        // The file's number is divided by 100: 250 is stored as 2.5.
        case K_AIRVOL: c.airVolume = d() / 100; break;
        case K_VISDAMAGE:
            // The key may be repeated, and each value takes the first empty slot; once the slots
            // are full, further names are dropped. The first name matters most, since
            // mlCheckPropellerStrike and mlDestroyDamageableComponents look at slot 0 alone.
            for (auto& slot : c.visualDamage) {
                if (!slot[0]) {
                    mlCopyName(slot, value);
                    break;
                }
            }
            break;
        case K_VISDAMAGEPARENT: mlCopyName(c.visualDamageParent, value); break;
        case K_DAMAGELEVELFAIL: c.failDamage = d(); break;
        case K_HULKIFFAIL: c.hulkIfFail = i(); break;
        case K_ACTIVATEIFFAIL:
            c.activateIfFail = i();
            // A part that comes into play on a failure starts inactive, so walks with
            // mlFirstComponent and mlNextComponent pass over it until its state changes.
            if (c.activateIfFail)
                c.state = ML_STATE_INACTIVE;
            break;
        default:
            // The offset from the first key of the group is the array index: damagelevel3 fills
            // damageLevels[2] and hitmapcomponent1 fills hitZones[0].
            if (k >= K_DAMAGELEVEL1 && k <= K_DAMAGELEVEL4)
                c.damageLevels[k - K_DAMAGELEVEL1] = d();
            else if (k >= K_HITMAP1 && k <= K_HITMAP4)
                c.hitZones[k - K_HITMAP1] = zoneOf(value);
            break;  // totalmass and massobject: ignored here
        }
    }

    int zoneOf(const char* value) const
    {
        // The lookup's result is not tested; zone starts at 0, which mlMarkComponentZones takes as
        // no zone.
        int zone = 0;
        vehtypeFindDamageZone(&zone, value, typeIndex);
        return zone;
    }

    // A key the component table does not know goes to the parser of the component's type; one that
    // names another component waits for resolveReferences.
    void typeKey(mlCOMPONENT& c, const char* key, char* value)
    {
        if (!c.typeRecord)
            return;
        if (namesComponent(key)) {
            // The component is remembered by its position in the array, recovered here by pointer
            // subtraction.
            references.push_back({int(&c - list->components), key, value});
            return;
        }
        parseTypeKey(c, key, value);
    }

    // The keys naming other components, given to their parsers with every part of the file known.
    void resolveReferences()
    {
        for (Reference& r : references) {
            mlCOMPONENT& c = list->components[r.index];
            // The record is tested again because a later type key in the section may have replaced
            // it with none. The parser is then chosen by the component's final type.
            if (c.typeRecord)
                parseTypeKey(c, r.key.c_str(), &r.value[0]);
        }
        references.clear();
    }

    void parseTypeKey(mlCOMPONENT& c, const char* key, char* value)
    {
        // The casts rely on the type key setting the type and its matching record together;
        // changing one without the other would make a parser write into the wrong structure.
        switch (c.type) {
        case ML_COMP_AIRFOIL:
            mlParseAirfoilComponentKey(static_cast<mlAIRFOIL_COMPONENT*>(c.typeRecord), key, value, airfoils, list,
                                       &c, vehicle);
            break;
        case ML_COMP_ENGINE:
            mlParseEngineComponentKey(static_cast<mlENGINEPART*>(c.typeRecord), key, value, engines, list, &c,
                                      airfoils, vehicle);
            break;
        case ML_COMP_GEAR:
            mlParseGearKey(static_cast<mlGEAR*>(c.typeRecord), key, value, list, &c);
            break;
        case ML_COMP_WEAPONMOUNT:
            // The type being read for (the vehicle takes its type number once the file is read).
            mlParseWeaponMountKeyOfType(static_cast<mlWeaponMount*>(c.typeRecord), key, value,
                                        typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(typeIndex)) : nullptr);
            break;
        default:
            break;  // other types have no keys of their own
        }
    }

    // No type records are made in this mode, so neither airfoil nor engine lists are needed. The
    // total mass goes to the vehicle type, not to the component.
    void summaryKey(mlCOMPONENT& c, int k, const char* value)
    {
        if (k == K_TYPE)
            c.type = mlKeyIndex<kTypes>(value);
        else if (k >= K_HITMAP1 && k <= K_HITMAP4)
            c.hitZones[k - K_HITMAP1] = zoneOf(value);
        else if (k == K_TOTALMASS && type)
            type->TotalMass = float(std::atof(value));
    }
};

// Returns 0 on success and 1 on failure. A missing or empty name fails before *out is touched; a
// file that cannot be read leaves it null.
int readList(mlCOMPONENT_LIST** out, const char* name, const char* directory, ComponentReader& reader)
{
    if (!out)
        return 1;
    if (!name || !name[0])
        return 1;
    *out = nullptr;
    char path[ML_PATH_SIZE];
    mlJoinPath(path, directory, name);
    auto* list = static_cast<mlCOMPONENT_LIST*>(memAlloc(int(sizeof(mlCOMPONENT_LIST))));
    reader.list = list;
    // The reader is passed twice because it plays both roles, the section file and the visitor
    // that receives its contents.
    if (!mlReadSectionFile(path, reader, reader)) {
        mlFreeComponentList(list);
        memFree(list);
        return 1;
    }
    // This has to follow the complete read, since a key may name a component from a later section.
    reader.resolveReferences();
    *out = list;
    return 0;
}

} // namespace

int mlReadComponentFile(mlCOMPONENT_LIST** out, const char* name, const char* directory, mlAIRFOIL_LIST* airfoils,
                        mlENGINE_LIST* engines, int typeIndex, mlVEHICLE* vehicle)
{
    ComponentReader reader;
    reader.airfoils = airfoils;
    reader.engines = engines;
    reader.typeIndex = typeIndex;
    reader.vehicle = vehicle;
    if (readList(out, name, directory, reader) != 0)
        return 1;
    mlCOMPONENT_LIST* list = *out;
    // The check is made just for a vehicle with a non-zero physicsVersion. A component with mass 0
    // and inertiaRoll 5 refuses the whole file, while one with mass 0 and no inertia passes.
    if (vehicle && vehicle->physicsVersion != 0) {
        // A component that turns but weighs nothing would divide the rotation by zero: the file
        // is refused rather than simulated.
        for (uint32_t i = 0; i < list->count; ++i) {
            const mlCOMPONENT& c = list->components[i];
            if (c.mass == 0 && (c.inertiaRoll != 0 || c.inertiaPitch != 0 || c.inertiaYaw != 0)) {
                char message[128];
                std::snprintf(message, sizeof message, "Component %s has rotational inertia but no mass!", c.name);
                message[62] = '\0';  // the message is cut to 62 characters
                std::fprintf(stderr, "[ml] %s\\%s: %s; the component file is refused\n", directory ? directory : "",
                             name, message);
                // The read has already counted critical components into the vehicle, so the counts
                // are cleared along with the list they came from.
                if (vehicle)
                    std::memset(vehicle->criticalCount, 0, sizeof vehicle->criticalCount);
                mlFreeComponentList(list);
                *out = static_cast<mlCOMPONENT_LIST*>(memFree(list));
                return 1;
            }
        }
    }
    return 0;
}

int mlReadComponentSummary(mlCOMPONENT_LIST** out, const char* path, const char* directory, int typeIndex,
                           vehType* type)
{
    ComponentReader reader;
    reader.summary = true;
    reader.typeIndex = typeIndex;
    reader.type = type;
    return readList(out, path, directory, reader);
}

// Frees the type records and the array but not the list structure, which the caller releases
// itself. The records must go first, as their pointers live in the array.
int mlFreeComponentList(mlCOMPONENT_LIST* list)
{
    if (!list)
        return 0;
    for (uint32_t i = 0; i < list->count && list->components; ++i)
        freeTypeRecord(list->components[i]);
    list->components = static_cast<mlCOMPONENT*>(memFree(list->components));
    list->count = 0;
    return 0;
}

namespace {

// Moves the iterator to the first live component at or after its index.
int advance(mlCOMPONENT_ITER* it)
{
    it->current = nullptr;
    mlCOMPONENT_LIST* list = it->list;
    if (!list || !list->components)
        return it->index;
    while (it->index >= 0 && uint32_t(it->index) < list->count) {
        // The index moves past a component as it is examined. With live, destroyed, live, the
        // first call yields component 0 and leaves the index at 1; the next yields component 2 and
        // leaves it at 3.
        mlCOMPONENT* c = &list->components[it->index++];
        if (c->state == ML_STATE_LIVE) {
            it->current = c;
            break;
        }
    }
    return it->index;
}

} // namespace

// A null list gives a null current, so a loop that tests it.current simply does not run.
int mlFirstComponent(mlCOMPONENT_LIST* list, mlCOMPONENT_ITER* it)
{
    if (!it)
        return -1;
    it->list = list;
    it->index = 0;
    return advance(it);
}

int mlNextComponent(mlCOMPONENT_ITER* it)
{
    if (!it)
        return -1;
    if (!it->current) {
        return it->index;  // the walk is over
    }
    return advance(it);
}

const char* mlComponentName(const mlCOMPONENT* component)
{
    return component ? component->name : "";
}

// A return of 0 means the search was made, not that it succeeded, so callers must test *out. Names
// are compared with case, the first of several equal names wins, and components in any state are
// found.
int mlFindComponent(mlCOMPONENT** out, mlCOMPONENT_LIST* list, const char* name)
{
    if (out)
        *out = nullptr;
    if (!out || !list || !name)
        return 1;
    for (uint32_t i = 0; i < list->count && list->components; ++i) {
        if (!std::strcmp(list->components[i].name, name)) {
            *out = &list->components[i];
            break;
        }
    }
    return 0;
}

// The list is temporary, and the zone flags are set but never cleared here. Reading the summary
// also stores the file's total mass in the type.
void mlMarkComponentZones(vehType* type, int typeIndex, const char* name, const char* folder) {
  mlCOMPONENT_LIST* list = nullptr;
  if (mlReadComponentSummary(&list, name, folder, typeIndex, type) != 0 || !list) return;
  mlCOMPONENT_ITER it;
  for (mlFirstComponent(list, &it); it.current; mlNextComponent(&it)) {
    const mlCOMPONENT* c = it.current;
    // By the order of the type table this keeps airfoil, engine, pitot, gear, weapon mount and
    // crew, and leaves out ballast, tow points and haul points.
    if (c->type < ML_COMP_AIRFOIL || c->type > ML_COMP_CREW) continue;
    // Zones count from 1, so zone 3 sets ZoneHasComponent[2], and 0 is passed over.
    for (int zone : c->hitZones)
      if (zone >= 1 && zone <= VEH_MAX_ZONES) type->ZoneHasComponent[zone - 1] = 1;
  }
  mlFreeComponentList(list);
  memFree(list);
}

void mlDestroyDamageableComponents(mlVEHICLE* model, void (*each)(void* context, const char* part), void* context) {
  if (!model || !model->components) return;
  mlCOMPONENT_ITER it;
  for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it)) {
    mlCOMPONENT* c = it.current;
    if (!c->visualDamage[0][0] || c->state == ML_STATE_DESTROYED) continue;
    // The state changes before the callback runs, so the callback already sees the part as
    // destroyed and a second call does not report it again. The walk continues by index and is not
    // disturbed.
    c->state = ML_STATE_DESTROYED;
    each(context, c->visualDamage[0]);
  }
}

void mlForgetModel(mlVEHICLE* model, const mlObjectData* data) {
  // The pointer is cleared only if it refers to this very data, so a model using other object data
  // keeps it. Afterwards mlCheckPropellerStrike returns early for the model.
  if (model && model->objectData == data) model->objectData = nullptr;
}

int32_t mlSpawnTime(const mlVEHICLE* model) { return model ? model->spawnTime : 0; }
