// The terrain collision layer's infantry mode: on while a soldier's body is moved and its ground
// probed (the soldier's update switches it on and off again).
#pragma once

void trncdSetInfantryMode(int on);
// 1 while the mode is on.
int trncdInfantryMode();
