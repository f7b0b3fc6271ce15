// The parts of the vehicle's controls that its components read.
#pragma once

#include <cstdint>

struct mlVEHICLE;

// 1 while the engine-start logic asks the starter of an engine number (1-based) to turn.
int mlEngineStartRequest(const mlVEHICLE* vehicle, int engineNumber);
// The engine-start logic of one physics step: from the start button and the engines' state, the
// sequence flag, the stop request and the starter request of each engine number.
void mlUpdateEngineStart(mlVEHICLE* vehicle);
// The game clock the model runs on, in ms; 0, or 1 when none is installed.
int mlGameClock(int* now);

// The vehicle control actions (a table ended by code 0) for the vehicle manager's key binding.
struct VEH_CONTROL_ACTION;
const VEH_CONTROL_ACTION* mlControlActions();
// The toggle, turret and winch handlers of the control actions (value, action code, input event);
// each acts on the player's vehicle and returns 0.
struct imapHandlerInfo;
int mlActionGear(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionHatch(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionCanopy(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionDiveBrakes(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionStukaSiren(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionFlapLever(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionFlapExecute(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionDeploy(int value, uint32_t code, const imapHandlerInfo* info);
// The mobile-spawn key: when the vehicle manager sends the deploy request, the deploy action.
int mlActionMobileSpawn(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionWinch(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionRideTransport(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionAutopilot(int value, uint32_t code, const imapHandlerInfo* info);
int mlActionTurret(int value, uint32_t code, const imapHandlerInfo* info);
// The range finder: a ray from the camera along its view, 10 km long; a hit's distance, rounded
// to 50 m, is shown 8 s later by the control update (a chat line on either outcome).
int mlActionRangeFind(int value, uint32_t code, const imapHandlerInfo* info);
// What the range finder's ray found at a game time: a distance in metres (negative: nothing within
// reach). A range, rounded to 50 m, is kept to be told 8 s later (0); nothing is said at once (1).
int mlRangeFound(mlVEHICLE* vehicle, double metres, int now);
// The group-cycle request of a step: the local crew position's secondary group advances (after
// its highest back to the first) and its message is shown. 1 when there was a request.
int mlCycleSecondaryGroup(mlVEHICLE* vehicle);
// Shows a range whose time has come (the control update's last step); 1 when it showed one.
int mlShowDueRange(mlVEHICLE* vehicle, int now);
// Plays a jam or damage sound at the vehicle's model; the handle (kept in *handle until the sound
// ends, when given), or 0.
int mlDamageSound(mlVEHICLE* vehicle, const char* name, int* handle);

// Sets the four stick and throttle inputs to 0 (the persona's vehicle changed).
void mlResetControlInputs();
// The control update of one vehicle at a game time in ms: the throttle and the control surfaces
// move toward their inputs by the time since the previous update; the track steering follows the
// steering and track-clutch values. 0, or 1 for a null vehicle.
int mlUpdateControlsAt(mlVEHICLE* vehicle, int now);
// Disengages the autopilot with its chat message (nothing when it is off).
void mlAutopilotOff(mlVEHICLE* vehicle);

// The latched copies of the persona's vehicle's triggers (which: 1 primary, 2 secondary), set by
// a press and cleared by a mount that fires once a press. mlGetTrigger stores the latch in *out
// (0 without a vehicle or for another which) and returns 0, or 1 for a null out; mlClearTrigger
// clears it.
enum { ML_TRIGGER_PRIMARY = 1, ML_TRIGGER_SECONDARY = 2 };
int mlGetTrigger(int* out, int which);
void mlClearTrigger(int which);

// The cockpit instruments the engines and wings drive (index 0-based per engine).
void mlSetEngineGauges(int engine, double rpm, double manifold, int starter, double temperature);
void mlSetOilPressure(int engine, double pressure);
struct mlENGINE_GAUGES {
    double rpm, manifold, temperature, oilPressure;
    int starter;
};
// The gauges of an engine 0..7 (zeros for another index).
mlENGINE_GAUGES mlGetEngineGauges(int engine);

// The tank gauges (index 0-based per tank number; value = contents / full contents).
void mlSetFuelGauge(int tank, double fraction);
void mlSetOilLevel(int tank, double fraction);
void mlSetCoolantPressure(int tank, double fraction);
void mlGaugeStub(int tank, double fraction);
enum { ML_GAUGE_FUEL, ML_GAUGE_OIL, ML_GAUGE_COOLANT, ML_GAUGE_KINDS };
// The last value of a tank gauge (0 for another index).
double mlGetTankGauge(int kind, int tank);

// The drive-train instruments.
struct mlDRIVE_GAUGES {
    double clutch;                   // engagement 0..1
    int gear;                        // selected gear, negative in reverse
    float leverX, leverY, linearLever;
    double airspeed;                 // m/s
};
void mlSetClutchGauge(double engagement);
void mlSetGearShift(int gear);
void mlSetGearShiftLever(float x, float y, float linear);
void mlSetAirspeed(double speed);
mlDRIVE_GAUGES mlGetDriveGauges();
