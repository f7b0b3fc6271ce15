// The records of the vehicle physics model: the player's vehicle (mlVEHICLE), its components and
// their type records, and the engine and airfoil definitions read from the vehicle's files.
// Every record but the airfoil definitions is plain data: the readers allocate them zero-filled
// with memAlloc and release them with memFree, and mlClearVehicle zeroes a whole vehicle. An airfoil
// definition owns its coefficient tables: a list's definitions are made and ended in place
// (mlReadAirfoilFile, mlFreeAirfoilList).
#pragma once

#include <cstdint>

#include "app/core/mathutil.h"
#include "ml/ml.h"
#include "veh/vehmodeldata.h"
#include "weap/weap.h"

struct vehVehicle;
struct vehType;
struct OBJECT;

enum {
    ML_NAME_LEN = 32,        // component, definition and part names (31 characters)
    ML_SOUND_LEN = 64,       // sound and zone names (63 characters)
    ML_ZONES = 128,          // damage zones of a vehicle type
    ML_CREW_POSITIONS = 16,
    ML_CRITICAL_CLASSES = 6,
    ML_TABLE_ANGLES = 360,   // airfoil table entries, -180..179 degrees
    ML_PAIRS = 2560,         // (terrain object, collision node) pairs of the neighbourhood
    ML_LINE_COLLIDERS = 127, // hit-box edges tested as line colliders
};

// Component types (the "type" key).
enum {
    ML_COMP_NONE = 0,
    ML_COMP_BALLAST = 1,
    ML_COMP_AIRFOIL = 2,
    ML_COMP_ENGINE = 3,
    ML_COMP_PITOT = 4,
    ML_COMP_GEAR = 5,
    ML_COMP_WEAPONMOUNT = 6,
    ML_COMP_CREW = 7,
    ML_COMP_TOWPOINT = 8,
    ML_COMP_HAULPOINT = 9,
};

// Component states.
enum { ML_STATE_LIVE = 0, ML_STATE_INACTIVE = 1, ML_STATE_DESTROYED = 2 };

struct mlCOMPONENT {
    char name[ML_NAME_LEN];
    int type;
    int state;
    int failed;
    double x, y, z;                  // body frame, metres
    double offset[3];                // position minus the centre of mass
    double mass;
    double inertiaRoll, inertiaPitch, inertiaYaw;
    AttitudeVector attitude;         // roll, pitch, yaw (yaw stored negated)
    double airVolume;
    int internalMass;
    int freeFlood;
    int hitZones[4];                 // 1-based damage zones of the vehicle type, 0 none
    double damageLevels[4];
    double damageThisFrame[4];
    int hitsThisFrame[4];
    double previousDamage;
    double damage;
    int criticalPrimary;
    int criticalSecondary;           // class 1..6, 0 none
    int damageGroup;
    double failDamage;
    char visualDamage[4][ML_NAME_LEN];
    char visualDamageParent[ML_NAME_LEN];
    int hulkIfFail;
    int crewPosition;                // 0..15
    int overridePosition;
    int towType;                     // 0 none, 1 light, 2 medium, 3 heavy
    double force;
    double speed;
    char haulSound[ML_SOUND_LEN];
    int haulSoundHandle;             // -1 none
    int haulActive;
    double towState[3];
    void* typeRecord;                // owned; see the type records below
    int activateIfFail;
    int visualDamageShown;           // its "visdamage" parts were shown (once)
    int crewShownDead;               // a crew component's dead crew member was shown (once)
};

struct mlCOMPONENT_LIST {
    uint32_t count;
    mlCOMPONENT* components;
};

// ---- engines --------------------------------------------------------------------------------

struct mlENGINE_DEF {
    int kind;                        // 1 propeller, else 0
    char name[ML_NAME_LEN];
    double baseHorsepower, baseAltitude, basePressure, baseRpm;
    double fuelRate, economyFuelRate, oilRate;
    double negativeGCutout, negativeGTimeLimit;
    double wepMaxPressure, milMaxPressure, climbMaxPressure, econMaxPressure;
    int manifoldUnits;
    double wepRpm, milRpm, climbRpm, econRpm, idleRpm;
    double maxWepTime, maxMilTime;
    int superchargerType;
    double superchargingFloor, speed1CriticalAltitude, speed2CriticalAltitude;
    double shiftAltitude, neutralShiftAltitude;
    double speed1MaxMilBoost, speed1MaxWepBoost, speed2MaxMilBoost, speed2MaxWepBoost;
    double neutralMaxMilBoost, neutralMaxWepBoost, speed1MaxClimbBoost, maxInjectedWepBoost;
    double speed1EfficiencyTop, speed1EfficiencyBottom, speed2EfficiencyTop, speed2EfficiencyBottom;
    int propSpinDirection;
    double exhaustThrustAngle;       // radians
    double exhaustThrustForce;
    int wepType;
    double wepConsumption;
    double propGearRatio;
    double idlePressureAtIdle, idlePressureAtMaxRpm;
    double idleThrottle;
    double baseExhaustTemperature;
    double criticalRpm, starterRpm, starterHorsepower;
    double maxCoolSpeed, temperatureScale;
    double maxSafeRpm;
};

struct mlENGINE_LIST {
    uint32_t count;
    mlENGINE_DEF* defs;
};

struct mlAIRFOIL_DEF;

// Engine parts (the "subtype" of an engine component).
enum {
    ML_PART_NONE = 0, ML_PART_PROPELLER, ML_PART_ENGINE, ML_PART_FUELTANK, ML_PART_OILTANK,
    ML_PART_RADIATOR, ML_PART_WEPTANK, ML_PART_TRANSMISSION, ML_PART_TORQUEGENERATOR, ML_PART_CLUTCH,
    ML_PART_GEARBOX,
};

// The type record of an engine component: the common fields, then the fields of each kind.
struct mlENGINEPART {
    int kind;
    char engineType[ML_NAME_LEN];
    mlENGINE_DEF* engineDef;
    mlCOMPONENT* propeller;
    mlCOMPONENT* oilTank;
    mlCOMPONENT* radiators[4];
    mlCOMPONENT* fuelTanks[8];
    mlCOMPONENT* wepTank;

    // engine
    int previousWepKey;
    int wepCycle;
    double rpm;
    double previousRpm;
    double manifoldPressure;
    int powerMode;                   // 1 WEP, 2 normal, 5 injected WEP
    int engineNumber;                // 1-based
    int superchargerStage;
    double temperature;
    int engineSoundPlaying, engineSoundHandle;
    int idleSoundPlaying, idleSoundHandle;
    int starterSoundPlaying, starterSoundHandle;
    int damageSoundsStarted[3];
    int damageSound4Started;
    int damageSoundHandles[3];
    int damageSound4Handle;
    char engineSound[ML_SOUND_LEN];
    char idleSound[ML_SOUND_LEN];
    char starterSound[ML_SOUND_LEN];
    int running;
    int runningBefore;
    int startedOnce;
    int previousStarterRequest;
    double smoothedIdleThrottle;
    char fuelBurnComponents[8][ML_SOUND_LEN];
    int leaking;
    int onFire;
    int seized;
    double oilPressure;

    // propeller
    double propDiameter, propEfficiency, propArea, propMdiv, propMdiv10deg;
    double propMaxCl, propMinCl, propResponse, propMaxAngle, propMinAngle, propCd;
    double propClDragMult, propPowerEfficiencyD, propBlastMult;
    int governedProp;
    mlAIRFOIL_DEF* propAirfoil;
    float propPowerEfficiency, propInducedDragMult;
    int previousPitchInput;
    double rpmSetting;               // governor target rpm
    double bladeAngle, previousBladeAngle;  // degrees
    double loadTorque;               // N m
    double inflowAngle;              // degrees, first blade station
    float inflowAngleRad;
    double inducedVelocity;          // m/s, smoothed
    double axialWash;                // m/s of the propeller's slipstream along the body y axis
    double swirl;                    // m/s of its swirl
    double shaftPower;               // watts handed over by the engine
    int overspeed;                   // 1 over, -1 under, 0 otherwise

    // tanks
    int tankNumber;
    int fuelTankType;
    double contents;                 // kilograms: the component's mass follows it
    double fullContents;
    double fullInertia[3];           // roll, pitch, yaw when full
    int fullSaved;
    int lastHitTime;                 // model clock, ms
    int sealedLevel;                 // 0..2
    float fireTimer;                 // ms since the last fire damage

    // drive train
    double power;                    // handed over by the stage before
    double clutchTorque;
    int reverse;
    int selectedGear, engagedGear, effectiveGear;
    double shiftEnd;                 // model clock, ms
    int clutchReleased, previousClutchReleased;
    int rolledInGear;                // an automatic box's output has turned since its gear was chosen
    float leverX, leverY, leverStartX, leverStartY, linearLever, linearLeverStart;
    int neutral;
    double steering;
    int transmissionType;
    double flywheelRotInertia, epicyclicGearRatio, clutchForce, clutchStart, clutchEnd, clutchDisengaged;
    int forwardGears, reverseGears, preselector;
    double gearRatios[16];
    double reverseRatios[8];
    mlCOMPONENT* driveWheels[2];
};

// ---- airfoils -------------------------------------------------------------------------------

struct mlAIRFOIL_ENTRY {
    float lift, drag, moment;
};

// A coefficient table of ML_TABLE_ANGLES entries (entry i: angle i - 180 degrees), allocated when
// it is first written: a definition names three tables at most and often fewer, and a table never
// written reads as zeros. Owned by its definition, which is neither copied nor moved.
class mlAirfoilTable {
public:
    mlAirfoilTable() = default;
    ~mlAirfoilTable() { release(); }
    mlAirfoilTable(const mlAirfoilTable&) = delete;
    mlAirfoilTable& operator=(const mlAirfoilTable&) = delete;
    // The entries to write, allocated zero-filled on the first call.
    mlAIRFOIL_ENTRY* fill();
    // The entries to read: zeros for a table never written.
    operator const mlAIRFOIL_ENTRY*() const { return entries_ ? entries_ : zeros(); }
    mlAIRFOIL_ENTRY& operator[](int i) { return fill()[i]; }
    const mlAIRFOIL_ENTRY& operator[](int i) const { return static_cast<const mlAIRFOIL_ENTRY*>(*this)[i]; }
    bool written() const { return entries_ != nullptr; }
    void release();

private:
    static const mlAIRFOIL_ENTRY* zeros();
    mlAIRFOIL_ENTRY* entries_ = nullptr;
};

struct mlAIRFOIL_DEF {
    char name[ML_NAME_LEN];
    mlAirfoilTable base;  // the coefficients by angle
    mlAirfoilTable up;    // +10 degrees of control
    mlAirfoilTable down;  // -10 degrees of control
    double stallPosStart, stallPosFull, stallNegStart, stallNegFull;  // degrees
    double stallClMovement;
    double mdivNeutral, mdivPos10, mdivNeg10, compressClMovement;
};

struct mlAIRFOIL_LIST {
    uint32_t count;
    mlAIRFOIL_DEF* defs;
};

// Airfoil types (the "subtype" of an airfoil component).
enum {
    ML_AF_NONE = 0, ML_AF_NORMAL, ML_AF_AILERON, ML_AF_ELEVATOR, ML_AF_RUDDER, ML_AF_FUSELAGE,
    ML_AF_VORTEXPOINT, ML_AF_FLAP, ML_AF_VORTEXPOINTAILERON, ML_AF_VORTEXPOINTELEVATOR,
    ML_AF_VORTEXPOINTRUDDER, ML_AF_GEAR, ML_AF_CANOPY, ML_AF_DEPLOY,
};

struct mlAIRFOIL_COMPONENT {
    int airfoilType;
    char definitionName[ML_NAME_LEN];
    mlAIRFOIL_DEF* definition;
    double area;
    double chord;
    double innerChord, outerChord;
    double aspectRatio;
    double wingspan;
    double spanFactor;
    int spanFactorComputed;
    double controlMin, controlMax;   // degrees
    double dragArea, dragFactor;
    int usesDownwash;
    double downwashMinAoa, downwashMaxAoa;
    mlCOMPONENT* downwashComponent;
    double inducedVelocity;
    double remainingVelocity;
    double downwashPercent;
    mlCOMPONENT* vortexComponent;
    double washFactor, swirlFactor;
    int usesSlots;
    mlAIRFOIL_DEF* slotDefinition;
    double slotDeployMinAoa, slotCloseAoa, slotDeployMaxAoa;
    double slotPosition;
    double slotDeployTime;
    int slotDeployed;
    double wingTwist;
    double diveBrakeArea, diveBrakeAngle;
    double previousPitchingMoment;
    double liftCoefficient;
    mlCOMPONENT* inducedDragComponent;
    int jammed, secondFailure;
    double blankYaw[3][4];           // zones 1..3: start, start full, end full, end (negated)
    double blankPitch[3][4];
    int blanked;
    double flapLift[5], flapDrag[5], flapMoment[5];
    double trimUp, trimDown;
    int stallSound;
    int rightSlatSound, leftSlatSound;
    int vortexShown, vortexSide;
    mlCOMPONENT* inducedDragComponents[8];
    double inducedDragFactor;
    double downwashFactor;
    int number;                      // canopy or gear number, 0..15
    double maxDamageSpeed;           // m/s
    mlCOMPONENT* linkedGear;         // a gear surface's gear component (of gear number + 1)
    int linkedGearFound;             // looked for once
};

// ---- gear -----------------------------------------------------------------------------------

enum { ML_GEAR_NONE = 0, ML_GEAR_WHEEL, ML_GEAR_SKID, ML_GEAR_TRACKROAD, ML_GEAR_TRACKDRIVE, ML_GEAR_TRANSMISSION };

struct mlGEAR {
    int gearType;
    int gearNumber;
    int trackNumber;
    double wheelRadius;
    double strutSpring;
    double strutShock;
    double strutShockReturn;
    double strutLength;
    int contactPointType;
    double wheelInertia;
    double wheelSpeed;
    void* wheelObject;
    void* strutObject;
    void* castorObject;
    int wheelFound;                  // the model has the gear's wheel object
    double hubPosition[3];
    double contactPoint[3];
    double previousContactPoint[3];
    double previousContactVelocity[3];
    double strutVelocity;
    double strutPosition;
    double castorAngle;
    double castorInertia;
    double filteredWheelSpeed;
    mlCOMPONENT* driveWheel;
    double extraTorque;
    double lastExtraTorque;
    double extraInertia;
    int brakeType;
    double brakeStrength;
    double rollCoefficient;
    double rollCoefficientAtSpeed;
    double rollReferenceSpeed;       // m/s
    double wheelLoad;
    double driveTorque;
    double normalForce[3];
    double contactVelocity[3];
    double thumpPhase;
    float surface[5];
    double previousStrutForce;
    double previousStrutVelocity;
    double previousProbeDepth;
    double collideLength;
    double groundNormal[3];
    double normalVelocity[3];
};

// A component's gear record, or null when it is no gear: names in the data files (a drive wheel)
// may match a component of any kind.
inline mlGEAR* mlGearOf(mlCOMPONENT* c)
{
    return c && c->type == ML_COMP_GEAR ? static_cast<mlGEAR*>(c->typeRecord) : nullptr;
}

// ---- weapon mounts --------------------------------------------------------------------------

// The type record of a weapon-mount component: its weapons and the mount keys of the component
// file.
struct mlWeaponMount {
    int mountNumber;                 // 0-based order among the vehicle's mounts
    double defaultRange;             // minimum convergence, metres: 50.0 in a fresh mount
    weapWeapon weapons[8];
    int trigger;                     // "triggertype": 0 none, 1 primary, 2 secondary, 3 both
    int selector;                    // "selectornum"
    int configuration;               // "confignum", 1-based loadout of the vehicle type
    int mountKey;                    // "mountnum", 1-based mount of that loadout
    int weaponCount;                 // weapons added by "weapon" lines, 0..8
    char mountObjectName[32];
    char weaponNames[8][32];
    char weaponSounds[8][64];
    char reloadSounds[8][64];
    char beltNames[8][4][32];
    int colliderType;                // 0 none, 1 front60deg, 2 short, 3 medium
    char ammoZones[8][64];           // "ammoexplosioncomponent1".."8"
    int crewPosition;                // "position" - 1
    float smokeLevel;                // "gunfiresmokelevel"
    int usesConvergence;             // "usesconvergence": the "gview%d" part
    int useBombBay, pickleMount, addToGroupCount, checkIfBlocked;
    int releaseType;                 // "bombmounttype": 0 none, 1 internal, 2 external
    float diveAngle;                 // degrees
    int jettison[ML_CREW_POSITIONS]; // 1 for each listed crew position
    // the model's parts the set-up binds: the mount, and per weapon its joint, muzzle and second barrel
    OBJECT* mountObject;
    OBJECT* weaponObjects[8];
    OBJECT* barrelObjects[8];
    OBJECT* secondBarrelObjects[8];
    // run time
    double ammunitionDamage;         // damage taken by the ammunition zones
    int cookingOff;                  // the ammunition burns: the mount never fires again
    float convergenceMatrix[16];
    int convergenceSetUp;
    int previousReloading[8];        // per weapon, of the previous step
    int firing;                      // a round left in the previous step
    // The place the component file gave the mount (body frame), taken when its part is bound: the
    // component's position turns with the part from there.
    double restPosition[3];
    int restTaken;
};

// ---- the vehicle ----------------------------------------------------------------------------

// One crew position of the position file.
struct mlCREW_POSITION {
    float canopyClosedVolume, canopyOpenVolume;
    float hatchClosedVolume, hatchOpenVolume;
    float engineIdleVolume, engineFullVolume;
    char canopySound[ML_NAME_LEN];
    char hatchSound[ML_NAME_LEN];
    char canopyCloseSound[ML_NAME_LEN];
    char hatchCloseSound[ML_NAME_LEN];
    int highestSecondaryGroup;
    char groupMessages[4][ML_NAME_LEN];
    int defaultCanopyPos, defaultHatchPos;
    int exposedByCanopy, exposedByHatch, alwaysExposed;
    int bombBayDoorControl, bombBayDoorValue;
};

// The control-surface limits of one axis.
struct mlSURFACE_LIMITS {
    double maxSpeed;                 // m/s
    double compressSpeed;            // Mach
    double responseTime;
    double tabRatio, tabStatic, springTabRatio;
};

// The vehicle sounds of the vehicle file, in slot order.
enum {
    ML_SND_STALL, ML_SND_GEAR, ML_SND_FLAPS, ML_SND_CANOPY, ML_SND_PRIMARY, ML_SND_SECONDARY,
    ML_SND_LEFTSLAT, ML_SND_RIGHTSLAT, ML_SND_WIND, ML_SND_HATCH, ML_SND_GEARJAM, ML_SND_FLAPJAM,
    ML_SND_CANOPYJAM, ML_SND_COUNT,
};

// One turret station: rate inputs (-1..1), traverse (turns, -0.5..0.5), elevation and bounded
// traverse (-1..1), their values before the last actuator step, the mouse-steering targets and flags.
struct mlTURRET_STATION {
    double traverseRate, elevationRate;
    double traverse, elevation, bounded;
    double previousTraverse, previousElevation, previousBounded;
    double traverseTarget, elevationTarget;
    int mouseTraverse, mouseElevation;
};

// Speed limits (m/s) above which gear, canopies and deployable surfaces cannot open or close.
struct mlDEPLOY_LIMITS {
    double gearOpen, gearClose;
    double canopyOpen[ML_CREW_POSITIONS], canopyClose[ML_CREW_POSITIONS];
    double deployOpen, deployClose;
};

// What a placement has to tell the player: a boat put on dry land was moved to the nearest
// water, or refused for want of any.
enum { ML_PLACED_NOTHING = 0, ML_PLACED_BOAT_MOVED = 1, ML_PLACED_BOAT_REFUSED = 2 };

struct mlVEHICLE {
    int physicsVersion;
    vehVehicle* vehicle;
    mlObjectData* objectData;
    mlCOMPONENT_LIST* components;
    mlENGINE_LIST* engineDefs;
    mlAIRFOIL_LIST* airfoilDefs;
    void* trooper;
    int crewPosition;
    WorldPosition_m modelPosition;
    WorldPosition_m position;
    double velocity[3];
    double acceleration[3];
    AttitudeVector attitude;
    float bodyMatrix[16];
    float inverseBodyMatrix[16];
    double angularVelocity[3];       // roll, pitch, yaw
    double angularAcceleration[3];
    double force[3];
    double moment[3];                // roll, pitch, yaw
    double mass;
    double centreOfMass[3];
    double inertia[3];               // roll, pitch, yaw
    double previousCentreOfMass[3];
    int hitPending;
    float zoneDamage[ML_ZONES];
    int zoneHits[ML_ZONES];
    int destroyed;
    int failedCriticalCount[ML_CRITICAL_CLASSES];
    int criticalCount[ML_CRITICAL_CLASSES];
    int killLatched;
    mlCOMPONENT* killingComponent;

    // rigid body
    double previousAcceleration[3];
    double previousAngularAcceleration[3];
    int autopilot;

    // vehicle file
    char vehicleName[80];
    char vehicleObjectName[80];
    mlSURFACE_LIMITS aileron, elevator, rudder;
    double throttleResponseTime;
    int flapPositions;
    int analogFlaps;
    double flapRate;
    double gearRate;
    double hatchRate;
    double canopyRate;
    int primaryAutomatic, secondaryAutomatic;
    char sounds[ML_SND_COUNT][ML_SOUND_LEN];
    int sledgehammerStabilizer;
    int mountCounter;
    int modelClock;                  // ms
    mlCREW_POSITION positions[ML_CREW_POSITIONS];

    // controls
    mlDEPLOY_LIMITS deployLimits;
    double bothBrakes;               // control value 0..1
    double leftBrake, rightBrake;    // control values 0..1
    double throttle;                 // 0..1
    double elevatorControl, aileronControl, rudderControl;  // -1..1
    double elevatorTrim, aileronTrim, rudderTrim;
    double takeOffTrim;              // the elevator trim a spawn on the ground sets ("takeoffelevatortrim")
    double leftSteering, rightSteering;  // 0..1
    double clutch;                   // 0..1
    int gearRequest, gearToggle;     // drive train: requested gear and its toggle
    int pitchInput;                  // propeller pitch: -1, 0, 1
    int wepKey;
    double flapSetting;              // 0..4
    double gearExtension;            // 0 up .. 1 down
    int tailWheelLock;
    int automaticMode;               // engines and gearboxes run themselves
    int sinkStart;                   // game ms a ship began to sink; 0 afloat
    int starterRequest[8];           // per engine number 1..8, kept by the engine-start logic
    int engineStartActive;           // the engine-start sequence is running
    // control actions (the key handlers write them; the control update and the frame step read them)
    double steering;                 // -1..1, positive to the right
    double leftTrackClutch, rightTrackClutch;  // 0..1
    double gunLeftRight, gunForwardBack;       // -1..1
    double elevatorDeflection, rudderDeflection, aileronDeflection;  // the surfaces' stick deflection
    int weaponMode, jettison;
    int primaryTrigger, secondaryTrigger, primaryLatched, secondaryLatched;
    int engineStartRequest, engineStopRequest;
    int groupCycleRequest;
    int controlsClock;               // game ms of the previous control update; 0 none yet
    int rangeFound;                  // the range finder's last range, metres (a multiple of 50)
    int rangeDue;                    // game ms at which it is shown; 0 none pending
    // press-triggered toggles and the actuators that follow them
    double flapLever;                // the flap lever's selection, flap positions
    double flapLeverRate;            // the flap lever's instrument rate (0: it takes the command)
    int flapsJammed;
    int gearJamHandle, flapJamHandle, canopyJamHandle, bombBaySoundHandle;
    int diveBrakes, siren;
    int canopyState[ML_CREW_POSITIONS], canopyDestroyed[ML_CREW_POSITIONS], hatchState[ML_CREW_POSITIONS];
    int canopySoundHandle[ML_CREW_POSITIONS];
    double canopyPosition[ML_CREW_POSITIONS];  // 0 closed .. 1 open
    mlTURRET_STATION turrets[ML_CREW_POSITIONS];
    int turretsInitialised;
    int turretInputDevice;           // device kind of the last turret input
    int winchNumber;
    double winchValue;
    int hoistStation;                // 1-based, 0 none
    double hoistSpeed;
    double winchFrom;                // the hook's height when the winch last started (metres)
    int winchRunning;                // the winch is turning: its travel is told when it stops
    int hoistHeld, hoistSettled;     // the vehicle on the hoist (its id, 0 none), lifted clear once
    // collision neighbourhood (rebuilt every step) and the line colliders of the hit box
    OBJECT* groundObjects[8];
    int groundTriangles[8];
    int groundCount;
    trnCDTerrainObject* pairRecords[ML_PAIRS + 1];
    OBJECT* pairNodes[ML_PAIRS + 1];
    int pairCount;
    int lineColliderCount;
    float lineStart[ML_LINE_COLLIDERS][3], lineEnd[ML_LINE_COLLIDERS][3];  // the node's frame
    OBJECT* lineNode[ML_LINE_COLLIDERS];
    // the HUD's weapon readouts of the local crew position (cleared by each step, filled by the
    // weapon mounts' second pass): rounds, spare magazines, clip type, ammunition name
    struct {
        int32_t count, spare, word;
        char name[32];
    } primaryReadout, secondaryReadout;
    // cockpit instruments
    int instrumentTime;              // game ms of the last instrument update; 0 none yet
    double propPhase[8];             // blade phase of engine 1..8's propeller, 0..1
    double wheelPhase[32];           // turn of each wheel (by gear number - 1), 0..1
    int propTurning[8];              // its "propstate" last set (1 from 300 rpm)
    double lastForward[2];           // the horizontal forward axis at that update
    double gearHandle, flapLeverShown;

    // frame step
    int typeIndex;                   // the vehicle type number the vehicle file was read for
    int firstSubStep;                // 1 in the first physics sub-step of a frame
    double engineRpmFraction;        // engine values for the vehicle's effects, 0..1
    double enginePowerFraction;

    // frame step: clocks (ms of the game clock; 0 = not started / not placed)
    int simClock, previousStepTime, lastStepTime, spawnTime, placementTime, clockReset;
    int stepCount;
    int insideStep;
    int windStarted, windHandle, stallStarted, stallHandle;
    int rattleHandle, flapWindHandle, gearSoundHandle, flapSoundHandle;
    float rattleVolume, flapWindVolume;
    double stallLevel;
    int rattleRequest, flapWindRequest;
    int gearDamaged, previousGearDamaged;
    double gearCommand, previousGearCommand, flapCommand, previousFlapCommand;
    int stopped, loadedAsCargo, towed, deployed, fireDirectors;
    int carrierHandle, lastCarrierHandle, carrierLeftTime, riderPosition;
    int graceSide, side;
    int ejectRiders, ejectStamp;
    float gLoad;
    int placementNotice;             // what the placement has to tell the player (ML_PLACED_*), until told
    double accelerationSum[3];
    int accelerationCount;
    int crewKilled, previousCrewKilled;
    int crewWarnings[4];             // the crew's warning words, cleared when a dead crewman is hit again
    int previousCrewPosition;
    float componentArrays[2][8];
    int latchRequest, latchDone;
    int zoneDamageNew;
    // previous-step copies
    WorldPosition_m previousPosition;
    double previousVelocity[3], previousAccelerationStep[3];
    AttitudeVector previousAttitude;
    double previousRates[3], previousAngularAccelerationStep[3];
    double previousForce[3], previousMoment[3];
    double previousCentre[3], previousInertia[3];
    // exported copies with the first and third components negated
    AttitudeVector exportedAttitude;
    double exportedRates[3];
    double exportedVelocity[3];

    // what the vehicle manager takes of the model (its operations table)
    int crashes, crashesTaken;       // crashes the contact points found, and those reported
    int placementFailed;             // the spawn could not be found: the model is not placed
    uint32_t nearestSpawnKey[2];     // the nearest spawn building's strategic key (the manager's scan)
    int sendCount;                   // own-state sends since the placement
    uint32_t stationsFired;          // bit j: station j fired since the manager last asked
    // weapon mounts: readiness of the triggers' weapons, the mounts of other crew positions that
    // fired (bit: mount number - 1), the selected secondary group, the gun smoke and its time
    int primaryReady, secondaryReady;
    // the HUD's ammunition totals of the current view (-1: no mount counts) and its reload word
    int viewAmmoTotal, viewAmmoSecond, reloadWord;
    // view selection: per crew position its views (at most 4 count) and their names, the view
    // shown, the crew position it belongs to (taken once the persona's view was read), a cycle
    // request and the shown view's name
    int viewCounts[ML_CREW_POSITIONS];
    char viewNames[ML_CREW_POSITIONS][4][32];
    int viewIndex, viewPosition, viewTaken, cycleViewRequest;
    char viewName[32];
    uint32_t otherStationMounts;
    int secondaryGroup;
    float gunSmoke;
    int gunSmokeTime;
    double aim[4][ML_CREW_POSITIONS][2];  // aim control pairs per control set and crew position

    // model set-up: three arrays and their count
    void* setupArrays[3];
    int setupCount;
};

// ---- reading and releasing ----
// (the vehicle record: mlInitVehicle, mlReadVehicleFile, mlReleaseVehicle in ml/ml.h)
// Frees the three lists and the model set-up's arrays, then zeroes the whole record; 0.
int mlClearVehicle(mlVEHICLE* vehicle);
// Stops every sound the record plays (engines, haul points, the frame step's loops and one-shots).
void mlStopVehicleSounds(mlVEHICLE* vehicle);
// Stops an engine part's three loops (while playing) and its four damage sounds.
void mlStopEngineSounds(mlENGINEPART* part);
// A component is destroyed (the vehicle manager's visual damage, mode 0 for its own part, 1 for its
// parent part as keep-engine flag): state destroyed and failed, counted in its critical class. A
// canopy stays live and marks its canopy open and destroyed; a wing tip stops its vortex; an
// engine part stops its sounds, and a propeller stays live without the keep-engine flag; a weapon
// mount's firing sounds end. 0, or 1 for a null argument.
int mlComponentDestroyed(mlVEHICLE* vehicle, mlCOMPONENT* component, int keepEngine);
// A visual-damage part of the player's vehicle is shown: every component not destroyed that
// names it among its parts, or as its parent part, is activated when inactive and else destroyed;
// a destroyed one's parent part also shows its first part. 1 when one of them turns the vehicle
// into its hulk ("hulkiffail"), else 0.
int mlShowVisualDamage(mlVEHICLE* vehicle, const char* part);
// The critical failure of a component (once): a primary one destroys the vehicle, a secondary one
// counts in its class; the first to destroy the vehicle is kept as its killer.
void mlFailCritical(mlCOMPONENT* component, mlVEHICLE* vehicle);
// Reads the crew-position file "directory\name"; 1 for a null argument or a file that cannot be
// opened, else 0.
int mlReadPositionFile(mlVEHICLE* vehicle, const char* name, const char* directory);

// Reads the engine file into a new definition list; 0, or 1 (out null).
int mlReadEngineFile(mlENGINE_LIST** out, const char* name, const char* directory);
// Frees the definitions; the list record stays with the caller.
void mlFreeEngineList(mlENGINE_LIST* list);
// The engine-part index of a "subtype" value (0 when unknown); 1 for a null pointer.
int mlSetEnginePart(int* kind, const char* value, mlENGINE_LIST* engines);
// Applies one engine-component key; 1 for a null record, key, value or definition list.
int mlParseEngineComponentKey(mlENGINEPART* part, const char* key, char* value, mlENGINE_LIST* engines,
                              mlCOMPONENT_LIST* list, mlCOMPONENT* component, mlAIRFOIL_LIST* airfoils,
                              mlVEHICLE* vehicle);

// Reads the airfoil file with its table, stall and compressibility files; 0, or 1 (out null).
int mlReadAirfoilFile(mlAIRFOIL_LIST** out, const char* name, const char* directory);
// Fills one coefficient table from "directory\name"; 1 when it cannot be opened.
int mlReadAirfoilTable(mlAIRFOIL_ENTRY* table, const char* name, const char* directory);
void mlFreeAirfoilList(mlAIRFOIL_LIST* list);
// The airfoil type of a "subtype" value (0 when unknown); 1 for a null pointer.
int mlSetAirfoilType(int* type, const char* value);
// Applies one airfoil-component key; 1 for a null record, key, value or definition list.
int mlParseAirfoilComponentKey(mlAIRFOIL_COMPONENT* record, const char* key, char* value,
                               mlAIRFOIL_LIST* airfoils, mlCOMPONENT_LIST* list, mlCOMPONENT* component,
                               mlVEHICLE* vehicle);
// The coefficients of a table at an angle of attack in degrees: the two neighbouring integer
// entries (wrapped into -180..179) blended by the fraction.
mlAIRFOIL_ENTRY mlTableAt(const mlAIRFOIL_ENTRY* table, double degrees);
// Base-table coefficients at an angle of attack in radians; 0.
int mlAirfoilTableLookup(float* lift, float* drag, float* moment, double angle, const mlAIRFOIL_DEF* def);

// Applies one weapon-mount key (the vehicle's type gives the loadout of a "weapon" line); 1 for a
// null mount, key, value, vehicle or vehicle type, else 0.
// ---- weapon-mount sounds -------------------------------------------------------------------------
// A one-off sound of the mount's weapon i at a position on an object; 0, 1 when no sound started.
int mlMountSound(mlWeaponMount* mount, int i, const WorldPosition_m* position, OBJECT* object);
// The firing sound of weapon i with n rounds left: once per shot of a single-shot weapon, a loop
// for another; n <= 0 ends it. 0, or 1 when no sound source could be had.
int mlMountFireSound(mlWeaponMount* mount, int i, int n, const WorldPosition_m* position, OBJECT* object);
// Ends weapon i's firing sound (a single shot plays out); 0.
int mlMountStopSound(mlWeaponMount* mount, int i);
// The sound slot of weapon i's running firing sound, 0 when none.
int mlMountSoundSlot(const mlWeaponMount* mount, int i);
int mlParseWeaponMountKey(mlWeaponMount* mount, const char* key, const char* value, mlCOMPONENT_LIST* list,
                          mlCOMPONENT* component, mlVEHICLE* vehicle);
// 1 when the body's attitude allows a store's release from the mount: banked at most 30 degrees
// (internal stores) or 90 (external), upright, and pitched within the mount's dive angle (90 when
// 0). The body matrix turns body axes into the world (mlVEHICLE's body matrix).
int mlReleaseAngleOk(const mlWeaponMount* mount, const float bodyMatrix[16]);
// Whether the model's crew station may work the mount: a model crewed by one (station 0), or the
// station that the vehicle type gives the mount by its mount index.
bool mlMountStationAllowed(const mlVEHICLE* vehicle, const mlWeaponMount* mount);
// One step of a weapon mount (pass 0 of the component step): cook-off of its ammunition, reload
// sounds, slot changes, the triggers' permission and firing, the mount's mass, its ammunition
// counter and the drag of external stores. The recoil and drag (true world axes) go to force; the
// readiness of the primary and secondary weapons and whether a round left go to the outputs. 0, or
// -1 for a component without a mount record or a mount without its model part.
int mlWeaponMountUpdate(double force[3], double moment[3], mlCOMPONENT* component, mlVEHICLE* vehicle,
                        double stepMs, int clockMs, int* primaryReady, int* secondaryReady, OBJECT* object,
                        mlCOMPONENT_LIST* list, float convergence, int* fired);
// The muzzle of weapon i: its fire frame in world axes (the bore along the second axis, no
// translation), its world position and the velocity of that point with the vehicle; the model's
// matrices must hold the vehicle's current pose. 0, or 1 without a part to take it from.
int mlWeaponMuzzle(const mlWeaponMount* mount, int i, const mlVEHICLE* vehicle, float frame[16],
                   WorldPosition_m* world, double velocity[3]);
// Fires weapon i of the mount over a step (seconds) ending at the clock (seconds): its rounds
// leave from the muzzle; the recoil (world axes, per second of the step) is added to recoil and
// the time of the last round written. A weapon whose slot runs empty hides its model part.
int mlFireMountWeapon(mlWeaponMount* mount, mlVEHICLE* vehicle, OBJECT* object, double step, double clock,
                      double recoil[3], double* fireTime, int i);
// Binds a mount's model parts below the root: the mount by its name, per weapon its "connect"
// joint, the first "firepoint" below that and the first "crap" below that (both hidden).
void mlBindWeaponMountObjects(mlWeaponMount* mount, OBJECT* root);
// Where the mount's part stands now in the body frame, as the model's joints turn it: a joint's
// own origin, else the mount's place in the component file carried with the part. 0, or 1 when
// the part or the model's placement is missing.
int mlMountBodyPosition(const mlWeaponMount* mount, const mlVEHICLE* vehicle, double out[3]);
// Resupplies every weapon of every weapon-mount component with a fraction of its load (0: the
// weapon type's own rule); a weapon that took ammunition is shown again. The number that took some.
int mlResupplyMountWeapons(mlVEHICLE* vehicle, float fraction);
// 1 when a weapon of a weapon-mount component still holds a loaded or reserve round.
int mlMountsHaveAmmunition(const mlVEHICLE* vehicle);
// The same against a given vehicle type.
int mlParseWeaponMountKeyOfType(mlWeaponMount* mount, const char* key, const char* value, const vehType* type);
// The gear type of a "subtype" value (0 when unknown); 1 for a null argument.
int mlGearTypeIndex(int* result, const char* text);
// Applies one gear key; 1 for a null record, key or value.
int mlParseGearKey(mlGEAR* gear, const char* key, const char* value, mlCOMPONENT_LIST* list,
                   mlCOMPONENT* component);
// The height of the ground's bumps at a world position; 0 for a cell or amplitude below 0.0001.
int mlGroundBump(double* result, const WorldPosition_m* position, double cell, double amplitude);
