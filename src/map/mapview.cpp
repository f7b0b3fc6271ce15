// The strategic map view: coordinates, zoom, pan and the animated flight, input, and drawing of
// its layer stack and its own symbols.
#include "map/mapview.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/mathutil.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"
#include "map/hostservice.h"

namespace {

// Key codes of the toolkit.
enum : int {
  kKeySpace = 32,
  kKeyPadMinus = 269,
  kKeyPadPlus = 270,
  kKeyUp = 273,
  kKeyDown = 274,
  kKeyRight = 275,
  kKeyLeft = 276,
};

constexpr int kTutorialMapInput = 518;

int32_t now() { return gameloopTime; }

void postMapEvent(int code) { lessonPost(TUT_EVENT_MAP, {code}); }

}  // namespace

SuperCellMapView::SuperCellMapView() : objects_(new MapObjectList) {
  SetBackgroundColor(1, 1, 1, 1);
}

// Only layers whose view_ still points here are unlinked, so a layer that has moved to another
// view keeps its link. This has to happen before layers_ is cleared, while the list can still
// reach them.
SuperCellMapView::~SuperCellMapView() {
  // A layer may outlive its view (a script object holds it): it must not keep pointing here.
  for (const auto& layer : layers_)
    if (layer && layer->view_ == this)
      layer->view_ = nullptr;
  layers_.clear();
  // The view's filters may also sit on the interface's loop: take them off there.
  if (kaui::MessageLoop* loop = mapHostService().messageLoop())
    for (int32_t i = 0; kaui::MessageFilter* filter = FilterAt(i); ++i)
      loop->RemoveFilter(filter);
  hovered_ = nullptr;
  objects_ = nullptr;
  selected_ = nullptr;
}

// ---- position and scale ---------------------------------------------------------------------------

namespace {
// Scripts may ask for any centre: it is held within 8192 supercells of the origin (far beyond the
// world), and one that is no number leaves the centre where it was.
float centreCoordinate(double value, float previous) {
  constexpr double kLimit = 8192.0 * kSuperCellSize;
  // Tested before clamping, because fmin and fmax drop a NaN operand: a NaN would come out as
  // kLimit and throw the centre to the edge instead of leaving it alone.
  if (std::isnan(value))
    return previous;
  return float(std::fmax(-kLimit, std::fmin(kLimit, value)));
}
}  // namespace

// Each coordinate falls back to its own old value, so a NaN x still lets y move. Without
// restartPan, a flight under way keeps the direction and distance planned from the old centre.
void SuperCellMapView::SetPositionXY(float x, float y, bool restartPan) {
  x_pos_ = centreCoordinate(x, x_pos_);
  y_pos_ = centreCoordinate(y, y_pos_);
  if (restartPan)
    RestartPan();
}

void SuperCellMapView::SetPositionSuperCell(float sx, float sy) {
  x_pos_ = centreCoordinate(double(sx) * kSuperCellSize, x_pos_);
  y_pos_ = centreCoordinate(double(sy) * kSuperCellSize, y_pos_);
  RestartPan();
}

void SuperCellMapView::SetPositionLatLon(double latitude, double longitude) {
  // Both axes are plain linear scalings with no projection: latitude 70.1875 gives y = 4211200,
  // and longitude 90 gives x = 90 * 48000 = 4320000.
  y_pos_ = centreCoordinate(latitude * 4211200.0 / 70.1875, y_pos_);
  x_pos_ = centreCoordinate(longitude * 8640000.0 / 180.0, x_pos_);
  RestartPan();
}

// A flight's direction, length and peak scale are worked out from the centre it starts at. When
// something else moves the centre, they are planned again from there to the same target, beginning
// with the first phase.
void SuperCellMapView::RestartPan() {
  if (PanTargetSet())
    SetPanPositionXY(panTargetX_, panTargetY_, panTargetScale_);
}

// The scale is the number of supercells across the view's width, so a smaller value is a closer
// view. Events compare the clamped value with the old one: pushing against a limit posts nothing.
void SuperCellMapView::SetScale(float scale) {
  float s = std::fmax(minScale_, std::fmin(maxScale_, scale));
  if (s < scale_)
    postMapEvent(TUT_MAP_ZOOMIN);
  else if (s > scale_)
    postMapEvent(TUT_MAP_ZOOMOUT);
  scale_ = s;
}

void SuperCellMapView::GetPositionSuperCell(float* sx, float* sy) const {
  *sx = float(x_pos_ / kSuperCellSize);
  *sy = float(y_pos_ / kSuperCellSize);
}

// Plans a flight in three phases that UpdatePan carries out: widen the scale to a peak, travel,
// then narrow to the target scale. A ts of 0 keeps the current scale as the target.
void SuperCellMapView::SetPanPositionXY(float tx, float ty, float ts) {
  panTargetX_ = centreCoordinate(tx, x_pos_);
  panTargetY_ = centreCoordinate(ty, y_pos_);
  tx = panTargetX_;
  ty = panTargetY_;
  panState_ = 1;
  phaseStart_ = now();
  float dx = tx - x_pos_, dy = ty - y_pos_;
  panDistance_ = mathFastSqrt(dx * dx + dy * dy);  // the exponent-halving estimate
  // The peak grows with distance: 400000 world units give 10, 40000 give 1. It is then raised to
  // the larger of the start and target scales, so with 4 and 6 the short flight peaks at 6, and
  // finally held within the view's limits.
  float z = panDistance_ / 200000.0f * 5.0f;
  if (ts == 0)
    ts = scale_;
  panStartScale_ = scale_;
  panTargetScale_ = std::fmax(minScale_, std::fmin(maxScale_, ts));
  z = std::fmax(z, std::fmax(panStartScale_, panTargetScale_));
  z = std::fmax(minScale_, std::fmin(maxScale_, z));
  panZoomOut_ = z;
  // Already at the peak, so the widening phase is skipped and travel begins at once.
  if (z != scale_) {
    phaseEnd_ = now() + 750;
  } else {
    panState_ = 2;
    phaseEnd_ = now() + (panTargetScale_ < 0.5f ? 800 : 1500);
  }
  // The direction needs the exact length to be a unit vector; the estimate above only feeds the
  // speed and the peak. A zero length gives a zero direction instead of a division by zero.
  float length = std::sqrt(dx * dx + dy * dy);
  panDirX_ = length > 0 ? dx / length : 0;
  panDirY_ = length > 0 ? dy / length : 0;
}

// Runs once per drawn frame. Each step covers the time since phaseStart_, which is then moved up
// to now, so it marks the last step and not the start of the phase. Setting it equal to phaseEnd_
// marks a phase as done, and the next call snaps to the exact end value and opens the next phase.
void SuperCellMapView::UpdatePan() {
  const int32_t t = now();
  const float z = panZoomOut_;
  switch (panState_) {
    case 1:
      if (z > scale_ && phaseStart_ < phaseEnd_) {
        // Linear in time: from scale 4 to a peak of 10, a 15 ms frame adds 15 / 750 * 6 = 0.12.
        float step = float(t - phaseStart_) / 750.0f * std::fabs(z - panStartScale_);
        if (z - scale_ > step) {
          scale_ += step;
          phaseStart_ = t;
        } else {
          phaseStart_ = phaseEnd_;
        }
      } else {
        scale_ = z;
        panState_ = 2;
        phaseStart_ = t;
        phaseEnd_ = t + (z < 0.5f ? 800 : 1500);
      }
      break;
    case 2:
      if (phaseStart_ < phaseEnd_) {
        float duration = z < 0.5f ? 800.0f : 1500.0f;
        float step = float(t - phaseStart_) / duration * panDistance_;
        // Arrival needs both axes within one step. With (3000, 4000) left, a step of 4500 lands on
        // the target although the path is still 5000 long. Otherwise at least one axis has more
        // than a step to go and cannot be overshot.
        if (step >= std::fabs(x_pos_ - panTargetX_) && step >= std::fabs(y_pos_ - panTargetY_)) {
          x_pos_ = panTargetX_;
          y_pos_ = panTargetY_;
          phaseStart_ = phaseEnd_;
        } else {
          x_pos_ += step * panDirX_;
          y_pos_ += step * panDirY_;
          phaseStart_ = t;
        }
      } else {
        // Also reached when the time runs out. The steps were sized from an estimated distance and
        // may add up short of the target, so the exact point is set here.
        x_pos_ = panTargetX_;
        y_pos_ = panTargetY_;
        panState_ = 3;
        phaseStart_ = t;
        phaseEnd_ = t + 750;
      }
      break;
    case 3:
      if (scale_ > panTargetScale_ && phaseStart_ < phaseEnd_) {
        // Narrows from the peak to the target scale at an even rate, the mirror of the first
        // phase.
        float step = float(t - phaseStart_) / 750.0f * std::fabs(z - panTargetScale_);
        if (scale_ - panTargetScale_ > step) {
          scale_ -= step;
          phaseStart_ = t;
        } else {
          phaseStart_ = phaseEnd_;
        }
      } else {
        scale_ = panTargetScale_;
        panZoomOut_ = panTargetScale_;
        panState_ = 0;
        phaseStart_ = phaseEnd_ = t;
        panTargetX_ = panTargetY_ = 0;
      }
      break;
    default:
      break;
  }
}

// ---- coordinates ----------------------------------------------------------------------------------

void SuperCellMapView::ViewToSuperCell(float px, float py, float* sx, float* sy) const {
  const float w = Width(), h = Height();
  const float k = w > 0 ? w / scale_ : 1.0f;
  float cx, cy;
  GetPositionSuperCell(&cx, &cy);
  *sx = px / k + cx - scale_ / 2;
  *sy = py / k + cy - (w > 0 ? scale_ * h / (2 * w) : scale_ / 2);
}

void SuperCellMapView::ViewToWorld(float px, float py, float* wx, float* wy) const {
  ViewToSuperCell(px, py, wx, wy);
  *wx = float(*wx * kSuperCellSize);
  *wy = float(*wy * kSuperCellSize);
}

// Rounds outwards so that partly visible cells count: centre 10 at scale 5 spans 7.5 to 12.5 and
// gives 7 to 13.
void SuperCellMapView::VisibleSuperCells(int* x0, int* y0, int* x1, int* y1) const {
  const double w = Width(), h = Height();
  const double aspect = (w == 0 || h == 0) ? 1.0 : h / w;
  float cx, cy;
  GetPositionSuperCell(&cx, &cy);
  *x0 = int(std::floor(float(cx - scale_ / 2.0)));
  *x1 = int(std::ceil(float(cx + scale_ / 2.0)));
  *y0 = int(std::floor(float(cy - scale_ * aspect / 2.0)));
  *y1 = int(std::ceil(float(cy + scale_ * aspect / 2.0)));
}

uint32_t SuperCellMapView::LoopTime() const {
  kaui::MessageLoop* loop = Looper();
  return loop ? loop->CurrentTime() : uint32_t(gameloopTime);
}

// ---- layers and symbols ----------------------------------------------------------------------------

void SuperCellMapView::AddRenderer(Renderer* renderer) {
  if (renderer)
    layers_.push_back(renderer);
}

// The lower bound is included and the upper is not, so of two layers with ranges 1 to 5 and 5 to
// 10 only the second shows at scale 5.
bool SuperCellMapView::LayerActive(const Renderer* layer) const {
  return layer->enabled_ && layer->minScale_ <= scale_ && scale_ < layer->maxScale_;
}

// Null clears the selection, while an unselectable object leaves it as it was. selected_ changes
// before the callbacks, so they see the new state, and the local reference keeps the old symbol
// alive through Deselect.
void SuperCellMapView::SetSelected(MapObject* object) {
  if (object && !object->selectable_)
    return;
  if (object == selected_.get())
    return;
  kaui::ref_ptr<MapObject> old = selected_;
  selected_ = object;
  if (old)
    old->Deselect(this);
  if (object)
    object->Select(this);
}

void SuperCellMapView::SetHover(MapObject* object) {
  if (hovered_ && hovered_.get() != object)
    hovered_->Over(this, 2);
  hovered_ = object;
}

// Asks the view's own symbols first, then the layers from the top down, matching what lies
// uppermost. LayerActive is not consulted here, unlike in the mouse handlers.
void SuperCellMapView::FindMapObjects(float px, float py, MapObjectList* result) {
  float sx, sy;
  ViewToSuperCell(px, py, &sx, &sy);
  objects_->CollectHits(this, sx, sy, result);
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
    (*it)->CollectHits(this, sx, sy, result);
}

// ---- toolkit operations ----------------------------------------------------------------------------

void SuperCellMapView::MessageReceived(kaui::Message* message, kaui::MessageHandler* replyTo) {
  const uint32_t what = message->what;
  if (what == kaui::FourCC("KEYD") || what == kaui::FourCC("KEYU")) {
    int32_t key = 0, unicode = 0;
    message->FindLong("ui/keycode", &key);
    message->FindLong("ui/unicode", &unicode);
    bool handled = what == kaui::FourCC("KEYD") ? KeyDown(key, uint16_t(unicode))
                                          : KeyUp(key, uint16_t(unicode));
    if (handled)
      return;
  }
  kaui::View::MessageReceived(message, replyTo);
}

void SuperCellMapView::Draw() {
  // The map pans and zooms as it draws, and draws straight through GL: a fingerprint pass leaves
  // it alone and counts its picture as changed.
  if (kaui::GraphicsContext* gc = GetGraphicsContext(); gc && gc->fingerprinting)
    return gc->FoldUnknown();
  // A held zoom key acts as one wheel step at most every 50 ms. It runs before UpdatePan because
  // MouseScroll cancels a flight, which would otherwise still move the map in this frame.
  if (keyZoom_ != 0 && nextKeyZoom_ - now() <= 0) {
    MouseScroll(0, 0, keyZoom_);
    nextKeyZoom_ = now() + 50;
  }
  UpdatePan();
  labels_.Clear();
  kaui::View::Draw();
  const float w = Width(), h = Height();
  // The scale factor below divides by the width; the flight has already advanced by this point,
  // even for an empty view.
  if (w <= 0 || h <= 0)
    return;
  const float k = w / scale_;
  float cx, cy;
  GetPositionSuperCell(&cx, &cy);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glScalef(k, k, 1);
  // The translation applies to points before the scaling, so layers and symbols draw in supercell
  // units: the centre cx lands at scale_ / 2 * k, which is w / 2, and cy at h / 2.
  glTranslatef(scale_ / 2 - cx, scale_ * h / (2 * w) - cy, 0);
  int x0, y0, x1, y1;
  VisibleSuperCells(&x0, &y0, &x1, &y1);
  for (auto& layer : layers_)
    if (LayerActive(layer.get()))
      layer->Draw(this, x0, y0, x1, y1);
  objects_->Draw(this);
  glPopMatrix();
}

bool SuperCellMapView::KeyDown(int key, unsigned short) {
  // An arrow key moves the centre by a twentieth of the visible width, half a supercell at scale
  // 10, so the step looks the same at any zoom.
  const float step = 0.05f * scale_ * float(kSuperCellSize);
  switch (key) {
    case kKeyUp: y_pos_ += step; break;
    case kKeyDown: y_pos_ -= step; break;
    case kKeyRight: x_pos_ += step; break;
    case kKeyLeft: x_pos_ -= step; break;
    case kKeyPadMinus: SetKeyZoom(-1, now()); break;
    case kKeyPadPlus: SetKeyZoom(+1, now()); break;
    case kKeySpace: lessonPost(TUT_EVENT_INPUT, {kTutorialMapInput, 1}); break;
    default: break;
  }
  RestartPan();
  return false;
}

bool SuperCellMapView::KeyUp(int key, unsigned short) {
  if (key == kKeySpace)
    lessonPost(TUT_EVENT_INPUT, {kTutorialMapInput, 0});
  else if (key == kKeyPadMinus || key == kKeyPadPlus)
    SetKeyZoom(0, now());
  return false;
}

bool SuperCellMapView::MouseScroll(float, float, int direction) {
  if (!Enabled())
    return true;
  // Steps are proportional to the current scale: from 4, direction +1 gives 3 and -1 gives 5. One
  // step in and one out do not cancel, as 3 goes back to 3.75 only.
  SetScale(scale_ - 0.25f * scale_ * float(direction));
  panTargetX_ = panTargetY_ = 0;
  panState_ = 0;
  return true;
}

// Any button stops a flight, but only button 0 picks. The view's own symbols are tried first, then
// the active layers from the top until one takes the press.
bool SuperCellMapView::MouseDown(float px, float py, int button) {
  if (!Enabled())
    return true;
  panTargetX_ = panTargetY_ = 0;
  panState_ = 0;
  if (button != 0)
    return true;
  lastPointerX_ = px;
  lastPointerY_ = py;
  pointerTaken_ = objects_->SelectAt(this, px, py);
  for (auto it = layers_.rbegin(); !pointerTaken_ && it != layers_.rend(); ++it)
    if (LayerActive(it->get()))
      pointerTaken_ = (*it)->MouseDown(this, px, py, 0);
  return true;
}

bool SuperCellMapView::MouseMoved(float px, float py, int moveState) {
  if (!Enabled())
    return true;
  lastPointerX_ = px;
  lastPointerY_ = py;
  bool over = objects_->HoverAt(this, px, py, moveState);
  for (auto it = layers_.rbegin(); !over && it != layers_.rend(); ++it)
    if (LayerActive(it->get()))
      over = (*it)->MouseMove(this, px, py, moveState);
  if (!over)
    SetHover(nullptr);
  return kaui::View::MouseMoved(lastPointerX_, lastPointerY_, moveState);
}

bool SuperCellMapView::MouseDragged(float px, float py, int, bool dragStart) {
  if (!Enabled())
    return true;
  // The centre is worked out from the drag's start each time, not from the last move, so rounding
  // does not build up. At width 500 and scale 5, dragging 100 to the right moves the centre one
  // supercell left.
  if (dragStart) {
    dragStartX_ = px;
    dragStartY_ = py;
    GetPositionSuperCell(&dragCenterX_, &dragCenterY_);
  }
  const float w = Width() > 0 ? Width() : 1, h = Height() > 0 ? Height() : 1;
  x_pos_ = float((dragCenterX_ - (px - dragStartX_) / w * scale_) * kSuperCellSize);
  y_pos_ = float((dragCenterY_ - (py - dragStartY_) / h * scale_) * kSuperCellSize);
  RestartPan();
  postMapEvent(TUT_MAP_DRAG);
  return true;
}

void SuperCellMapView::PreferredSize(float* width, float* height) {
  *width = 300;
  *height = 300;
}

void SuperCellMapView::MinSize(float* width, float* height) {
  *width = 300;
  *height = 300;
}

void mapDrawTexture(kaui::GraphicsContext* gc, const kaui::GraphicsContext::TextureInfo& texture,
                    float x0, float y0, float x1, float y1) {
  if (!gc || texture.id < 0)
    return;
  gc->EnableTexture();
  gc->BindTexture(texture.id);
  // Texture and corner points are paired by index, so both quads must list their corners in the
  // same order.
  const kaui::Quad corners = kaui::CornerQuad(x0, y0, x1, y1);
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    glTexCoord2f(texture.uv.X(k), texture.uv.Y(k));
    glVertex2f(corners.X(k), corners.Y(k));
  }
  glEnd();
}

// The array holds x and y in turn, 2 * count floats. GL_POLYGON is only defined for convex
// outlines, so a concave shape has to be split by the caller.
void mapFillPolygon(int count, const float* points) {
  if (count <= 0 || !points)
    return;
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_POLYGON);
  for (int k = 0; k < count; ++k)
    glVertex2f(points[2 * k], points[2 * k + 1]);
  glEnd();
}

void mapDrawLines(int count, const float* points, bool closed, float width) {
  if (count <= 0 || !points)
    return;
  glDisable(GL_TEXTURE_2D);
  GLfloat saved = 1;
  // Line width is global GL state, so the old value is put back for whoever draws next. It is in
  // pixels and does not grow with the map's scaling matrix.
  glGetFloatv(GL_LINE_WIDTH, &saved);
  glLineWidth(width);
  glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
  for (int k = 0; k < count; ++k)
    glVertex2f(points[2 * k], points[2 * k + 1]);
  glEnd();
  glLineWidth(saved);
}

// A polygon of 20 corners around the current origin, so the caller moves there first, for instance
// with mapTranslate. Corner 5 is at a quarter turn, (0, radius).
void mapFillCircle(float radius) {
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_POLYGON);
  for (int k = 0; k < 20; ++k) {
    const double a = k * 2.0 * M_PI / 20.0;
    glVertex2f(float(std::cos(a) * radius), float(std::sin(a) * radius));
  }
  glEnd();
}

// Adds to the current matrix and restores nothing: the caller has to push and pop the matrix or
// translate back.
void mapTranslate(float dx, float dy) { glTranslatef(dx, dy, 0); }
