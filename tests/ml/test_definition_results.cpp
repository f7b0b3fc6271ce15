// What the vehicle readers load stays what it was: each case's files are read as a vehicle (with
// its mass properties) and an airfoil table, everything loaded is folded into one number, and the
// number is pinned to the value the readers gave when the case was written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ml/mlbody.h"
#include "ml/mlfile.h"
#include "ml_fixture.h"

using mltest::kDir;
using mltest::Model;

namespace {

// Blocks of memory folded byte by byte (FNV-1a over 8-byte words). A word that points into one of
// the blocks is folded as that block's number and the offset, so the number does not depend on
// where the records were allocated.
class Fingerprint {
public:
    void add(const void* data, size_t size)
    {
        if (data && size)
            blocks_.push_back({static_cast<const unsigned char*>(data), size});
    }
    // Records held as an image of `imageStride` bytes a record (made by the caller and kept while
    // the fingerprint is taken) in place of the `count` records of `stride` bytes at `data`: a word
    // that points into the records is folded as the same place in the image.
    void addImage(const void* data, size_t count, size_t stride, const unsigned char* image, size_t imageStride)
    {
        if (data && count)
            blocks_.push_back({image, count * imageStride, static_cast<const unsigned char*>(data), count * stride,
                               stride, imageStride});
    }
    uint64_t value() const
    {
        uint64_t h = 14695981039346656037ull;
        const auto mix = [&h](uint64_t w) {
            for (int i = 0; i < 8; ++i) {
                h ^= (w >> (8 * i)) & 0xff;
                h *= 1099511628211ull;
            }
        };
        for (const Block& b : blocks_) {
            mix(b.size);
            for (size_t at = 0; at < b.size; at += 8) {
                uint64_t w = 0;
                std::memcpy(&w, b.data + at, std::min<size_t>(8, b.size - at));
                mix(normalised(w));
            }
        }
        return h;
    }

private:
    struct Block {
        const unsigned char* data;
        size_t size;
        const unsigned char* records = nullptr;  // an image's records (data is the image)
        size_t recordsSize = 0, stride = 0, imageStride = 0;
    };
    uint64_t normalised(uint64_t w) const
    {
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const Block& b = blocks_[i];
            if (b.records) {
                const uint64_t start = reinterpret_cast<uintptr_t>(b.records);
                if (w >= start && w < start + b.recordsSize) {
                    const uint64_t at = w - start;
                    return 0xb10c000000000000ull | (uint64_t(i) << 32) | (at / b.stride * b.imageStride + at % b.stride);
                }
                continue;
            }
            const uint64_t start = reinterpret_cast<uintptr_t>(b.data);
            if (w >= start && w < start + b.size)
                return 0xb10c000000000000ull | (uint64_t(i) << 32) | (w - start);
        }
        return w;
    }
    std::vector<Block> blocks_;
};

// The bytes of a component's type record; a record left by an earlier "type" line under a type
// without records counts by its first four bytes (every record has them).
size_t recordSize(int type)
{
    switch (type) {
    case ML_COMP_AIRFOIL: return sizeof(mlAIRFOIL_COMPONENT);
    case ML_COMP_ENGINE: return sizeof(mlENGINEPART);
    case ML_COMP_GEAR: return sizeof(mlGEAR);
    case ML_COMP_WEAPONMOUNT: return sizeof(mlWeaponMount);
    default: return sizeof(int32_t);
    }
}

// An airfoil definition as the records were first laid out, its three tables in line: the
// fingerprints were pinned over that layout, and an image of it keeps them whatever the
// definitions hold their tables in.
struct AirfoilImage {
    char name[ML_NAME_LEN];
    mlAIRFOIL_ENTRY base[ML_TABLE_ANGLES];
    mlAIRFOIL_ENTRY up[ML_TABLE_ANGLES];
    mlAIRFOIL_ENTRY down[ML_TABLE_ANGLES];
    double stallPosStart, stallPosFull, stallNegStart, stallNegFull;
    double stallClMovement;
    double mdivNeutral, mdivPos10, mdivNeg10, compressClMovement;
};
static_assert(sizeof(AirfoilImage) == 13064, "the layout the fingerprints were pinned over");

std::vector<AirfoilImage> airfoilImages(const mlAIRFOIL_LIST& list)
{
    std::vector<AirfoilImage> images(list.count);
    std::memset(static_cast<void*>(images.data()), 0, images.size() * sizeof(AirfoilImage));
    for (uint32_t i = 0; i < list.count; ++i) {
        const mlAIRFOIL_DEF& d = list.defs[i];
        AirfoilImage& m = images[i];
        std::memcpy(m.name, d.name, sizeof m.name);
        std::memcpy(m.base, static_cast<const mlAIRFOIL_ENTRY*>(d.base), sizeof m.base);
        std::memcpy(m.up, static_cast<const mlAIRFOIL_ENTRY*>(d.up), sizeof m.up);
        std::memcpy(m.down, static_cast<const mlAIRFOIL_ENTRY*>(d.down), sizeof m.down);
        const double* from[] = {&d.stallPosStart, &d.stallPosFull, &d.stallNegStart, &d.stallNegFull,
                                &d.stallClMovement, &d.mdivNeutral, &d.mdivPos10, &d.mdivNeg10, &d.compressClMovement};
        double* to[] = {&m.stallPosStart, &m.stallPosFull, &m.stallNegStart, &m.stallNegFull,
                        &m.stallClMovement, &m.mdivNeutral, &m.mdivPos10, &m.mdivNeg10, &m.compressClMovement};
        for (size_t k = 0; k < std::size(from); ++k)
            *to[k] = *from[k];
    }
    return images;
}

uint64_t loaded(const mlVEHICLE* v, const mlAIRFOIL_ENTRY* table, size_t tableSize)
{
    Fingerprint f;
    std::vector<AirfoilImage> airfoils;
    f.add(v, sizeof *v);
    f.add(table, tableSize);
    if (const mlCOMPONENT_LIST* list = v->components) {
        f.add(list, sizeof *list);
        f.add(list->components, list->count * sizeof(mlCOMPONENT));
        for (uint32_t i = 0; i < list->count; ++i)
            f.add(list->components[i].typeRecord, recordSize(list->components[i].type));
    }
    if (const mlENGINE_LIST* list = v->engineDefs) {
        f.add(list, sizeof *list);
        f.add(list->defs, list->count * sizeof(mlENGINE_DEF));
    }
    if (const mlAIRFOIL_LIST* list = v->airfoilDefs) {
        f.add(list, sizeof *list);
        airfoils = airfoilImages(*list);
        f.addImage(list->defs, list->count, sizeof(mlAIRFOIL_DEF), reinterpret_cast<const unsigned char*>(airfoils.data()),
                   sizeof(AirfoilImage));
    }
    return f.value();
}

std::string format(const char* pattern, double a, double b, double c, double d)
{
    char line[160];
    std::snprintf(line, sizeof line, pattern, a, b, c, d);
    return line;
}

// A coefficient table: a comment, a line per degree from -180 to 179 (shifted by `shift`), and
// lines the reader skips.
std::string table(double shift)
{
    std::string t = "# angle lift drag moment\n";
    for (int a = -180; a < 180; ++a) {
        const double r = (a + shift) * 0.017453292519943295;
        t += format("%.1f %.5f %.5f %.5f\n", a + 0.5, 1.1 * std::sin(2 * r), 0.02 + 0.9 * std::sin(r) * std::sin(r),
                    -0.05 * std::sin(r));
    }
    return t + "180 1 1 1\nnan 1 1 1\n12 0.5\n";
}

const char* const kFighterVehicle =
    "# a fighter\nvehicletype air\nvehiclename Fighter\nvehicleobjectname fighter\ncomponentfile f.cmp\n"
    "enginefile f.eng\nairfoilfile f.air\npositionfile f.pos\nphysicsversion 3\naileronmaxspeed 750\n"
    "elevatormaxspeed 700\nruddermaxspeed 650\naileroncompressspeed 0.78\nelevatorresponsetime 0.2\n"
    "ailerontabratio 0.1\nrudderspringtabratio 0.3\nflapsareanalog 1\nnumberofflappositions 3\n"
    "flapdeployspeed 0.5\ngeardeployspeed 0.25\ncanopyopenspeed 0.5\nHatchDeploySpeed 0.4\n"
    "stallsound sounds\\stall.wav\nprimarygunsound sounds\\mg.wav\nprimaryisautomatic 1\n"
    "sledgehammerstabilizer 1\ntakeoffelevatortrim 0.75\ngearjamsound jam.wav\n";

const char* const kFighterAirfoils =
    "# sections\n[wingsection]\nbaseairfoil w.tbl\nup10degairfoil wu.tbl\ndown10degairfoil wd.tbl\n"
    "stallfile w.stall\ncompressibilityfile w.mach\n[tailsection]\nbaseairfoil wd.tbl\nup10degairfoil w.tbl\n"
    "stallfile w.stall\ncompressibilityfile missing.mach\n[bare]\n";

const char* const kFighterEngines =
    "[inline12]\ntype engine\nbasehorsepower 1100\nbasehpalt 0\nbasehppress 1.2\nbasehprpm 3000\n"
    "fuelperhphour 0.4\noilconsumptionperhour 2\nneg_g_fuel_cutout 1\nmanifoldunits inhg\nweprpm 3000\n"
    "milrpm 2850\nclimbrpm 2650\nidlerpm 600\nmaxweptime 300\nsuperchargetype twospeedwithneutral\n"
    "speed1critalt 5000\nspeed1maxmilboost 1.3\nspeed2efficiencytop 0.85\npropspindirection -1\n"
    "exhaustthrustangle 10\nweptype methanolwater\nmaxsaferpm 3100\n[prop3blade]\ntype propeller\n"
    "propgearratio 0.477\nmaxweptime 20\n";

const char* const kFighterComponents =
    "# parts\n[fuselage]\ntotalmass 3085\ntype airfoil\nsubtype fuselage\nairfoiltype tailsec\nx 0\ny -1\n"
    "mass 900\ninertiaroll 150\ninertiapitch 2500\ninertiayaw 2500\narea 3\nwingchord 4\ndragarea 1.2\n"
    "hitmapcomponent1 fuselage\ndamagelevel1 4000\ndamagelevel4 16000\ncriticalprimary 1\nvisdamage smoke1\n"
    "visdamage smoke2\nvisdamageparent body\n"
    "[leftwing]\ntype airfoil\nsubtype normal\nairfoiltype wing\nx -2.4\nattroll 5\nattpitch 2\nattyaw 1\n"
    "mass 300\narea 9\nwingspan 11\naspectratio 6\nvortexcomponent leftaileron\ninduceddragcomponent3 fuselage\n"
    "blank2_yawendfull 12\nblank1_pitchstart 3\nflappos2cd 0.4\nhorizstabtrimdegup 5\nmaxopenspeed 300mph\n"
    "maxdamagespeed 120kph\nslotairfoiltype bare\nslotdeploytime 7\nhitmapcomponent2 lwing\n"
    "criticalsecondary 2\n"
    "[leftaileron]\ntype airfoil\nsubtype aileron\nairfoiltype wingsection\nx -4.2\ny -0.3\nmass 10\n"
    "controlmin -15\ncontrolmax 20\nairfoiltype nosuch\n"
    "[canopy]\ntype airfoil\nsubtype canopy\ncanopynum 2\nmaxopenspeed 80\nmaxclosespeed 90 m\n"
    "[engine1]\ntype engine\nsubtype engine\nenginetype inline\nengineNumber 1\ntanknum 3\n"
    "propellercomponent prop\noiltankcomponent oil\nradiator2component rad\nfueltank1component tank\n"
    "fuelburncomponent2 fuselage\ngear3ratio 2.5\nreverse1ratio -3\nnumforwardgears 4\ntranstype epicyclic\n"
    "enginesound e.wav\npropairfoil tail\nfueltanktype bag_with_goodselfsealing\ndrivewheel1 lwheel\n"
    "mass 600\nx 0\ny 2\n"
    "[prop]\ntype engine\nsubtype propeller\npropellerdiameter 3.1\nmass 80\ny 3.5\n"
    "[oil]\ntype engine\nsubtype oiltank\nmass 20\n"
    "[tank]\ntype engine\nsubtype fueltank\nmass 250\ninertiaroll 0\n"
    "[lwheel]\ntype gear\nsubtype wheel\nwheelradius 0.35\nstrutlength 0.6\ngearnum 1\nbraketype left\n"
    "contactpointtype tire\ndrivewheel rwheel\ntracknum 2\natspeedkph 50\nmass 40\nz -1.5\nx -1.5\n"
    "[rwheel]\ntype gear\nsubtype trackroad\ngearnum 2\nmass 40\nz -1.5\nx 1.5\n"
    "[gun1]\ntype weaponmount\ntriggertype primary\nconfignum 1\nmountnum 1\nweapon 1\ncollidertype short\n"
    "ammoexplosioncomponent2 fuselage\nposition 1\ngunfiresmokelevel 0.5\njettisonpositions 1 3\nmass 30\n"
    "[pilot]\ntype crew\ncrewposition 1\nmass 90\n"
    "[tow]\ntype towpoint\ntowtype medium\nforce 5000\nspeed 3\n"
    "[haul]\ntype haulpoint\nhaulsound winch.wav\noverridepos 1\n"
    "[ballast]\ntype ballast\nmass 12.5\nairvol 40\nfreeflood 1\ninternalmass 1\ndamagegroupnum 4\n"
    "activateiffail 1\nhulkiffail 1\ndamagelevelfail 30\n"
    "[retyped]\ntype gear\ntype nosuch\ngearnum 3\n";

const char* const kFighterPositions =
    "# crew\nposition 1\ncanopyclosedsoundvolume 0.5\nengineidlevol 0.3\ncanopysound canopy.wav\n"
    "defaultcanopypos 1\nexposedbycanopy 1\nnumberofsecondarygroups 2\ngroupmsg 1 Bombs away\n"
    "groupmsg 3 Rockets\nbombbaydoor 2\nposition 17\nalwaysexposed 1\nposition 2\nhatchsound h.wav\n";

// One text that serves as every file the vehicle names, as the table and as the airfoil files'
// tables, stall and compressibility files.
std::string everyRole()
{
    return std::string("# one file\nmass 5\n[first]\ntype engine\nsubtype engine\nenginetype sec\n"
                       "basehorsepower 900\nbaseairfoil c.in\nstallfile c.in\ncompressibilityfile c.in\n"
                       "stallposaoa_startalpha 14\nmdivneutral 0.7\nposition 1\nhatchsound x.wav\n"
                       "-10 0.5 0.1 0.01\n10.5 0.9 0.2 -0.01\n[second]\ntype airfoil\nairfoiltype first\n"
                       "vortexcomponent first\nmass 7\ninertiayaw 3\n179.9 1 2 3\n[third]\ntype gear\n"
                       "drivewheel second\ngearnum 1\nup10degairfoil c.in\n[]\n[unclosed\ntype crew\n"
                       "key=value\n  indented 4\nnumberofsecondarygroups 9\ngroupmsg 2 Second group\n") +
           format("[fourth]\nx %g\ny %g\nz %g\nmass %g\n", 1e300, -1e-300, 0.1, 3.0);
}

// Line ends and lengths: CRLF, a lone CR, a CR at the very end, lines of 253, 254 and 300
// characters (the rest of a long line is dropped, "[" in it included), and a NUL byte.
std::string lineEnds()
{
    std::string t = "[crlf]\r\ntype ballast\r\nmass 4\r\n[cr]\rmass 6\rx 2\r";
    t += "[long]\n" + std::string("y 1") + std::string(250, ' ') + "\n";            // 253 characters
    t += "z 2" + std::string(251, ' ') + "\n";                                       // 254 characters
    t += "mass 9" + std::string(240, ' ') + "\n[hidden]\nx 5" + std::string(60, 'x') + "\n";
    t += "x 1" + std::string(297, 'q') + "[inside]\n";                               // 300 characters
    t += "[nul]\nmass 2";
    t += '\0';
    t += "ignored\n" + std::string(240, 'n') + '\0' + std::string(30, 'm') + "\n[afternul]\nmass 3\n";
    t += "z 1\r";
    return t;
}

std::string sections(int count)
{
    std::string t;
    for (int i = 0; i < count; ++i)
        t += "[s" + std::to_string(i) + "]\ntype ballast\nmass " + std::to_string(i % 7) + "\n";
    return t;
}

const char* const kOneFileVehicle =
    "componentfile c.in\nenginefile c.in\nairfoilfile c.in\npositionfile c.in\nphysicsversion 1\n";

struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // "v.veh" is the vehicle file
    const char* table;                                        // the table read beside the vehicle
    uint64_t expected;
};

std::vector<Case> cases()
{
    return {
        {"a fighter's files",
         {{"v.veh", kFighterVehicle},
          {"f.air", kFighterAirfoils},
          {"f.eng", kFighterEngines},
          {"f.cmp", kFighterComponents},
          {"f.pos", kFighterPositions},
          {"w.tbl", table(0)},
          {"wu.tbl", table(10)},
          {"wd.tbl", table(-10)},
          {"w.stall", "stallposaoa_startalpha 14\nstallposaoa_fullalpha 18\nclmovement 0.2\nnone 5\n"},
          {"w.mach", "mdivneutral 0.72\nmdivpos10deg 0.7\ncompressclmovement 0.1\n"}},
         "wu.tbl",
         0xdeb6fc3961ef93f9ull},
        {"one file in every role", {{"v.veh", kOneFileVehicle}, {"c.in", everyRole()}}, "c.in", 0x1d0954c67d1e377cull},
        {"line ends and long lines", {{"v.veh", kOneFileVehicle}, {"c.in", lineEnds()}}, "c.in", 0xe104c060e6a6ebfeull},
        {"the most sections", {{"v.veh", kOneFileVehicle}, {"c.in", sections(ML_MAX_SECTIONS)}}, "c.in", 0x78b13049e085a513ull},
        {"one section too many",
         {{"v.veh", kOneFileVehicle}, {"c.in", sections(ML_MAX_SECTIONS + 1)}},
         "c.in",
         0x1cd75c0ea95b42d6ull},
        {"empty files", {{"v.veh", kOneFileVehicle}, {"c.in", ""}}, "c.in", 0x7d7c646c5e1caa1cull},
    };
}

}  // namespace

TEST_F(Model, LoadedDefinitionsStayAsPinned)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.files)
            file(name, text);
        mlReleaseVehicle(vehicle);
        mlInitVehicle(vehicle);
        ASSERT_EQ(mlReadVehicleFile(vehicle, "v.veh", kDir, 0), 0);
        mlAIRFOIL_ENTRY entries[ML_TABLE_ANGLES] = {};
        mlReadAirfoilTable(entries, c.table, kDir);
        mlComputeMassProperties(vehicle);
        const uint64_t got = loaded(vehicle, entries, sizeof entries);
        EXPECT_EQ(got, c.expected) << "0x" << std::hex << got;
        for (const auto& file : c.files)  // no case reads another's files
            std::filesystem::remove(dir.path() + "/vehicles/air/plane/" + file.first);
    }
}

