// The own soldier's footstep switch: off while he falls, back when he lands.
#pragma once

void fxFootstepsOff();
void fxFootstepsLand();
// 1 while his footsteps sound.
int fxFootstepsOn();
