// Vehicles: the player's mobile spawn and the placing of server-tracked objects, as the
// interface asks about them.
#pragma once

// True when the player's vehicle is a ground vehicle deployed as a mobile spawn (deploy state 3)
// and the vehicle or its carrier is present.
bool vehIsDeployedMobileSpawn();
// Unless the deploy counter of the player's vehicle is above 1, sends the undeploy request on the
// world connection and marks the deploy state 4.
void vehUndeployMobileSpawn();
// Whether the player may create server-tracked objects at his position.
bool vehCanPlaceSTO();
