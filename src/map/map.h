// The strategic map: what the client's services call of it (air warning, player icons).
#pragma once

#include <cstdint>
#include <set>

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
// Unpacks an air-warning block of the chat service and applies its 16 rows from its first row
// upwards; the new bit position or a negative error.
struct ACTION_OBJECT;
int awsReceiveBlock(ACTION_OBJECT* action);

// Changes the map icon of a player (64-bit id as two words, type, value, expiry time): type 1
// shows the value as the icon's state, type 4 blinks it until the expiry.
void uiMapSetPlayerIconState(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry);
// Fills the map's part of the game's network handlers (client/nethandlers.h); part of the start-up.
void mapRegisterClientHandlers();

// The map's layers that listen for the control points' changes: each change is posted to them as
// a 'CPup' message through the interface's message loop (the host service's `messageLoop`; none
// is posted while it has none).
namespace kaui {
class MessageHandler;
}
void mapAddControlPointListener(kaui::MessageHandler* handler);
void mapRemoveControlPointListener(kaui::MessageHandler* handler);
const std::set<kaui::MessageHandler*>& mapControlPointListeners();

// The control points' changes: each applies the record to the strategic objects and posts what
// changed as one 'CPup' message to the control-point listeners.
class GameClient;
struct CPUpdateList;
struct CPFacilitiesUpdate;
struct STRAT_SUPERCELL_PACKET;
struct DorvObjectId;
struct VEHICLE_UPDATE_LIST;
// Objects linked to a control point that is neither contested nor enemy-linked follow its owner;
// for the control point the player is attached to, its facilities are requested.
void mapControlPointsUpdated(GameClient& client, const CPUpdateList& list);
void mapFacilitiesUpdated(GameClient& client, const CPFacilitiesUpdate& update);
// Posted only when the supercell's facility and control-point counts match the packet's.
void mapSupercellStatus(GameClient& client, const STRAT_SUPERCELL_PACKET& packet);
// The unit's old home and its new one, each as a message of its own.
void mapUnitRelocated(GameClient& client, const DorvObjectId& before, const DorvObjectId& after);
// Kind 2 of the list's events reports a change of owner (the code) and flags (the value).
void mapObjectEvents(GameClient& client, const VEHICLE_UPDATE_LIST& list);
