// The controls' side of the engines: the starter requests, the autopilot's release, and the
// engine instruments.
#include "ml/mlcontrols.h"

#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"

// The instruments keep no copies of their own: every value lives in the control-value block, and
// the readers below take it from there (at the block's float precision).
namespace {

// Indexed by the ML_GAUGE_ enum, so the order must stay fuel, oil, coolant.
const char* const kTankRows[ML_GAUGE_KINDS] = {"fuelgauge", "oillevel", "coolpress"};

// The kind indexes the table unchecked; the setters below pass only the enum's own constants.
void setTank(int kind, int tank, double fraction)
{
    mlSetControlValue(mlControlIdOf(kTankRows[kind]), tank, float(fraction));
}

double blockValue(const char* row, int element)
{
    // Starts at 0, so a read that stores nothing yields 0 rather than an undefined value.
    float v = 0;
    mlGetControlValue(&v, mlControlIdOf(row), element);
    return v;
}

} // namespace

int mlEngineStartRequest(const mlVEHICLE* vehicle, int engineNumber)
{
    // Engine numbers are 1-based here, 1 to 8, while the request array and the gauges below count
    // from 0.
    if (!vehicle || engineNumber < 1 || engineNumber > 8)
        return 0;
    return vehicle->starterRequest[engineNumber - 1] ? 1 : 0;
}

void mlAutopilotOff(mlVEHICLE* vehicle)
{
    // Returning when it is already off keeps the chat line to one per release.
    if (!vehicle || !vehicle->autopilot)
        return;
    vehicle->autopilot = 0;
    chatLoc(LOC_CATEGORY_UI, 524);
}

void mlSetEngineGauges(int engine, double rpm, double manifold, int starter, double temperature)
{
    if (engine < 0 || engine >= 8)
        return;
    // The cockpit's dials: manifold pressure in atmospheres and its other units.
    mlSetControlValue(mlControlIdOf("rpm"), engine, float(rpm));
    // This is the manifold value that mlGetEngineGauges reads back; the three rows below are the
    // same pressure converted for other dials.
    mlSetControlValue(mlControlIdOf("manpressatm"), engine, float(manifold));
    // This dial and the next read relative to one atmosphere, while the inch dial is absolute: at
    // 1.5 atmospheres they show 38, 7.35 and 44.88, and at 1 atmosphere 0, 0 and 29.92.
    mlSetControlValue(mlControlIdOf("manpresscmhg"), engine, float(manifold * 76 - 76));
    mlSetControlValue(mlControlIdOf("manpresslbs"), engine, float(manifold * 14.7 - 14.7));
    mlSetControlValue(mlControlIdOf("manpressinhg"), engine, float(manifold * 29.92));
    mlSetControlValue(mlControlIdOf("engtemp"), engine, float(temperature));
    mlSetControlValue(mlControlIdOf("starter"), engine, float(starter));
}

void mlSetOilPressure(int engine, double pressure)
{
    mlSetControlValue(mlControlIdOf("oilpress"), engine, float(pressure));
}

mlENGINE_GAUGES mlGetEngineGauges(int engine)
{
    if (engine < 0 || engine >= 8)
        return mlENGINE_GAUGES{};
    mlENGINE_GAUGES g;
    g.rpm = blockValue("rpm", engine);
    g.manifold = blockValue("manpressatm", engine);
    g.temperature = blockValue("engtemp", engine);
    g.oilPressure = blockValue("oilpress", engine);
    // The block holds floats; a small whole number survives the round trip exactly, so the cast
    // loses nothing.
    g.starter = int(blockValue("starter", engine));
    return g;
}

void mlSetFuelGauge(int tank, double fraction)
{
    setTank(ML_GAUGE_FUEL, tank, fraction);
    // Fuel alone is also noted as reported; oil and coolant only store their level.
    mlNoteFuelReported(tank);
}
void mlSetOilLevel(int tank, double fraction) { setTank(ML_GAUGE_OIL, tank, fraction); }
void mlSetCoolantPressure(int tank, double fraction) { setTank(ML_GAUGE_COOLANT, tank, fraction); }
void mlGaugeStub(int tank, double fraction) {}

double mlGetTankGauge(int kind, int tank)
{
    // The kind is checked before it indexes the table; the tank number goes to the block as given.
    return kind >= 0 && kind < ML_GAUGE_KINDS ? blockValue(kTankRows[kind], tank) : 0.0;
}

void mlSetClutchGauge(double engagement)
{
    mlSetControlValue(mlControlIdOf("clutch"), 0, float(engagement));
}
void mlSetGearShift(int gear)
{
    // The gearbox passes a negative number for a reverse gear. mlGetDriveGauges reads the value
    // back by the row name "gearshift", so this id and that name must mean the same row.
    mlSetControlValue(ML_CV_GEARSHIFT, 0, float(gear));
}
void mlSetGearShiftLever(float x, float y, float linear)
{
    mlSetControlValue(mlControlIdOf("gearshiftx"), 0, x);
    mlSetControlValue(mlControlIdOf("gearshifty"), 0, y);
    mlSetControlValue(mlControlIdOf("lineargearshift"), 0, linear);
}
void mlSetAirspeed(double speed)
{
    mlSetControlValue(mlControlIdOf("asikph"), 0, float(speed * 3.6));
    mlSetControlValue(mlControlIdOf("asikts"), 0, float(speed * 1.969));
    mlSetControlValue(mlControlIdOf("asimph"), 0, float(speed * 2.237));
}
mlDRIVE_GAUGES mlGetDriveGauges()
{
    mlDRIVE_GAUGES d;
    d.clutch = blockValue("clutch", 0);
    d.gear = int(blockValue("gearshift", 0));
    d.leverX = float(blockValue("gearshiftx", 0));
    d.leverY = float(blockValue("gearshifty", 0));
    d.linearLever = float(blockValue("lineargearshift", 0));
    // Undoes the factor of mlSetAirspeed: 10 m/s is stored as 36 and comes back as 10, within
    // float precision.
    d.airspeed = blockValue("asikph", 0) / 3.6;
    return d;
}
