// Name tags, automatic guns, decals and control permissions: the label rules by distance, side and
// attention, the gun file and a gun's aim and the targets it passes over, the brigade decal file
// and the decal cells, and the control file, whose bad lines are refused.
#include <cmath>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "support/tempdir.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/autogun.h"
#include "imap/src/imap.h"
#include "ogl/font.h"
#include "ogl/oglstate.h"
#include "ogl/pi.h"
#include "veh/vehdecal.h"
#include "veh/vehfx.h"
#include "gr2/gr2anim.h"
#include "veh/vehtag.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class World : public Manager {};

TEST_F(World, LabelsFadeWithDistanceAndShowByRelation) {
  vehVehicle* p = own("Warden_Mk1");
  ASSERT_NE(p, nullptr);
  p->side = 1;
  vehVehicle* v = remote(60, "Warden_Mk1");
  v->side = 1;
  const struct {
    double d;
    float alphaBefore;  // the previous update's opacity
    bool name;
    float alpha;        // before the attention factor
  } cases[] = {{99, 1.0f, true, 1.0f},
               {1499, 0.5f, true, float(1.0 - 1399 / 3900.0)},
               {1500, 0.5f, false, float(1.0 - 1400 / 3900.0)},
               {2050, 0.5f, false, 0.5f},
               {4001, 0.5f, false, 0.0f}};
  for (const auto& c : cases) {
    v->position[0] = p->position[0] + c.d;
    v->tagAlpha = c.alphaBefore;
    v->tagAttention = 1.0f;
    v->tagTime = gameloopTime;  // no time passes: the attention stays 1
    ASSERT_EQ(vehtagUpdateFor(v, p, 0.0f, 90.0f), 0);
    EXPECT_EQ((v->relations & VEH_REL_TAG_NAME) != 0, c.name) << c.d;
    EXPECT_NEAR(v->tagAlpha, c.alpha, 1e-5f) << c.d;
    EXPECT_EQ(v->tagColour == 0xff000000u, c.d > 1500) << c.d;
  }
  // An enemy aircraft in view shows its type line and a ring; an enemy tank shows nothing.
  vehVehicle* air = remote(61, "Falke_A");
  air->side = 2;
  air->position[0] = p->position[0] + 1000;
  air->tagAlpha = 1.0f;
  air->tagAttention = 1.0f;
  air->tagTime = gameloopTime;
  vehtagUpdateFor(air, p, 0.0f, 90.0f);
  EXPECT_EQ(air->relations & 0x1fu, VEH_REL_TAG_TYPE | VEH_REL_TAG_RING);
  EXPECT_NEAR(air->tagRing, std::sqrt(1000.0) / 77.45966692414834, 1e-5);
  vehVehicle* enemy = remote(62, "Panzerwagen_1");
  enemy->side = 2;
  enemy->position[0] = p->position[0] + 50;
  enemy->tagAlpha = 1.0f;
  vehtagUpdateFor(enemy, p, 0.0f, 90.0f);
  EXPECT_EQ(enemy->relations & 0x1fu, 0u);
  // Attention: looking away for 5 s empties it; looking back fills it in 10 s.
  v->position[0] = p->position[0] + 50;
  v->tagAttention = 1.0f;
  v->tagTime = gameloopTime - 5000;
  vehtagUpdateFor(v, p, 80.0f, 90.0f);
  EXPECT_FLOAT_EQ(v->tagAttention, 0.0f);
  v->tagTime = gameloopTime - 5000;
  vehtagUpdateFor(v, p, 10.0f, 90.0f);
  EXPECT_FLOAT_EQ(v->tagAttention, 0.5f);
  EXPECT_EQ(vehtagUpdateFor(nullptr, p, 0, 90), -1);
  EXPECT_EQ(vehtagUpdateFor(v, nullptr, 0, 90), 0);
}

// The tags are drawn with the default material current, whatever the world drew before them; the
// world matrix and the lighting are given back as they were.
TEST_F(World, TagsDrawWithTheDefaultMaterial) {
  vehVehicle* p = own("Warden_Mk1");
  ASSERT_NE(p, nullptr);
  const int savedDefault = oglState.defaultMaterial;
  const int fallback = piCreateMaterial(nullptr), last = piCreateMaterial(nullptr);
  ASSERT_GE(fallback, 0);
  ASSERT_GE(last, 0);
  piSetDefaultMaterialIndex(fallback);
  ASSERT_EQ(piSetMaterial(last), 1);  // the last model's material
  const uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  EXPECT_EQ(vehtagDraw(), 0);
  EXPECT_EQ(piGetCurrentMaterial(), fallback);
  EXPECT_EQ(piGetRenderState(PI_RS_LIGHTING), lighting);
  piSetDefaultMaterialIndex(savedDefault);
  piReleaseMaterial(last);
  piReleaseMaterial(fallback);
}

TEST_F(World, LabelColoursModesAndTexts) {
  vehVehicle* p = own("Warden_Mk1");
  p->side = 1;
  vehVehicle* v = remote(63, "Warden_Mk1");
  v->side = 1;
  // The settings' defaults (0xBBGGRR): friends blue, squad mates white, enemies red.
  EXPECT_EQ(vehtagColourWord(v, p), 0xffff0000u);
  v->relations |= VEH_REL_SQUADMATE;
  EXPECT_EQ(vehtagColourWord(v, p), 0xffffffffu);
  v->rank = 1;
  EXPECT_EQ(vehtagColourWord(v, p), 0xff00ff00u);  // rank 1 is green
  v->side = 2;
  EXPECT_EQ(vehtagColourWord(v, p), 0xff0000ffu);
  float r = 0, g = 0, b = 0;
  vehtagGetColour(v, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_EQ(vehtagIsFriendly(v), 0);
  // Modes: 3 and -1 give 0; the key cycles 2 to 0 and stores the setting.
  vehtagSetMode(3);
  EXPECT_EQ(vehtagGetMode(), 0);
  vehtagSetMode(unsigned(-1));
  EXPECT_EQ(vehtagGetMode(), 0);
  vehtagSetMode(2);
  vehtagCycleMode(0);
  EXPECT_EQ(vehtagGetMode(), 2);
  vehtagCycleMode(1);
  EXPECT_EQ(vehtagGetMode(), 0);
  // Blinking for 30 s, and stopped by 0.
  vehtagShowUntil(v, 30000);
  EXPECT_EQ(v->tagShowUntil, gameloopTime + 30000);
  vehtagShowUntil(v, 0);
  EXPECT_EQ(v->tagShowUntil, 0);
  vehtagShowUntil(nullptr, 10);
  // A label text of 127 characters is drawn, six vertices a character; one of 128 or more is not.
  std::vector<uint8_t> glyphs(FONT_WIDE_FILE_BYTES, 0);
  glyphs[4] = 24;  // the line height
  ASSERT_EQ(fontUseGlyphBytes(-1, glyphs.data(), glyphs.size()), 1);
  static piLVERTEX vertices[1024];
  EXPECT_EQ(vehtagTextVertices(L"Baker", vertices, 1024), 30);
  EXPECT_EQ(vehtagTextVertices(std::wstring(127, L'a').c_str(), vertices, 1024), 762);
  EXPECT_EQ(vehtagTextVertices(std::wstring(128, L'a').c_str(), vertices, 1024), 0);
  EXPECT_EQ(vehtagTextVertices(L"", vertices, 1024), 0);
  fontReset();
}

TEST_F(World, TheGunFileWithItsGuards) {
  const int guns = autogunReadText(
      "# comment\n"
      "/ another\n"
      "x\n"
      "group 3\n"
      "UK_AC,_FIGHTER\n"
      "group 200\n"       // out of range: its entries go nowhere
      "UK_GV,_TANK\n"
      "autoguns\n"
      "1,1,aagun,gun_2pdr,aa.lst,2,0.5,4,50,5,10,2500,3,1,2,0,fire.wav,reload.wav,30,45\n"
      "40,1,aagun,gun_2pdr\n"    // type out of range
      "2,12,aagun,gun_2pdr\n"    // country out of range
      "3,2, big gun ,mg_303\n");  // stops at the first missing field; words cut at a blank
  EXPECT_EQ(guns, 2);
  const WEAPON_SPEC* g3 = autogunGetGroup(3);
  ASSERT_NE(g3, nullptr);
  EXPECT_NE(g3[0].wCategory, 0);
  EXPECT_EQ(g3[1].wCategory, 0);
  EXPECT_EQ(autogunGetGroup(128), nullptr);
  const AUTOGUN_ENTRY& e = autogunGetType(1)->entries[1];
  ASSERT_TRUE(e.present);
  EXPECT_STREQ(e.model, "aagun");
  EXPECT_NEAR(e.maxSpread, 2 * 0.0174533, 1e-6);
  EXPECT_FLOAT_EQ(e.range, 2500);
  EXPECT_EQ(e.groups[0], 3);
  EXPECT_NEAR(e.traverseRate, 45 * 0.0174533, 1e-5);
  const AUTOGUN_ENTRY& short3 = autogunGetType(3)->entries[2];
  EXPECT_TRUE(short3.present);
  EXPECT_STREQ(short3.model, "big");
  EXPECT_FLOAT_EQ(short3.range, 0);
  EXPECT_FALSE(autogunGetType(2)->entries[1].present);
}

TEST_F(World, AGunTurnsWithinItsArcAndLeadsACrossingTarget) {
  AUTOGUN gun{};
  gun.halfArc = float(45 * 0.0174533);
  gun.centre = 0;
  gun.leftLimit = -gun.halfArc;
  gun.rightLimit = gun.halfArc;
  // A 90-degree gun facing north stays within 45 degrees of north; a 360-degree one is free.
  EXPECT_NEAR(autogunClampHeading(&gun, 1.0), gun.halfArc, 1e-6);
  EXPECT_NEAR(autogunClampHeading(&gun, -1.0), -gun.halfArc, 1e-6);
  EXPECT_NEAR(autogunClampHeading(&gun, 0.3), 0.3, 1e-9);
  gun.halfArc = float(3.14159);
  EXPECT_NEAR(autogunClampHeading(&gun, 3.0), 3.0, 1e-9);
  // Turning goes the short way round +-pi, at the rate; a negative rate is instant.
  EXPECT_NEAR(autogunTurn(3.0, -3.0, 1.0, 0.1, true), 3.1, 1e-9);
  EXPECT_NEAR(autogunTurn(3.1, -3.1, 1.0, 1.0, true), -3.1, 1e-9);
  EXPECT_NEAR(autogunTurn(0.0, 1.0, -1.0, 0.1, false), 1.0, 1e-9);
  // The lead of a round at a target crossing left to right lies ahead of it and across the aim.
  weapWeapon weapon;
  static weapAmmoType ammo{};
  ammo.velocity = 800;
  ammo.bc = 0;  // no drag
  ammo.lifetime = 5;
  weapon.beltAmmo[0][0] = &ammo;
  gun.weapon = &weapon;
  const double target[3] = {0, 1000, 0}, velocity[3] = {100, 0, 0}, aim[3] = {0, 1000, 0};
  autogunLead(&gun, aim, target, velocity, nullptr);
  EXPECT_GT(gun.lead[0], 100.0f);
  EXPECT_LT(gun.lead[0], 160.0f);
  EXPECT_NEAR(gun.lead[1], 0.0f, 1e-3f);
  // Without a lifetime no flight is simulated and the lead stays.
  ammo.lifetime = 0;
  gun.lead[0] = 7;
  autogunLead(&gun, aim, target, velocity, nullptr);
  EXPECT_NEAR(gun.lead[0], 7.0f, 1e-3f);
}

TEST_F(World, AGunsSpreadFollowsTheTargetsCrossingAndItsOwnAimError) {
  AUTOGUN gun{};
  AUTOGUN_ENTRY e{};
  e.crossingFactor = 50;
  e.aimErrorFactor = 5;
  const double north[3] = {0, 1000, 0}, up[3] = {0, 0, 1000};
  const float step = 0.01f;
  const struct {
    const double* line;
    double velocity[3];
    double heading;  // of the gun's aim, degrees
    float added;     // in steps
  } cases[] = {
      {north, {0, -10, 0}, 0, 0.0f},    // straight at the gun, aimed at it
      {north, {20, 0, 0}, 0, 0.4f},     // crossing at 20 m/s over a factor of 50
      {north, {20, -30, 0}, 0, 0.4f},   // only the part across the line counts
      {north, {0, 0, -10}, 0, 0.2f},    // diving across the line
      {up, {0, 0, 15}, 0, 0.3f},        // along a vertical line no plane is defined: the vertical counts
      {north, {0, 0, 0}, 10, 2.0f},     // aimed 10 degrees off over a factor of 5 degrees
      {north, {20, 0, 0}, -5, 1.4f},    // both
  };
  for (const auto& c : cases) {
    gun.heading = float(c.heading * 0.0174533);
    gun.elevation = 0;
    const double* l = c.line;
    if (l == up) gun.elevation = float(3.14159265 / 2);
    EXPECT_NEAR(autogunSpreadTerms(&gun, e, l, c.velocity, step), c.added * step, 1e-5f)
        << c.velocity[0] << " " << c.velocity[1] << " " << c.velocity[2] << " " << c.heading;
  }
  e.crossingFactor = e.aimErrorFactor = 0;  // both terms off
  EXPECT_EQ(autogunSpreadTerms(&gun, e, north, cases[1].velocity, step), 0.0f);
}

TEST_F(World, AGunsAimOffsetCirclesTheTargetAndItsModelFollowsTheAim) {
  AUTOGUN gun{};
  AUTOGUN_ENTRY e{};
  e.maxSpread = 0.05f;
  const double line[3] = {0, 1000, 0};
  // A fresh target: across the line of sight and upward, at the widest spread.
  gun.freshTarget = 1;
  for (int i = 0; i < 20; ++i) {
    autogunDrawAimOffset(&gun, e, line, 5000);
    const float* o = gun.aimOffset;
    EXPECT_NEAR(std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]), 1000 * std::sin(0.05), 1e-2);
    EXPECT_NEAR(o[1], 0.0f, 1e-3f);
    EXPECT_GE(o[2], 0.0f);
    EXPECT_GE(gun.nextOffsetTime, 5000 + 500 - 999);
    EXPECT_LE(gun.nextOffsetTime, 5000 + 500 + 999);
  }
  // Later within the current spread; a continuous gun forgets the fresh target at once.
  gun.spread = 0.01f;
  gun.freshTarget = 0;
  for (int i = 0; i < 20; ++i) {
    autogunDrawAimOffset(&gun, e, line, 5000);
    const float* o = gun.aimOffset;
    EXPECT_LE(std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]), 1000 * std::sin(0.01) + 1e-3);
  }
  e.continuous = 1;
  gun.freshTarget = 1;
  autogunDrawAimOffset(&gun, e, line, 5000);
  EXPECT_EQ(gun.freshTarget, 0);

  // The model: its traverse joint turns by the heading off the mount's centre, its elevation
  // joint by the elevation, downward positive.
  OBJECT* root = node(nullptr, "aagun0");
  OBJECT* traverse = node(root, "aitrave", OBJECT_DOF);
  OBJECT* elevate = node(traverse, "aielev", OBJECT_DOF);
  static OBDOF joints[2];
  joints[0] = OBDOF{};
  joints[1] = OBDOF{};
  joints[0].id = 144;
  joints[1].id = 143;
  traverse->dof = &joints[0];
  elevate->dof = &joints[1];
  gun.model = root;
  gun.centre = 0.5f;
  gun.heading = 0.8f;
  gun.elevation = 0.2f;
  autogunPoseModel(&gun);
  EXPECT_TRUE(joints[0].flags & OBDOF_DIRECT);
  EXPECT_TRUE(joints[1].flags & OBDOF_DIRECT);
  EXPECT_NEAR(joints[0].directMatrix.e[0], std::cos(0.3f), 1e-5f);
  EXPECT_NEAR(joints[1].directMatrix.e[10], std::cos(0.2f), 1e-5f);
  traverse->dof = elevate->dof = nullptr;
}

TEST_F(World, TheDemoBunkerCarriesItsGun) {
  // The weapon types and the gun file, as start-up reads them.
  weapLoadAmmoTypes();
  ASSERT_EQ(weapLoadWeapons(), 0);
  autogunInit();
  obMgrLoadModel("models\\aagun.flt", 1);
  OBJECT* bunker = fltLoadModel("terrain\\bld\\bunker_a.flt", 1.0f, 1);
  ASSERT_NE(bunker, nullptr);
  // The placed building's record holds its drawn level, and the mount within it.
  OBJECT* drawn = nullptr;
  obFindSubObject(&drawn, bunker, "lod1");
  ASSERT_NE(drawn, nullptr);
  static trnCDTerrainObject record;
  record = trnCDTerrainObject{};
  record.object = drawn;
  record.country = 4;
  ASSERT_EQ(autogunCreate(&record), 1);
  const AUTOGUN* gun = static_cast<const AUTOGUN*>(record.autogun);
  ASSERT_NE(gun, nullptr);
  // The mount's description: all round, up to 80 and down to 5 degrees.
  EXPECT_NEAR(gun->halfArc, 180 * 0.0174533, 1e-4);
  EXPECT_NEAR(gun->maxElevation, 80 * 0.0174533, 1e-4);
  EXPECT_NEAR(gun->minElevation, -5 * 0.0174533, 1e-4);
  EXPECT_NE(gun->fireDof, nullptr);
  EXPECT_NE(gun->viewDof, nullptr);
  EXPECT_EQ(gun->country, 4);
  // The gun stands on the bunker's flat top, 4 m above the building's origin, not inside it.
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  EXPECT_NEAR(gun->position[2] - (o ? o->z : 0.0), 4.0, 1e-4);
  autogunDestroy(&record.autogun);
  EXPECT_EQ(record.autogun, nullptr);
  obFreeTreeNodes(bunker);
  weapShutdown();
}

TEST_F(World, AGunsMountGoesWithItsPlacedBuilding) {
  // A mount joint 1 m east, 2 m north and 4 m up (drawn heights run down) in a building placed
  // turned a quarter round at 100, 200 and 30 m up (drawn -30), the world origin at 1000, 2000, 50.
  static OBDOF joint;
  joint = OBDOF{};
  obMatrixIdentity(&joint.fromLocal);
  joint.fromLocal.e[12] = 1;
  joint.fromLocal.e[13] = 2;
  joint.fromLocal.e[14] = -4;
  OBJECT locate{};
  locate.dof = &joint;
  locate.matrix = obMatrixRotation(2, 1.5707963f);
  locate.matrix.e[12] = 100;
  locate.matrix.e[13] = 200;
  locate.matrix.e[14] = -30;
  const FLOAT64VECTOR origin{1000, 2000, 50};
  // The parent's first vertex was sunk 0.5 m by the placement; a parent without vertices none.
  piUNIFIED_VERTEX loaded[1] = {}, placed[1] = {};
  placed[0].z = 0.5f;
  OBJECT parent{};
  parent.vertexCount = 1;
  parent.vertices = loaded;
  parent.verticesOwn = placed;
  const OBJECT group{};
  // Since the building was placed the world origin moved 4800 m east and 10 m up: the drawn frame
  // moved the other way, and the building's matrices did not follow.
  const float moved[3] = {-4800, 0, 10};
  const struct {
    const OBJECT* parent;
    const float* moved;
    double east, altitude;
  } cases[] = {{&parent, nullptr, 1100, 50 + 34 - 0.5},
               {&group, nullptr, 1100, 50 + 34},
               {nullptr, nullptr, 1100, 50 + 34},
               {&group, moved, 1100 - 4800, 50 + 34 - 10}};
  for (const auto& c : cases) {
    float mount[16];
    double position[3];
    autogunMountMatrix(&locate, c.parent, &origin, c.moved, mount, position);
    // The joint's offset turns with the building: sqrt(5) m from its origin, and the mount faces
    // the way the building does.
    EXPECT_NEAR(std::hypot(position[0] - c.east, position[1] - 2200), std::sqrt(5.0), 1e-4) << c.east;
    EXPECT_NEAR(std::atan2(mount[4], mount[5]), std::atan2(locate.matrix.e[4], locate.matrix.e[5]), 1e-5);
    EXPECT_NEAR(position[2], c.altitude, 1e-4);
  }
  EXPECT_EQ(autogunParentShift(&group), 0.0);
}

TEST_F(World, BrigadeDecalsAndCells) {
  qx3test::TempDir dir;
  dir.write("vehicles/brigadedecals.xml",
            "<root>"
            "<brigade id='5' name='Fifth'><decal category='Ground' texture='a.dds' row='1' col='2'/>"
            "<decal category='ground' texture='a.dds' row='2' col='2'/></brigade>"
            "<brigade id='0'><decal category='ground' texture='a.dds' row='1' col='1'/></brigade>"
            "<brigade id='6'><decal category='ground' texture='a.dds' row='9' col='1'/>"
            "<decal category='ground' texture='../x.dds' row='1' col='1'/></brigade>"
            "<decal category='ground' texture='a.dds' row='1' col='1'/>"
            "</root>");
  // Without an atlas the decals are dropped: every brigade is empty.
  const std::string demo = fileGetDataPrefix();
  fileSetDataPrefix((dir.path() + "/").c_str());
  EXPECT_EQ(vehdecalReadBrigades("vehicles/brigadedecals.xml"), 0);
  EXPECT_EQ(vehdecalFindBrigade(5), nullptr);
  EXPECT_EQ(vehdecalReadBrigades("vehicles/none.xml"), 1);
  fileSetDataPrefix(demo.c_str());
  // The categories by word, ignoring case.
  EXPECT_EQ(vehdecalCategoryOf("AIR"), weapSpecFromCategoryName("AC_").wCategory);
  EXPECT_EQ(vehdecalCategoryOf("boat"), -1);
  // The call sign's cell: "A" on 64 cells is cell 21; an empty one cell 0.
  EXPECT_EQ(vehdecalIndividualCell("A", 64), 21);
  EXPECT_EQ(vehdecalIndividualCell("", 64), 0);
  EXPECT_EQ(vehdecalGetPersonalTexture(0), -1);
}

TEST_F(World, ControlPermissionsByPosition) {
  const struct {
    const char* text;
    const char* control;
    int position;
    int allowed;
  } cases[] = {
      {"position 1\ncontrol gearhandle\n", "gearhandle", 0, 1},
      {"position 1\ncontrol gearhandle\n", "gearhandle", 1, 0},
      {"control gearhandle\nposition 2\n", "gearhandle", 1, 0},  // before any position: ignored
      {"position 17\ncontrol fire\n", "fire", 16, 1},
      {"position 18\ncontrol fire\n", "fire", 17, 0},             // beyond 17: ignored
      {"position 0\ncontrol fire\n", "fire", 0, 0},
      {"position -3\ncontrol fire\n", "fire", 0, 0},
      {"# position 1\nposition 1 \ncontrol\ncontrol fire\n", "fire", 0, 1},
  };
  for (const auto& c : cases) {
    vehanimReadControlText(c.text);
    EXPECT_EQ(vehanimIsControlAllowed(c.control, c.position), c.allowed) << c.text;
  }
  // The demo tank's file: the driver drives; the gunner, who has the sight, fires the main gun.
  ASSERT_EQ(vehanimLoadControlFile(type("Warden_Mk1")), 0);
  EXPECT_EQ(vehanimIsControlAllowed("gas", 0), 1);
  EXPECT_EQ(vehanimIsControlAllowed("gas", 1), 0);
  EXPECT_EQ(vehanimIsControlAllowed("primarytrigger", 0), 0);
  EXPECT_EQ(vehanimIsControlAllowed("primarytrigger", 1), 1);
  EXPECT_EQ(vehanimLoadControlFile(nullptr), 1);
}

TEST_F(World, ControlActionsByPositionAndAbility) {
  vehanimReadControlText("position 1\ncontrol gearhandle\ncontrol aileron\ncontrol leftbrake\ncontrol turret\n");
  auto handler = [](int, uint32_t, const imapHandlerInfo*) { return 0; };
  const VEH_CONTROL_ACTION gear{"gearhandle", 1, handler, 0, 1};
  const VEH_CONTROL_ACTION aileron{"aileron", 3072, handler, 1, 5};
  const VEH_CONTROL_ACTION brake{"leftbrake", 3076, handler, 1, 4};
  const VEH_CONTROL_ACTION turret{"turret", 3085, handler, 1, 2};
  const struct {
    const VEH_CONTROL_ACTION* row;
    int value, position;
    float ability;
    int incapacitated;
    bool pass;
    int out;
  } cases[] = {
      {&gear, 1, 0, 1.0f, 0, true, 0},       // a press reaches its handler with 0
      {&gear, 0, 0, 1.0f, 0, false, 0},      // ... only when pressed
      {&gear, 1, 1, 1.0f, 0, false, 1},      // seat 1 may not raise the gear
      {&gear, 1, 0, 1.0f, 1, false, 1},      // blocked while incapacitated
      {&aileron, 1000, 0, 0.5f, 0, true, 500},
      {&aileron, 1000, 0, 1.0f, 1, true, 0},
      {&brake, 200, 0, 1.0f, 1, true, -1000},
      {&turret, 700, 0, 1.0f, 1, true, 0},
      {&turret, 700, 0, 0.2f, 0, true, 700},
  };
  for (const auto& c : cases) {
    bool pass = false;
    const int out = vehanimControlValue(*c.row, c.value, c.position, c.ability, c.incapacitated, &pass);
    EXPECT_EQ(pass, c.pass) << c.row->name << " " << c.value;
    if (pass) {
      EXPECT_EQ(out, c.out) << c.row->name << " " << c.value;
    }
  }
}

TEST_F(World, AGunLooksForThePlayersVehicleAtTheCornersOfItsBox) {
  // A gun at the origin looking out to 1000 m between level and 30 degrees up, all round.
  static AUTOGUN_TYPE gunType{};
  gunType.entries[4].range = 1000;
  AUTOGUN gun{};
  gun.type = &gunType;
  gun.country = 4;
  gun.minElevation = 0;
  gun.maxElevation = 0.5f;
  gun.halfArc = 3.14159f;
  vehVehicle* p = own("Warden_Mk1");
  ASSERT_NE(p, nullptr);
  giveModel(p);
  // The base point lies 5 m below the gun, 100 m out: below its lowest elevation.
  VEH_PHYS_MOTION m{};
  m.position[1] = 100;
  m.position[2] = -5;
  vehPhysics().setMotion(p->ml, m);
  p->model->box[2] = -6.0f;  // the box reaches 6 m above the base (the model frame's z runs down)
  p->model->box[5] = 1.0f;
  double distance = 0;
  // A corner of the box above the gun's level: the player's own vehicle is engaged.
  EXPECT_EQ(autogunEngage(&gun, p, &distance, false), 1);
  // Another vehicle at the same place is looked for at its base only.
  vehVehicle* other = remote(70, "Warden_Mk1");
  giveModel(other);
  other->model->box[2] = -6.0f;
  other->target[1] = 100;
  other->target[2] = -5;
  EXPECT_EQ(autogunEngage(&gun, other, &distance, false), 0);
  EXPECT_NEAR(distance, std::sqrt(100.0 * 100 + 25), 1e-9);
  // Out of range fails at once; a point at the gun's own view point counts as level.
  other->target[1] = 1001;
  other->target[2] = 0;
  EXPECT_EQ(autogunEngage(&gun, other, &distance, false), 0);
  other->target[1] = 0;
  EXPECT_EQ(autogunEngage(&gun, other, &distance, false), 1);
  EXPECT_EQ(distance, 0.0);
}

TEST_F(World, AGunsSpreadTightensAtOnceWithoutATime) {
  AUTOGUN_ENTRY e{};
  e.maxSpread = 0.05f;
  e.minSpread = 0.01f;
  const struct {
    float time, dt, step;
  } cases[] = {{4.0f, 0.5f, 0.005f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.02f, 0.04f}, {0.0f, 0.0f, 0.04f}, {-1.0f, 0.1f, 0.04f}};
  for (const auto& c : cases) {
    e.tightenTime = c.time;
    EXPECT_NEAR(autogunSpreadStep(e, c.dt), c.step, 1e-7f) << c.time << " " << c.dt;
  }
}

TEST_F(World, AGunLeadsATargetByItsAcceleration) {
  // A target moving east and turning north keeps its acceleration's length, turned with it.
  double velocity[3] = {10, 0, 0}, acceleration[3] = {0, 10, 0};
  autogunStepTarget(velocity, acceleration, 0.05);
  EXPECT_NEAR(velocity[1], 0.5, 1e-12);
  EXPECT_NEAR(std::hypot(acceleration[0], acceleration[1]), 10.0, 1e-9);
  EXPECT_LT(acceleration[0], 0.0);  // it turned further round, past north
  // Speeding up along its course: the lead reaches farther ahead than for the steady target.
  weapWeapon weapon;
  static weapAmmoType ammo{};
  ammo.velocity = 800;
  ammo.lifetime = 5;
  weapon.beltAmmo[0][0] = &ammo;
  AUTOGUN steady{}, speeding{};
  steady.weapon = speeding.weapon = &weapon;
  const double target[3] = {0, 1000, 0}, crossing[3] = {100, 0, 0}, aim[3] = {0, 1000, 0};
  const double faster[3] = {-50, 0, 0};  // +50 m/s^2 east: the stored form runs the other way
  autogunLead(&steady, aim, target, crossing, nullptr);
  autogunLead(&speeding, aim, target, crossing, faster);
  EXPECT_GT(speeding.lead[0], steady.lead[0] + 10.0f);
}

TEST_F(World, TheScanPassesOverBurningVehiclesAndDeadSoldiers) {
  // A tank on fire, and one whose fuel burns on any of its engines.
  vehVehicle* tank = remote(71, "Warden_Mk1");
  EXPECT_FALSE(autogunIgnoresTarget(tank));
  tank->anim.stateFlags |= VEH_ANIM_TANKFIRE;
  EXPECT_TRUE(autogunIgnoresTarget(tank));
  vehVehicle* lorry = remote(73, "Warden_Mk1");
  VEH_FX_SLOT* fx = vehfxSlot(lorry);
  ASSERT_NE(fx, nullptr);
  for (int engine = 0; engine < VEH_FX_ENGINES; ++engine) {
    EXPECT_FALSE(autogunIgnoresTarget(lorry)) << engine;
    fx->fuelFireOn[engine] = 1;
    EXPECT_TRUE(autogunIgnoresTarget(lorry)) << engine;
    fx->fuelFireOn[engine] = 0;
  }
  // Another player's soldier, by his model's animation: alive, then dying.
  vehVehicle* man = remote(72, "UK_Rifleman");
  EXPECT_FALSE(autogunIgnoresTarget(man));  // no model to say otherwise
  man->rebuildModel = 1;
  vehmainUpdate();
  ASSERT_NE(man->model, nullptr);
  gr2AnimModel* body = gr2AnimGetModel(man->model->root);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(autogunIgnoresTarget(man));
  body->death = 1;
  EXPECT_TRUE(autogunIgnoresTarget(man));
}

TEST_F(World, LabelsStandOverTheModelsTop) {
  const float eye[3] = {0, 0, 0};
  const struct {
    int category;
    float top, radius;  // radius < 0: no model
    float x;            // the anchor 100 m ahead (x) before the pull
    float anchor[3];    // after
    float distance;
  } cases[] = {
      {VEH_TYPE_GROUND, 0, -1, 100, {99, 0, 0}, 99},                  // no model: 1 m towards the eye
      {VEH_TYPE_GROUND, 2.5f, 4, 100, {96, 0, 0}, 96},                // the radius
      {VEH_TYPE_GROUND, 2.5f, 4, 17, {17 - 4 * 17 / 34.0f, 0, 0}, 17 - 4 * 17 / 34.0f},  // near: scaled by D / (30 + r)
      {VEH_TYPE_GROUND, 20, 10, 40, {40 - 10 * 40 / 50.0f, 0, 0}, 40 - 10 * 40 / 50.0f}, // tall: m = 2h + r
      {VEH_TYPE_SEA, 6, 12, 100, {100, 0, 6}, std::sqrt(100.0f * 100 + 36)},               // a ship: lowered, not pulled
  };
  for (const auto& c : cases) {
    float a[3] = {c.x, 0, 0};
    const float d = vehtagAnchor(a, eye, c.category, c.top, c.radius);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], c.anchor[i], 1e-4f) << c.category << " " << c.x << " " << i;
    EXPECT_NEAR(d, c.distance, 1e-3f) << c.category << " " << c.x;
  }
  EXPECT_FLOAT_EQ(vehtagLineHeight(VEH_TYPE_GROUND, 1.0f, true, 2.5f), 2.8f);  // over the top
  EXPECT_FLOAT_EQ(vehtagLineHeight(VEH_TYPE_GROUND, 4.0f, true, 2.5f), 4.0f);
  EXPECT_FLOAT_EQ(vehtagLineHeight(VEH_TYPE_GROUND, 1.0f, false, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(vehtagLineHeight(VEH_TYPE_AIR, 2.0f, true, 9.0f), 3.0f);
  EXPECT_FLOAT_EQ(vehtagLineHeight(VEH_TYPE_SEA, 0.5f, true, 9.0f), 0.5f);
}

}  // namespace
