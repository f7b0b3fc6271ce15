// The strategic map view: a toolkit view that shows the world's supercells through a stack of
// layers (renderers) whose supercells load on one background thread, with map symbols that take
// clicks and hover.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Referenced.h"
#include "kaui/src/View.h"
#include "map/maplabels.h"

namespace kaui {
class GraphicsContext;
}

// World units per supercell (16 terrain cells of 800 units).
constexpr double kSuperCellSize = 12800.0;

// Drawing in the map's own units (supercells, or any scaled frame). The toolkit's graphics context
// works in whole pixels: its Translate truncates and its quads and polygons round their corners,
// which collapses a symbol a fraction of a supercell wide. These draw the same with the corners
// as given.
// A texture's rectangle over (x0, y0)-(x1, y1), with texturing on.
void mapDrawTexture(kaui::GraphicsContext* gc, const kaui::GraphicsContext::TextureInfo& texture,
                    float x0, float y0, float x1, float y1);
// A filled polygon of `count` points (x, y pairs), with texturing off.
void mapFillPolygon(int count, const float* points);
// Lines through `count` points (closed: back to the first) of a width in pixels, texturing off.
void mapDrawLines(int count, const float* points, bool closed, float width);
// A filled circle around the origin.
void mapFillCircle(float radius);
// Moves the origin by (dx, dy) of the current frame.
void mapTranslate(float dx, float dy);

class SuperCellMapView : public kaui::View {
 public:
  class Renderer;
  class MapObject;
  class MapObjectList;

  SuperCellMapView();
  ~SuperCellMapView() override;

  // ---- position and scale (world units; scale = supercells across the width) -----------------
  void SetPositionXY(float x, float y, bool restartPan);
  void SetPositionSuperCell(float sx, float sy);
  void SetPositionLatLon(double latitude, double longitude);
  // Clamps to the scale limits; zooming in or out posts the tutorial's map event.
  void SetScale(float scale);
  void SetScaleLimits(float minimum, float maximum) {
    minScale_ = minimum;
    maxScale_ = maximum;
  }
  float MinScale() const { return minScale_; }
  float MaxScale() const { return maxScale_; }
  // The animated flight: zoom out, move, zoom in to `scale` (0 keeps the scale).
  void SetPanPositionXY(float x, float y, float scale);
  void UpdatePan();
  bool PanDone() const { return panState_ == 0; }
  int PanState() const { return panState_; }
  float Scale() const { return scale_; }
  float PosX() const { return x_pos_; }
  float PosY() const { return y_pos_; }
  void GetPositionSuperCell(float* sx, float* sy) const;

  // ---- coordinates ------------------------------------------------------------------------------
  void ViewToSuperCell(float px, float py, float* sx, float* sy) const;
  void ViewToWorld(float px, float py, float* wx, float* wy) const;
  // The half-open supercell ranges x0 <= x < x1, y0 <= y < y1 that the view shows.
  void VisibleSuperCells(int* x0, int* y0, int* x1, int* y1) const;

  // ---- layers and symbols -------------------------------------------------------------------------
  void AddRenderer(Renderer* renderer);
  const std::vector<kaui::ref_ptr<Renderer>>& Renderers() const { return layers_; }
  MapObjectList* Objects() const { return objects_.get(); }
  // The labels placed so far in the frame being drawn.
  MapLabelPlacer& Labels() { return labels_; }
  void SetSelected(MapObject* object);
  void SetHover(MapObject* object);
  MapObject* Selected() const { return selected_.get(); }
  MapObject* Hovered() const { return hovered_.get(); }
  void FindMapObjects(float px, float py, MapObjectList* result);
  // The pointer at the last mouse-down (left button) or mouse move, in view coordinates.
  float LastPointerX() const { return lastPointerX_; }
  float LastPointerY() const { return lastPointerY_; }
  // Whether the last left mouse-down was taken by a map symbol or a layer.
  bool PointerTaken() const { return pointerTaken_; }
  // The clock of blinking and eviction: the view's message loop time, else the frame clock.
  uint32_t LoopTime() const;

  // ---- key zoom (the zoom controls set these) -------------------------------------------------------
  void SetKeyZoom(int direction, int32_t nextTime) {
    keyZoom_ = direction;
    nextKeyZoom_ = nextTime;
  }
  int KeyZoom() const { return keyZoom_; }

  // ---- toolkit operations ---------------------------------------------------------------------------
  void MessageReceived(kaui::Message* message, kaui::MessageHandler* replyTo) override;
  void Draw() override;
  bool KeyDown(int key, unsigned short character) override;
  bool KeyUp(int key, unsigned short character) override;
  bool MouseDown(float x, float y, int button) override;
  bool MouseMoved(float x, float y, int moveState) override;
  bool MouseDragged(float x, float y, int button, bool dragStart) override;
  bool MouseScroll(float x, float y, int direction) override;
  void PreferredSize(float* width, float* height) override;
  void MinSize(float* width, float* height) override;

 private:
  bool PanTargetSet() const { return panTargetX_ != 0 || panTargetY_ != 0; }
  void RestartPan();
  // The layers in scale range and enabled, from the top.
  bool LayerActive(const Renderer* layer) const;

  float x_pos_ = 0, y_pos_ = 0;
  float scale_ = 1;
  float minScale_ = 0.1f, maxScale_ = 64.0f;
  float lastPointerX_ = 0, lastPointerY_ = 0;
  float panTargetX_ = 0, panTargetY_ = 0;
  float panDirX_ = 0, panDirY_ = 0;
  float panZoomOut_ = 0, panStartScale_ = 0, panTargetScale_ = 0;
  float panDistance_ = 0;
  int32_t phaseStart_ = 0, phaseEnd_ = 0;
  int keyZoom_ = 0;
  int32_t nextKeyZoom_ = 0;
  int panState_ = 0;
  bool pointerTaken_ = false;
  std::vector<kaui::ref_ptr<Renderer>> layers_;
  float dragCenterX_ = 0, dragCenterY_ = 0;
  float dragStartX_ = 0, dragStartY_ = 0;
  kaui::ref_ptr<MapObject> selected_;
  kaui::ref_ptr<MapObject> hovered_;
  kaui::ref_ptr<MapObjectList> objects_;
  MapLabelPlacer labels_;
};

// A map symbol.
class SuperCellMapView::MapObject : public kaui::Referenced {
 public:
  MapObject();
  virtual void Draw(SuperCellMapView* view);
  virtual void Select(SuperCellMapView* view) { selected_ = true; }
  virtual void Deselect(SuperCellMapView* view) { selected_ = false; }
  // Whether the supercell point (sx, sy) hits the symbol.
  virtual bool IsHit(SuperCellMapView* view, float sx, float sy) { return false; }
  // 0 pointer entered, 1 still over, 2 left.
  virtual void Over(SuperCellMapView* view, int state) {}
  virtual void Blink(SuperCellMapView* view, float seconds);
  virtual void UpdateBlink(SuperCellMapView* view);

  bool visible_ = false;
  bool selected_ = false;
  bool selectable_ = false;
  uint32_t blinkEnd_ = 0;
  uint32_t nextBlink_ = 0;
  kaui::ref_ptr<MapObjectList> children_;

 protected:
  ~MapObject() override;
};

// An ordered list of symbols: drawn first to last, hit last to first.
class SuperCellMapView::MapObjectList : public kaui::Referenced,
                                         public std::list<kaui::ref_ptr<MapObject>> {
 public:
  void Remove(MapObject* object);
  void Draw(SuperCellMapView* view);
  bool SelectAt(SuperCellMapView* view, float px, float py);
  bool HoverAt(SuperCellMapView* view, float px, float py, int state);
  void CollectHits(SuperCellMapView* view, float sx, float sy, MapObjectList* result);

 private:
  bool SelectAtSuperCell(SuperCellMapView* view, float sx, float sy);
  bool HoverAtSuperCell(SuperCellMapView* view, float sx, float sy, int state);
};

// A layer of the map: its supercells are made lazily while visible and loaded on the load thread.
// A layer whose supercells' Load reads the layer's own fields calls
// LoadThread::Instance()->RemoveRenderer(this) first in its destructor, so no Load of it runs
// while those fields go away.
class SuperCellMapView::Renderer : public kaui::Referenced {
 public:
  class SuperCell;
  class LoadThread;

  Renderer();

  virtual void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1);
  // The supercell of (x, y), or null when this layer has nothing there (asked once only).
  virtual SuperCell* NewSuperCell(Renderer* renderer, int x, int y) = 0;
  virtual bool MouseDown(SuperCellMapView* view, float px, float py, int button);
  virtual bool MouseMove(SuperCellMapView* view, float px, float py, int state);
  void CollectHits(SuperCellMapView* view, float sx, float sy, MapObjectList* result);

  std::string name_;
  bool enabled_ = true;
  float minScale_ = 0.1f;
  float maxScale_ = 64.0f;
  SuperCellMapView* view_ = nullptr;  // the view being drawn; not owned, cleared by its end
  std::map<std::pair<int, int>, kaui::ref_ptr<SuperCell>> supercells_;
  kaui::ref_ptr<MapObjectList> objects_;

 protected:
  ~Renderer() override;
};

// One supercell of a layer. Load runs on the load thread and fills only the supercell's own data;
// the main thread reads that data only once `loaded` reads true.
class SuperCellMapView::Renderer::SuperCell : public kaui::Referenced {
 public:
  SuperCell(Renderer* renderer, int x, int y);
  virtual void Draw(kaui::GraphicsContext* gc) = 0;
  virtual void Load() = 0;

  bool Loaded() const { return loaded_.load(std::memory_order_acquire); }
  // Publishes the supercell's data to the main thread and leaves the queue.
  void MarkLoaded() {
    queued_ = false;
    loaded_.store(true, std::memory_order_release);
  }

  std::atomic<bool> queued_{false};  // set by Enqueue, cleared by the Load
  int x_, y_;
  Renderer* renderer_;  // the owning layer; not owned
  kaui::ref_ptr<MapObjectList> objects_;

 protected:
  ~SuperCell() override;

 private:
  std::atomic<bool> loaded_{false};
};

// The one load thread of the process. Supercells wait on its queue; the queue holds no
// references, so a layer removes its supercells from the queue before it lets them go.
class SuperCellMapView::Renderer::LoadThread {
 public:
  // The process-wide thread, started on first use.
  static LoadThread* Instance();
  void Enqueue(SuperCell* supercell);
  // Removes every queued supercell of the renderer; returns only once no Load of that renderer
  // runs.
  void RemoveRenderer(Renderer* renderer);
  // Test hooks: the number of supercells waiting, and a wait until the queue is empty and no
  // Load runs.
  size_t QueuedCount();
  void WaitIdle();

 private:
  LoadThread();
  struct Impl;
  Impl* impl_;
};
