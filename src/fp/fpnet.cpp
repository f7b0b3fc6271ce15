// The infantry's part of the network traffic: the comm service hands a resupply here. A file of
// its own, so that a program that links the soldier's code without the network client (its unit
// tests) does not pull the client in.
#include "client/comm.h"
#include "fp/fp.h"
#include "fp/fpweapon.h"

void fpRegisterCommHandlers() { commHandlers().resupply = fpFPSResupply; }
