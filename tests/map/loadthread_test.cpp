// The load thread: serving order, one enqueue per supercell, and the hand-over when a layer goes
// away (its queued supercells are never loaded; a Load in progress is waited for).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map/mapview.h"

namespace {

using Renderer = SuperCellMapView::Renderer;
using LoadThread = SuperCellMapView::Renderer::LoadThread;

// Shared record of the Loads, and a gate that holds a Load until opened.
struct Journal {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> loads;
  bool gateOpen = true;
  bool inside = false;

  void record(const std::string& name) {
    std::unique_lock<std::mutex> l(lock);
    inside = true;
    changed.notify_all();
    changed.wait(l, [&] { return gateOpen; });
    loads.push_back(name);
    inside = false;
    changed.notify_all();
  }
  void waitInside() {
    std::unique_lock<std::mutex> l(lock);
    changed.wait(l, [&] { return inside; });
  }
  void open(bool o) {
    std::lock_guard<std::mutex> l(lock);
    gateOpen = o;
    changed.notify_all();
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> l(lock);
    return loads;
  }
};

Journal journal;

class TestCell : public Renderer::SuperCell {
 public:
  TestCell(Renderer* r, int x, int y, std::string name) : SuperCell(r, x, y), name_(name) {}
  void Load() override {
    journal.record(name_);
    MarkLoaded();
  }
  void Draw(kaui::GraphicsContext*) override { ++draws; }
  int draws = 0;

 private:
  std::string name_;
};

class TestLayer : public Renderer {
 public:
  explicit TestLayer(std::string prefix) : prefix_(prefix) {}
  SuperCell* NewSuperCell(Renderer*, int x, int y) override {
    ++made;
    if (x < 0)
      return nullptr;
    return new TestCell(this, x, y, prefix_ + std::to_string(x));
  }
  TestCell* Cell(int x, int y) { return static_cast<TestCell*>(supercells_[{x, y}].get()); }
  int made = 0;

 protected:
  ~TestLayer() override { LoadThread::Instance()->RemoveRenderer(this); }

 private:
  std::string prefix_;
};

class LoadThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadThread::Instance()->WaitIdle();
    journal.open(true);
    std::lock_guard<std::mutex> l(journal.lock);
    journal.loads.clear();
  }
  void TearDown() override {
    journal.open(true);
    LoadThread::Instance()->WaitIdle();
  }
  // Makes the thread busy with a blocker cell, so that the following enqueues wait together.
  void occupy(TestLayer* layer) {
    journal.open(false);
    TestCell* blocker = new TestCell(layer, 99, 0, "blocker");
    layer->supercells_[{99, 0}] = blocker;
    LoadThread::Instance()->Enqueue(blocker);
    journal.waitInside();
  }
};

TEST_F(LoadThreadTest, ServesFirstThenMostRecent) {
  kaui::ref_ptr<TestLayer> layer = new TestLayer("a");
  occupy(layer.get());
  SuperCellMapView view;
  view.ResizeTo(300, 300);
  view.SetPositionSuperCell(1.5f, 0.5f);  // visible x 1..2, y 0
  // Three cells queued in order 0, 1, 2 by one draw over x 0..2.
  layer->Draw(&view, 0, 0, 3, 1);
  EXPECT_EQ(LoadThread::Instance()->QueuedCount(), 3u);
  journal.open(true);
  LoadThread::Instance()->WaitIdle();
  std::vector<std::string> expected = {"blocker", "a0", "a2", "a1"};
  EXPECT_EQ(journal.snapshot(), expected);
}

TEST_F(LoadThreadTest, EnqueuesOnceAndRemembersEmptySquares) {
  kaui::ref_ptr<TestLayer> layer = new TestLayer("b");
  occupy(layer.get());
  SuperCellMapView view;
  view.ResizeTo(300, 300);
  for (int frame = 0; frame < 5; ++frame)
    layer->Draw(&view, -1, 0, 1, 1);  // x -1 (nothing there) and 0
  EXPECT_EQ(layer->made, 2);
  EXPECT_EQ(LoadThread::Instance()->QueuedCount(), 1u);
  journal.open(true);
  LoadThread::Instance()->WaitIdle();
  layer->Draw(&view, -1, 0, 1, 1);
  EXPECT_EQ(layer->Cell(0, 0)->draws, 1);
  EXPECT_EQ(layer->made, 2);
}

TEST_F(LoadThreadTest, DestroyedLayersQueuedCellsAreNeverLoaded) {
  kaui::ref_ptr<TestLayer> busy = new TestLayer("busy");
  occupy(busy.get());
  SuperCellMapView view;
  {
    kaui::ref_ptr<TestLayer> doomed = new TestLayer("doomed");
    doomed->Draw(&view, 0, 0, 4, 1);
    kaui::ref_ptr<TestLayer> kept = new TestLayer("kept");
    kept->Draw(&view, 0, 0, 1, 1);
    EXPECT_EQ(LoadThread::Instance()->QueuedCount(), 5u);
    // Destroyed while the thread is held inside another layer's Load: its cells leave the
    // queue at once.
    doomed = nullptr;
    EXPECT_EQ(LoadThread::Instance()->QueuedCount(), 1u);
    journal.open(true);
    LoadThread::Instance()->WaitIdle();
  }
  std::vector<std::string> expected = {"blocker", "kept0"};
  EXPECT_EQ(journal.snapshot(), expected);
}

TEST_F(LoadThreadTest, DestroyingALayerWaitsForItsLoadInProgress) {
  TestLayer* raw = new TestLayer("slow");
  kaui::ref_ptr<TestLayer> layer = raw;
  occupy(raw);  // the thread is inside the layer's own Load
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    layer = nullptr;
    destroyed = true;
  });
  // That the destroyer keeps waiting is a thing that must not happen, which no condition marks:
  // it is given a moment to go wrong (a slow machine only makes the check weaker, never false).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());  // still waiting for the Load
  journal.open(true);
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(journal.snapshot(), std::vector<std::string>{"blocker"});
}

}  // namespace
