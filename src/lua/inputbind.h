// The package "input": the codes of the input mapping (input actions, control functions,
// function categories) and the key-map layer's names (generated bindings in input.pkg; the
// constants are registered from the table below).
#pragma once

#include <vector>

#include "lua/luaconstants.h"

// The package's constants in registration order (688).
const std::vector<LuaConstant>& inputLuaConstants();

const char* inputLuaGetFuncName(double code);
const char* inputLuaFuncHeader(double code);
const char* inputLuaFunctionControlName(double code);
double inputLuaKeymapInit(double mode);
void inputLuaKeymapKill();
// A negative category is derived from the function and the vehicle type; the fourth number is
// not used.
const char* inputLuaGetFuncKeyname(double category, double vehicleTypeIndex, double code,
                                   double unused);
