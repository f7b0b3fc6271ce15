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
// The glyph vertices of a label text: none for an empty text or one of 128 characters or more.
int vehtagTextVertices(const wchar_t* text, piLVERTEX* out, int capacity);
