// The air-warning layer: the process-wide store of warning cells the chat host reports, the rule
// that asks for the block around the viewed area, and the layer that draws the cells with the grid
// and its labels.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "map/map.h"
#include "map/mapview.h"

// One warning cell: level 0 clear, 1 low, 2 high (3 drawn as high, -1 black); drawn only before
// its expiry (ms of the game clock).
struct AWSGrid {
  uint32_t id = 0;
  int level = 0;
  int expiry = 0;
};

struct AWSState {
  std::map<uint32_t, AWSGrid> cells;
  uint32_t cellSize = 16000;
  uint32_t rows = 60;
  uint32_t columns = 100;
  uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
  int nextRequest = 0;
  int requestPeriod = 60000;
  int lastView = 0;
  bool viewChanged = true;
  bool requestOutstanding = false;
  // When the outstanding request counts as lost and the next one may go (ms of the game clock).
  int requestDeadline = 0;
  double originX = -336000, originY = 2688000, extentX = 1600000, extentY = 960000;
};

// How long a request waits for its block before it counts as lost (one and a half periods).
constexpr int kAwsRequestTimeout = 90000;

// The cell column and row of a whole supercell point, clamped to the grid's edges.
void awsCellOf(const AWSState* state, int x, int y, uint32_t* column, uint32_t* row);
// The cell of an id (created clear when absent); null above 6000.
AWSGrid* awsGetCell(AWSState* state, uint32_t id);
uint32_t awsCellId(const AWSState* state, uint32_t column, uint32_t row);
// Updates the viewed range from the drawn supercell area and fills the layer's cell map.
void awsUpdateView(AWSState* state, std::map<uint32_t, AWSGrid*>* cells, int x0, int y0, int x1,
                   int y1);
// The request rule, once a frame.
void awsPulse(AWSState* state);
// The grid origin in supercell units.
void awsGetOrigin(const AWSState* state, double* x, double* y);
// Where requests go (tests); the default sends on the game client's chat connection. The
// sender's result says whether the request left.
void awsSetSender(bool (*send)(AWSRequest* request));

class AWSLayer : public SuperCellMapView::Renderer {
 public:
  AWSLayer();
  void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) override;
  SuperCell* NewSuperCell(Renderer*, int, int) override { return nullptr; }
  // The fill colour of a level from the settings "app.awsalpha", "app.awslow" and "app.awshigh".
  static void CellColour(int level, float* r, float* g, float* b, float* a);
  // The label of a grid column: two capital letters, "AA" for column 0.
  static std::string ColumnLabel(uint32_t column);
  // The label bars and the column and row labels of the drawn cells inside the grid.
  void DrawLabels(SuperCellMapView* view, kaui::GraphicsContext* gc, uint32_t c0, uint32_t r0,
                  uint32_t c1, uint32_t r1);

  AWSState* state_;
  std::map<uint32_t, AWSGrid*> cells_;
  int nextViewUpdate_ = 0;
  int viewUpdatePeriod_ = 1000;
};
