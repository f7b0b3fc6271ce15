// The control points' changes from the servers, applied to the strategic objects and posted to the
// map's layers that listen for them as 'CPup' messages.
#include <algorithm>
#include <set>
#include <vector>

#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/poscodec.h"
#include "client/strtservice.h"
#include "dorv/dorv.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"
#include "map/hostservice.h"
#include "map/map.h"
#include "trn/trn.h"

namespace {

std::set<kaui::MessageHandler*>& listeners()
{
  // Made on the first call, so a handler can register whatever the start-up order of other static
  // objects.
  static std::set<kaui::MessageHandler*> set;
  return set;
}

// The object ids and states of a 'CPup' message, posted as one message to every listener.
class ControlPointUpdate {
 public:
  ControlPointUpdate() : message_(kaui::FourCC("CPup")) {}
  void add(const StratDB::StratObject* object)
  {
    // Lets callers hand over the result of a lookup unchecked: an unknown object adds none of the
    // five values.
    if (object == nullptr)
      return;
    message_.AddLong("sx", object->supercellX);
    message_.AddLong("sy", object->supercellY);
    message_.AddLong("id", object->id);
    message_.AddLong("owner", object->country);
    message_.AddLong("flags", int32_t(object->stratFlags));
  }
  void post()
  {
    kaui::MessageLoop* loop = mapHostService().messageLoop();
    // Without a loop the message is dropped, but the changes already made to the strategic objects
    // stay.
    if (loop == nullptr)
      return;
    for (kaui::MessageHandler* handler : listeners())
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
  // -1 keeps the present flags, while 0 is a real value and is written.
  if (flags != -1)
    object->SetStratFlags(uint32_t(flags));
  return object;
}

}  // namespace

void mapAddControlPointListener(kaui::MessageHandler* handler)
{
  // The set keeps one entry per handler, so adding it twice still posts each change to it once.
  if (handler != nullptr)
    listeners().insert(handler);
}

// The set holds plain pointers and owns nothing, so a handler has to be removed before it is
// destroyed.
void mapRemoveControlPointListener(kaui::MessageHandler* handler) { listeners().erase(handler); }

const std::set<kaui::MessageHandler*>& mapControlPointListeners() { return listeners(); }

void mapControlPointsUpdated(GameClient& client, const CPUpdateList& list)
{
  ControlPointUpdate message;
  // Its x and y are cell coordinates, shifted right by 4 below to get the supercell: cell 35 is in
  // supercell 2. An id of 0 requests nothing.
  const FULL_OBJ_ID& attached = chatGetSenderId();
  // The count comes with the list, so it is capped to keep the loop inside the entries array.
  const uint32_t count = std::min(list.count, uint32_t(kMaxControlPoints));
  for (uint32_t i = 0; i < count; ++i) {
    const CPUpdateEntry& entry = list.entries[i];
    StratDB::StratObject* object = FindStratObject(&entry.key);
    if (object == nullptr)
      continue;
    // Objects linked to a control point that is neither contested nor enemy-linked follow its owner.
    if (!(entry.flags & int32_t(CP_STAT_CONTENTION | CP_STAT_ENEMY_LINKED))) {
      // The test above reads the entry's flags, not the object's. Flags of -1 have every bit set,
      // so such an entry leaves the linked objects alone.
      for (StratDB::StratObject* linked : StratDB::GetLinked(object)) {
        linked->SetCountry(object->country);
        linked->SetUpdateTime(gameloopTime);
        // Facility type 7 is the firebase in mapStratTypeName's table; it also loses its open flag
        // here.
        if (linked->stratClass == CLASS_FACILITY && linked->type == 7)
          linked->ClearStratFlags(CP_STAT_OPEN);
        message.add(linked);
      }
    }
    updateObject(entry.key, int(entry.country), entry.flags);
    // Added after updateObject, so the listeners get the new owner and flags.
    message.add(object);
    // The control point the player is attached to: ask for its facilities.
    if (attached.id != 0 && object->supercellX == attached.x >> 4 && object->supercellY == attached.y >> 4 &&
        object->id == attached.id)
      strtRequestCPFacilities(client.GetHostConnection(), entry.key);
  }
  message.post();
}

void mapFacilitiesUpdated(GameClient&, const CPFacilitiesUpdate& update)
{
  ControlPointUpdate message;
  // The control point goes in before its facilities. updateObject returns null for an unknown key,
  // which add skips.
  message.add(updateObject(update.key, int(update.country), update.flags));
  const uint32_t count = std::min(update.count, uint32_t(kMaxFacilities));
  for (uint32_t i = 0; i < count; ++i) {
    const CPFacilityEntry& entry = update.facilities[i];
    message.add(updateObject(entry.key, int(entry.country), entry.flags));
  }
  message.post();
}

void mapSupercellStatus(GameClient&, const STRAT_SUPERCELL_PACKET& packet)
{
  ControlPointUpdate message;
  std::vector<StratDB::StratObject*> objects;
  StratDB::GetSupercellFacilities(objects, packet.x, packet.y);
  // A differing count ends the call before anything is posted.
  if (int32_t(objects.size()) != packet.facilityCount)
    return;
  for (const StratDB::StratObject* facility : objects)
    message.add(facility);
  // Emptied so that the facilities cannot count as control points in the next comparison.
  objects.clear();
  StratDB::GetSupercellCPs(objects, packet.x, packet.y);
  // The facilities already added are dropped with the message: listeners get the whole supercell
  // or nothing.
  if (int32_t(objects.size()) != packet.controlPointCount)
    return;
  for (const StratDB::StratObject* controlPoint : objects)
    message.add(controlPoint);
  message.post();
}

void mapUnitRelocated(GameClient&, const DorvObjectId& before, const DorvObjectId& after)
{
  ControlPointUpdate old, now;
  // If the old home is unknown, its message is still posted, only without an object.
  old.add(FindStratObject(&before));
  old.post();
  now.add(FindStratObject(&after));
  now.post();
}

void mapObjectEvents(GameClient&, const VEHICLE_UPDATE_LIST& list)
{
  ControlPointUpdate message;
  if (list.events != nullptr && list.eventCount > 0) {
    for (int i = 0; i < list.eventCount; ++i) {
      const CP_OBJ_EVENT& event = list.events[i].event;
      StratDB::StratObject* object = FindStratObject(&event.key);
      // Other kinds change nothing here, but their object is still added below, so listeners
      // receive its present state.
      if (object != nullptr && event.kind == 2) {
        object->SetCountry(int(event.code));
        if (event.value != -1)
          object->SetStratFlags(uint32_t(event.value));
      }
      message.add(object);
    }
  }
  message.post();
}
