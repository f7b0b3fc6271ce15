// The vehicle file: the top-level definition of the player's vehicle model, naming its airfoil,
// engine, component and crew-position files and setting the vehicle-wide constants; and the
// record's set-up and release.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fx/fx.h"
#include "memmac/mem.h"
#include "ml/mlfile.h"
#include "ml/mlrecords.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

namespace {

// A key's place in this table is its number in numberField, intField, soundSlot and the switch of
// mlReadVehicleFile: "gearsound" is entry 33, so case 33 there. New keys go at the end, with the
// array size raised; one put in the middle would shift every later number.
const char kKeys[51][32] = {
    "none", "vehicletype", "vehiclename", "componentfile", "enginefile", "airfoilfile", "aileronmaxspeed",
    "ruddermaxspeed", "elevatormaxspeed", "aileroncompressspeed", "ruddercompressspeed", "elevatorcompressspeed",
    "numberofflappositions", "vehicleobjectname", "aileronresponsetime", "elevatorresponsetime",
    "rudderresponsetime", "throttleresponsetime", "ailerontabratio", "elevatortabratio", "ruddertabratio",
    "ailerontabstatic", "elevatortabstatic", "ruddertabstatic", "aileronspringtabratio", "elevatorspringtabratio",
    "rudderspringtabratio", "flapsareanalog", "flapdeployspeed", "geardeployspeed", "HatchDeploySpeed",
    "canopyopenspeed", "stallsound", "gearsound", "flapssound", "canopysound", "primarygunsound",
    "secondarygunsound", "primaryisautomatic", "secondaryisautomatic", "positionfile", "leftslatsound",
    "rightslatsound", "windsound", "hatchsound", "sledgehammerstabilizer", "physicsversion", "gearjamsound",
    "flapjamsound", "canopyjamsound", "takeoffelevatortrim"};

// The keys of the position file, matched as written: the six volumes, the four sounds and the
// five switches each in the order of their fields.
enum {
    // The values follow from the group sizes: volumes start at 2, texts at 8, switches at 12, then
    // P_GROUPS is 17, P_BOMBBAY 18 and P_COUNT 19. Each must equal the key's place in
    // kPositionKeys.
    P_NONE, P_POSITION, P_VOLUME1, P_TEXT1 = P_VOLUME1 + 6, P_INT1 = P_TEXT1 + 4, P_GROUPS = P_INT1 + 5, P_BOMBBAY,
    P_COUNT
};
const char kPositionKeys[P_COUNT][32] = {
    "none", "position", "canopyclosedsoundvolume", "canopyopensoundvolume", "hatchclosedsoundvolume",
    "hatchopensoundvolume", "engineidlevol", "enginefullpowervol", "canopysound", "hatchsound", "canopyclosesound",
    "hatchclosesound", "defaultcanopypos", "defaulthatchpos", "exposedbycanopy", "exposedbyhatch", "alwaysexposed",
    "numberofsecondarygroups", "bombbaydoor"};

// Applied only to the three control-surface maximum speeds: 360 km/h becomes 100 m/s.
constexpr double kKmhToMs = 1000.0 / 3600.0;

void identity(float m[16])
{
    // Only the diagonal is 1, so the result is the same whether the matrix is read by rows or by
    // columns.
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The sound slot of a sound key, or -1.
int soundSlot(int k)
{
    // The numbers are places in kKeys. The caller tests for >= 0, so -1 passes the key on to the
    // file-name and speed cases.
    switch (k) {
    case 32: return ML_SND_STALL;
    case 33: return ML_SND_GEAR;
    case 34: return ML_SND_FLAPS;
    case 35: return ML_SND_CANOPY;
    case 36: return ML_SND_PRIMARY;
    case 37: return ML_SND_SECONDARY;
    case 41: return ML_SND_LEFTSLAT;
    case 42: return ML_SND_RIGHTSLAT;
    case 43: return ML_SND_WIND;
    case 44: return ML_SND_HATCH;
    case 47: return ML_SND_GEARJAM;
    case 48: return ML_SND_FLAPJAM;
    case 49: return ML_SND_CANOPYJAM;
    default: return -1;
    }
}

// Where a numeric key of the vehicle file lands (null: not a plain number).
double* numberField(mlVEHICLE& v, int k)
{
    // The caller stores the value through this pointer unscaled. Keys 6 to 8 are numbers too, but
    // they need the km/h conversion and so are left to the switch in mlReadVehicleFile.
    switch (k) {
    case 9: return &v.aileron.compressSpeed;
    case 10: return &v.rudder.compressSpeed;
    case 11: return &v.elevator.compressSpeed;
    case 14: return &v.aileron.responseTime;
    case 15: return &v.elevator.responseTime;
    case 16: return &v.rudder.responseTime;
    case 17: return &v.throttleResponseTime;
    case 18: return &v.aileron.tabRatio;
    case 19: return &v.elevator.tabRatio;
    case 20: return &v.rudder.tabRatio;
    case 21: return &v.aileron.tabStatic;
    case 22: return &v.elevator.tabStatic;
    case 23: return &v.rudder.tabStatic;
    case 24: return &v.aileron.springTabRatio;
    case 25: return &v.elevator.springTabRatio;
    case 26: return &v.rudder.springTabRatio;
    case 28: return &v.flapRate;
    case 29: return &v.gearRate;
    case 30: return &v.hatchRate;
    case 31: return &v.canopyRate;
    case 50: return &v.takeOffTrim;
    default: return nullptr;
    }
}

// The whole-number counterpart of numberField, read with atoi. It is asked only after numberField
// has returned null, so a key listed in both would be stored as a double.
int* intField(mlVEHICLE& v, int k)
{
    switch (k) {
    case 12: return &v.flapPositions;
    case 27: return &v.analogFlaps;
    case 38: return &v.primaryAutomatic;
    case 39: return &v.secondaryAutomatic;
    case 45: return &v.sledgehammerStabilizer;
    case 46: return &v.physicsVersion;
    default: return nullptr;
    }
}

// Zero and negative handles count as no sound. The handle ends at -1 in either case, so stopping
// twice does nothing the second time.
void stopIfPositive(int& handle)
{
    if (handle > 0)
        fxSoundStop(handle);
    handle = -1;
}
// Unlike stopIfPositive, this goes by the flag rather than the handle's value and changes neither;
// the caller has to clear the flag.
void stopIfPlaying(int& playing, int& handle)
{
    if (playing)
        fxSoundStop(handle);
}

} // namespace

// Also called by mlComponentDestroyed when a single engine is lost, so it must leave the rest of
// the engine's record usable.
void mlStopEngineSounds(mlENGINEPART* e)
{
    if (!e)
        return;
    stopIfPlaying(e->engineSoundPlaying, e->engineSoundHandle);
    stopIfPlaying(e->idleSoundPlaying, e->idleSoundHandle);
    stopIfPlaying(e->starterSoundPlaying, e->starterSoundHandle);
    // stopIfPlaying leaves these flags set. Clearing them here keeps a second call from stopping
    // the same handles again.
    e->engineSoundPlaying = e->idleSoundPlaying = e->starterSoundPlaying = 0;
    for (int& h : e->damageSoundHandles)
        stopIfPositive(h);
    stopIfPositive(e->damageSound4Handle);
}

// Stops every sound the record still plays: the engines', the haul points' and the frame step's
// loops and one-shots. Each loop's end callback writes into the record, so none may outlive it.
void mlStopVehicleSounds(mlVEHICLE* vehicle)
{
    if (!vehicle)
        return;
    // Every component, live or not: a destroyed one may still hold a sound.
    if (mlCOMPONENT_LIST* list = vehicle->components) {
        for (uint32_t i = 0; i < list->count && list->components; ++i) {
            mlCOMPONENT& c = list->components[i];
            // The type decides what typeRecord points to, so it is checked before the cast.
            if (c.type == ML_COMP_ENGINE && c.typeRecord) {
                mlStopEngineSounds(static_cast<mlENGINEPART*>(c.typeRecord));
            } else if (c.type == ML_COMP_WEAPONMOUNT && c.typeRecord) {
                // A firing loop is keyed by its mount, which goes with the record.
                auto* mount = static_cast<mlWeaponMount*>(c.typeRecord);
                // All eight weapon places of the mount are asked for a sound slot; 0 means there
                // is none to stop.
                for (int w = 0; w < 8; ++w)
                    if (const int slot = mlMountSoundSlot(mount, w))
                        fxSoundStop(slot);
            } else if (c.type == ML_COMP_HAULPOINT) {
                // This handle sits in the component itself, so no typeRecord is needed here.
                stopIfPositive(c.haulSoundHandle);
            }
        }
    }
    for (int* h : {&vehicle->windHandle, &vehicle->stallHandle, &vehicle->rattleHandle, &vehicle->flapWindHandle,
                   &vehicle->gearSoundHandle, &vehicle->flapSoundHandle})
        stopIfPositive(*h);
    // The controls' jam, bomb-bay and canopy sounds clear their handles in the record when they end.
    for (int* h : {&vehicle->gearJamHandle, &vehicle->flapJamHandle, &vehicle->canopyJamHandle,
                   &vehicle->bombBaySoundHandle})
        stopIfPositive(*h);
    for (int& h : vehicle->canopySoundHandle)
        stopIfPositive(h);
    // The flags go down with the handles, otherwise they would still report loops that have just
    // been stopped.
    vehicle->windStarted = vehicle->stallStarted = 0;
}

// The record must already be zeroed or in use, not raw memory: both calls below read its handles
// and pointers before anything is reset. Sounds are stopped first because the clearing frees the
// components and engines that hold their handles.
int mlInitVehicle(mlVEHICLE* vehicle)
{
    if (!vehicle)
        return 0;
    mlStopVehicleSounds(vehicle);
    mlClearVehicle(vehicle);
    // The clearing leaves 0 here, which mlReadVehicleFile would take for a real type index.
    vehicle->typeIndex = -1;  // no vehicle type until a vehicle file is read for one
    identity(vehicle->bodyMatrix);
    identity(vehicle->inverseBodyMatrix);
    return 0;
}

// Frees what the record owns and zeroes it, but stops no sounds. Callers run mlStopVehicleSounds
// first, while the handles can still be reached.
int mlClearVehicle(mlVEHICLE* vehicle)
{
    if (!vehicle)
        return 0;
    // For each of the three lists, the contents are released first and the list's own block after,
    // since the block holds the way to the contents.
    mlFreeAirfoilList(vehicle->airfoilDefs);
    vehicle->airfoilDefs = static_cast<mlAIRFOIL_LIST*>(memFree(vehicle->airfoilDefs));
    mlFreeEngineList(vehicle->engineDefs);
    vehicle->engineDefs = static_cast<mlENGINE_LIST*>(memFree(vehicle->engineDefs));
    mlFreeComponentList(vehicle->components);
    vehicle->components = static_cast<mlCOMPONENT_LIST*>(memFree(vehicle->components));
    for (void*& array : vehicle->setupArrays)
        array = memFree(array);
    vehicle->setupCount = 0;
    // This must come last, as it wipes the pointers freed above. It also zeroes typeIndex and both
    // matrices, which mlInitVehicle then sets again.
    std::memset(static_cast<void*>(vehicle), 0, sizeof *vehicle);
    return 0;
}

// Leaves the record all zero, typeIndex included; mlInitVehicle is what brings back -1 and the
// identity matrices.
int mlReleaseVehicle(mlVEHICLE* vehicle)
{
    if (!vehicle)
        return 0;
    mlStopVehicleSounds(vehicle);
    return mlClearVehicle(vehicle);
}

int mlShutdown()
{
    return 0;
}

// Returns 1, with the record untouched, when an argument is missing or the file does not open.
// Keys the file leaves out keep the record's present values, and the last of a repeated key wins.
int mlReadVehicleFile(mlVEHICLE* vehicle, const char* name, const char* directory, int typeIndex)
{
    if (!vehicle || !name)
        return 1;
    // The vehicle file and the files it names are each read once, however often they are named.
    const mlSharedTexts shared;
    char path[ML_PATH_SIZE];
    mlJoinPath(path, directory, name);
    mlTextFile file(path);
    if (!file.ok()) {
        std::fprintf(stderr, "[ml] cannot open the vehicle file \"%s\"\n", path);
        return 1;
    }
    // The names are only collected during the loop and the files read after it, so the order of
    // the keys in the vehicle file does not matter.
    char componentFile[ML_PATH_SIZE] = "", engineFile[ML_PATH_SIZE] = "", airfoilFile[ML_PATH_SIZE] = "",
         positionFile[ML_PATH_SIZE] = "";
    char line[ML_LINE_SIZE];
    while (file.readLine(line)) {
        if (line[0] == '#')
            continue;
        char key[ML_KEY_SIZE], value[ML_VALUE_SIZE];
        if (!strSplitKeyValue(key, sizeof key, value, sizeof value, line) || !key[0] || !value[0])
            continue;
        // atof accepts words such as "nan" and "inf", which would then spread through every
        // calculation that uses the field. The test comes before the key lookup, so it covers text
        // values as well.
        if (mlValueIsNotFinite(value)) {
            std::fprintf(stderr, "[ml] \"%s\": the value of \"%s\" is not a finite number; ignored\n", path, key);
            continue;
        }
        // Skips "none" and "vehicletype"; the type comes from the typeIndex argument, not from the
        // file.
        const int k = mlKeyIndex<kKeys>(key);
        if (k <= 1)
            continue;
        if (double* field = numberField(*vehicle, k)) {
            *field = std::atof(value);
        } else if (int* field = intField(*vehicle, k)) {
            *field = std::atoi(value);
        } else if (const int slot = soundSlot(k); slot >= 0) {
            mlCopyName(vehicle->sounds[slot], value);
        } else {
            switch (k) {
            case 2: mlCopyName(vehicle->vehicleName, value); break;
            case 3: mlCopyName(componentFile, value); break;
            case 4: mlCopyName(engineFile, value); break;
            case 5: mlCopyName(airfoilFile, value); break;
            // With 540 in the file, 150 m/s is stored.
            case 6: vehicle->aileron.maxSpeed = std::atof(value) * kKmhToMs; break;
            case 7: vehicle->rudder.maxSpeed = std::atof(value) * kKmhToMs; break;
            case 8: vehicle->elevator.maxSpeed = std::atof(value) * kKmhToMs; break;
            case 13: mlCopyName(vehicle->vehicleObjectName, value); break;
            case 40: mlCopyName(positionFile, value); break;
            default: break;
            }
        }
    }

    // The named files, in this order: airfoils and engines before the components that use them.
    // Lists of an earlier read are released first rather than leaked, their sounds stopped first.
    mlStopVehicleSounds(vehicle);
    // Nothing is released until the new file has been opened and read through, so a failed open
    // leaves the earlier lists in place.
    mlFreeComponentList(vehicle->components);
    vehicle->components = static_cast<mlCOMPONENT_LIST*>(memFree(vehicle->components));
    mlFreeEngineList(vehicle->engineDefs);
    vehicle->engineDefs = static_cast<mlENGINE_LIST*>(memFree(vehicle->engineDefs));
    mlFreeAirfoilList(vehicle->airfoilDefs);
    vehicle->airfoilDefs = static_cast<mlAIRFOIL_LIST*>(memFree(vehicle->airfoilDefs));
    mlReadAirfoilFile(&vehicle->airfoilDefs, airfoilFile, directory);
    mlReadEngineFile(&vehicle->engineDefs, engineFile, directory);
    // Cleared before the component file is read, because that call is given the vehicle; clearing
    // afterwards would wipe anything counted there.
    std::memset(vehicle->failedCriticalCount, 0, sizeof vehicle->failedCriticalCount);
    std::memset(vehicle->criticalCount, 0, sizeof vehicle->criticalCount);
    mlReadComponentFile(&vehicle->components, componentFile, directory, vehicle->airfoilDefs, vehicle->engineDefs,
                        typeIndex, vehicle);
    // The position file is optional; without one the crew positions stay as they are in the
    // record.
    if (positionFile[0])
        mlReadPositionFile(vehicle, positionFile, directory);

    // Weapon mounts are numbered in list order.
    mlCOMPONENT_ITER it;
    // Numbers run on from mountCounter: starting at 0, three mounts get 0, 1 and 2 and leave it at
    // 3. Mounts without a typeRecord take no number.
    for (mlFirstComponent(vehicle->components, &it); it.current; mlNextComponent(&it)) {
        if (it.current->type == ML_COMP_WEAPONMOUNT && it.current->typeRecord)
            static_cast<mlWeaponMount*>(it.current->typeRecord)->mountNumber = vehicle->mountCounter++;
    }
    vehicle->modelClock = 0;
    vehicle->typeIndex = typeIndex;
    // A negative index must not reach the lookup, where the cast would turn -1 into a huge number.
    // Without a type the sway below is 0.
    const vehType* type = typeIndex >= 0 ? vehtypeGetByIndex(uint32_t(typeIndex)) : nullptr;
    // Set in both cases, so reading a land or air vehicle after a ship turns the sway off again.
    crewService().setSightSway(type && type->Type == VEH_TYPE_SEA ? 0.125f : 0.0f);
    return 0;
}

// A "position" line chooses the crew position that the lines after it fill in, up to the next such
// line. Lines before the first valid one are dropped, and fields not named keep their values.
int mlReadPositionFile(mlVEHICLE* vehicle, const char* name, const char* directory)
{
    if (!vehicle || !name || !directory)
        return 1;
    char path[ML_PATH_SIZE];
    mlJoinPath(path, directory, name);
    mlTextFile file(path);
    if (!file.ok())
        return 1;
    int current = -1;
    char line[ML_LINE_SIZE];
    while (file.readLine(line)) {
        // The length test drops empty lines and those of a single character.
        if (line[0] == '#' || std::strlen(line) < 2)
            continue;
        // Handled ahead of the other keys because it carries both a number and free text, which
        // would not fit the single key and value split below. Only the first eight characters are
        // compared.
        if (!std::strncmp(line, "groupmsg", 8)) {
            if (current < 0)
                continue;
            char key[ML_KEY_SIZE], rest[ML_VALUE_SIZE], number[ML_KEY_SIZE], text[ML_VALUE_SIZE];
            if (!strSplitKeyValueLine(key, sizeof key, rest, sizeof rest, line))
                continue;
            // The first split takes off the key, this one parts the message number from its text.
            if (!strSplitKeyValueLine(number, sizeof number, text, sizeof text, rest))
                continue;
            const int n = mlValueInt(number);
            // Message numbers count from 1 in the file, so message 2 goes to groupMessages[1];
            // numbers outside 1 to 3 are ignored.
            if (n >= 1 && n <= 3)
                mlCopyName(vehicle->positions[current].groupMessages[n - 1], text);
            continue;
        }
        char key[ML_KEY_SIZE], value[ML_VALUE_SIZE];
        if (!strSplitKeyValue(key, sizeof key, value, sizeof value, line) || !key[0] || !value[0])
            continue;
        if (mlValueIsNotFinite(value)) {
            std::fprintf(stderr, "[ml] \"%s\": the value of \"%s\" is not a finite number; ignored\n", path, key);
            continue;
        }
        static const mlKeywords keys(kPositionKeys, P_COUNT, mlKeywords::EXACT);
        const int k = keys.find(key);
        if (k == P_POSITION) {
            // Positions 1..16; anything else leaves no valid position until the next one.
            current = mlValueIndex(value, ML_CREW_POSITIONS);
            continue;
        }
        if (current < 0)
            continue;
        mlCREW_POSITION& pos = vehicle->positions[current];
        // The order here must match kPositionKeys: "hatchopensoundvolume" is key 5, less P_VOLUME1
        // (2) gives entry 3, hatchOpenVolume. The same holds for the texts and switches below.
        float* const volumes[] = {&pos.canopyClosedVolume, &pos.canopyOpenVolume, &pos.hatchClosedVolume,
                                  &pos.hatchOpenVolume,    &pos.engineIdleVolume, &pos.engineFullVolume};
        char* const texts[] = {pos.canopySound, pos.hatchSound, pos.canopyCloseSound, pos.hatchCloseSound};
        int* const ints[] = {&pos.defaultCanopyPos, &pos.defaultHatchPos, &pos.exposedByCanopy, &pos.exposedByHatch,
                             &pos.alwaysExposed};
        // Volumes are stored inverted: 0.25 in the file becomes 0.75, and 0 becomes 1.
        if (k >= P_VOLUME1 && k < P_TEXT1) {
            *volumes[k - P_VOLUME1] = 1.0f - float(std::atof(value));
        } else if (k >= P_TEXT1 && k < P_INT1) {
            // The length is passed explicitly because the table holds plain pointers, which no
            // longer carry the size of their arrays.
            mlCopyName(texts[k - P_TEXT1], ML_NAME_LEN, value);
        } else if (k >= P_INT1 && k < P_GROUPS) {
            *ints[k - P_INT1] = mlValueInt(value);
        } else if (k == P_GROUPS) {
            // One to four groups; the count held to that before it becomes the highest index.
            pos.highestSecondaryGroup = std::clamp(mlValueInt(value), 0, 4) - 1;
        } else if (k == P_BOMBBAY) {
            // The key's presence alone marks the position as having the control, even when its
            // value is 0.
            pos.bombBayDoorControl = 1;
            pos.bombBayDoorValue = mlValueInt(value);
        }
    }
    return 0;
}
