// The controls' side of the engines: the starter requests, the autopilot's release, and the
// engine instruments.
#include "ml/mlcontrols.h"

#include "app/loc.h"
#include "ml/mlrecords.h"
#include "ui/chat.h"

namespace {

mlENGINE_GAUGES gauges[8];
double tankGauges[ML_GAUGE_KINDS][16];
mlDRIVE_GAUGES drive;

void setTank(int kind, int tank, double fraction)
{
    if (tank >= 0 && tank < 16)
        tankGauges[kind][tank] = fraction;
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
}

void mlSetOilPressure(int engine, double pressure)
{
    if (engine >= 0 && engine < 8)
        gauges[engine].oilPressure = pressure;
}

mlENGINE_GAUGES mlGetEngineGauges(int engine)
{
    return engine >= 0 && engine < 8 ? gauges[engine] : mlENGINE_GAUGES{};
}

void mlSetFuelGauge(int tank, double fraction) { setTank(ML_GAUGE_FUEL, tank, fraction); }
void mlSetOilLevel(int tank, double fraction) { setTank(ML_GAUGE_OIL, tank, fraction); }
void mlSetCoolantPressure(int tank, double fraction) { setTank(ML_GAUGE_COOLANT, tank, fraction); }
void mlGaugeStub(int tank, double fraction) {}

double mlGetTankGauge(int kind, int tank)
{
    return kind >= 0 && kind < ML_GAUGE_KINDS && tank >= 0 && tank < 16 ? tankGauges[kind][tank] : 0.0;
}

void mlSetClutchGauge(double engagement) { drive.clutch = engagement; }
void mlSetGearShift(int gear) { drive.gear = gear; }
void mlSetGearShiftLever(float x, float y, float linear)
{
    drive.leverX = x;
    drive.leverY = y;
    drive.linearLever = linear;
}
void mlSetAirspeed(double speed) { drive.airspeed = speed; }
mlDRIVE_GAUGES mlGetDriveGauges() { return drive; }
