// Sky, weather and vegetation: sky dome and fog, clouds, ground clutter, grass and trees.
#pragma once

#include <cstdint>

// Tree-shader switch (engine value): the legacy configuration reader clears it after reading,
// and the tree renderer clears it when its vertex program cannot be loaded.
extern int treeShaderEnabled;

// Per-frame sky update (sky objects follow the camera, sun and moon from the world clock).
int trnSkyUpdate();
// Draws the sky dome and stars; non-zero when it drew.
int trnSkyDraw();
// Further sky passes.
int trnSkyDrawStars();
int trnSkyDrawClouds();
// Selects a fog set and option (0-based); recomputes the fog when they change or when forced.
int trnSetFog(int set, int option, int force);

// Per-tick cloud drift.
int skyCloudsUpdate();
// Called after the server changed the sky set and fog option; does nothing.
void cloudsOnWeatherChange();

// Ground clutter start-up ("clutter1.bmp", "clutter%d") and per-frame update.
int clutterInit();
int clutterUpdate();
// Draws the grass fields.
int grassDraw();
// Reads "terrain/trees/trees.xml" (elements "tree", "near", "far").
int treeLoadList();

// ---- trees -----------------------------------------------------------------------------------
struct OBJECT;

// The tree instances registered in one terrain cell (12800 x 12800, corner at cellX x 12800,
// cellY x 12800), one id set per 800 x 800 sub-cell. A terrain cell slot carries one.
struct TreeCellIndex;

// Start-up: kinds from "terrain/trees/trees.xml", the wind, the instance pool. False stops it.
bool treesInit();
void treesShutdown();
// Reads the kind list (once in the program's life; a later call does nothing and returns false).
bool treesLoadList();
// The object pass's tree drawing, once a frame.
void treesDraw();
// Places a tree: its id (1..400000), or 0 when no kind is loaded or the pool is exhausted. The
// position (x, y, height up) may be nudged in place.
uint32_t treesAddInstance(OBJECT* owner, int kind, TreeCellIndex* cell, double position[3]);
void treesReleaseInstance(uint32_t id);
void treesRemoveObject(OBJECT* owner);
bool treesKindHasCollision(int kind);
void treesSetOption(int option, int value);
