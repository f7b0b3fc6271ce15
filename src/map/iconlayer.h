// The ground layers of the map: the icon layer draws a 16 x 16 mosaic of small icons per
// supercell (from the cell file's textures, its objects, or its heights), the texture layer large
// pre-rendered map images. Loads run on the load thread and produce only names and quads;
// textures are looked up and created on the main thread when a supercell is first drawn.
#pragma once

#include <string>
#include <vector>

#include "map/mapview.h"
#include "map/supercellfile.h"

// Looks an icon image up: the texture handle (0 is a valid handle; negative: no icon) and its
// rectangle ua, va, ub, vb. Called on the main thread only.
using MapIconLookup = int (*)(SuperCellMapView::Renderer* layer, const char* name, float out[4]);
// Reads a cell file (load thread).
using MapCellReader = int (*)(int x, int y, MapHeightRecord* height, MapObjectRecord* objects);

// One texture's quads of an icon supercell (images of one atlas share a group).
struct IconGroup {
  static constexpr int kMaxVertices = 1156;  // 289 quads
  std::string name;        // the first image name that made the group
  int texture = -1;        // the texture handle (0 is a valid handle)
  int vertexCount = 0;
  float positions[kMaxVertices][2];
  float uv[kMaxVertices][2];  // in the image's rectangle of the texture
  // Appends the quad of cell (column, row) showing the image rectangle (ua, va, ub, vb) with one
  // of four orientations; a group holding more than 1152 vertices drops it.
  void AddQuad(const float rect[4], int column, int row, int rotation);
};

class IconMapRenderer : public SuperCellMapView::Renderer {
 public:
  class Cell;
  static constexpr int kMaxGroups = 1024;
  static constexpr uint32_t kEvictAfterMs = 30000;

  IconMapRenderer(MapIconLookup lookup, MapCellReader reader);
  void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) override;
  SuperCell* NewSuperCell(Renderer* renderer, int x, int y) override;

  MapIconLookup lookup_;
  MapCellReader reader_;

 protected:
  ~IconMapRenderer() override;
};

class IconMapRenderer::Cell : public SuperCellMapView::Renderer::SuperCell {
 public:
  // Counts as drawn when made, so a supercell that loads between a draw and the eviction pass
  // is not freed before it was ever shown.
  Cell(IconMapRenderer* layer, int x, int y);
  void Load() override;
  void Draw(kaui::GraphicsContext* gc) override;
  // The group of an image's texture, made when new, and the image's rectangle; -1 for an empty
  // name, a name without an icon or with every group taken. Main thread (it looks the image up).
  int GetGroup(const char* name, float rect[4]);
  const std::vector<IconGroup*>& Groups() const { return groups_; }
  bool occupied_[256] = {};
  uint32_t lastDrawn_ = 0;

 protected:
  ~Cell() override;

 private:
  void Resolve();
  // A quad the load laid out, waiting for the main thread to look its image up: an elevation or
  // texture cell, or an object (column or row 16: outside the supercell). Kept in the order the
  // groups are made: the cells row by row, then the objects in record order.
  struct PendingQuad {
    int column, row, rotation;
    enum Kind { kElevation, kTexture, kObject } kind;
    std::string name;
  };
  IconMapRenderer* layer_;
  std::vector<PendingQuad> pending_;
  std::vector<IconGroup*> groups_;
  bool resolved_ = false;
};

// The large map images: a grid of tiles, each covering a block of supercells.
class MapTextureRenderer : public SuperCellMapView::Renderer {
 public:
  class Tile;
  using TextureCallback = int (*)(int column, int row);

  void SetOrigin(double x, double y) {
    originX_ = x;
    originY_ = y;
  }
  void SetGridSize(int columns, int rows);
  void SetTileSize(double width, double height) {
    tileW_ = width;
    tileH_ = height;
  }
  void SetTextureCallback(TextureCallback callback) { callback_ = callback; }
  void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) override;
  SuperCell* NewSuperCell(Renderer* renderer, int x, int y) override;
  // The tile column and row of a supercell; false when it lies outside the grid.
  bool TileOf(int x, int y, int* column, int* row) const;

  uint32_t pass_ = 0;
  double originX_ = 0, originY_ = 0;
  int columns_ = 0, rows_ = 0;
  double tileW_ = 64, tileH_ = 64;
  TextureCallback callback_ = nullptr;

 protected:
  ~MapTextureRenderer() override;

 private:
  std::vector<Tile*> tiles_;  // columns x rows, not owned (the supercell map holds them)
};

// The image names of the icon layers' lookups: "rendered" layers use the name without its
// extension (or "<name>_icon"), and skip "bld..." names; the others use "<name>_icon_icon".
std::string mapIconImageName(const char* name, bool rendered, bool second);
