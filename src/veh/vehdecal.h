// Inside the vehicle manager: the brigade decal map and the decal cells the tests reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One unit marking of a brigade: the weapon-table category that wears it, its atlas and cell.
struct VEH_DECAL_SPEC {
  int32_t category;
  int32_t texture;
  int32_t row;
  int32_t col;
};

struct VEH_BRIGADE_DECALS {
  uint32_t brigadeId = 0;
  std::string name;
  std::vector<VEH_DECAL_SPEC> decals;
};

// Reads a brigade decal file into the map: 0, or 1 when it cannot be read.
int vehdecalReadBrigades(const char* fileName);
const VEH_BRIGADE_DECALS* vehdecalFindBrigade(uint32_t id);
// The weapon-table category of a decal category word ("ground", "air", "sea", "troop"), or -1.
int vehdecalCategoryOf(const char* word);
// Loads an atlas texture (-1 when missing).
int vehdecalLoadAtlas(const char* path);
// The individual-marking cell of a call sign among `cells` cells.
int vehdecalIndividualCell(const char* handle, int cells);
// A numbered personal texture (1-based), or -1.
int vehdecalGetPersonalTexture(int n);
