// The package "fp": the local infantry soldier's queries, weapon selection, control blocks and
// input, and the infantry enumerations (generated bindings in fp.pkg; the constants are
// registered from the table in fpbind.cpp).
#pragma once

#include <vector>

#include "lua/luaconstants.h"

// The package's constants in registration order.
const std::vector<LuaConstant>& fpLuaConstants();

double fpLuaGetPlayerPose();
// Always 1, whatever the input did.
double fpLuaControlInput(double value, double code, double extra);
void fpLuaKillTrooper();
double fpLuaGetCurrentWeapon();
// The raw state bits, never booleans: a script compares them with 0.
double fpLuaIsSwimming();
double fpLuaIsProne();
double fpLuaIsCrouch();
double fpLuaIsAim();
double fpLuaIsFast();
double fpLuaIsWalking();
double fpLuaIsDead();
double fpLuaIsMoving(double speed);
// The source's name (UTF-8) becomes wide text for the resupply.
void fpLuaResupplySelf(const char* source);
void fpLuaSelectNextWeapon();
void fpLuaSelectPreviousWeapon();
void fpLuaProcessTPSEmote(double playerId, double emote);
bool fpLuaControlBlocked(double mask);
void fpLuaControlBlockSet(double mask);
void fpLuaControlBlockClear(double mask);
void fpLuaControlBlockReset();
