// Sky, weather and vegetation: sky dome and fog, clouds, ground clutter, grass and trees.
#pragma once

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
