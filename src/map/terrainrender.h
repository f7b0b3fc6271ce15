// Two more map layers over the supercells' terrain files: the terrain-object layer draws each
// building as a small textured footprint at its position, size and heading, batched by texture;
// the topographic layer draws contour lines of the terrain heights.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "kaui/src/Referenced.h"
#include "map/iconlayer.h"
#include "map/mapview.h"
#include "map/supercellfile.h"

struct piTextureInfo;

// The map icon of a building model: its texture (negative: none), placement offsets and size in
// world units, and the texture coordinates of the four corners (ua va, ub va, ub vb, ua vb).
struct MapBuildingIcon {
  int texture = -1;
  int xOffset = 0, yOffset = 0;
  int width = 0, height = 0;
  float uv[8] = {};
};
// The sub-image of an image: its entry in the interface atlases, else the interface's own texture
// of the file (map host service).
void mapImageTexture(const char* image, piTextureInfo* out);

// Looks up the icon of an object's model ("bldg/house1" uses the atlas image "house1_icon" with
// the placement of "ui/textures/atlas/mapbld.xy"); -1 when the name has no directory part, 0
// otherwise (texture -1 for models of the directory "to" and for images that cannot be found).
// Main thread: the look-up may load an atlas.
int uiMapBuildingIcon(const MapObjectEntry& object, MapBuildingIcon* out);
// Forgets the building-icon table, so the placement file is read again (tests).
void uiMapResetBuildingIcons();

using MapObjectReader = int (*)(int x, int y, MapObjectRecord* objects);
using MapBuildingIconLookup = int (*)(const MapObjectEntry& object, MapBuildingIcon* out);

// One texture's quads of a terrain-object supercell, in supercell coordinates.
class RenderBucket : public kaui::Referenced {
 public:
  explicit RenderBucket(int texture) : texture_(texture) {}
  void AddQuad(const float positions[8], const float uv[8]);
  void Draw(kaui::GraphicsContext* gc);

  int texture_;
  std::vector<float> positions_;
  std::vector<float> uv_;
};

class TerrainObjectRenderer : public SuperCellMapView::Renderer {
 public:
  class SuperCell;
  TerrainObjectRenderer(MapObjectReader reader, MapBuildingIconLookup lookup);
  SuperCellMapView::Renderer::SuperCell* NewSuperCell(Renderer* renderer, int x, int y) override;

  MapObjectReader reader_;
  MapBuildingIconLookup lookup_;

 protected:
  ~TerrainObjectRenderer() override;
};

// The object record is read on the load thread; the icons are looked up and the quads built on
// the main thread at the first draw, since a look-up may create textures.
class TerrainObjectRenderer::SuperCell : public SuperCellMapView::Renderer::SuperCell {
 public:
  SuperCell(TerrainObjectRenderer* layer, int x, int y);
  void Load() override;
  void Draw(kaui::GraphicsContext* gc) override;
  // The bucket of a texture, made empty on first use.
  RenderBucket* GetBucket(int texture);
  // Builds the buckets from the object record (done by the first draw).
  void Build();
  const std::map<int, kaui::ref_ptr<RenderBucket>>& Buckets() const { return buckets_; }

 private:
  TerrainObjectRenderer* layer_;
  std::vector<MapObjectEntry> objects_;  // the record's objects, filled by Load
  std::map<int, kaui::ref_ptr<RenderBucket>> buckets_;
  bool built_ = false;
};

// One contour segment in supercell-local coordinates (0 to 1).
struct AltLine {
  float altitude;
  float x1, y1, x2, y2;
};

class TopoMapRenderer : public SuperCellMapView::Renderer {
 public:
  class ContourSuperCell;
  static constexpr size_t kMaxLines = 200000;  // contour segments per supercell
  static constexpr int kMaxSteps = 1 << 21;     // levels looked at per triangle

  explicit TopoMapRenderer(MapCellReader reader);
  SuperCellMapView::Renderer::SuperCell* NewSuperCell(Renderer* renderer, int x, int y) override;
  // Appends the contour segments of one triangle of (x, y, height) corners. A spacing that is not
  // above 0 draws nothing; at most kMaxLines segments are kept in all.
  void TraceTriangle(const float a[3], const float b[3], const float c[3],
                     std::vector<AltLine>* lines) const;
  // Traces the 32 x 32 squares of a height record.
  void TraceHeights(const MapHeightRecord& heights, std::vector<AltLine>* lines) const;

  float altStart_ = 0;
  float altEnd_ = 10000;
  float spacing_ = 100;
  MapCellReader reader_;

 protected:
  ~TopoMapRenderer() override;
};

class TopoMapRenderer::ContourSuperCell : public SuperCellMapView::Renderer::SuperCell {
 public:
  ContourSuperCell(TopoMapRenderer* layer, int x, int y);
  void Load() override;
  void Draw(kaui::GraphicsContext* gc) override;

  std::vector<AltLine> lines_;

 private:
  TopoMapRenderer* layer_;
};

// The layer of a "terrainobj" or "topo" layer element (its "altstart", "altend" and "spacing"
// read for the contours), or null for other types.
SuperCellMapView::Renderer* uiMapNewTerrainLayer(const char* type, xmlNode* node);
