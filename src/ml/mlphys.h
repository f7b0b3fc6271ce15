// Inside the vehicle model: the frames of the rigid body and the ground probe that the gear and
// the hull contact points share. World vectors here are true world axes (x, y, altitude up),
// the frame the exported velocity and mlAddBodyForce's force use.
#pragma once

#include "app/core/mathutil.h"

struct mlVEHICLE;
struct OBJECT;

// The world scale of the render frame (render units per metre; 1 when the settings give none).
float mlWorldScale();

// A world point (metres, altitude up) in the render frame (relative to the world origin, the
// vertical axis down, scaled by the world scale), and back.
void mlWorldToRender(const double world[3], float render[3]);
void mlRenderToWorld(const float render[3], double world[3]);

// The hits of a render-frame segment on the vehicle's collision neighbourhood of its last step:
// the nearby terrain objects' collision nodes and the ground triangles under it; how many were
// added at the cursor.
struct COLLISION_HIT;
int mlNeighbourhoodHits(mlVEHICLE* vehicle, const float start[3], const float end[3], COLLISION_HIT** cursor,
                        int* freeCount);

// The probe of a world segment (metres, altitude up) on the vehicle's collision neighbourhood:
// the hits on its nearby collision records and the ground triangles under it (and, with
// ML_PROBE_VEHICLES, on other sides' vehicles), the nearest whose acceptance is at least 0.5 taken
// (with ML_PROBE_SHIP_PASSES_WATER, a ship's hits on water passed over); its normal is the hit
// triangle's, turned into the world and facing the probe's start. When the neighbourhood holds
// nothing (not built yet), or the segment meets nothing in it that it may take, the world's probe
// answers. 1 with the hit filled, else 0.
struct mlGROUND_HIT;
enum : int { ML_PROBE_VEHICLES = 1, ML_PROBE_SHIP_PASSES_WATER = 2 };
int mlNeighbourhoodProbe(mlVEHICLE* vehicle, const double start[3], const double end[3], int flags,
                         mlGROUND_HIT* hit);

// The world normal (unit, altitude up) of a triangle of a node, turned by the node's matrix out of
// the drawing frame: 1, or 0 when the node has no such triangle.
int mlTriangleNormal(const OBJECT* node, int face, double out[3]);

// The body-to-world rotation of an attitude (as the frame step builds it).
void mlBodyMatrixOf(const AttitudeVector& attitude, float out[16]);
// The attitude after a small turn (roll, pitch, yaw) about the body's own axes: the rates' turn
// over a step, whichever way the body faces.
AttitudeVector mlTurnedAttitude(const AttitudeVector& attitude, const AttitudeVector& turn);
// The exported attitude of a body attitude (the angles the renderer places models by and the
// own-state message carries): placed by them, the model turns as the body matrix turns the body.
AttitudeVector mlExportedAttitude(const AttitudeVector& attitude);
// The body attitude that turns the body as a drawing-frame rotation (a node's matrix) turns a model.
AttitudeVector mlAttitudeOfDrawing(const float drawing[16]);
// A body-frame vector turned into the world, and back.
WorldPosition_m mlBodyToWorld(const mlVEHICLE* vehicle, const WorldPosition_m& body);
WorldPosition_m mlWorldToBody(const mlVEHICLE* vehicle, const WorldPosition_m& world);
// The model's own frame of the forces and airflows its components give: the body's axes with x
// and z counted the other way (as the accumulators and the airflow count them), turned by an
// attitude into the like world frame, and back.
WorldPosition_m mlModelToWorld(const AttitudeVector& attitude, const WorldPosition_m& model);
WorldPosition_m mlWorldToModel(const AttitudeVector& attitude, const WorldPosition_m& world);
// The world position of a body-frame point (measured from the body-frame origin).
WorldPosition_m mlBodyPointWorld(const mlVEHICLE* vehicle, const WorldPosition_m& body);
// The model's placement: its root's matrix (a rotation and a translation), or null without a
// root or while the root was never placed (no rotation in it).
const float* mlModelPlacement(const mlVEHICLE* vehicle);
// A point of a model part in the body frame (metres, altitude up, from the body-frame origin):
// the anchor, given in the part's own drawing frame (scaled, the vertical down), carried by the
// part's matrix M into the model's drawing frame, then back through the model's placement R (a
// rotation and a translation). A joint's anchor is its pivot, whatever is given.
void mlPartBodyPoint(const OBJECT* part, const float M[16], const float R[16], const double anchor[3],
                     double out[3]);
// The world velocity of a point given relative to the centre of mass: the body's velocity and
// the motion the rates give the point over one millisecond.
WorldPosition_m mlPointWorldVelocity(const mlVEHICLE* vehicle, const WorldPosition_m& offset);

// The nearest hit of a world segment (metres, altitude up) on the ground or the objects near it.
struct mlGROUND_HIT {
    double fraction;      // 0 at the start .. 1 at the end
    double point[3];      // world
    double normal[3];     // world, unit
    OBJECT* object;       // the surface's object, or null
    int hasSurface;       // 1: the probe gives the surface values itself
    float surface[5];     // bump spacing, bump height, side grip, friction, factor
};
// 1 with the hit filled, 0 when the segment hits nothing.
int mlProbeSegment(const double start[3], const double end[3], mlGROUND_HIT* hit);
// Where a downward probe for the ground under a horizontal world point starts: 2 m over the
// terrain's own surface there, so that it passes under a roof or a deck built over the point (the
// faces of buildings stop a segment coming from outside, and a drop from the sky would stand
// everything on the first roof it met); 10 km up where no loaded cell holds the point.
double mlGroundProbeTop(double x, double y);
// The height of the terrain's own surface (as drawn; water is terrain too) under a horizontal world
// point: true with it, false where no loaded cell holds the point.
bool mlTerrainHeight(double x, double y, double* height);
// The probe of the vertical segment from the top of the vehicle's model (its origin without a
// model) `depth` metres down: the first surface under the vehicle, not a roof over it.
int mlProbeUnderVehicle(const mlVEHICLE* v, double depth, mlGROUND_HIT* hit);
// Replaces the world's ground for the probes (tests); null restores the terrain's.
using mlGROUND_PROBE = int (*)(const double start[3], const double end[3], mlGROUND_HIT* hit);
void mlSetGroundProbe(mlGROUND_PROBE probe);
// The surface values (bump spacing, bump height, side grip, friction, factor) of a hit: those the
// probe gave, else the surface table's row for its object, else the "default" row, else grip and
// friction 1.
void mlHitSurface(const mlGROUND_HIT& hit, float surface[5]);
