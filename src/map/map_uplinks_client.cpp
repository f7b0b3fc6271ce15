// The map's part of the game's network handlers: the air-warning map's request packed for the chat
// service and a received block applied row by row; and the control points' changes applied to the
// strategic objects and posted to the map's layers that listen for them.
#include <algorithm>
#include <set>
#include <vector>

#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/nethandlers.h"
#include "client/poscodec.h"
#include "client/strtservice.h"
#include "dorv/dorv.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"
#include "map/map.h"
#include "trn/trn.h"

namespace {

// The object ids and states of a 'CPup' message, posted as one message to every listener.
class ControlPointUpdate {
 public:
  ControlPointUpdate() : message_(kaui::FourCC("CPup")) {}
  void add(const StratDB::StratObject* object)
  {
    if (object == nullptr)
      return;
    message_.AddLong("sx", object->supercellX);
    message_.AddLong("sy", object->supercellY);
    message_.AddLong("id", object->id);
    message_.AddLong("owner", object->country);
    message_.AddLong("flags", int32_t(object->stratFlags));
  }
  void post(const GameClient& client)
  {
    kaui::MessageLoop* loop = client.MessageLoopForUpdates();
    if (loop == nullptr)
      return;
    for (kaui::MessageHandler* handler : client.ControlPointListeners())
      loop->PostMessage(&message_, handler);
  }

 private:
  kaui::Message message_;
};

// The object update step: owner (with its side), change time and flags unless they are -1.
StratDB::StratObject* updateObject(const sdm_lookup_id& key, int country, int32_t flags)
{
  StratDB::StratObject* object = FindStratObject(&key);
  if (object == nullptr)
    return nullptr;
  object->SetCountry(country);
  object->SetUpdateTime(gameloopTime);
  if (flags != -1)
    object->SetStratFlags(uint32_t(flags));
  return object;
}

void controlPointsUpdated(GameClient& client, const CPUpdateList& list)
{
  ControlPointUpdate message;
  const FULL_OBJ_ID& attached = chatGetSenderId();
  const uint32_t count = std::min(list.count, uint32_t(kMaxControlPoints));
  for (uint32_t i = 0; i < count; ++i) {
    const CPUpdateEntry& entry = list.entries[i];
    StratDB::StratObject* object = FindStratObject(&entry.key);
    if (object == nullptr)
      continue;
    // Objects linked to a control point that is neither contested nor enemy-linked follow its owner.
    if (!(entry.flags & int32_t(CP_STAT_CONTENTION | CP_STAT_ENEMY_LINKED))) {
      for (StratDB::StratObject* linked : StratDB::GetLinked(object)) {
        linked->SetCountry(object->country);
        linked->SetUpdateTime(gameloopTime);
        if (linked->stratClass == CLASS_FACILITY && linked->type == 7)
          linked->ClearStratFlags(CP_STAT_OPEN);
        message.add(linked);
      }
    }
    updateObject(entry.key, int(entry.country), entry.flags);
    message.add(object);
    // The control point the player is attached to: ask for its facilities.
    if (attached.id != 0 && object->supercellX == attached.x >> 4 && object->supercellY == attached.y >> 4 &&
        object->id == attached.id)
      strtRequestCPFacilities(client.GetHostConnection(), entry.key);
  }
  message.post(client);
}

void facilitiesUpdated(GameClient& client, const CPFacilitiesUpdate& update)
{
  ControlPointUpdate message;
  message.add(updateObject(update.key, int(update.country), update.flags));
  const uint32_t count = std::min(update.count, uint32_t(kMaxFacilities));
  for (uint32_t i = 0; i < count; ++i) {
    const CPFacilityEntry& entry = update.facilities[i];
    message.add(updateObject(entry.key, int(entry.country), entry.flags));
  }
  message.post(client);
}

// Posted only when the supercell's facility and control-point counts match the packet's.
void supercellStatus(GameClient& client, const STRAT_SUPERCELL_PACKET& packet)
{
  ControlPointUpdate message;
  std::vector<StratDB::StratObject*> objects;
  StratDB::GetSupercellFacilities(objects, packet.x, packet.y);
  if (int32_t(objects.size()) != packet.facilityCount)
    return;
  for (const StratDB::StratObject* facility : objects)
    message.add(facility);
  objects.clear();
  StratDB::GetSupercellCPs(objects, packet.x, packet.y);
  if (int32_t(objects.size()) != packet.controlPointCount)
    return;
  for (const StratDB::StratObject* controlPoint : objects)
    message.add(controlPoint);
  message.post(client);
}

// The unit's old home and its new one, each as a message of its own.
void unitRelocated(GameClient& client, const DorvObjectId& before, const DorvObjectId& after)
{
  ControlPointUpdate old, now;
  old.add(FindStratObject(&before));
  old.post(client);
  now.add(FindStratObject(&after));
  now.post(client);
}

// Kind 2 reports a change of owner (the code) and flags (the value).
void objectEvents(GameClient& client, const VEHICLE_UPDATE_LIST& list)
{
  ControlPointUpdate message;
  if (list.events != nullptr && list.eventCount > 0) {
    for (int i = 0; i < list.eventCount; ++i) {
      const CP_OBJ_EVENT& event = list.events[i].event;
      StratDB::StratObject* object = FindStratObject(&event.key);
      if (object != nullptr && event.kind == 2) {
        object->SetCountry(int(event.code));
        if (event.value != -1)
          object->SetStratFlags(uint32_t(event.value));
      }
      message.add(object);
    }
  }
  message.post(client);
}

// The block's 16 rows are applied from its first row upwards.
int airWarningReceive(ACTION_OBJECT* action)
{
  AWSBlock block{};
  const int r = AWSBlock::unpack(&block, action);
  if (r < 0)
    return r;
  AWSState* state = awsGetState();
  for (int i = 0; i < 16; ++i) {
    AWSRow row{};
    row.row = int16_t(block.firstRow + i);
    row.present = uint8_t(block.hasData && block.rowPresent[i]);
    row.firstColumn = int16_t(block.column);
    row.levels = row.present ? block.levels[i] : nullptr;
    awsApplyRow(state, &row);
  }
  awsRequestAnswered(state);
  return r;
}

}  // namespace

void mapRegisterClientHandlers()
{
  NET_HANDLERS_SERVICE& handlers = netHandlersServiceFill(NET_PART_MAP);
  handlers.airWarningReceive = airWarningReceive;
  handlers.controlPointsUpdated = controlPointsUpdated;
  handlers.facilitiesUpdated = facilitiesUpdated;
  handlers.supercellStatus = supercellStatus;
  handlers.unitRelocated = unitRelocated;
  handlers.objectEvents = objectEvents;
}
