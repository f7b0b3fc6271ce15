// The README's key table against the demo data: each key a vehicle's row names is bound in the
// type's control set to the function it says, and the type's control file lets the seat that the
// README names use that control (a key bound to a control its seat may not use does nothing).
#include <gtest/gtest.h>

#include <string>

#include "app/core/file.h"
#include "imap/src/imap.h"
#include "support/data_dir.h"
#include "ui/input.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

// True when the control set `cfml` binds the key (its short name) to the function.
bool binds(const char* cfml, const char* key, const char* function)
{
    const int code = qx3FunctionByName(function);
    const uint32_t control = qx3ControlByShortName(key, 1, 0, 0);
    if (code <= 0 || control == 0)
        return false;
    int handle = fileOpen((std::string("cfml/") + cfml).c_str());
    if (handle < 0)
        return false;
    imapKeymap* map = imapKeymapCreate();
    imapKeymapRead(map, &handle);
    fileClose(handle);
    bool found = false;
    for (int i = 0; i < imapKeymapCount(map) && !found; ++i) {
        uint32_t f = 0;
        imapBinding b;
        imapKeymapGetEntry(map, i, &f, nullptr, &b);
        if (f != uint32_t(code) || b.keymapType == IMAP_TYPE_AXIS)
            continue;
        for (int k = 0; k < imapBindingKeyCount(b) && !found; ++k)
            found = b.keys[k] == control;
    }
    imapKeymapFree(map);
    return found;
}

// The axis flags of the mouse's Y axis bound to the function in the control set, or -1 when the
// set binds it no mouse Y.
int mouseYFlags(const char* cfml, const char* function)
{
    const int code = qx3FunctionByName(function);
    int handle = fileOpen((std::string("cfml/") + cfml).c_str());
    if (code <= 0 || handle < 0)
        return -1;
    imapKeymap* map = imapKeymapCreate();
    imapKeymapRead(map, &handle);
    fileClose(handle);
    int flags = -1;
    for (int i = 0; i < imapKeymapCount(map); ++i) {
        uint32_t f = 0;
        imapBinding b;
        imapKeymapGetEntry(map, i, &f, nullptr, &b);
        if (f == uint32_t(code) && b.keymapType == IMAP_TYPE_AXIS && b.axis.code == IAC_MOUSEY)
            flags = b.axis.flags;
    }
    imapKeymapFree(map);
    return flags;
}

}  // namespace

// Every gun's layer lifts it by moving the mouse up, as the Up key does: the turret's handler takes
// the mouse's Y as the screen counts it (down positive), so no gun-laying set inverts it.
TEST(ReadmeKeys, MovingTheMouseUpLiftsEveryGun)
{
    qx3test::DataDir guard;
    fileSetDataPrefix(qx3test::demoDataRoot().c_str());
    imapInit();
    qx3InputInit();
    for (const char* cfml : {"tank.cfml", "Warden_Mk1.cfml", "atgun.cfml"})
        EXPECT_EQ(mouseYFlags(cfml, "turretelevate"), 0) << cfml;
    qx3InputShutdown();
}

TEST(ReadmeKeys, EachKeyReachesAControlItsSeatMayUse)
{
    struct Row {
        const char* vehicle;  // its control file
        const char* cfml;     // its control set
        const char* key;
        const char* function;  // in the control set
        const char* control;   // in the control file
        int seat;              // crew position, 0 the first
    } rows[] = {
        {"Warden_Mk1", "tank.cfml", "w", "gas", "gas", 0},
        {"Warden_Mk1", "tank.cfml", "s", "bothbrake", "bothbrake", 0},
        {"Warden_Mk1", "tank.cfml", "a", "leftbrake", "leftbrake", 0},
        {"Warden_Mk1", "tank.cfml", "d", "rightbrake", "rightbrake", 0},
        {"Warden_Mk1", "tank.cfml", "r", "shiftup", "shiftup", 0},
        {"Warden_Mk1", "tank.cfml", "f", "shiftdown", "shiftdown", 0},
        {"Warden_Mk1", "tank.cfml", "q", "reverse", "reverse", 0},
        {"Warden_Mk1", "tank.cfml", "space", "primarytrigger", "primarytrigger", 1},
        {"Warden_Mk1", "Warden_Mk1.cfml", "right", "turretraverse", "turretraverse", 1},
        {"Warden_Mk1", "Warden_Mk1.cfml", "up", "turretelevate", "turretelevate", 1},
        {"Carrier_Lorry", "truck.cfml", "w", "gas", "gas", 0},
        {"Carrier_Lorry", "truck.cfml", "s", "bothbrake", "bothbrake", 0},
        {"Carrier_Lorry", "truck.cfml", "d", "steering", "steering", 0},
        {"Carrier_Lorry", "truck.cfml", "r", "shiftup", "shiftup", 0},
        {"Carrier_Lorry", "truck.cfml", "f", "shiftdown", "shiftdown", 0},
        {"Carrier_Lorry", "truck.cfml", "q", "reverse", "reverse", 0},
        {"UK_Field_Gun", "atgun.cfml", "w", "atgunforwardbackwards", "atgunforwardbackwards", 0},
        {"UK_Field_Gun", "atgun.cfml", "d", "atgunleftright", "atgunleftright", 0},
        {"UK_Field_Gun", "atgun.cfml", "space", "primarytrigger", "primarytrigger", 0},
        {"UK_Field_Gun", "atgun.cfml", "u", "winch", "winch", 0},
        {"Kestrel_I", "air.cfml", "e", "engstart", "engstart", 0},
        {"Kestrel_I", "air.cfml", "w", "throttle", "throttle", 0},
        {"Kestrel_I", "air.cfml", "down", "elevator", "elevator", 0},
        {"Kestrel_I", "air.cfml", "a", "rudder", "rudder", 0},
        {"Kestrel_I", "air.cfml", "f", "flapcontrol", "flapcontrol", 0},
        {"Kestrel_I", "air.cfml", "g", "gearhandle", "gearhandle", 0},
        {"Kestrel_I", "air.cfml", "space", "primarytrigger", "primarytrigger", 0},
        {"Harbour_Launch", "sea.cfml", "w", "gas", "gas", 0},
        {"Harbour_Launch", "sea.cfml", "r", "shiftup", "shiftup", 0},
        {"Harbour_Launch", "sea.cfml", "f", "shiftdown", "shiftdown", 0},
        {"Harbour_Launch", "sea.cfml", "q", "reverse", "reverse", 0},
        {"Harbour_Launch", "sea.cfml", "a", "leftbrake", "leftbrake", 0},
        {"Harbour_Launch", "sea.cfml", "d", "rightbrake", "rightbrake", 0},
        {"Harbour_Launch", "sea.cfml", "u", "winch", "winch", 0},
        {"Harbour_Launch", "sea.cfml", "t", "ridetransport", "ridetransport", 0},
    };
    qx3test::DataDir guard;  // restores the data prefix afterwards
    fileSetDataPrefix(qx3test::demoDataRoot().c_str());
    ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
    ASSERT_EQ(vehLoadTypes(), 0);
    imapInit();
    qx3InputInit();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.vehicle) + " " + r.key + " " + r.function);
        EXPECT_TRUE(binds(r.cfml, r.key, r.function)) << r.cfml << " does not bind the key";
        vehType* type = vehTypeGetById(r.vehicle);
        ASSERT_NE(type, nullptr);
        ASSERT_EQ(vehanimLoadControlFile(type), 0);
        EXPECT_EQ(vehanimIsControlAllowed(r.control, r.seat), 1) << "the seat may not use it";
    }
    // The tank's driver has no trigger: the gun is the gunner's.
    vehanimLoadControlFile(vehTypeGetById("Warden_Mk1"));
    EXPECT_EQ(vehanimIsControlAllowed("primarytrigger", 0), 0);
    vehanimResetCockpitControls();
    qx3InputShutdown();
    vehFreeTypes();
}

namespace {

uint32_t gFakeNow = 1000;
uint32_t fakeClock() { return gFakeNow; }

}  // namespace

// The British tank's gunner lays the gun with the arrow keys: each held key gives its axis the full
// rate from the first frame of the press (Right and Up +1, Left and Down -1), keeps it while held
// at any frame rate, and stops the turret when let go.
TEST(ReadmeKeys, TheGunnersArrowKeysGiveTheFullRateWhileHeldAndStopOnRelease)
{
    struct Case {
        const char* key;
        const char* function;
        int held;  // the function's value while the key is held
    } cases[] = {
        {"right", "turretraverse", 1000},
        {"left", "turretraverse", -1000},
        {"up", "turretelevate", 1000},
        {"down", "turretelevate", -1000},
    };
    qx3test::DataDir guard;
    fileSetDataPrefix(qx3test::demoDataRoot().c_str());
    imapInit();
    qx3InputInit();
    imapSetClock(fakeClock);
    int handle = fileOpen("cfml/Warden_Mk1.cfml");
    ASSERT_GE(handle, 0);
    imapKeymap* map = imapKeymapCreate();
    imapKeymapRead(map, &handle);
    fileClose(handle);
    ASSERT_EQ(imapSetKeymap(map, 0), 0);
    imapSetKeyInput(1);
    imapSetAxisInput(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const uint32_t key = qx3ControlByShortName(c.key, 1, 0, 0);
        const int function = qx3FunctionByName(c.function);
        ASSERT_NE(key, 0u);
        ASSERT_GT(function, 0);
        INPUT_EVENT press{key, 1, 1}, release{key, 1, 0};
        imapProcessEvents(&press, 1);
        EXPECT_EQ(imapFunctionValue(uint32_t(function)), c.held) << "at the press";
        // Held 3 s at 20 frames a second.
        for (int frame = 0; frame < 60; ++frame) {
            gFakeNow += 50;
            imapProcessEvents(nullptr, 0);
            ASSERT_EQ(imapFunctionValue(uint32_t(function)), c.held) << "frame " << frame;
        }
        imapProcessEvents(&release, 1);
        EXPECT_EQ(imapFunctionValue(uint32_t(function)), 0) << "let go";
    }
    imapSetClock(nullptr);
    imapKeymapFree(map);
    qx3InputShutdown();
}
