// The icon and texture layers of the map.
#include "map/iconlayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/core/frameclock.h"
#include "kaui/src/GraphicsContext.h"

namespace {

// The shared 17 x 17 vertex grid: point (row r, column c) is (c / 16, r / 16).
float gridX(int column) { return float(column) / 16.0f; }
float gridY(int row) { return float(row) / 16.0f; }

// Texture coordinates of the four corners per orientation, as (u, v) picks of the rectangle:
// 0 = ua or va, 1 = ub or vb.
const int kCorners[4][4][2] = {
    {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {{1, 0}, {1, 1}, {0, 1}, {0, 0}},
    {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
};

const char* const kElevationImages[7] = {"water1", "dunes1", "farms1", "clear1",
                                         "forest1", "rocky1", "icy1"};

int elevationClass(int h) {
  return h > 3000 ? 6 : h > 1000 ? 5 : h > 500 ? 4 : h > 200 ? 3 : h > 20 ? 2 : h > 0 ? 1 : 0;
}

}  // namespace

std::string mapIconImageName(const char* name, bool rendered, bool second) {
  std::string base = name ? name : "";
  size_t dot = base.rfind('.');
  if (dot != std::string::npos)
    base.resize(dot);
  if (!rendered)
    return base + "_icon_icon";
  return second ? base + "_icon" : base;
}

// ---- icon groups ----------------------------------------------------------------------------------

void IconGroup::AddQuad(const float rect[4], int c, int r, int q) {
  if (vertexCount > kMaxVertices - 4)
    return;
  const int points[4][2] = {{r + 1, c}, {r, c}, {r, c + 1}, {r + 1, c + 1}};
  for (int k = 0; k < 4; ++k) {
    positions[vertexCount][0] = gridX(points[k][1]);
    positions[vertexCount][1] = gridY(points[k][0]);
    uv[vertexCount][0] = kCorners[q & 3][k][0] ? rect[2] : rect[0];
    uv[vertexCount][1] = kCorners[q & 3][k][1] ? rect[3] : rect[1];
    ++vertexCount;
  }
}

// ---- the icon layer ---------------------------------------------------------------------------------

IconMapRenderer::IconMapRenderer(MapIconLookup lookup, MapCellReader reader)
    : lookup_(lookup), reader_(reader ? reader : uiMapReadSuperCellFile) {}

IconMapRenderer::~IconMapRenderer() { LoadThread::Instance()->RemoveRenderer(this); }

SuperCellMapView::Renderer::SuperCell* IconMapRenderer::NewSuperCell(Renderer*, int x, int y) {
  return new Cell(this, x, y);
}

void IconMapRenderer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  Renderer::Draw(view, x0, y0, x1, y1);
  const uint32_t now = view->LoopTime();
  for (auto it = supercells_.begin(); it != supercells_.end();) {
    auto* cell = static_cast<Cell*>(it->second.get());
    if (cell && cell->Loaded() && now - cell->lastDrawn_ > kEvictAfterMs)
      it = supercells_.erase(it);
    else
      ++it;
  }
}

IconMapRenderer::Cell::Cell(IconMapRenderer* layer, int x, int y)
    : SuperCell(layer, x, y),
      lastDrawn_(layer->view_ ? layer->view_->LoopTime() : uint32_t(gameloopTime)),
      layer_(layer) {}

IconMapRenderer::Cell::~Cell() {
  for (IconGroup* g : groups_)
    delete g;
}

int IconMapRenderer::Cell::GetGroup(const char* name, float rect[4]) {
  if (!name || !*name)
    return -1;
  float r[4] = {0, 0, 1, 1};
  const int texture = layer_->lookup_ ? layer_->lookup_(layer_, name, r) : -1;
  if (texture < 0)
    return -1;
  std::copy(r, r + 4, rect);
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i]->texture == texture)
      return int(i);
  if (int(groups_.size()) >= kMaxGroups)
    return -1;
  IconGroup* g = new IconGroup;
  g->name = name;
  g->texture = texture;
  groups_.push_back(g);
  return int(groups_.size()) - 1;
}

// On the load thread: reads the cell file and lays out the quads by image name, in the order
// their groups are made. Nothing here looks a texture up.
void IconMapRenderer::Cell::Load() {
  if (Loaded())
    return;
  auto height = std::make_unique<MapHeightRecord>();
  auto objects = std::make_unique<MapObjectRecord>();
  layer_->reader_(x_, y_, height.get(), objects.get());
  if (objects->nameCount < 1) {
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j) {
        int index = (31 - 2 * i) * 33 + 2 * j + 1;
        int h = index < height->count ? height->heights[index] : 0;
        pending_.push_back({j, i, (16 * i + j) % 4, PendingQuad::kElevation, kElevationImages[elevationClass(h)]});
      }
  } else {
    int hole = -1;
    for (int k = 0; k < objects->nameCount && hole < 0; ++k)
      if (std::strcmp(objects->names[k], "null1.bmp") == 0)
        hole = k;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        int index = r * 16 + c;
        if (index >= objects->cellCount)
          continue;
        const MapCellRecord& cell = objects->cells[index];
        const char* name = objects->TextureName(cell);
        if (!name || cell.bytes[1] == hole)
          continue;
        pending_.push_back({c, r, cell.bytes[2] & 3, PendingQuad::kTexture, name});
      }
    // Every object with a model in record order; 16 stands for outside the supercell.
    for (int k = 0; k < objects->objectCount; ++k) {
      const MapObjectEntry& o = objects->objects[k];
      if (!o.model[0])
        continue;
      double dx = o.x - kSuperCellSize * x_, dy = o.y - kSuperCellSize * y_;
      const bool inside = std::isfinite(dx) && std::isfinite(dy) && std::fabs(dx) < 12800 && std::fabs(dy) < 12800;
      int c = inside ? std::abs(int(dx / 800)) : 16, r = inside ? std::abs(int(dy / 800)) : 16;
      pending_.push_back({std::min(c, 16), std::min(r, 16), (o.bytes[1] & 7) >> 1, PendingQuad::kObject,
                          std::string(o.model)});
    }
  }
  MarkLoaded();
}

// On the main thread, once: each laid-out quad's image is looked up and the quad joins the group
// of its texture. Elevation cells are taken whether or not their image has an icon; a texture
// cell only when its image has one, so that a texture without an icon leaves its cell to the
// first object standing in it; an object takes a free cell of the supercell. Every object's
// model is looked up (and makes its group) in record order, placed or not.
void IconMapRenderer::Cell::Resolve() {
  resolved_ = true;
  for (const PendingQuad& q : pending_) {
    float rect[4] = {0, 0, 1, 1};
    const int g = GetGroup(q.name.c_str(), rect);
    const bool inside = q.column < 16 && q.row < 16;
    const int cell = q.row + 16 * q.column;
    if (q.kind == PendingQuad::kElevation) {
      if (g >= 0)
        groups_[size_t(g)]->AddQuad(rect, q.column, q.row, q.rotation);
      occupied_[cell] = true;
      continue;
    }
    if (g < 0 || !inside || (q.kind == PendingQuad::kObject && occupied_[cell]))
      continue;
    groups_[size_t(g)]->AddQuad(rect, q.column, q.row, q.rotation);
    occupied_[cell] = true;
  }
  pending_.clear();
  pending_.shrink_to_fit();
}

void IconMapRenderer::Cell::Draw(kaui::GraphicsContext* gc) {
  if (!resolved_)
    Resolve();
  if (layer_->view_)
    lastDrawn_ = layer_->view_->LoopTime();
  if (!gc)
    return;
  gc->EnableTexture();
  glPushMatrix();
  glTranslatef(float(x_), float(y_), 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (IconGroup* g : groups_) {
    // Handle 0 is a texture like any other.
    if (g->texture < 0 || g->vertexCount == 0)
      continue;
    gc->BindTexture(g->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glVertexPointer(2, GL_FLOAT, 0, g->positions);
    glTexCoordPointer(2, GL_FLOAT, 0, g->uv);
    glDrawArrays(GL_QUADS, 0, g->vertexCount);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}

// ---- the texture layer ------------------------------------------------------------------------------

// A tile: its texture is asked for on the main thread at its first draw.
class MapTextureRenderer::Tile : public SuperCellMapView::Renderer::SuperCell {
 public:
  Tile(MapTextureRenderer* layer, int column, int row)
      : SuperCell(layer, int(column * layer->tileW_ + layer->originX_),
                  int(row * layer->tileH_ + layer->originY_)),
        layer_(layer),
        column_(column),
        row_(row) {}
  void Load() override {
    if (!Loaded())
      MarkLoaded();
  }
  void Draw(kaui::GraphicsContext* gc) override {
    if (texture_ == -2)
      texture_ = layer_->callback_ ? layer_->callback_(column_, row_) : -1;
    if (lastPass_ == layer_->pass_ || !gc)
      return;
    lastPass_ = layer_->pass_;
    if (texture_ < 0)
      return;
    kaui::GraphicsContext::TextureInfo t;
    t.id = texture_;
    t.uv = kaui::CornerQuad(0, 0, 1, 1);
    gc->SetColor(1, 1, 1, 1);
    mapDrawTexture(gc, t, float(x_), float(y_), float(x_ + layer_->tileW_), float(y_ + layer_->tileH_));
  }
  int Texture() const { return texture_; }

 private:
  MapTextureRenderer* layer_;
  int column_, row_;
  int texture_ = -2;
  uint32_t lastPass_ = 0;
};

MapTextureRenderer::~MapTextureRenderer() { LoadThread::Instance()->RemoveRenderer(this); }

void MapTextureRenderer::SetGridSize(int columns, int rows) {
  columns_ = columns < 0 ? 0 : columns;
  rows_ = rows < 0 ? 0 : rows;
  tiles_.clear();
}

bool MapTextureRenderer::TileOf(int x, int y, int* column, int* row) const {
  if (tileW_ <= 0 || tileH_ <= 0)
    return false;
  double c = std::trunc((x - originX_) / tileW_), r = std::trunc((y - originY_) / tileH_);
  if (c < 0 || c >= columns_ || r < 0 || r >= rows_)
    return false;
  *column = int(c);
  *row = int(r);
  return true;
}

void MapTextureRenderer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  ++pass_;
  Renderer::Draw(view, x0, y0, x1, y1);
}

SuperCellMapView::Renderer::SuperCell* MapTextureRenderer::NewSuperCell(Renderer*, int x, int y) {
  if (tiles_.empty())
    tiles_.assign(size_t(columns_) * size_t(rows_), nullptr);
  int c, r;
  if (!TileOf(x, y, &c, &r))
    return nullptr;
  Tile*& tile = tiles_[size_t(c) * size_t(rows_) + size_t(r)];
  if (!tile)
    tile = new Tile(this, c, r);
  return tile;
}
