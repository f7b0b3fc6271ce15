// The terrain-object and topographic layers of the map.
#include "map/terrainrender.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/core/file.h"
#include "kaui/src/GraphicsContext.h"
#include "map/hostservice.h"
#include "ogl/atlas.h"
#include "ogl/pi.h"

namespace {

// ---- the building-icon table ----------------------------------------------------------------------

struct trnobjtextureinfo {
  int texture = -2;  // -2: not looked up yet
  // Two opposite corners of the icon's area in the texture; uiMapBuildingIcon makes all four
  // corners from them.
  float ua = 0, va = 0, ub = 0, vb = 0;
  int xOffset = 0, yOffset = 0;
  int width = 0, height = 0;  // 0: not measured yet
  float scale = 1;
};

// The map is allocated once and not deleted, so it stays usable while other statics are torn down.
// References to its entries survive later insertions, but not the clear() in
// uiMapResetBuildingIcons.
std::map<std::string, trnobjtextureinfo>& iconTable() {
  static auto* table = new std::map<std::string, trnobjtextureinfo>;
  return *table;
}

// Reads "ui/textures/atlas/mapbld.xy": lines of "key x-offset y-offset scale".
void readPlacementFile() {
  const int handle = fileOpen("ui/textures/atlas/mapbld.xy");
  if (handle < 0)
    return;
  char line[256];
  int n;
  while ((n = fileGets(handle, line, sizeof line)) > 0) {
    char key[32];
    int x, y;
    float scale;
    // %31s leaves room for the terminator in key. A line that lacks one of the four fields is
    // skipped whole, so no entry gets half a placement.
    if (std::sscanf(line, "%31s %d %d %f", key, &x, &y, &scale) != 4)
      continue;
    // The new entry keeps texture -2, so only the placement is known until uiMapBuildingIcon first
    // asks for the key. When a key is repeated, the last line wins.
    trnobjtextureinfo& entry = iconTable()[key];
    entry.xOffset = x;
    entry.yOffset = y;
    entry.scale = scale;
  }
  fileClose(handle);
}

// The integer part of a measurement, kept inside the int range.
int truncated(double v) {
  // Only NaN differs from itself; it must be caught here because converting it to int is
  // undefined.
  if (!(v == v))
    return 0;
  return int(std::max(-2147483648.0, std::min(2147483647.0, std::trunc(v))));
}

}  // namespace

void mapImageTexture(const char* image, piTextureInfo* out) {
  // The atlases are tried first, and the host service is asked for a texture only when they lack
  // the image. A null image leaves *out as it was.
  if (image && !piTextureAtlasSet::Instance().Lookup(image, out))
    piTextureInfoWhole(mapHostService().texture(image), out);
}

void uiMapResetBuildingIcons() { iconTable().clear(); }

// Turns the model name into an icon key, fills that key's table entry on first use, and answers
// later calls from the entry. For "bldg/house1" the slash is at 4 and the key is "house1_icon".
int uiMapBuildingIcon(const MapObjectEntry& object, MapBuildingIcon* out) {
  *out = MapBuildingIcon();
  // strnlen stops at the end of the array, so even a name that fills it without a terminator is
  // not read past its end.
  const std::string name(object.model, strnlen(object.model, sizeof object.model));
  const size_t slash = name.find_last_of("/\\");
  if (slash == std::string::npos)
    return -1;
  if (name.compare(0, slash, "to") == 0 && slash == 2)
    return 0;  // trees and the like get no icon
  // This test has to come before the [] below, which adds an entry. After that the table is no
  // longer empty, so a missing placement file is not opened again on every call.
  if (iconTable().empty())
    readPlacementFile();
  const std::string key = name.substr(slash + 1) + "_icon";
  // A model without a placement line gets a default entry here: no offset and scale 1.
  trnobjtextureinfo& entry = iconTable()[key];
  if (entry.texture == -2) {
    piTextureInfo info;
    mapImageTexture(key.c_str(), &info);
    // Whatever the look-up returned is kept, a failure included, so the atlases are not searched
    // again for this key.
    entry.texture = info.texture;
    entry.ua = info.u1;
    entry.va = info.v1;
    entry.ub = info.u2;
    entry.vb = info.v2;
  }
  // Measured apart from the look-up, so that a texture piGetTexture cannot give yet is tried again
  // on the next call. A 256-pixel-wide texture with ua 0.25 and ub 0.5 gives width 64; fabs allows
  // for coordinates that run backwards.
  if (entry.texture > 0 && (entry.width == 0 || entry.height == 0)) {
    if (const TEXTURE* t = piGetTexture(entry.texture)) {
      entry.width = truncated(t->width[0] * std::fabs(double(entry.ub) - entry.ua));
      entry.height = truncated(t->height[0] * std::fabs(double(entry.vb) - entry.va));
    }
  }
  out->texture = entry.texture;
  out->xOffset = entry.xOffset;
  out->yOffset = entry.yOffset;
  // The corner order must match the corners array in SuperCell::Build, or the image would be
  // twisted on its quad.
  const float uv[8] = {entry.ua, entry.va, entry.ub, entry.va, entry.ub, entry.vb, entry.ua, entry.vb};
  std::memcpy(out->uv, uv, sizeof uv);
  // Only the size is scaled; the offsets above are passed on as read. A width of 45 at scale 0.5
  // becomes 22.
  out->width = truncated(double(entry.width) * entry.scale);
  out->height = truncated(double(entry.height) * entry.scale);
  return 0;
}

// ---- buckets ------------------------------------------------------------------------------------------

void RenderBucket::AddQuad(const float positions[8], const float uv[8]) {
  // Both arrays grow by four x, y pairs together, so vertex n of one always belongs to vertex n of
  // the other.
  positions_.insert(positions_.end(), positions, positions + 8);
  uv_.insert(uv_.end(), uv, uv + 8);
}

// Sets only the array pointers; the caller must have enabled the vertex and texture coordinate
// arrays, as SuperCell::Draw does.
void RenderBucket::Draw(kaui::GraphicsContext* gc) {
  if (positions_.empty())
    return;
  gc->BindTexture(texture_);
  // Wrap modes belong to the bound texture, so they are set after the bind. Clamping keeps
  // filtering at the quad's border from mixing in texels of the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glVertexPointer(2, GL_FLOAT, 0, positions_.data());
  glTexCoordPointer(2, GL_FLOAT, 0, uv_.data());
  // Two floats make a vertex: three quads are 24 floats and 12 vertices.
  glDrawArrays(GL_QUADS, 0, GLsizei(positions_.size() / 2));
}

// ---- the terrain-object layer ----------------------------------------------------------------------

TerrainObjectRenderer::TerrainObjectRenderer(MapObjectReader reader, MapBuildingIconLookup lookup)
    : reader_(reader), lookup_(lookup) {}

// The load thread may be reading through this layer's reader: take its supercells off the
// queue first.
TerrainObjectRenderer::~TerrainObjectRenderer() { LoadThread::Instance()->RemoveRenderer(this); }

SuperCellMapView::Renderer::SuperCell* TerrainObjectRenderer::NewSuperCell(Renderer*, int x, int y) {
  return new SuperCell(this, x, y);
}

// layer_ keeps the layer under its derived type so that Load and Build reach reader_ and lookup_.
// It is a plain pointer, so the layer must outlive its use here.
TerrainObjectRenderer::SuperCell::SuperCell(TerrainObjectRenderer* layer, int x, int y)
    : SuperCellMapView::Renderer::SuperCell(layer, x, y), layer_(layer) {}

void TerrainObjectRenderer::SuperCell::Load() {
  if (Loaded())
    return;
  // The record holds 2048 object entries and takes over 100 KB, too much to put on a thread's
  // stack without need.
  auto record = std::make_unique<MapObjectRecord>();
  std::memset(record.get(), 0, sizeof *record);
  if (layer_->reader_)
    layer_->reader_(x_, y_, record.get());
  // The count comes from the reader, so it is held to 0..kMapObjectSlots before it serves as the
  // end of the copy.
  const int count = std::max(0, std::min<int>(record->objectCount, kMapObjectSlots));
  objects_.assign(record->objects, record->objects + count);
  // Marked only once objects_ is filled. Draw must not come earlier: Build would find no objects,
  // set built_, and not run again.
  MarkLoaded();
}

RenderBucket* TerrainObjectRenderer::SuperCell::GetBucket(int texture) {
  kaui::ref_ptr<RenderBucket>& bucket = buckets_[texture];
  if (!bucket)
    bucket = new RenderBucket(texture);
  return bucket.get();
}

void TerrainObjectRenderer::SuperCell::Build() {
  // Set before the look-up test, so a layer without a look-up is not tried again at each draw.
  built_ = true;
  if (!layer_->lookup_)
    return;
  for (const MapObjectEntry& object : objects_) {
    MapBuildingIcon icon;
    if (layer_->lookup_(object, &icon) < 0 || icon.texture < 0)
      continue;
    // The mask keeps the heading in 0..7, so 2 gives 90 degrees and 9 counts as 1.
    const double a = (object.bytes[1] & 7) * 45.0 * M_PI / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    const double x0 = icon.xOffset, y0 = icon.yOffset;
    const double x1 = x0 + icon.width, y1 = y0 + icon.height;
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    float quad[8];
    for (int k = 0; k < 4; ++k) {
      const double px = corners[k][0], py = corners[k][1];
      // The corner, offset included, is turned about the object's own position and then moved
      // there. At heading 2 (s = 1, c = 0) the corner (10, 0) becomes (0, -10). Object positions
      // are world units, so the division gives whole-map supercell coordinates and Draw needs no
      // translation.
      quad[2 * k] = float((c * px + s * py + object.x) / kSuperCellSize);
      quad[2 * k + 1] = float((c * py - s * px + object.y) / kSuperCellSize);
    }
    GetBucket(icon.texture)->AddQuad(quad, icon.uv);
  }
  // The quads now hold all that is drawn; with the entries gone, a second Build would add no
  // duplicates.
  objects_.clear();
}

void TerrainObjectRenderer::SuperCell::Draw(kaui::GraphicsContext* gc) {
  // Comes before the test of gc, so a call with a null gc still fills the buckets.
  if (!built_)
    Build();
  if (!gc || buckets_.empty())
    return;
  gc->EnableTexture();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (auto& entry : buckets_)  // ascending texture handles
    entry.second->Draw(gc);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// ---- the topographic layer -----------------------------------------------------------------------------

TopoMapRenderer::TopoMapRenderer(MapCellReader reader) : reader_(reader) {}

TopoMapRenderer::~TopoMapRenderer() { LoadThread::Instance()->RemoveRenderer(this); }

SuperCellMapView::Renderer::SuperCell* TopoMapRenderer::NewSuperCell(Renderer*, int x, int y) {
  return new ContourSuperCell(this, x, y);
}

// Sorts the corners by height, then cuts the triangle at each level between the lowest and
// highest. Each segment has one end on the long edge p0-p2 and the other on p0-p1 or p1-p2,
// depending on the side of the middle corner the level lies.
void TopoMapRenderer::TraceTriangle(const float a[3], const float b[3], const float c[3],
                                    std::vector<AltLine>* lines) const {
  // Written as a negation so that a NaN spacing is turned away too.
  if (!(spacing_ > 0))
    return;
  const float* p[3] = {a, b, c};
  std::sort(p, p + 3, [](const float* l, const float* r) { return l[2] < r[2]; });
  const float *p0 = p[0], *p1 = p[1], *p2 = p[2];
  const float h0 = p0[2], h1 = p1[2], h2 = p2[2];
  // The levels are altStart + k * spacing. In double, and from the start's remainder (exact),
  // so a start far below the ground ("altstart" -1e30) still gives the first level at or above
  // the lowest corner instead of a step too small to move it.
  const double spacing = spacing_, start = altStart_;
  // With start 50, spacing 100 and h0 230, base is 50 and first is 50 + ceil(1.8) * 100 = 250.
  const double base = std::fmod(start, spacing);
  double first = base + std::ceil((double(h0) - base) / spacing) * spacing;
  // When the lowest corner lies below the start, the rounded level may too; this lifts it back to
  // the start.
  first = std::max(first, start);
  const double last = std::min(double(altEnd_), double(h2));
  if (!std::isfinite(first) || !(first <= last))
    return;
  const double steps = std::floor((last - first) / spacing);
  // The comparison is made in double, before the cast, because a tiny spacing can give more steps
  // than an int holds. With first 250, last 480 and spacing 100, steps is 2 and the levels are
  // 250, 350 and 450.
  const int count = steps > double(kMaxSteps) ? kMaxSteps : int(steps) + 1;
  // Levels count up from the first by whole steps, so a long run does not drift.
  for (int step = 0; step < count; ++step) {
    const float level = float(first + double(step) * spacing);
    // The vector gathers a whole supercell's segments, so the limit holds across all its
    // triangles.
    if (lines->size() >= kMaxLines)
      break;
    AltLine line{level, 0, 0, 0, 0};
    // The strict comparisons also guarantee that h0 differs from h1 and h2, so neither division
    // below is by zero.
    if (h0 < level && level < h1) {
      // t1 and t2 are the weights of p0. With h0 = 0, h1 = 100 and level 25, t1 is 0.75, so the
      // crossing lies a quarter of the way from p0 to p1.
      const float t1 = (level - h1) / (h0 - h1), t2 = (level - h2) / (h0 - h2);
      line.x1 = p0[0] * t1 + p1[0] * (1 - t1);
      line.y1 = p0[1] * t1 + p1[1] * (1 - t1);
      line.x2 = p0[0] * t2 + p2[0] * (1 - t2);
      line.y2 = p0[1] * t2 + p2[1] * (1 - t2);
    } else if (h1 < level && level < h2) {
      // Here the weights belong to p2, the highest corner, since both cut edges meet there.
      const float t1 = (level - h1) / (h2 - h1), t2 = (level - h0) / (h2 - h0);
      line.x1 = p2[0] * t1 + p1[0] * (1 - t1);
      line.y1 = p2[1] * t1 + p1[1] * (1 - t1);
      line.x2 = p2[0] * t2 + p0[0] * (1 - t2);
      line.y2 = p2[1] * t2 + p0[1] * (1 - t2);
    } else {
      continue;
    }
    lines->push_back(line);
  }
}

// Walks the squares from south to north, while grid rows count from the north: r = 0 takes its
// lower corners from row 32 and its upper ones from row 31.
void TopoMapRenderer::TraceHeights(const MapHeightRecord& heights, std::vector<AltLine>* lines) const {
  auto h = [&](int g, int c) { return float(heights.heights[g * 33 + c]); };
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) {
      const float A[3] = {c / 32.0f, r / 32.0f, h(32 - r, c)};
      const float B[3] = {(c + 1) / 32.0f, r / 32.0f, h(32 - r, c + 1)};
      const float C[3] = {c / 32.0f, (r + 1) / 32.0f, h(31 - r, c)};
      const float D[3] = {(c + 1) / 32.0f, (r + 1) / 32.0f, h(31 - r, c + 1)};
      // The diagonal alternates like a chessboard: A-D in even squares, B-C in odd ones.
      // Neighbouring squares still share whole edges, so contours meet across them.
      if ((r + c) % 2 == 0) {
        TraceTriangle(A, C, D, lines);
        TraceTriangle(A, D, B, lines);
      } else {
        TraceTriangle(B, A, C, lines);
        TraceTriangle(B, C, D, lines);
      }
    }
}

TopoMapRenderer::ContourSuperCell::ContourSuperCell(TopoMapRenderer* layer, int x, int y)
    : SuperCellMapView::Renderer::SuperCell(layer, x, y), layer_(layer) {}

void TopoMapRenderer::ContourSuperCell::Load() {
  if (Loaded())
    return;
  auto heights = std::make_unique<MapHeightRecord>();
  std::memset(heights.get(), 0, sizeof *heights);
  if (layer_->reader_)
    layer_->reader_(x_, y_, heights.get(), nullptr);
  // Traced here, so Draw only has to emit lines. Zeroed heights make every triangle flat and give
  // no segments. The layer's start, end and spacing are used now; changing them later does not
  // alter a loaded supercell.
  layer_->TraceHeights(*heights, &lines_);
  MarkLoaded();
}

void TopoMapRenderer::ContourSuperCell::Draw(kaui::GraphicsContext* gc) {
  if (!gc || lines_.empty())
    return;
  gc->PushState();
  glPushMatrix();
  // The segments run from 0 to 1 within the supercell, so its index moves them to their place on
  // the map.
  glTranslatef(float(x_), float(y_), 0);
  gc->DisableTexture();
  gc->SetColor(0, 0, 0, 1);
  glBegin(GL_LINES);
  for (const AltLine& l : lines_) {
    glVertex2f(l.x1, l.y1);
    glVertex2f(l.x2, l.y2);
  }
  glEnd();
  glPopMatrix();
  gc->PopState();
}

// ---- configuration ----------------------------------------------------------------------------------------

SuperCellMapView::Renderer* uiMapNewTerrainLayer(const char* type, xmlNode* node) {
  if (!type)
    return nullptr;
  if (std::strcmp(type, "terrainobj") == 0)
    return new TerrainObjectRenderer(uiMapReadSuperCellObjects, uiMapBuildingIcon);
  if (std::strcmp(type, "topo") != 0)
    return nullptr;
  TopoMapRenderer* layer = new TopoMapRenderer(uiMapReadSuperCellFile);
  // A missing attribute leaves the member's default. Text that is not a number reads as 0, which
  // for the spacing means no contours. xmlGetProp returns a copy that must be freed.
  auto number = [&](const char* name, float* out) {
    xmlChar* v = node ? xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)) : nullptr;
    if (v) {
      *out = float(std::atof(reinterpret_cast<const char*>(v)));
      xmlFree(v);
    }
  };
  // Set before the layer is handed out, because each supercell uses these values once, when it
  // loads.
  number("altstart", &layer->altStart_);
  number("altend", &layer->altEnd_);
  number("spacing", &layer->spacing_);
  return layer;
}
