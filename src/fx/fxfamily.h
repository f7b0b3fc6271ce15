// The impact families the effects manager drives: bullet-impact decals, explosion-and-fire slots,
// scorch marks and the explosion builder's particle streams.
#pragma once

#include "fx/fxpart.h"

int fxBulletInit();
void fxBulletUpdate();
void fxBulletDraw();
void fxBulletClear();
void fxBulletShutdown();
void fxBulletKillByObject(OBJECT* object);
void fxBulletSetLightColor(const float colour[4]);

int fxHitInit();
void fxHitUpdate();
// Appends (2, slot, distance) for every drawn explosion slot while count < FX_DRAWLIST_MAX.
void fxHitCollectForDraw(FXDRAWENTRY* list, int* count);
int fxHitDraw(int slot);
void fxHitClear();
void fxHitShutdown();
void fxHitSetLightColor(const float colour[4]);

int fxScorchInit();
void fxScorchUpdate();
void fxScorchDraw();
void fxScorchClear();
void fxScorchShutdown();
void fxScorchKillByObject(OBJECT* object);
void fxScorchSetLightColor(const float colour[4]);

int fxBuilderInit();
int fxStreamUpdateAll();
int fxStreamKillAll();
int fxStreamKillByObject(OBJECT* object);
// Ends the trails behind a round that is being freed (its record will carry the next round).
int fxStreamKillByBody(const weapAmmo* round);
// Takes a stream record without kind that holds a point and the time for one frame; the next
// step frees it. False when none is free.
bool fxStreamTakeMarker(const FLOAT64VECTOR& position);
// The busy streams (tests and diagnostics).
int fxStreamCount();
