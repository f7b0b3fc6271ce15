// The game's online flag: 1 while the game runs connected to a game host, 0 offline. The
// renderer's start-up sets it from the connection parameters; the client's receivers read it.
#pragma once

extern int rnOnline;
