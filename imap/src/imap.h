// The input-mapping library: turns the frame's input events into control-function values.
#pragma once

struct INPUT_EVENT;  // one input event {code, value, down} of the input layer

// Switches key input of the mapping; switching off releases held keys.
void imapSetKeyInput(int on);
// Switches mouse input of the mapping.
void imapSetMouseInput(int on);
// Sorts and evaluates the frame's input events.
void imapProcessEvents(const INPUT_EVENT* events, int count);
