// Inside the vehicle manager: the parts of the name tags the tests reach.
#pragma once

#include <cstdint>

#include "ogl/pi.h"

struct vehVehicle;

// The label colour of a vehicle seen from the player's vehicle (null: as a friend) as a piRGBA
// word, opaque.
uint32_t vehtagColourWord(const vehVehicle* vehicle, const vehVehicle* player);
// The label update with the view angle to the vehicle and the field of view given (degrees).
int vehtagUpdateFor(vehVehicle* vehicle, const vehVehicle* player, float angleDeg, float fovDeg);
// The way from the eye to a vehicle, drawing frame (the camera's world axes, z down).
void vehEyeOffset(const vehVehicle* vehicle, float out[3]);
// The angle (radians) between the camera's forward direction and the direction from the eye to
// the vehicle, and the eye's distance to it (m) when asked.
float vehEyeBearing(const vehVehicle* vehicle, float* distance);
// The glyph vertices of a label text: none for an empty text or one of 128 characters or more.
int vehtagTextVertices(const wchar_t* text, piLVERTEX* out, int capacity);
struct mlObjectData;
// The label's radius of a vehicle model: its bounding radius, else its hit radius; -1 for none.
float vehtagModelRadius(const mlObjectData* model);
// Moves a label's anchor `a` (render frame: vertical axis down) for the eye at `eye`: a ship's is
// lowered by the model's top height and stays; another modelled vehicle's (radius >= 0) comes
// towards the eye by its radius (less while the eye is within (2 top height or 30) + radius); an
// unmodelled one's (radius < 0) by 1. The eye's distance to the moved anchor.
float vehtagAnchor(float a[3], const float eye[3], int category, float topHeight, float radius);
// The height of a label's line above its anchor: a ship's is the size, an aircraft's at least 2
// and 1.5 sizes, a modelled vehicle's at least its top height + 0.3, others' at least 2.
float vehtagLineHeight(int category, float size, bool modelled, float topHeight);
