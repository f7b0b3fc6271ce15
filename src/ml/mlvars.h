// The control variables of the vehicle model (the joint names of a model's moving parts).
#pragma once

#include <cstdint>

enum {
    ML_CONTROL_COUNT = 182,
    // Control ids the model set-up and the gear use.
    ML_CV_BODY = 50, ML_CV_EYE = 51, ML_CV_HEAD = 52, ML_CV_GEARSHIFT = 62, ML_CV_TURNDEG = 83,
    ML_CV_WCONTACT = 124, ML_CV_WROTATE = 125, ML_CV_WSTRUT = 126, ML_CV_WCASTOR = 128,
    ML_CV_AMMOCOUNTER = 112, ML_CV_CONNECT = 132, ML_CV_FIREPOINT = 133, ML_CV_POINTCOLLIDE = 139,
    ML_CV_CRAP = 134,
};

// The name of a control id ("" for an id out of range).
const char* mlControlName(int id);
// The control id of a name, or -1.
int mlControlIdOf(const char* name);
// The element count of a control id's row (0 out of range).
int mlControlCount(int id);
// Writes one element of a control's values; ids, rows without values and elements outside the
// row are ignored.
void mlSetControlValue(int id, int element, float value);
// The DOF mode and enable flags of a control id's row; 1 out of range.
int mlControlDofFlags(int id, int* mode, int* enable);
// Writes element of the control's values (0 for a row without values or an element outside the
// row) and returns 0; an id of 182 or more writes 0 and returns 1.
int mlGetControlValue(float* out, int id, int element);
// The table of the 182 control names (32 characters each, by id), as the joints of a model are
// named against it (obApplyDofText).
const char (*mlControlNames())[32];
// Sets every joint of the object, its siblings and their descendants whose control has values
// to its element's value (with the row's DOF flags); 0.
struct OBJECT;
int mlApplyControlDofs(OBJECT* object);
// The four tracks' speeds (m/s) and positions (-1000..1000, read by the track animation).
void mlSetTrackSpeed(int track, float speed);
float mlGetTrackSpeed(int track);
int mlGetTrackPosition(float* out, int track);
// The ammunition counter of weapon mount index 0..15 (other indices are ignored).
void mlSetAmmoCounter(uint32_t count, int index);
// The convergence of gun 1..16 of fire director 1..16: its traverse and elevation (other numbers
// are ignored).
void mlSetConvergence(int turret, int gun, double traverse, double elevation);
// The wheels' rotation speeds (revolutions per second; a non-number is kept as 0), struts and
// castors by gear number - 1 (0..31, others ignored).
void mlSetWheelSpeed(int wheel, float revolutions);
void mlSetStrut(int wheel, float value);
// The propellers' rpms by engine number - 1 (0..7, others ignored; 0 read).
void mlSetPropRpm(int engine, float rpm);
float mlGetPropRpm(int engine);
void mlSetCastor(int wheel, float value);
// Advances the 32 wheel phases (0..1, kept by the vehicle) by the wheels' speeds over the seconds
// and shows them on the wheels' "wrotate" joints (1 - phase).
void mlAdvanceWheelPhases(double phases[32], double seconds);
// The bomb sight's speed and altitude dials.
void mlSetBombSight(double speed, double altitude);
// The fuel gauges: a tank's gauge marks it reported; the mean of the reported tanks' gauges (the
// marks cleared) and their number, 0 when none reported (mean untouched).
void mlNoteFuelReported(int tank);
int mlTakeFuelReports(double* mean);
// Advances the four track positions by their speeds over the seconds, wrapped into -1000..1000.
void mlAdvanceTrackPositions(double seconds);
// The instrument update at a game time (ms): the control variables from the vehicle's state, then
// the object's joints (when given) follow them; 0, or 1 without a vehicle.
struct mlVEHICLE;
int mlUpdateInstruments(mlVEHICLE* vehicle, OBJECT* object, int now);
// The object's geometry (with its LOD records and all below it, not joints, LOD or group nodes)
// is drawn with its material's alpha at alpha (0..255) by the draw callback below.
void mlSetObjectAlpha(OBJECT* object, int alpha);
int mlAlphaDrawCallback(OBJECT* object);
