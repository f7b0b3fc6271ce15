// The persona's part of the network traffic.
#pragma once

// Registers the persona's handlers of the comm service's messages (death by a building, the
// position set on the player's vehicle) with the network client; part of the start-up.
void persRegisterCommHandlers();

// Fills the persona's entries of the game client's table (client/gamehandlers.h); part of the
// start-up.
void persRegisterClientHandlers();
