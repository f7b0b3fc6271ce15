// Airfoil aerodynamics of the vehicle model: section coefficients and the force of one surface.
#pragma once

#include "app/core/mathutil.h"

struct mlAIRFOIL_COMPONENT;
struct mlCOMPONENT;
struct mlObjectData;

// What mlAirfoilCoefficients gives back.
struct mlAIRFOIL_COEFFS {
    double lift, drag, moment;
    double stall;     // 0 unstalled .. 1 fully stalled
    double cpShift;   // centre-of-pressure shift, metres
};

// The inputs of one surface's step besides its component.
struct mlAIRFOIL_INPUT {
    WorldPosition_m airflow;         // body-frame airflow at the component, m/s
    double altitude;                 // metres
    double height;                   // above the ground, metres
    double flap;                     // flap position 0..4
    int stepMs;
    double elevator, rudder, aileron;
    double trim;
    const char* leftSlatSound;
    const char* rightSlatSound;
    mlObjectData* objectData;
    int diveBrakesOut;
};

// Section coefficients at an angle of attack (degrees) with the controls, flaps, damage
// fraction, airflow and ground factor; 0, or 1 (all zero) when the surface has no definition.
int mlAirfoilCoefficients(mlAIRFOIL_COEFFS* out, mlAIRFOIL_COMPONENT* record, double alpha, double flap, int stepMs,
                          double elevator, double rudder, double aileron, double damage,
                          const WorldPosition_m* airflow, double ground, double x, mlCOMPONENT* component,
                          const char* leftSlatSound, const char* rightSlatSound, mlObjectData* objectData);
// The force (body frame) and moment (roll, pitch, yaw) of one airfoil component in one step, its
// centre-of-pressure shift and stall fraction; 0, or 1 (outputs cleared) without a record.
int mlAirfoilForces(WorldPosition_m* force, double moment[3], double* cpShift, double* stall, mlCOMPONENT* component,
                    const mlAIRFOIL_INPUT& in);
// The span factor of a surface from its planform (1.0 when the planform is not given).
double mlAirfoilSpanFactor(const mlAIRFOIL_COMPONENT* record, double x);

// The slat-position instruments of the left and right wing (0 closed .. 1 open).
void mlSetLeftSlat(double position);
void mlSetRightSlat(double position);
double mlGetLeftSlat();
double mlGetRightSlat();
