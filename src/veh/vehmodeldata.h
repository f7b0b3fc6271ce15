// The model instance of a vehicle as the vehicle code and its physics model share it: the root of
// the model and its "hitmap" part, where the vehicle's sounds are attached, the hull's contact
// points, and the parts the set-up indexes. The vehicle code allocates and pools the records; the
// physics model fills them (mlSetupVehicleModel) and steps the contact points.
#pragma once

struct OBJECT;

// One hull contact point: a probe from a point of the hull (body frame) along its down axis.
struct mlCONTACT {
    OBJECT* node;                    // the contact node of the model, or null
    double origin[3];                // probe origin, body frame (from the body-frame origin)
    double down[3];                  // probe direction, body frame, unit
    double length;                   // probe length, metres (0: 1 m)
    float velocity[3];               // the point's velocity of the last evaluation, world
    float offset[3];                 // position relative to the centre of mass
    float force[3];                  // contact force of the last pass, world
    float friction;
    float bumpSpacing, bumpHeight;   // of the surface last touched
    float factor;                    // surface factor of the surface last touched
    double normal[3];
    double share[3];                 // this point's share of the non-contact force
    double world[3];                 // world position at the last evaluation
    double compression;
    char visualDamage[32];           // the node's "visdamage=" part
    int spike;                       // the node's "spike" text: friction 1
};

// Two parts of a ship's model joined at shared vertices: each frame the partner's vertices, taken
// into the node's frame, are copied onto the paired vertices of the node.
struct mlCONNECTION {
    OBJECT* node;
    OBJECT* partner;
    int pairs[32][2];                // (vertex of the node, vertex of the partner)
    int pairCount;
};

// A part whose texture runs with a track: its second texture coordinate follows the track's travel.
struct mlTRACK_MOVER {
    OBJECT* node;
    int track;                       // 1 or 2
    float scroll;                    // 1 / the text's value (0 for 0)
};

// State groups of a vehicle model: the parts shown and hidden with the gear, the flaps and the
// engines' speed.
enum { ML_GROUP_GEARUP, ML_GROUP_GEARDN, ML_GROUP_FLAPUP, ML_GROUP_FLAPDN, ML_GROUP_KINDS, ML_GROUP_SIZE = 8 };

// The vehicle's model instance as the physics model uses it: the root of the model and its
// "hitmap" part, where the vehicle's sounds are attached, the hull's contact points, and the parts
// the set-up indexes (mlSetupVehicleModel).
struct mlObjectData {
    OBJECT* root;
    OBJECT* hitmap;
    mlCONTACT* contacts;
    int contactCount;
    OBJECT* hitbox;
    OBJECT* inside;
    OBJECT* outside;
    OBJECT* walk;
    OBJECT* efx;
    OBJECT* mass;
    OBJECT* contactPart;             // "linecollider"
    OBJECT* spawnObject;
    OBJECT* shadow;
    OBJECT* lods[8];
    float lodMinSq[8], lodMaxSq[8];
    OBJECT* loadout;
    float loadoutMinSq, loadoutMaxSq;
    float hitRadius;                 // metres
    float lowerExtent, upperExtent;  // below and above the origin, body frame (up)
    OBJECT* groups[ML_GROUP_KINDS][ML_GROUP_SIZE];
    int groupCounts[ML_GROUP_KINDS];
    OBJECT* engineFast[8][ML_GROUP_SIZE];
    int engineFastCounts[8];
    OBJECT* engineSlow[8][ML_GROUP_SIZE];
    int engineSlowCounts[8];
    int rebuildContacts;             // the contact table is to be built again
    // fire directors 1..16 (index 0-based), their guns and gun joints, the reversed-traverse flags
    OBJECT* directors[16];
    OBJECT* guns[16][16];
    OBJECT* gunJoints[16][16];
    int reversedTraverse[16];
    // the ships' joined meshes ("connected") and the tracks' scrolling texture parts ("trackmove")
    mlCONNECTION* connections;
    int connectionCount;
    mlTRACK_MOVER* trackMovers;
    int trackMoverCount;
    // damage parts: "visdamage" and its "crap", "stub" and "lodhulk"
    OBJECT* damagePart;
    OBJECT* crap;
    OBJECT* stub;
    OBJECT* hulk;
    // visible bounds, model frame: min x, y, z, max x, y, z; measured by every full placement
    // (vehPlaceModelAt), so each frame for the own vehicle, not by a remote vehicle's frame
    float box[6];
    float jointRadius[32];           // wheel radius by joint instance (0: none)
    OBJECT* hitch;
    int hitchClass;                  // 1 light, 2 medium, 3 heavy; 0 none
    OBJECT* hoistHook;
    unsigned seatCount;
    OBJECT* seats[16];
    unsigned stowageCount;
    OBJECT* stowage[16];
    OBJECT* hoistBox;
    OBJECT* hoistCollider;
    int hoistProbeCount;
    mlCONTACT* hoistProbes;
    // per crew station and weapon slot: the weapon's attachment joint and its barrel joint
    OBJECT* stationWeapons[16][4];
    OBJECT* stationBarrels[16][4];
};

