// Map layers, their supercells and symbols, and the one load thread that loads supercells in the
// background. The queue holds plain pointers: a layer takes its supercells off the queue (and
// waits for a Load of its own in progress) before it lets them go, so the thread never loads a
// supercell of a destroyed layer. One lock guards the queue and the supercell being loaded.
#include <OpenThreads/Condition>
#include <OpenThreads/Mutex>
#include <OpenThreads/ScopedLock>
#include <OpenThreads/Thread>

#include <cstdlib>
#include <vector>

#include "map/mapview.h"

using Renderer = SuperCellMapView::Renderer;
using SuperCell = SuperCellMapView::Renderer::SuperCell;
using LoadThread = SuperCellMapView::Renderer::LoadThread;
using MapObject = SuperCellMapView::MapObject;
using MapObjectList = SuperCellMapView::MapObjectList;

// ---- the load thread ----------------------------------------------------------------------------

struct LoadThread::Impl : public OpenThreads::Thread {
  OpenThreads::Mutex queueLock;  // the queue, the queued flags, the current Load, the stop flag
  OpenThreads::Condition wake;   // an enqueue or the stop
  OpenThreads::Condition done;   // a Load ended
  bool stop = false;
  SuperCell* current = nullptr;  // the supercell being loaded
  std::vector<SuperCell*> queue;

  Impl() { queue.reserve(64); }

  void run() override {
    for (;;) {
      OpenThreads::ScopedLock<OpenThreads::Mutex> lock(queueLock);
      while (!stop && queue.empty())
        wake.wait(&queueLock);
      if (stop)
        return;
      // The first waiting supercell; the last one takes its place.
      current = queue.front();
      queue.front() = queue.back();
      queue.pop_back();
      queueLock.unlock();
      current->Load();
      queueLock.lock();
      current = nullptr;
      done.broadcast();
    }
  }

  void Stop() {
    {
      OpenThreads::ScopedLock<OpenThreads::Mutex> lock(queueLock);
      stop = true;
      wake.signal();
    }
    join();
  }
};

LoadThread::LoadThread() : impl_(new Impl) {
  impl_->start();
  while (!impl_->isRunning())
    OpenThreads::Thread::YieldCurrentThread();
}

LoadThread* LoadThread::Instance() {
  static LoadThread* thread = [] {
    LoadThread* made = new LoadThread;
    // The thread ends with the program; supercells still queued then stay unloaded.
    std::atexit([] {
      LoadThread* t = LoadThread::Instance();
      t->impl_->Stop();
    });
    return made;
  }();
  return thread;
}

void LoadThread::Enqueue(SuperCell* supercell) {
  OpenThreads::ScopedLock<OpenThreads::Mutex> lock(impl_->queueLock);
  supercell->queued_ = true;
  impl_->queue.push_back(supercell);
  impl_->wake.signal();
}

void LoadThread::RemoveRenderer(Renderer* renderer) {
  OpenThreads::ScopedLock<OpenThreads::Mutex> lock(impl_->queueLock);
  auto& q = impl_->queue;
  for (size_t i = 0; i < q.size();) {
    if (q[i]->renderer_ == renderer) {
      q[i]->queued_ = false;
      q[i] = q.back();
      q.pop_back();
    } else {
      ++i;
    }
  }
  // A Load of this renderer in progress is waited for; another renderer's is not.
  while (impl_->current && impl_->current->renderer_ == renderer)
    impl_->done.wait(&impl_->queueLock);
}

size_t LoadThread::QueuedCount() {
  OpenThreads::ScopedLock<OpenThreads::Mutex> lock(impl_->queueLock);
  return impl_->queue.size();
}

void LoadThread::WaitIdle() {
  OpenThreads::ScopedLock<OpenThreads::Mutex> lock(impl_->queueLock);
  while (!impl_->queue.empty() || impl_->current)
    impl_->done.wait(&impl_->queueLock, 100);
}

// ---- renderers and supercells -----------------------------------------------------------------------

Renderer::Renderer() : objects_(new MapObjectList) { LoadThread::Instance(); }

Renderer::~Renderer() {
  LoadThread::Instance()->RemoveRenderer(this);
  objects_ = nullptr;
  supercells_.clear();
}

SuperCell::SuperCell(Renderer* renderer, int x, int y)
    : x_(x), y_(y), renderer_(renderer), objects_(new MapObjectList) {}

SuperCell::~SuperCell() = default;

void Renderer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  view_ = view;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      auto key = std::make_pair(x, y);
      auto it = supercells_.find(key);
      SuperCell* cell;
      if (it == supercells_.end()) {
        cell = NewSuperCell(this, x, y);
        supercells_[key] = cell;
      } else {
        cell = it->second.get();
      }
      if (!cell)
        continue;
      if (cell->Loaded())
        cell->Draw(view->GetGraphicsContext());
      else if (!cell->queued_)
        LoadThread::Instance()->Enqueue(cell);
    }
  }
  objects_->Draw(view);
}

namespace {

// Walks the loaded supercells of the visible range, rows outer, until `visit` takes one.
template <class Visit>
bool walkVisible(Renderer* layer, SuperCellMapView* view, Visit visit) {
  int x0, y0, x1, y1;
  view->VisibleSuperCells(&x0, &y0, &x1, &y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      auto it = layer->supercells_.find(std::make_pair(x, y));
      if (it != layer->supercells_.end() && it->second && it->second->Loaded() &&
          visit(it->second->objects_.get()))
        return true;
    }
  return false;
}

}  // namespace

bool Renderer::MouseDown(SuperCellMapView* view, float px, float py, int) {
  if (objects_->SelectAt(view, px, py))
    return true;
  return walkVisible(this, view, [&](MapObjectList* l) { return l->SelectAt(view, px, py); });
}

bool Renderer::MouseMove(SuperCellMapView* view, float px, float py, int state) {
  if (objects_->HoverAt(view, px, py, state))
    return true;
  return walkVisible(this, view,
                     [&](MapObjectList* l) { return l->HoverAt(view, px, py, state); });
}

void Renderer::CollectHits(SuperCellMapView* view, float sx, float sy, MapObjectList* result) {
  objects_->CollectHits(view, sx, sy, result);
  const int ix = int(sx), iy = int(sy);
  for (int x = ix - 1; x <= ix; ++x)
    for (int y = iy - 1; y <= iy; ++y) {
      auto it = supercells_.find(std::make_pair(x, y));
      if (it != supercells_.end() && it->second && it->second->Loaded())
        it->second->objects_->CollectHits(view, sx, sy, result);
    }
}

// ---- symbols ------------------------------------------------------------------------------------------

MapObject::MapObject() = default;
MapObject::~MapObject() = default;

void MapObject::Draw(SuperCellMapView* view) {
  if (children_)
    children_->Draw(view);
}

void MapObject::Blink(SuperCellMapView* view, float seconds) {
  if (!visible_)
    return;
  blinkEnd_ = view->LoopTime() + uint32_t(seconds * 1000);
  nextBlink_ = 0;
}

void MapObject::UpdateBlink(SuperCellMapView* view) {
  const uint32_t t = view->LoopTime();
  if (int32_t(t - blinkEnd_) > 0) {
    blinkEnd_ = 0;
    nextBlink_ = 0;
    visible_ = true;
  } else if (int32_t(t - nextBlink_) >= 0) {
    visible_ = !visible_;
    nextBlink_ = t + 500;
  }
}

void MapObjectList::Remove(MapObject* object) {
  for (auto it = begin(); it != end(); ++it)
    if (it->get() == object) {
      erase(it);
      return;
    }
}

void MapObjectList::Draw(SuperCellMapView* view) {
  // A symbol may remove itself from the list while it draws: walk a copy of the references.
  const std::vector<kaui::ref_ptr<MapObject>> objects(begin(), end());
  for (const kaui::ref_ptr<MapObject>& object : objects) {
    if (object->blinkEnd_ != 0)
      object->UpdateBlink(view);
    if (object->visible_)
      object->Draw(view);
  }
}

bool MapObjectList::SelectAt(SuperCellMapView* view, float px, float py) {
  float sx, sy;
  view->ViewToSuperCell(px, py, &sx, &sy);
  return SelectAtSuperCell(view, sx, sy);
}

bool MapObjectList::SelectAtSuperCell(SuperCellMapView* view, float sx, float sy) {
  for (auto it = rbegin(); it != rend(); ++it) {
    kaui::ref_ptr<MapObject> object = *it;
    if (!object->visible_)
      continue;
    if (object->children_ && object->children_->SelectAtSuperCell(view, sx, sy))
      return true;
    if (object->selectable_ && object->IsHit(view, sx, sy)) {
      view->SetSelected(object.get());
      return true;
    }
  }
  return false;
}

bool MapObjectList::HoverAt(SuperCellMapView* view, float px, float py, int state) {
  float sx, sy;
  view->ViewToSuperCell(px, py, &sx, &sy);
  return HoverAtSuperCell(view, sx, sy, state);
}

bool MapObjectList::HoverAtSuperCell(SuperCellMapView* view, float sx, float sy, int state) {
  for (auto it = rbegin(); it != rend(); ++it) {
    kaui::ref_ptr<MapObject> object = *it;
    if (!object->visible_)
      continue;
    if (object->children_ && object->children_->HoverAtSuperCell(view, sx, sy, state))
      return true;
    if (object->IsHit(view, sx, sy)) {
      const bool already = view->Hovered() == object.get();
      view->SetHover(object.get());
      object->Over(view, already ? 1 : 0);
      return true;
    }
  }
  return false;
}

void MapObjectList::CollectHits(SuperCellMapView* view, float sx, float sy,
                                MapObjectList* result) {
  for (auto& object : *this) {
    if (!object->visible_)
      continue;
    if (object->children_)
      object->children_->CollectHits(view, sx, sy, result);
    if (object->IsHit(view, sx, sy))
      result->push_back(object);
  }
}
