// The icon and texture layers of the map.
#include "map/iconlayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/gameloop.h"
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

void IconGroup::AddQuad(int c, int r, int q) {
  if (vertexCount > kMaxVertices - 4)
    return;
  const int points[4][2] = {{r + 1, c}, {r, c}, {r, c + 1}, {r + 1, c + 1}};
  for (int k = 0; k < 4; ++k) {
    positions[vertexCount][0] = gridX(points[k][1]);
    positions[vertexCount][1] = gridY(points[k][0]);
    uv[vertexCount][0] = float(kCorners[q & 3][k][0]);
    uv[vertexCount][1] = float(kCorners[q & 3][k][1]);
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
      layer_(layer) {
  std::fill(std::begin(cellGroup_), std::end(cellGroup_), -1);
}

IconMapRenderer::Cell::~Cell() {
  for (IconGroup* g : groups_)
    delete g;
}

int IconMapRenderer::Cell::GetGroup(const char* name) {
  if (!name || !*name)
    return -1;
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i]->name == name)
      return int(i);
  if (int(groups_.size()) >= kMaxGroups)
    return -1;
  IconGroup* g = new IconGroup;
  g->name = name;
  groups_.push_back(g);
  return int(groups_.size()) - 1;
}

// On the load thread: reads the cell file and lays out the quads by image name. Nothing here
// looks a texture up.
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
        int g = GetGroup(kElevationImages[elevationClass(h)]);
        if (g >= 0)
          groups_[g]->AddQuad(j, i, (16 * i + j) % 4);
        occupied_[i + 16 * j] = true;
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
        int g = GetGroup(name);
        if (g >= 0) {
          groups_[g]->AddQuad(c, r, cell.bytes[2] & 3);
          cellGroup_[r + 16 * c] = g;
        }
      }
    // Whether a textured cell hides an object is known only once its texture is looked up on
    // the main thread: the objects wait for Resolve.
    // Every object with a model waits, in record order: each gets its group even where it
    // shows no icon (outside the grid or in a taken cell); 16 stands for outside.
    for (int k = 0; k < objects->objectCount; ++k) {
      const MapObjectEntry& o = objects->objects[k];
      if (!o.model[0])
        continue;
      double dx = o.x - kSuperCellSize * x_, dy = o.y - kSuperCellSize * y_;
      const bool inside = std::isfinite(dx) && std::isfinite(dy) && std::fabs(dx) < 12800 && std::fabs(dy) < 12800;
      int c = inside ? std::abs(int(dx / 800)) : 16, r = inside ? std::abs(int(dy / 800)) : 16;
      pendingObjects_.push_back({std::min(c, 16), std::min(r, 16), (o.bytes[1] & 7) >> 1, std::string(o.model)});
    }
  }
  MarkLoaded();
}

// On the main thread, once: each group's image name becomes a texture and its unit texture
// coordinates are mapped into the image's rectangle.
void IconMapRenderer::Cell::Resolve() {
  resolved_ = true;
  std::vector<std::array<float, 4>> rects;
  auto lookUpNew = [&] {
    for (size_t i = rects.size(); i < groups_.size(); ++i) {
      std::array<float, 4> rect = {0, 0, 1, 1};
      IconGroup* g = groups_[i];
      g->texture = layer_->lookup_ ? layer_->lookup_(layer_, g->name.c_str(), rect.data()) : -1;
      rects.push_back(rect);
    }
  };
  lookUpNew();
  // A textured cell hides objects only when its texture has an icon.
  for (int i = 0; i < 256; ++i)
    if (cellGroup_[i] >= 0 && groups_[size_t(cellGroup_[i])]->texture >= 0)
      occupied_[i] = true;
  for (const PendingObject& o : pendingObjects_) {
    int g = GetGroup(o.model.c_str());
    if (g < 0)
      continue;
    lookUpNew();
    if (o.column >= 16 || o.row >= 16 || occupied_[o.row + 16 * o.column])
      continue;
    if (groups_[size_t(g)]->texture < 0)
      continue;
    groups_[size_t(g)]->AddQuad(o.column, o.row, o.rotation);
    occupied_[o.row + 16 * o.column] = true;
  }
  pendingObjects_.clear();
  for (size_t i = 0; i < groups_.size(); ++i) {
    IconGroup* g = groups_[i];
    const std::array<float, 4>& rect = rects[i];
    for (int v = 0; v < g->vertexCount; ++v) {
      g->uv[v][0] = rect[0] + g->uv[v][0] * (rect[2] - rect[0]);
      g->uv[v][1] = rect[1] + g->uv[v][1] * (rect[3] - rect[1]);
    }
  }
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
