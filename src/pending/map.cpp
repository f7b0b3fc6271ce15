// The strategic map is not built yet: air-warning records are refused and rows dropped.
#include "map/map.h"

namespace {
constexpr int kInvalidArgument = -22;
}

int AWSRequest::packPayload(AWSRequest* record, int direction, ACTION_OBJECT* action) {
  return kInvalidArgument;
}

int AWSBlock::unpack(AWSBlock* block, ACTION_OBJECT* action) { return kInvalidArgument; }

AWSState* awsGetState() { return nullptr; }
void awsApplyRow(AWSState* state, const AWSRow* row) {}
void awsRequestAnswered(AWSState* state) {}

void uiMapSetPlayerIconState(uint32_t idLow, uint32_t idHigh, int state, int32_t until, int value) {}
