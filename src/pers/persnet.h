// The persona's part of the network traffic.
#pragma once

#include <cstdint>

// Fills the persona's part of the game's network handlers (client/nethandlers.h); part of the
// start-up.
void persRegisterClientHandlers();
// A rank's name in a country and branch; null for a rank not known.
const wchar_t* persKnownRankName(int rank, int country, int branch);
// A report naming a player (packed name): the player's label shows when the reported vehicle is
// within range of the own vehicle (never stored); the map icon shows for 30 s either way.
void persPlayerReported(uint64_t name);
// The host places the player's vehicle (metres); false without one in the world.
bool persSetVehiclePosition(double x, double y, double z);
