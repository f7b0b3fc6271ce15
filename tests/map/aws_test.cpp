// The air-warning store: wire forms, the request rule with its time-out, rows and cell colours;
// and the unit locations of the high command on the wire.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/cfg.h"
#include "app/gameloop.h"
#include "client/gamerecords.h"
#include "map/aws.h"
#include "support/action_stream.h"
#include "support/uplinks_env.h"

namespace {

std::vector<AWSRequest> sent;
bool sendOk = true;
bool capture(AWSRequest* request) {
  sent.push_back(*request);
  return sendOk;
}

// Adapts the static packers to the stream's record form.
struct RequestRecord {
  AWSRequest r{};
  int packer(int direction, ACTION_OBJECT* a) { return AWSRequest::packPayload(&r, direction, a); }
};
struct BlockRecord {
  AWSBlock b{};
  int packer(int direction, ACTION_OBJECT* a) { return AWSBlock::packPayload(&b, direction, a); }
};

class AirWarning : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    sendOk = true;
    awsSetSender(capture);
    gameloopTime = 1000000;
    state = awsGetState();
    state->requestOutstanding = false;
    state->nextRequest = 0;
    state->lastView = 0;
  }
  void TearDown() override { awsSetSender(nullptr); }
  // A view over the supercell area, drawn now.
  void view(int x0, int y0, int x1, int y1) {
    std::map<uint32_t, AWSGrid*> cells;
    awsUpdateView(state, &cells, x0, y0, x1, y1);
  }
  AWSState* state = nullptr;
};

TEST_F(AirWarning, BlockWithoutDataIs22Bits) {
  ActionStream s;
  BlockRecord block;
  block.b.firstRow = 5;
  block.b.column = 7;
  block.b.hasData = 0;
  EXPECT_EQ(s.pack(block), 22);
  BlockRecord back;
  EXPECT_EQ(s.unpack(back, 22), 22);
  EXPECT_EQ(back.b.firstRow, 5);
  EXPECT_EQ(back.b.column, 7);
}

TEST_F(AirWarning, BlockLevelsRoundTrip) {
  ActionStream s;
  BlockRecord block;
  block.b.hasData = 1;
  block.b.rowPresent[2] = 1;
  block.b.levels[2][0] = 0;
  block.b.levels[2][1] = 1;
  block.b.levels[2][2] = 2;
  block.b.levels[2][3] = 3;  // sent as high
  // 22 + 16 row bits + 16 cell bits + 3 high bits.
  EXPECT_EQ(s.pack(block), 22 + 16 + 16 + 3);
  BlockRecord back;
  ASSERT_GT(s.unpack(back), 0);
  EXPECT_EQ(back.b.levels[2][1], 1);
  EXPECT_EQ(back.b.levels[2][2], 2);
  EXPECT_EQ(back.b.levels[2][3], 2);
  // A block cut short fails instead of reading past its end.
  BlockRecord cut;
  EXPECT_LT(s.unpack(cut, 30), 0);
}

TEST_F(AirWarning, RequestNearTheSouthEdgeSendsRowOrigin1019) {
  // Rows 0..5 around the viewed centre in row 3: origin 3 - 8 = -5.
  view(-20, 210, 40, 218);
  ASSERT_EQ(state->firstRow, 0u);
  awsPulse(state);
  ASSERT_EQ(sent.size(), 1u);
  ActionStream s;
  RequestRecord request;
  request.r = sent[0];
  EXPECT_EQ(s.pack(request), 27);
  RequestRecord back;
  ASSERT_EQ(s.unpack(back), 27);
  EXPECT_EQ(back.r.x, 1019);
}

TEST_F(AirWarning, RequestRuleAndRetryAfterTimeOut) {
  view(0, 220, 40, 240);
  awsPulse(state);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].flag, 1);
  // Not twice within the period, nor while outstanding.
  gameloopTime += 1000;
  view(0, 220, 40, 240);
  awsPulse(state);
  EXPECT_EQ(sent.size(), 1u);
  gameloopTime += 60000;
  view(0, 220, 40, 240);
  awsPulse(state);
  EXPECT_EQ(sent.size(), 1u) << "an outstanding request holds the next one back";
  // The reply never came: after the time-out the request goes again.
  gameloopTime += kAwsRequestTimeout - 61000;
  view(0, 220, 40, 240);
  awsPulse(state);
  EXPECT_EQ(sent.size(), 2u);
  // Not while no layer drew in the last 10 seconds.
  awsRequestAnswered(state);
  gameloopTime += 70000;
  awsPulse(state);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(AirWarning, RowsRunIntoTheNextRowAndExpire) {
  uint8_t levels[16];
  for (uint8_t& l : levels)
    l = 2;
  AWSRow row{3, 1, 90, levels};
  awsApplyRow(state, &row);
  EXPECT_EQ(awsGetCell(state, 399)->level, 2);
  EXPECT_EQ(awsGetCell(state, 405)->level, 2);
  EXPECT_EQ(awsGetCell(state, 405)->expiry, gameloopTime + 120000);
  EXPECT_EQ(awsGetCell(state, 6001), nullptr);
  EXPECT_NE(awsGetCell(state, 6000), nullptr);
  AWSRow far{59, 1, 95, levels};  // ids up to 5910: all inside
  awsApplyRow(state, &far);
  AWSRow beyond{60, 1, 0, levels};  // 6000 is kept, the rest is beyond
  awsApplyRow(state, &beyond);
  EXPECT_EQ(awsGetCell(state, 6000)->level, 2);
}

// A view over the whole grid enters every cell: the last column and row too, nothing beyond.
TEST_F(AirWarning, TheGridsLastColumnAndRowAreEntered) {
  std::map<uint32_t, AWSGrid*> cells;
  awsUpdateView(state, &cells, -1000, -1000, 100000, 100000);
  EXPECT_EQ(state->lastColumn, state->columns);
  EXPECT_EQ(state->lastRow, state->rows);
  EXPECT_EQ(cells.size(), size_t(state->columns) * state->rows);
  EXPECT_EQ(cells.count(awsCellId(state, state->columns - 1, state->rows - 1)), 1u);
  // A view ending inside the grid widens by one cell past its end.
  awsUpdateView(state, &cells, 0, 0, 1, 1);
  uint32_t column = 0, row = 0;
  awsCellOf(state, 1, 1, &column, &row);
  EXPECT_EQ(state->lastColumn, std::min(column + 1, state->columns));
}

TEST_F(AirWarning, CellColours) {
  float r, g, b, a;
  AWSLayer::CellColour(1, &r, &g, &b, &a);
  EXPECT_FLOAT_EQ(a, 0.5f * 0.575f + 0.025f);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 0);
  AWSLayer::CellColour(3, &r, &g, &b, &a);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0);
  AWSLayer::CellColour(7, &r, &g, &b, &a);
  EXPECT_EQ(a, 0);
}

TEST(AirWarningLabels, ColumnsAreTwoLetters) {
  EXPECT_EQ(AWSLayer::ColumnLabel(0), "AA");
  EXPECT_EQ(AWSLayer::ColumnLabel(25), "AZ");
  EXPECT_EQ(AWSLayer::ColumnLabel(26), "BA");
  EXPECT_EQ(AWSLayer::ColumnLabel(99), "DV");
}

TEST(HighCommand, UnitLocationIs32BitsWithoutALocationAnd64WithOne) {
  ActionStream s;
  HCUnitLocation none;
  none.unitId = 9;
  none.key.x = 5;  // not sent without a location id
  EXPECT_EQ(s.pack(none), 32);
  HCUnitLocation back;
  back.key.x = 77;
  ASSERT_EQ(s.unpack(back), 32);
  EXPECT_EQ(back.unitId, 9);
  EXPECT_EQ(back.key.x, 0);
  HCUnitLocation placed;
  placed.unitId = 9;
  placed.key.id = 3;
  placed.key.x = -4;
  placed.key.y = 12;
  EXPECT_EQ(s.pack(placed), 64);
  ASSERT_EQ(s.unpack(back), 64);
  EXPECT_EQ(back.key.x, -4);
  EXPECT_EQ(back.key.y, 12);
}

}  // namespace
