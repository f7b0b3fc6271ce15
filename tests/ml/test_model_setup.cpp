// The model set-up on small hand-made trees: joined meshes pair their shared vertices, the tow
// hitch, seats and wheel radii are indexed, contact points shown only with damage stay out of the
// contact table and rebuild with it, the own vehicle's sight glasses draw themselves, and a
// reflector glass maps the eye's reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "ob/ob.h"

namespace {

// A copy of a text in the object store's allocation (the store frees it with the record).
char* text(const char* t)
{
    if (!t)
        return nullptr;
    char* out = static_cast<char*>(memAlloc(int(std::strlen(t) + 1)));
    std::memcpy(out, t, std::strlen(t) + 1);
    return out;
}

OBJECT* node(OBJECT* parent, const char* name, uint32_t kind, const char* description = nullptr)
{
    OBJECT* o = obNewObject();
    std::snprintf(o->name, sizeof o->name, "%s", name);
    o->flags = (o->flags & ~uint32_t(OBJECT_NOTOBJECT)) | kind | OBJECT_VISIBLE;
    o->text = text(description);
    if (parent)
        obAppendChild(parent, o);
    return o;
}

// A triangle in the plane z = 0 (normal up) with its corners at the given x, y.
OBJECT* triangle(OBJECT* parent, const char* name, const float xy[3][2], const char* description = nullptr)
{
    OBJECT* t = nullptr;
    obNewMesh(&t, name, 3, 1);
    t->flags |= OBJECT_VISIBLE;
    for (int i = 0; i < 3; ++i) {
        float* v = reinterpret_cast<float*>(reinterpret_cast<char*>(t->vertices) + 40 * i);
        v[0] = xy[i][0];
        v[1] = xy[i][1];
        v[2] = 0;
        t->indices[i] = uint16_t(i);
    }
    t->faceNormals[0] = 0, t->faceNormals[1] = 0, t->faceNormals[2] = 1;
    t->text = text(description);
    obMatrixIdentity(&t->matrix);
    if (parent)
        obAppendChild(parent, t);
    return t;
}

OBJECT* joint(OBJECT* parent, const char* name, const char* description)
{
    OBJECT* j = node(parent, name, OBJECT_DOF, description);
    j->dof = memAlloc(int(sizeof(OBDOF)));
    std::memset(j->dof, 0, sizeof(OBDOF));
    return j;
}

void release(mlObjectData& d)
{
    mlFreeModelTables(&d);
    obFreeTreeNodes(d.root);
}

TEST(ModelSetup, JoinedMeshesPairTheirSharedVerticesAndDamageHidesContactPoints)
{
    obStoreInit();
    OBJECT* root = node(nullptr, "boat", OBJECT_GROUP);
    const float deck[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    const float hull[3][2] = {{5, 5}, {0, 1.005f}, {1, 0}};
    // The first tag names no part: its record stays empty; the second pairs two of three corners.
    triangle(root, "deck", deck, "connected nosuchpart\r\nconnected hullside");
    triangle(root, "hullside", hull);
    triangle(root, "tread", deck, "trackmove 2 0.5\r\ntrackmove 7 0");
    OBJECT* collider = node(root, "linecollider", OBJECT_GROUP);
    joint(collider, "pointco", "pointcollide1\n0,0,1\nvisdamage=lwing\nspike");
    OBJECT* hidden = joint(collider, "pointco", "pointcollide2\n0,0,1\nvisdamageon=lwing");
    joint(collider, "wcontac", "wcontact1\n0,0,1");
    // Tow hitches of two kinds (the heavier one counts), seats beyond the sixteenth left out, and
    // wheel radii by instance (instance 40 is none of the table's).
    OBJECT* light = joint(root, "hitchli", "hitchlight1");
    OBJECT* medium = joint(root, "hitchme", "hitchmedium1");
    for (int i = 0; i < 17; ++i)
        joint(root, "fpsseat", "fpsseat1");
    joint(root, "wrotate", "wrotate3\n0,0,1\nradius 0.45");
    joint(root, "wrotate", "wrotate41\n0,0,1\nradius 0.9");
    mlObjectData d{};
    d.root = root;
    ASSERT_EQ(mlSetupVehicleModel(&d, nullptr, 0), 0);

    EXPECT_EQ(d.hitch, medium);
    EXPECT_EQ(d.hitchClass, 2);
    EXPECT_NE(d.hitch, light);
    EXPECT_EQ(d.seatCount, 16u);
    EXPECT_FLOAT_EQ(d.jointRadius[2], 0.45f);
    for (int i = 0; i < 32; ++i) {
        if (i != 2) {
            EXPECT_FLOAT_EQ(d.jointRadius[i], 0.0f) << i;
        }
    }

    ASSERT_EQ(d.connectionCount, 2);
    EXPECT_EQ(d.connections[0].node, nullptr);
    EXPECT_EQ(d.connections[1].partner->name, std::string("hullside"));
    ASSERT_EQ(d.connections[1].pairCount, 2);
    const int pairs[2][2] = {{1, 2}, {2, 1}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(d.connections[1].pairs[k][0], pairs[k][0]);
        EXPECT_EQ(d.connections[1].pairs[k][1], pairs[k][1]);
    }
    ASSERT_EQ(d.trackMoverCount, 2);
    EXPECT_EQ(d.trackMovers[0].track, 2);
    EXPECT_FLOAT_EQ(d.trackMovers[0].scroll, 2.0f);
    EXPECT_EQ(d.trackMovers[1].track, 0) << "tracks are 1..4";
    EXPECT_FLOAT_EQ(d.trackMovers[1].scroll, 0.0f);

    // The point shown only with damage gives no record; the others keep their part and spike.
    ASSERT_EQ(d.contactCount, 2);
    EXPECT_STREQ(d.contacts[0].visualDamage, "lwing");
    EXPECT_EQ(d.contacts[0].spike, 1);
    EXPECT_EQ(d.contacts[1].spike, 0);
    EXPECT_FALSE(hidden->flags & OBJECT_VISIBLE);
    // Damage shows it: the table is built again with it.
    hidden->flags2 &= ~0x04000000u;
    d.rebuildContacts = 1;
    EXPECT_EQ(mlRebuildContactTable(&d), 0);
    EXPECT_EQ(d.contactCount, 3);
    EXPECT_EQ(d.rebuildContacts, 0);
    EXPECT_EQ(mlRebuildContactTable(nullptr), 1);
    release(d);
}

// Damage that hides a contact point flags the table; the next frame of the vehicle builds it again
// without the point.
TEST(ModelSetup, ADamagedContactPointLeavesTheTableAtTheNextFrame)
{
    obStoreInit();
    OBJECT* root = node(nullptr, "car", OBJECT_GROUP);
    OBJECT* collider = node(root, "linecollider", OBJECT_GROUP);
    OBJECT* front = joint(collider, "pointco", "pointcollide1\n0,0,1\nvisdamage=bumper");
    OBJECT* rear = joint(collider, "pointco", "pointcollide2\n0,0,1");
    mlObjectData d{};
    d.root = root;
    ASSERT_EQ(mlSetupVehicleModel(&d, nullptr, 0), 0);
    ASSERT_EQ(d.contactCount, 2);
    mlVEHICLE v{};
    mlInitVehicle(&v);
    v.typeIndex = -1;
    v.objectData = &d;
    mlUpdateVehicleAt(&v, 1000);
    front->flags2 |= 0x04000000u;  // what hiding the damaged part does to its contact point
    EXPECT_EQ(d.contactCount, 2) << "nothing changes before the table is flagged";
    d.rebuildContacts = 1;
    mlUpdateVehicleAt(&v, 1020);
    ASSERT_EQ(d.contactCount, 1);
    EXPECT_EQ(d.contacts[0].node, rear);
    EXPECT_EQ(d.rebuildContacts, 0);
    v.objectData = nullptr;
    release(d);
}

TEST(ModelSetup, TheOwnVehiclesSightGlassesDrawThemselvesFromTheEye)
{
    obStoreInit();
    const float glass[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int own = 0; own < 2; ++own) {
        OBJECT* root = node(nullptr, "fighter", OBJECT_GROUP);
        OBJECT* reflector = triangle(root, "glass", glass, "reflectorsight");
        OBJECT* gunView = triangle(root, "glass2", glass, "x\r\nreflectorsight3");
        mlObjectData d{};
        d.root = root;
        mlSetupVehicleModel(&d, nullptr, own);
        EXPECT_EQ((reflector->flags & OBJECT_USERDRAW) != 0, own == 1);
        EXPECT_EQ(reflector->drawFn, own ? mlDrawReflectorSight : nullptr);
        EXPECT_EQ(gunView->drawFn, own ? mlDrawGunViewSight : nullptr);
        if (own) {
            // The eye 10 m above the corner at the origin: straight down the normal, the middle
            // of the texture; the next corner sees the reflection 1/sqrt(101) across.
            const float eye[3] = {0, 0, 10};
            obSetEyePosition(eye);
            ASSERT_EQ(mlSightTexCoords(reflector), 1);
            const OBSTREAM uv = obGetEditableTexCoords(reflector);
            auto at = [&](int i) { return reinterpret_cast<const float*>(static_cast<const char*>(uv.ptr) + 40 * i); };
            EXPECT_NEAR(at(0)[0], 0.5f, 1e-5f);
            EXPECT_NEAR(at(0)[1], 0.5f, 1e-5f);
            EXPECT_NEAR(at(1)[0], 0.5f + 7 / std::sqrt(101.0f), 1e-5f);
            EXPECT_NEAR(at(2)[1], 0.5f - 7 / std::sqrt(101.0f), 1e-5f);
            const OBSTREAM colour = obGetEditableColors(reflector);
            EXPECT_EQ(static_cast<const unsigned char*>(colour.ptr)[3], 127);
            // Without its gun view the other glass has no mapping.
            EXPECT_EQ(mlSightTexCoords(gunView), 0);
        }
        mlFreeModelTables(&d);
        obFreeTreeNodes(root);
    }
}

} // namespace

namespace {

// The wreck is the "lodhulk" of the damage part: one standing elsewhere in the tree is not taken,
// and without a damage part the model has none. The damage part's wreck stays out of the matrix
// update until it shows, and its parts are hit as zone 1.
TEST(ModelSetup, TheWreckIsTheDamagePartsHulk)
{
    const float xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (bool damagePart : {true, false}) {
        SCOPED_TRACE(damagePart ? "with a damage part" : "without one");
        mlObjectData d{};
        d.root = node(nullptr, "model", OBJECT_GROUP);
        OBJECT* stray = node(d.root, "lodhulk", OBJECT_GROUP);
        triangle(stray, "stray", xy);
        OBJECT* wreck = nullptr;
        OBJECT* piece = nullptr;
        if (damagePart) {
            OBJECT* part = joint(d.root, "visdamage", nullptr);
            wreck = node(part, "lodhulk", OBJECT_GROUP);
            piece = triangle(wreck, "hulk", xy);
        }
        ASSERT_EQ(mlSetupVehicleModel(&d, nullptr, 0), 0);
        EXPECT_EQ(d.hulk, wreck);
        EXPECT_FALSE(stray->flags2 & 0x40000u);
        if (damagePart) {
            EXPECT_TRUE(wreck->flags2 & 0x40000u);
            EXPECT_EQ(piece->cellSlot, 1);
        }
        release(d);
    }
}

}  // namespace
