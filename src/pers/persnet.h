// The persona's part of the network traffic.
#pragma once

// Fills the persona's part of the game's network handlers (client/nethandlers.h); part of the
// start-up.
void persRegisterClientHandlers();
