// The air-warning store, its request rule and wire forms, and the layer that draws the cells.
#include "map/aws.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "kaui/src/GraphicsContext.h"

namespace {

// Keeps a grid of warning levels, fetches it block by block from the server and paints it over the
// map. Drawing periodically records which cells are in view; the pulse then asks for a 16 by 16
// block around the middle of that range, and the received block writes levels and expiry times
// into the store that the next drawing reads. One state object, created on first use, is shared by
// all these steps, and gameloopTime is their common clock. Without a recent view update the pulse
// sends nothing.
constexpr uint32_t kMaxCellId = 6000;

bool sendOnChat(AWSRequest* request) {
  return chatSendAwsRequest(request, GameClient::Instance()->GetChatConnection());
}

bool (*sender)(AWSRequest*) = sendOnChat;

// The arguments of the latest view update (all 0 at start).
int lastArea[4] = {0, 0, 0, 0};

// Converting a double outside the uint32_t range is undefined, so both ends are cut first. The
// negated test also sends NaN to 0.
uint32_t clampCell(double v) {
  if (!(v > 0))
    return 0;
  return v >= 4294967295.0 ? 4294967295u : uint32_t(v);
}

// At or past the far edge the result is one beyond the last cell. With origin 0, extent 128000 and
// cells of 12800, world 25600 gives 2, while 128000 gives 10 although the last cell is 9. Callers
// must bound it before building an id.
uint32_t axisCell(double world, double origin, double extent, uint32_t cellSize) {
  if (world < origin)
    return 0;
  if (world >= origin + extent)
    return clampCell(extent / cellSize);
  return clampCell((world - origin) / cellSize);
}

}  // namespace

// ---- the store --------------------------------------------------------------------------------

AWSState* awsGetState() {
  static AWSState* state = [] {
    auto* s = new AWSState;
    // Delays the first request by a full period after the state is created.
    s->nextRequest = gameloopTime + s->requestPeriod;
    return s;
  }();
  return state;
}

// Null restores sending over the chat connection.
void awsSetSender(bool (*send)(AWSRequest*)) { sender = send ? send : sendOnChat; }

void awsCellOf(const AWSState* state, int x, int y, uint32_t* column, uint32_t* row) {
  *column = axisCell(double(x) * 12800.0, state->originX, state->extentX, state->cellSize);
  *row = axisCell(double(y) * 12800.0, state->originY, state->extentY, state->cellSize);
}

// Ids 0 to 6000 are accepted. The id is stamped on every look-up because awsUpdateView uses it as
// its map key.
AWSGrid* awsGetCell(AWSState* state, uint32_t id) {
  if (!state || id > kMaxCellId)
    return nullptr;
  AWSGrid& cell = state->cells[id];
  cell.id = id;
  return &cell;
}

uint32_t awsCellId(const AWSState* state, uint32_t column, uint32_t row) {
  return column + row * state->columns;
}

void awsApplyRow(AWSState* state, const AWSRow* row) {
  if (!state || !row || !row->present || !row->levels)
    return;
  for (int j = 0; j < 16; ++j) {
    // Rows lie 100 ids apart here, so the ids agree with awsCellId while the grid has 100 columns:
    // row 12 from column 40 fills 1240 to 1255. Ids below 0 are skipped, and those too large are
    // refused by awsGetCell.
    const int64_t id = int64_t(row->row) * 100 + row->firstColumn + j;
    if (id < 0)
      continue;
    if (AWSGrid* cell = awsGetCell(state, uint32_t(std::min<int64_t>(id, UINT32_MAX)))) {
      cell->level = row->levels[j];
      // Two periods, so a level outlives one missed reply before it disappears.
      cell->expiry = gameloopTime + 2 * state->requestPeriod;
    }
  }
}

void awsRequestAnswered(AWSState* state) {
  if (state)
    state->requestOutstanding = false;
}

void awsUpdateView(AWSState* state, std::map<uint32_t, AWSGrid*>* cells, int x0, int y0, int x1,
                   int y1) {
  const int area[4] = {x0, y0, x1, y1};
  // The bounds are worked out again only when the area differs from the last call, but the cell
  // map below is rebuilt every time.
  if (!std::equal(area, area + 4, lastArea)) {
    std::copy(area, area + 4, lastArea);
    awsCellOf(state, x0, y0, &state->firstColumn, &state->firstRow);
    awsCellOf(state, x1, y1, &state->lastColumn, &state->lastRow);
    // The last column and row are exclusive bounds: held at the grid's size, so that the grid's
    // last column and row are entered too.
    state->lastColumn = std::min(state->lastColumn, state->columns);
    state->lastRow = std::min(state->lastRow, state->rows);
    // Widens the range by one cell on each side, within the grid. Since the last bounds are
    // exclusive, a view over columns 4 to 7 becomes 3 to 8 and enters columns 3 to 7; without the
    // step, column 7 would be missing.
    if (state->firstColumn > 0)
      --state->firstColumn;
    if (state->firstRow > 0)
      --state->firstRow;
    if (state->lastColumn < state->columns)
      ++state->lastColumn;
    if (state->lastRow < state->rows)
      ++state->lastRow;
    state->viewChanged = true;
  }
  cells->clear();
  for (uint32_t c = state->firstColumn; c < state->lastColumn; ++c)
    for (uint32_t r = state->firstRow; r < state->lastRow; ++r)
      if (AWSGrid* cell = awsGetCell(state, awsCellId(state, c, r)))
        (*cells)[cell->id] = cell;
  // awsPulse takes 0 as "no view yet" and stops asking once this is more than 9999 old.
  state->lastView = gameloopTime;
}

void awsPulse(AWSState* state) {
  const int now = gameloopTime;
  if (!state || state->lastView == 0 || now - state->lastView > 9999)
    return;
  // A request whose block never came is given up after the time-out, so one lost reply does not
  // stop the layer for the session.
  if (state->requestOutstanding && now - state->requestDeadline < 0)
    return;
  if (state->firstRow == state->lastRow || now - state->nextRequest < 0)
    return;
  AWSRequest request{};
  // Half the block size is taken from the middle: rows 10 to 30 give 20 - 8 = 12, so the block
  // covers 12 to 27. Near the grid's start the result can be negative, and -5 travels as 65531 in
  // the 16-bit field.
  const int row = int(state->firstRow) + (int(state->lastRow) - int(state->firstRow)) / 2 - 8;
  const int column =
      int(state->firstColumn) + (int(state->lastColumn) - int(state->firstColumn)) / 2 - 8;
  request.x = uint16_t(row);
  request.y = uint16_t(column);
  request.flag = state->viewChanged ? 1 : 0;
  // Set before sending, so a failed send also waits a period instead of retrying on every pulse.
  state->nextRequest = now + state->requestPeriod;
  if (!sender(&request))
    return;  // nothing left: the next period tries again
  state->requestOutstanding = true;
  state->requestDeadline = now + kAwsRequestTimeout;
  // Cleared only after a successful send; otherwise the next request still carries the flag.
  state->viewChanged = false;
}

void awsGetOrigin(const AWSState* state, double* x, double* y) {
  *x = state->originX / 12800.0;
  *y = state->originY / 12800.0;
}

// ---- the layer --------------------------------------------------------------------------------

AWSLayer::AWSLayer() : state_(awsGetState()) { enabled_ = false; }

// The configured opacity 0 to 1 is mapped to 0.025 to 0.6, so the default 0.5 gives 0.3125.
// Colours hold red in the lowest byte: 0xFFFF is yellow and 0xFF red. An alpha of 0 tells Draw to
// leave the cell out.
void AWSLayer::CellColour(int level, float* r, float* g, float* b, float* a) {
  *a = cfgGetFloatDefault("app.awsalpha", 0.5f) * 0.575f + 0.025f;
  int colour;
  if (level == 1) {
    colour = cfgGetIntDefault("app.awslow", 0xFFFF);
  } else if (level == 2 || level == 3) {
    colour = cfgGetIntDefault("app.awshigh", 0xFF);
  } else if (level == -1) {
    colour = 0;
  } else {
    *r = *g = *b = 1;
    *a = 0;
    return;
  }
  *r = float(colour & 0xFF) / 255.0f;
  *g = float((colour >> 8) & 0xFF) / 255.0f;
  *b = float((colour >> 16) & 0xFF) / 255.0f;
}

void AWSLayer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  const int now = gameloopTime;
  // Runs ahead of the graphics context test, so the view is recorded, and requests can go out,
  // even when nothing can be drawn.
  if (now - nextViewUpdate_ > 0 || nextViewUpdate_ == 0) {
    awsUpdateView(state_, &cells_, x0, y0, x1, y1);
    nextViewUpdate_ = now + viewUpdatePeriod_;
  }
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  if (!gc)
    return;
  gc->DisableTexture();
  const float c = float(state_->cellSize) / 12800.0f;
  uint32_t c0, r0, c1, r1;
  awsCellOf(state_, x0, y0, &c0, &r0);
  awsCellOf(state_, x1, y1, &c1, &r1);
  double oxd, oyd;
  awsGetOrigin(state_, &oxd, &oyd);
  const float ox = float(oxd), oy = float(oyd);
  for (uint32_t g = c0; g <= c1; ++g)
    for (uint32_t h = r0; h <= r1; ++h) {
      // Past the grid an id would name another cell.
      if (g >= state_->columns || h >= state_->rows)
        continue;
      auto it = cells_.find(awsCellId(state_, g, h));
      // The map holds pointers into the store, so new levels show at once. Cells scrolled into
      // view since the last update may be absent and stay blank until the next one.
      if (it == cells_.end() || now - it->second->expiry >= 0 || it->second->level == 0)
        continue;
      float r, gr, b, a;
      CellColour(it->second->level, &r, &gr, &b, &a);
      if (a == 0)
        continue;
      gc->SetColor(r, gr, b, a);
      const float x = float(g) * c + ox, y = float(h) * c + oy;
      const float quad[8] = {x, y, x + c, y, x + c, y + c, x, y + c};
      mapFillPolygon(4, quad);
    }
  gc->SetColor(0, 0, 0, 0.9f);
  const uint32_t lastColumn = c1 == state_->columns ? c1 + 1 : c1;
  const uint32_t lastRow = r1 == state_->rows ? r1 + 1 : r1;
  for (uint32_t g = c0; g <= lastColumn; ++g) {
    const float x = float(g) * c + ox;
    const float line[4] = {x, float(r0) * c + oy, x, float(r1 + 1) * c + oy};
    gc->DrawLines(2, line, false);
  }
  for (uint32_t h = r0; h <= lastRow; ++h) {
    const float y = float(h) * c + oy;
    const float line[4] = {float(c0) * c + ox, y, float(c1 + 1) * c + ox, y};
    gc->DrawLines(2, line, false);
  }
  DrawLabels(view, gc, c0, r0, c1, r1);
  gc->SetColor(1, 1, 1, 1);
}

// Column 0 is AA, 25 is AZ and 26 is BA; after 676 columns the labels repeat.
std::string AWSLayer::ColumnLabel(uint32_t column) {
  std::string label;
  label += char('A' + (column / 26) % 26);
  label += char('A' + column % 26);
  return label;
}

void AWSLayer::DrawLabels(SuperCellMapView* view, kaui::GraphicsContext* gc, uint32_t c0,
                          uint32_t r0, uint32_t c1, uint32_t r1) {
  const float w = view->Width(), hgt = view->Height();
  const float scale = std::min(view->Scale(), 8.0f);
  if (!(w > 0) || !(scale > 0))
    return;
  // Scales label units to map units. A width of 800 at scale 4 gives 1.5 / 200 = 0.0075; the cap
  // of 8 stops the growth beyond that zoom.
  const float k = 1.5f / (w / scale);
  const float c = float(state_->cellSize) / 12800.0f;
  double oxd, oyd;
  awsGetOrigin(state_, &oxd, &oyd);
  const float ox = float(oxd), oy = float(oyd);
  // The bars under the column labels and beside the row labels.
  gc->DisableTexture();
  gc->SetColor(0, 0, 0, 0.7f);
  auto bar = [&](float px, float py, float x, float y, float bw, float bh) {
    float sx, sy;
    view->ViewToSuperCell(px, py, &sx, &sy);
    gc->PushState();
    mapTranslate(sx, sy);
    glScalef(k, k, 1.0f);
    const float quad[8] = {x, y, x + bw, y, x + bw, y + bh, x, y + bh};
    mapFillPolygon(4, quad);
    gc->PopState();
  };
  // Starts 30 units in, where the other bar ends, so the two translucent bars do not darken their
  // shared corner.
  bar(0, hgt - 30, 30, 0, w - 30, 30);
  bar(0, 0, 0, 0, 30, hgt);
  // The labels: columns by two letters, rows by their number counted from the bottom. Columns
  // and rows past the grid have none.
  gc->EnableTexture();
  gc->SetColor(0.9f, 0.9f, 0.9f, 1);
  float lx, ly;
  // One anchor serves both axes: ly is the height of all column labels, lx the left edge of all
  // row labels.
  view->ViewToSuperCell(10, hgt - 25, &lx, &ly);
  auto label = [&](float x, float y, const std::string& text) {
    gc->PushState();
    mapTranslate(x, y);
    glScalef(k, k, 1.0f);
    gc->DrawText(0u, text.c_str());
    gc->PopState();
  };
  for (uint32_t g = c0; g <= c1 && g < state_->columns; ++g)
    label(float(g) * c + c / 2 - 0.08f + ox, ly, ColumnLabel(g));
  for (uint32_t h = r0; h <= r1 && h < state_->rows; ++h)
    label(lx, float(h) * c + c / 2 - 0.05f + oy, std::to_string(state_->rows - h).substr(0, 8));
}

// The block's 16 rows are applied from its first row upwards.
int awsReceiveBlock(ACTION_OBJECT* action)
{
  AWSBlock block{};
  const int r = AWSBlock::unpack(&block, action);
  // A block that cannot be unpacked changes nothing, and the request stays outstanding until its
  // time-out.
  if (r < 0)
    return r;
  AWSState* state = awsGetState();
  for (int i = 0; i < 16; ++i) {
    AWSRow row{};
    row.row = int16_t(block.firstRow + i);
    // Absent rows are skipped by awsApplyRow, so their earlier levels stay until they expire.
    row.present = uint8_t(block.hasData && block.rowPresent[i]);
    row.firstColumn = int16_t(block.column);
    row.levels = row.present ? block.levels[i] : nullptr;
    awsApplyRow(state, &row);
  }
  // Even a block without data counts as the answer, which frees the next request.
  awsRequestAnswered(state);
  return r;
}
