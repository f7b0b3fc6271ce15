// The power plant's step: the engine-component dispatcher, the engine and the propeller.
#pragma once

#include "app/core/mathutil.h"

struct mlCOMPONENT;
struct mlCOMPONENT_LIST;
struct mlENGINEPART;
struct mlObjectData;
struct mlVEHICLE;

// The inputs of one engine-type component's step.
struct mlENGINE_INPUT {
    WorldPosition_m airflow;         // at the component, m/s
    double altitude;                 // metres
    int stepMs;
    double angularVelocity[3];       // the vehicle's, roll, pitch, yaw
    double throttle;
    double clutch;
    double brake;                    // the driver's brake pedal (both sides), 0..1
    int gearRequest;
    int gearToggle;
    double leftSteering, rightSteering;
    int modeFlag;
    int pitchInput;                  // -1, 0, 1
    int wepKey;
    mlObjectData* objectData;
    mlCOMPONENT_LIST* list;
    mlVEHICLE* vehicle;
    int clock;                       // model clock, ms
    double loadFactor;               // g
};

// Runs one engine-type component by its kind: clears the outputs, takes the component's hits of
// this frame into its damage, then steps the part. Force in the body frame, moment in the order
// roll, pitch, yaw. 0, or 1 when an output is null.
int mlEngineComponentUpdate(WorldPosition_m* force, double moment[3], mlCOMPONENT* component,
                            const mlENGINE_INPUT& in);
// The engine kind.
int mlEngineUpdate(WorldPosition_m* force, double moment[3], mlCOMPONENT* component, const mlENGINE_INPUT& in);
// The engine's sounds for this step.
void mlEngineSounds(mlCOMPONENT* component, mlENGINEPART* engine, mlVEHICLE* vehicle, double loadFactor,
                    mlObjectData* objectData, int starterRequest);
// The propeller kind; 1 (outputs cleared) without an engine definition or blade area.
int mlPropellerUpdate(WorldPosition_m* force, double moment[3], mlENGINEPART* prop, mlCOMPONENT* component,
                      const mlENGINE_INPUT& in);

// The tank kinds: contents, mass and inertia, gauges, leaks, self-sealing and fire.
int mlTankUpdate(mlCOMPONENT* component, mlENGINEPART* tank, int stepMs, mlVEHICLE* vehicle);
// The leak of an oil tank, radiator or WEP tank, shown as the state "<name><tank number>".
int mlTankLeakUpdate(mlENGINEPART* tank, mlCOMPONENT* component, int stepMs, const char* stateName,
                     mlVEHICLE* vehicle);

// The drive-train kinds (torque generator, clutch, gearbox, transmission).
int mlDriveTrainUpdate(mlCOMPONENT* component, mlENGINEPART* stage, const mlENGINE_INPUT& in);
// The gear lever's position in the gate for an engaged gear (0 neutral) of a gearbox with F
// forward and R reverse gears: x, y and the linear position.
void mlGearLeverPosition(int forward, int reverseGears, int gear, bool reverse, float* x, float* y, float* linear);

// The propeller instruments (index 0-based per engine).
struct mlPROP_GAUGES {
    double bladeAngle, rpmSetting, rpm;
    int pitchInput;
};
void mlSetPropGauges(int engine, double bladeAngle, double rpmSetting, double rpm, int pitchInput);
mlPROP_GAUGES mlGetPropGauges(int engine);
