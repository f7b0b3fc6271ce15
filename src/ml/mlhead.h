// Look views, mouse look and head motion of the player's crew member: which way the head and the
// body turn for the current view, and how the vehicle's accelerations move the head.
#pragma once

#include <cstdint>

struct mlVEHICLE;

// The look-view action codes 1792..1817: the pressed entries pick the view; 1, or 1 and nothing
// done for any other code.
int mlLookViewAction(int value, uint32_t code);
// The look angles return to 0 unless the last look input was absolute.
void mlResetLook();
// The head and body turn (roll, pitch, yaw; radians) of the current view, or of the mouse-look
// angles while mouse look (mlGetMouseLook) is on.
void mlGetViewTurn(double head[3], double body[3]);
// The head's offset (metres) and tilt (radians) from the vehicle's accelerations since the last
// call, for the head at `headPosition` (metres, body axes) turned by `viewMatrix` (16 floats,
// null for none). Returns 0; without a vehicle the outputs are left as they are.
int mlHeadMotion(double offset[3], double tilt[3], mlVEHICLE* vehicle, const double headPosition[3],
                 const float viewMatrix[16]);
// Forgets the head's motion (the next call starts it at rest).
void mlResetHeadMotion();
