// The spawn request that the next placement of the player's vehicle uses.
#pragma once

struct AttitudeVector;
struct OBJECT;

struct mlSPAWN_REQUEST {
    int cellX, cellY;                // strategic cell
    int id;                          // spawn object id
    int value;                       // spawn value (1 at start)
    double position[3];              // explicit position, metres
    int positionValue;
    int explicitPosition;            // 1: the explicit position counts
};

// The request as recorded by mlSetSpawnObject and mlSetSpawnPosition (ml/ml.h).
mlSPAWN_REQUEST mlGetSpawnRequest();

// The place (metres, height up) and attitude (roll, pitch, yaw) a building's spawn point gives the
// vehicle that enters the world there.
void mlSpawnPointPose(const OBJECT* spawn, double position[3], AttitudeVector* attitude);

struct mlObjectData;

// How far above the spawn height the vehicle's origin starts: by its model's reach below its
// origin (1 m without a model); a soldier 1 m more.
double mlSpawnLift(const mlObjectData* model, int category);

// How far (metres, down) the placement's draping moved a spawn object's first vertex; 0 for an
// object that was not draped.
double mlSpawnConformance(const OBJECT* spawn);
