// Brigade control: the request senders with their checks, and the descriptors of received notices.
#include "client/brigade.h"

#include <cstdio>
#include <iterator>

#include "app/core/chatsink.h"
#include "app/core/loc.h"
#include "base/utf8.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/nethandlers.h"
#include "client/hcunit.h"
#include "client/poscodec.h"
#include "dorv/names.h"

namespace {

// ---- request senders ------------------------------------------------------------------------------

enum RequestType : uint32_t {
  // Received notices are compared with these same values, partly by range. BCD_ControlError and
  // brigadeNoticeStyle treat 8 to 11 as one group and isObjective treats 9 to 11 as another, so
  // the move and objective values must stay adjacent and in this order.
  kSelect = 1, kNominate = 2, kVeto = 3, kVolunteer = 4, kResign = 5, kReplace = 6, kRemove = 7,
  kMove = 8, kObjectiveAttack = 9, kObjectiveClear = 10, kObjectiveDefend = 11,
};

// Fills a cleared request with a type and brigade and sends it; false without a connection.
bool sendRequest(BrigadeControlRequest& record, int connection, uint32_t type, int16_t brigadeId,
                 const BrigadeControlRequest& fields)
{
  // Returning before the copy leaves the caller's record as it was.
  if (connection <= 0)
    return false;
  // The copy replaces the whole record, so nothing from an earlier request travels with this one.
  // Type and brigade have to be set after it, or the copy would overwrite them.
  static_cast<BrigadeControlRequest&>(record) = fields;
  record.type = type;
  record.brigade = uint16_t(brigadeId);
  // A negative result from the chat sender becomes false, but the record stays filled in either
  // way.
  return chatSendBrigadeControl(connection, record) >= 0;
}

BrigadeControlRequest withName(uint64_t name)
{
  BrigadeControlRequest r;
  r.name1 = name;
  return r;
}

BrigadeControlRequest withObjects(const DorvObjectId& origin, const DorvObjectId& target)
{
  BrigadeControlRequest r;
  r.origin = origin;
  r.target = target;
  return r;
}

// The 64-bit form of a strategic-object key that a move veto carries in its name field:
// (supercell x << 28) | (supercell y << 16) | object id.
uint64_t keyAsName(const DorvObjectId& key)
{
  // Dividing by 16 turns the key's coordinates into supercells. For x 35, y 50 and id 7 the
  // supercell is (2, 3) and the result is 0x20030007. The parts stay separate only while the id
  // fits in 16 bits and the supercell y in 12.
  const uint64_t sx = uint16_t(key.x / 16);
  const uint64_t sy = uint16_t(key.y / 16);
  return (sx << 28) | (sy << 16) | key.id;
}

// A named request: a positive brigade id and a valid packed name.
bool namedRequest(BrigadeControlRequest& record, int connection, uint32_t type, int16_t brigadeId, uint64_t name)
{
  // The checks run from left to right, so a bad brigade id or name stops the request before the
  // record is touched.
  return brigadeId > 0 && nameIsValid(name) && sendRequest(record, connection, type, brigadeId, withName(name));
}

// An objective request carries its object as the origin, with an empty target and brigade 0. An
// object id of 0 is refused before anything is filled or sent.
bool objectiveRequest(BrigadeControlRequest& record, int connection, uint32_t type, const DorvObjectId& objective)
{
  return objective.id != 0 && sendRequest(record, connection, type, 0, withObjects(objective, DorvObjectId{}));
}

// ---- strategic objects ---------------------------------------------------------------------------

bool terrainLookup(const DorvObjectId& key, BrigadeObjectInfo* out)
{
  StrategicObjectInfo object;
  // The terrain callback may be unset, so it is tested before the call; without it every object
  // counts as unknown.
  if (netHandlersService().terrain.strategicObject == nullptr || !netHandlersService().terrain.strategicObject(key, &object))
    return false;
  // A null name becomes an empty text, because a std::string must not be assigned a null pointer.
  out->name = object.name ? object.name : "";
  out->type = object.type;
  return true;
}

// Both objectName and BCD_Objective look objects up through this pointer, so replacing it affects
// every descriptor that names a place. It is never null: brigadeSetObjectLookup turns null back
// into terrainLookup.
BrigadeObjectLookup gLookup = terrainLookup;

constexpr int kBridgeType = 5;

// The wide name of a known object; false when the object is unknown.
bool objectName(const DorvObjectId& key, std::wstring& out)
{
  // For an unknown object the output is not written, so a descriptor parameter passed in here
  // keeps its "<undef…>" placeholder.
  BrigadeObjectInfo info;
  if (!gLookup(key, &info))
    return false;
  out = utf8Widen(info.name.c_str());
  return true;
}

std::wstring packedName(uint64_t code) { return nameToWide(code); }

}  // namespace

// ---- senders ------------------------------------------------------------------------------------------

bool BrigadeControlRequest::sendSelect(int connection, int country, int branch)
{
  // Country 0 is accepted with any branch from 0 to 3, but countries 1 to 9 need a branch from 1
  // to 3. So (0, 0) and (4, 2) pass, while (4, 0) is refused.
  if (country < 0 || country > 9 || branch < 0 || branch > 3 || (country != 0 && branch == 0))
    return false;
  BrigadeControlRequest fields;
  // The range check above makes these narrowing casts lossless. The request itself goes out with
  // brigade 0.
  fields.value1 = uint8_t(country);
  fields.value2 = uint8_t(branch);
  return sendRequest(*this, connection, kSelect, 0, fields);
}

bool BrigadeControlRequest::sendNominate(int connection, int16_t brigadeId, uint64_t officer)
{
  return namedRequest(*this, connection, kNominate, brigadeId, officer);
}

bool BrigadeControlRequest::sendVeto(int connection, int16_t brigadeId, uint64_t name)
{
  return namedRequest(*this, connection, kVeto, brigadeId, name);
}

// All three veto senders use the type kVeto and differ only in what they fill: sendVeto a packed
// name, this one both objects and a name made from the origin, and sendVetoObjective the origin
// alone.
bool BrigadeControlRequest::sendVetoMove(int connection, int16_t brigadeId, const DorvObjectId& from,
                                         const DorvObjectId& to)
{
  if (brigadeId <= 0 || from.id == 0 || to.id == 0)
    return false;
  BrigadeControlRequest fields = withObjects(from, to);
  // This has to follow withObjects, which builds a fresh record.
  fields.name1 = keyAsName(from);
  return sendRequest(*this, connection, kVeto, brigadeId, fields);
}

bool BrigadeControlRequest::sendVetoObjective(int connection, int16_t brigadeId, const DorvObjectId& objective)
{
  return brigadeId > 0 && objective.id != 0 &&
         sendRequest(*this, connection, kVeto, brigadeId, withObjects(objective, DorvObjectId{}));
}

bool BrigadeControlRequest::sendVolunteer(int connection, int16_t brigadeId)
{
  // The brigade id is the whole content of this request, as it is for a resignation.
  return brigadeId > 0 && sendRequest(*this, connection, kVolunteer, brigadeId, BrigadeControlRequest{});
}

bool BrigadeControlRequest::sendResign(int connection, int16_t brigadeId)
{
  return brigadeId > 0 && sendRequest(*this, connection, kResign, brigadeId, BrigadeControlRequest{});
}

bool BrigadeControlRequest::sendReplace(int connection, int16_t brigadeId, uint64_t officer)
{
  return namedRequest(*this, connection, kReplace, brigadeId, officer);
}

bool BrigadeControlRequest::sendRemove(int connection, int16_t brigadeId, uint64_t officer)
{
  return namedRequest(*this, connection, kRemove, brigadeId, officer);
}

bool BrigadeControlRequest::sendMove(int connection, int16_t brigadeId, const DorvObjectId& from, const DorvObjectId& to)
{
  return brigadeId > 0 && from.id != 0 && to.id != 0 &&
         sendRequest(*this, connection, kMove, brigadeId, withObjects(from, to));
}

bool BrigadeControlRequest::sendObjectiveAttack(int connection, const DorvObjectId& objective)
{
  return objectiveRequest(*this, connection, kObjectiveAttack, objective);
}

bool BrigadeControlRequest::sendObjectiveClear(int connection, const DorvObjectId& objective)
{
  return objectiveRequest(*this, connection, kObjectiveClear, objective);
}

bool BrigadeControlRequest::sendObjectiveDefend(int connection, const DorvObjectId& objective)
{
  return objectiveRequest(*this, connection, kObjectiveDefend, objective);
}

// ---- descriptors --------------------------------------------------------------------------------------

void brigadeSetObjectLookup(BrigadeObjectLookup lookup) { gLookup = lookup ? lookup : terrainLookup; }

// The context keeps a plain pointer to the client, so it must not outlive it. The persona's values
// are copied when this runs, and a later change of persona needs a new context.
BrigadeNoticeContext brigadeNoticeContext(const qx3::Client& client)
{
  const qx3::Client::classdata* data = client.GetClassData();
  return BrigadeNoticeContext{data->personas.handle, uint8_t(data->personas.current.country), &client};
}

// For example, "proposal.nominate" with the flag set gives "brigade.control.proposal.nominate.me".
BrigadeControlDescriptor::BrigadeControlDescriptor(const char* suffix, bool me) : key(kPrefix)
{
  key += suffix;
  if (me)
    key += ".me";
}

void BrigadeControlDescriptor::getBrigadeDescriptor(uint16_t brigadeId, std::wstring& out)
{
  // Unlike objectName, this always writes the output, so an unknown brigade shows as an empty text
  // and not as a placeholder.
  const HCUnit* unit = HCUnit::FindById(brigadeId);
  out = unit ? utf8Widen(unit->name) : L"";
}

BCD_ControlError::BCD_ControlError(const char* suffix, const BrigadeControlNotice& n)
    : BrigadeControlDescriptor(suffix, false)
{
  // Errors about moves and objectives are described by their places, origin in parameter 0 and
  // target in 2. Other errors name the player in parameter 0 and leave 2 as its placeholder. The
  // brigade is parameter 1 in both cases.
  if (n.type >= kMove && n.type <= kObjectiveDefend) {
    objectName(n.origin, params[0]);
    objectName(n.target, params[2]);
  } else {
    // A zero name is shown as "<null>" instead of being unpacked.
    params[0] = n.name1 ? packedName(n.name1) : L"<null>";
  }
  getBrigadeDescriptor(n.brigade, params[1]);
}

BCD_OfficerSponsorBrigade::BCD_OfficerSponsorBrigade(const char* suffix, bool me, const BrigadeControlNotice& n)
    : BrigadeControlDescriptor(suffix, me)
{
  // The ".me" form leaves out the player's own name, so the later parameters move down by one: the
  // brigade is parameter 1 here and parameter 2 in the general form.
  if (me) {
    params[0] = packedName(n.name2);
    getBrigadeDescriptor(n.brigade, params[1]);
  } else {
    params[0] = packedName(n.name1);
    params[1] = packedName(n.name2);
    getBrigadeDescriptor(n.brigade, params[2]);
  }
}

BCD_SponsorOfficerBrigade::BCD_SponsorOfficerBrigade(const char* suffix, bool me, const BrigadeControlNotice& n)
    : BrigadeControlDescriptor(suffix, me)
{
  // name2 comes first in both forms, and only name1 drops out of the ".me" form.
  // BCD_OfficerSponsorBrigade puts the two names the other way round in its general form.
  params[0] = packedName(n.name2);
  if (me) {
    getBrigadeDescriptor(n.brigade, params[1]);
  } else {
    params[1] = packedName(n.name1);
    getBrigadeDescriptor(n.brigade, params[2]);
  }
}

BCD_OfficerBrigade::BCD_OfficerBrigade(const char* suffix, bool me, const BrigadeControlNotice& n)
    : BrigadeControlDescriptor(suffix, me)
{
  // The ".me" form needs only the brigade, which therefore moves from parameter 1 to parameter 0.
  if (me) {
    getBrigadeDescriptor(n.brigade, params[0]);
  } else {
    params[0] = packedName(n.name1);
    getBrigadeDescriptor(n.brigade, params[1]);
  }
}

BCD_SponsorBrigadeOriginTarget::BCD_SponsorBrigadeOriginTarget(const char* suffix, bool me,
                                                               const BrigadeControlNotice& n)
    : BrigadeControlDescriptor(suffix, me)
{
  // The flag changes only the key here; both forms get the same four parameters. The target comes
  // before the origin, against the order in the class name.
  params[0] = packedName(n.name2);
  getBrigadeDescriptor(n.brigade, params[1]);
  objectName(n.target, params[2]);
  objectName(n.origin, params[3]);
}

BCD_BrigadeOriginTarget::BCD_BrigadeOriginTarget(const char* suffix, const BrigadeControlNotice& n)
    : BrigadeControlDescriptor(suffix, false)
{
  // The same order as BCD_SponsorBrigadeOriginTarget without the name, so each parameter sits one
  // place lower.
  getBrigadeDescriptor(n.brigade, params[0]);
  objectName(n.target, params[1]);
  objectName(n.origin, params[2]);
}

BCD_Objective::BCD_Objective(const char* suffix, const BrigadeControlNotice& n, const BrigadeNoticeContext& context)
    : BrigadeControlDescriptor(suffix, false)
{
  BrigadeObjectInfo objective;
  const bool known = gLookup(n.origin, &objective);
  // Everything that is not a known bridge counts as ".cp", including an object the lookup does not
  // find.
  const char* kindSuffix = known && objective.type == kBridgeType ? ".bridge" : ".cp";
  // A proposed attack on a bridge ends up as "brigade.control.proposal.objective.attack.bridge".
  // Clearing has one key for both kinds of object. Any other type adds nothing, which can happen
  // for notice kind 11 because the factory does not check its type.
  if (n.type == kObjectiveAttack)
    key.append(".attack").append(kindSuffix);
  else if (n.type == kObjectiveClear)
    key.append(".clear");
  else if (n.type == kObjectiveDefend)
    key.append(".defend").append(kindSuffix);

  // The side comes from the local player's country in the context, not from the notice.
  params[0] = locText(vupdSideOf(context.country) == 1 ? "brigade.control.objective.allied"
                                                           : "brigade.control.objective.axis");
  if (known)
    params[1] = utf8Widen(objective.name.c_str());
  getBrigadeDescriptor(n.brigade, params[2]);
  // A name in the notice takes precedence over the officer in the client's stored list for the
  // brigade. If neither exists, the parameter stays "<undef4>".
  if (n.name2 != 0) {
    params[3] = packedName(n.name2);
  } else if (context.client != nullptr) {
    const BrigadeControlList* list = context.client->FindBrigadeControlList(n.brigade);
    if (list != nullptr && list->officer != 0)
      params[3] = packedName(list->officer);
  }
}

namespace {

const char* errorSuffix(uint16_t code)
{
  static const char* const kErrors[] = {
      "error.badcallsign",  "error.badplayer",     "error.notmember",      "error.notleader",
      "error.voting",       "error.notvoting",     "error.badveto",        "error.hasoic",
      "error.nothc",        "error.notofficer",    "error.cantnominate",   "error.isoic",
      "error.isoic.me",     "error.hasoffer",      "error.nooffer",        "error.noperms",
      "error.notoic",       "error.badtarget",     "error.badorigin",      "error.hasleader",
      "error.selfveto",     "error.wrongbrigade",  "error.owntown",        "error.alreadyobjective",
      "error.notobjective", "error.cantcancel",    "error.notfrontline"};
  constexpr uint16_t kFirst = 2;
  // The position in the table is the error code less 2: code 2 gives "error.badcallsign", 14
  // "error.isoic.me" and 28, the last, "error.notfrontline". Inserting an entry would shift all
  // later codes. Codes outside 2 to 28 give null.
  return code >= kFirst && code - kFirst < int(std::size(kErrors)) ? kErrors[code - kFirst] : nullptr;
}

bool isObjective(uint32_t type) { return type >= kObjectiveAttack && type <= kObjectiveDefend; }

using Descriptor = std::unique_ptr<BrigadeControlDescriptor>;

// Stands in for notices that match no known form, so the factory never returns null and its
// callers can use the result unchecked. Its parameters remain placeholders.
Descriptor invalid() { return std::make_unique<BrigadeControlDescriptor>("invalid", false); }

}  // namespace

std::unique_ptr<BrigadeControlDescriptor> makeBrigadeControlDescriptor(const BrigadeControlNotice& n,
                                                                       const BrigadeNoticeContext& context)
{
  // The zero test keeps a client without a handle from matching a notice without a name.
  const bool me = context.self != 0 && n.name1 == context.self;
  // The kind picks the family of keys. Kinds 1 and 2 then need a matching type and otherwise give
  // the invalid descriptor, while kinds 3 to 10 ignore the type.
  switch (n.kind) {
    case 0:
      if (const char* suffix = errorSuffix(n.value16a))
        return std::make_unique<BCD_ControlError>(suffix, n);
      return invalid();
    case 1:
      if (n.type == kNominate)
        return std::make_unique<BCD_SponsorOfficerBrigade>("proposal.nominate", me, n);
      if (n.type == kReplace)
        return std::make_unique<BCD_OfficerBrigade>("proposal.replace", me, n);
      if (n.type == kRemove)
        return std::make_unique<BCD_SponsorOfficerBrigade>("proposal.remove", me, n);
      if (n.type == kMove)
        return std::make_unique<BCD_SponsorBrigadeOriginTarget>("proposal.move", me, n);
      if (isObjective(n.type))
        return std::make_unique<BCD_Objective>("proposal.objective", n, context);
      return invalid();
    case 2:
      // A vetoed nomination puts name1 before name2, while the proposal puts name2 first, so the
      // two texts number their parameters differently.
      if (n.type == kNominate)
        return std::make_unique<BCD_OfficerSponsorBrigade>("vetoed.nominate", me, n);
      if (n.type == kRemove)
        return std::make_unique<BCD_SponsorOfficerBrigade>("vetoed.remove", me, n);
      if (n.type == kMove)
        return std::make_unique<BCD_SponsorBrigadeOriginTarget>("vetoed.move", me, n);
      if (isObjective(n.type))
        return std::make_unique<BCD_Objective>("vetoed.objective", n, context);
      return invalid();
    case 3:
      return std::make_unique<BCD_OfficerBrigade>("offering", me, n);
    case 4:
      // With no name2 to show, the move gets its own key and one parameter fewer. Neither form has
      // a ".me" variant.
      if (n.name2 != 0)
        return std::make_unique<BCD_SponsorBrigadeOriginTarget>("unit.moved", false, n);
      return std::make_unique<BCD_BrigadeOriginTarget>("unit.moved.system", n);
    case 5:
      return std::make_unique<BCD_OfficerBrigade>("appointed", me, n);
    case 6:
      return std::make_unique<BCD_OfficerBrigade>("removal.pending", me, n);
    case 7:
      return std::make_unique<BCD_OfficerBrigade>("appointment.failed", me, n);
    case 8:
      return std::make_unique<BCD_OfficerBrigade>("removed", me, n);
    case 9:
      return std::make_unique<BCD_SponsorOfficerBrigade>("replace.pending", me, n);
    case 10:
      return std::make_unique<BCD_OfficerBrigade>("offer.lapsed", me, n);
    case 11:
      return std::make_unique<BCD_Objective>("objective", n, context);
    default:
      return invalid();
  }
}

std::unique_ptr<BrigadeControlDescriptor> makeBrigadeControlDescriptor(const BrigadeControlNotice& notice)
{
  return makeBrigadeControlDescriptor(notice, brigadeNoticeContext(*GameClient::Instance()));
}

// ---- showing ------------------------------------------------------------------------------------------

BrigadeNoticeStyle brigadeNoticeStyle(const BrigadeControlNotice& n)
{
  const HCUnit* unit = HCUnit::FindById(n.brigade);
  // Icon 15 is for a registered unit of any type but 4; type 4 and an unknown brigade both get 16.
  const int unitIcon = unit != nullptr && unit->type != 4 ? 15 : 16;
  switch (n.kind) {
    case 0:
      return {-1, -1, 28, 0xff007fff};
    case 1:
      return {-1, unitIcon, 21, 0xffffff00};
    case 2:
      return {-1, unitIcon, 28, 0xff007fff};
    default:
      // Kinds outside 0 to 2 get a first icon as well: 17 for types 8 to 11 (moves and
      // objectives), 18 for the rest.
      return {n.type >= kMove && n.type <= kObjectiveDefend ? 17 : 18, unitIcon, 21, 0xffffffff};
  }
}

namespace {

// Whether the notice names the client's own player first.
bool noticeIsMine(const BrigadeControlNotice& n, const BrigadeNoticeContext& context)
{
  return context.self != 0 && n.name1 == context.self;
}

}  // namespace

std::string brigadeNoticeHook(const BrigadeControlNotice& n, const qx3::Client& client)
{
  // All three conditions must hold: an offer (kind 3), made for a nomination, with the local
  // player as name1. Otherwise the empty text tells the caller there is no hook to run.
  if (n.kind != 3 || n.type != kNominate || !noticeIsMine(n, brigadeNoticeContext(client)))
    return {};
  // The fixed text takes 24 characters, which leaves 16 for the two numbers and one for the
  // terminator. Lengthening the function name needs a larger buffer, or snprintf cuts off the end
  // of the call.
  char script[41];
  std::snprintf(script, sizeof script, "game.onoicnomination(%u, %u)", unsigned(n.brigade), unsigned(n.value16b));
  return script;
}

void brigadeShowNotice(const BrigadeControlNotice& n, qx3::Client& client)
{
  const BrigadeNoticeContext context = brigadeNoticeContext(client);
  // Access is read as it stands now, so the view closes only if the client already reflects the
  // removal. A player who still has access keeps the view open.
  if (n.kind == 8 && noticeIsMine(n, context) && !client.HasBrigadeControlAccess() &&
      netHandlersService().interface.closeView)
    netHandlersService().interface.closeView("hccp");
  // The chat line below only points into this descriptor's key and parameters, so it has to stay
  // alive until chatPost has returned.
  const auto d = makeBrigadeControlDescriptor(n, context);
  const BrigadeNoticeStyle style = brigadeNoticeStyle(n);
  // The chat line takes the icons and the colour code; the 32-bit colour has no place in it.
  const wchar_t* args[6] = {d->params[0].c_str(), d->params[1].c_str(), d->params[2].c_str(), d->params[3].c_str(),
                            nullptr, nullptr};
  CHATLINE line;
  line.key = d->key.c_str();
  line.args = args;
  line.icon1 = style.icon1;
  line.icon2 = style.icon2;
  line.colour = uint32_t(style.code);
  line.full = true;
  chatPost(line);
}
