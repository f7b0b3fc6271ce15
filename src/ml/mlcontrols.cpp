// The controls' side of the engines: the starter requests, the autopilot's release, and the
// engine instruments.
#include "ml/mlcontrols.h"

#include "app/loc.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ui/chat.h"

namespace {

mlENGINE_GAUGES gauges[8];
double tankGauges[ML_GAUGE_KINDS][16];
mlDRIVE_GAUGES drive;

void setTank(int kind, int tank, double fraction)
{
    if (tank >= 0 && tank < 16)
        tankGauges[kind][tank] = fraction;
    static const char* const rows[ML_GAUGE_KINDS] = {"fuelgauge", "oillevel", "coolpress"};
    mlSetControlValue(mlControlIdOf(rows[kind]), tank, float(fraction));
}

} // namespace

int mlEngineStartRequest(const mlVEHICLE* vehicle, int engineNumber)
{
    if (!vehicle || engineNumber < 1 || engineNumber > 8)
        return 0;
    return vehicle->starterRequest[engineNumber - 1] ? 1 : 0;
}

void mlAutopilotOff(mlVEHICLE* vehicle)
{
    if (!vehicle || !vehicle->autopilot)
        return;
    vehicle->autopilot = 0;
    uiChatPrintLoc(LOC_CATEGORY_UI, 524);
}

void mlSetEngineGauges(int engine, double rpm, double manifold, int starter, double temperature)
{
    if (engine < 0 || engine >= 8)
        return;
    gauges[engine].rpm = rpm;
    gauges[engine].manifold = manifold;
    gauges[engine].starter = starter;
    gauges[engine].temperature = temperature;
    // The cockpit's dials: manifold pressure in atmospheres and its other units.
    mlSetControlValue(mlControlIdOf("rpm"), engine, float(rpm));
    mlSetControlValue(mlControlIdOf("manpressatm"), engine, float(manifold));
    mlSetControlValue(mlControlIdOf("manpresscmhg"), engine, float(manifold * 76 - 76));
    mlSetControlValue(mlControlIdOf("manpresslbs"), engine, float(manifold * 14.7 - 14.7));
    mlSetControlValue(mlControlIdOf("manpressinhg"), engine, float(manifold * 29.92));
    mlSetControlValue(mlControlIdOf("engtemp"), engine, float(temperature));
    mlSetControlValue(mlControlIdOf("starter"), engine, float(starter));
}

void mlSetOilPressure(int engine, double pressure)
{
    if (engine >= 0 && engine < 8)
        gauges[engine].oilPressure = pressure;
    mlSetControlValue(mlControlIdOf("oilpress"), engine, float(pressure));
}

mlENGINE_GAUGES mlGetEngineGauges(int engine)
{
    return engine >= 0 && engine < 8 ? gauges[engine] : mlENGINE_GAUGES{};
}

void mlSetFuelGauge(int tank, double fraction)
{
    setTank(ML_GAUGE_FUEL, tank, fraction);
    mlNoteFuelReported(tank);
}
void mlSetOilLevel(int tank, double fraction) { setTank(ML_GAUGE_OIL, tank, fraction); }
void mlSetCoolantPressure(int tank, double fraction) { setTank(ML_GAUGE_COOLANT, tank, fraction); }
void mlGaugeStub(int tank, double fraction) {}

double mlGetTankGauge(int kind, int tank)
{
    return kind >= 0 && kind < ML_GAUGE_KINDS && tank >= 0 && tank < 16 ? tankGauges[kind][tank] : 0.0;
}

void mlSetClutchGauge(double engagement)
{
    drive.clutch = engagement;
    mlSetControlValue(mlControlIdOf("clutch"), 0, float(engagement));
}
void mlSetGearShift(int gear)
{
    drive.gear = gear;
    mlSetControlValue(ML_CV_GEARSHIFT, 0, float(gear));
}
void mlSetGearShiftLever(float x, float y, float linear)
{
    drive.leverX = x;
    drive.leverY = y;
    drive.linearLever = linear;
    mlSetControlValue(mlControlIdOf("gearshiftx"), 0, x);
    mlSetControlValue(mlControlIdOf("gearshifty"), 0, y);
    mlSetControlValue(mlControlIdOf("lineargearshift"), 0, linear);
}
void mlSetAirspeed(double speed)
{
    drive.airspeed = speed;
    mlSetControlValue(mlControlIdOf("asikph"), 0, float(speed * 3.6));
    mlSetControlValue(mlControlIdOf("asikts"), 0, float(speed * 1.969));
    mlSetControlValue(mlControlIdOf("asimph"), 0, float(speed * 2.237));
}
mlDRIVE_GAUGES mlGetDriveGauges() { return drive; }
