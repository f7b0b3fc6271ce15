// The strategic map: what the client's services call of it (air warning, player icons).
#pragma once

#include <cstdint>

#include "client/awswire.h"

// One row applied to the air-warning state.
struct AWSRow {
  int16_t row;
  uint8_t present;
  int16_t firstColumn;
  const uint8_t* levels;  // 16 cell levels, or null
};

struct AWSState;  // the process-wide air-warning store

// The process-wide air-warning state.
AWSState* awsGetState();
// Applies one row; cell ids above 6000 are ignored.
void awsApplyRow(AWSState* state, const AWSRow* row);
// Clears the state's request-outstanding flag after a block was applied.
void awsRequestAnswered(AWSState* state);

// Changes the map icon of a player (64-bit id as two words, type, value, expiry time): type 1
// shows the value as the icon's state, type 4 blinks it until the expiry.
void uiMapSetPlayerIconState(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry);
// Fills the map's part of the game's network handlers (client/nethandlers.h); part of the start-up.
void mapRegisterClientHandlers();
