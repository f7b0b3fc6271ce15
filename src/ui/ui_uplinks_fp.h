// The interface shows what the soldier reports: chat lines, game events, sounds, the capture
// layout, control keys and lessons (fp/fpuplinks.h).
#pragma once

// Installs the interface's table in the soldier; called once at start-up.
void uiInstallFpUplinks();

// The "capture" layout, shown during a capture, whose element script draws the progress: opened
// (or the open one), its script run, closed. A handle no longer the open layout is never followed.
void* uiCaptureViewOpen();
bool uiCaptureViewRun(void* view, const char* script);
void uiCaptureViewClose(void* view);
