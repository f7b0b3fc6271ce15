// The parts of the vehicle's controls that its components read.
#pragma once

struct mlVEHICLE;

// 1 while the engine-start logic asks the starter of an engine number (1-based) to turn.
int mlEngineStartRequest(const mlVEHICLE* vehicle, int engineNumber);
// Disengages the autopilot with its chat message (nothing when it is off).
void mlAutopilotOff(mlVEHICLE* vehicle);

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
