// The terrain's part of the game's network handlers: its strategic
// database's objects (by key, and the unit lists of a unit's homes), and the cells that the queued
// strategic reports are applied to.
#include "app/core/frameclock.h"
#include "client/nethandlers.h"
#include "client/stratqueue.h"
#include "trn/trn.h"

namespace {

bool strategicObject(const DorvObjectId& key, StrategicObjectInfo* out)
{
  const StratDB::StratObject* object = FindStratObject(key);
  if (object == nullptr)
    return false;
  out->name = object->name;
  out->type = object->type;
  out->posX = object->posX;
  out->posY = object->posY;
  return true;
}

void unitHomeMoved(uint16_t unit, const DorvObjectId& before, const DorvObjectId& after)
{
  if (StratDB::StratObject* old = before.id != 0 ? FindStratObject(before) : nullptr) {
    old->RemoveUnit(unit);
    old->SetUpdateTime(gameloopTime);
  }
  if (StratDB::StratObject* now = after.id != 0 ? FindStratObject(after) : nullptr) {
    now->AddUnit(unit);
    now->SetUpdateTime(gameloopTime);
  }
}

const StrtTerrain kTerrain = {trnFindCell, trnGetCellStratView, trnSetBuildingState, trnUpdateStratObject,
                              trnSetBuildingDamage};

}  // namespace

void trnRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_TERRAIN);
  handlers.strategicObject = strategicObject;
  handlers.unitHomeMoved = unitHomeMoved;
  strtQueueSetTerrain(&kTerrain);
}
