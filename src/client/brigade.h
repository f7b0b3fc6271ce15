// Brigade control: the display descriptors that turn a received brigade-control notice (chat
// message 242) into a localisable text key with up to four parameters. The request senders are
// members of BrigadeControlRequest (client/missionrecords.h) and are defined in brigade.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/missionrecords.h"

namespace qx3 {
class Client;
}

// What the descriptors read of a strategic object: its name (UTF-8) and type (5: a bridge).
struct BrigadeObjectInfo {
  std::string name;
  int type = 0;
};
// Finds a strategic object by key; false when it is unknown.
using BrigadeObjectLookup = bool (*)(const DorvObjectId& key, BrigadeObjectInfo* out);
// Replaces the object lookup (tests); null restores the terrain's strategic database.
void brigadeSetObjectLookup(BrigadeObjectLookup lookup);

// What a notice is described against: the local player's packed name and country, and the
// client whose stored command lists name a brigade's officer (may be null).
struct BrigadeNoticeContext {
  uint64_t self = 0;
  uint8_t country = 0;
  const qx3::Client* client = nullptr;
};
// The context of a client: its player's packed name and current persona's country.
BrigadeNoticeContext brigadeNoticeContext(const qx3::Client& client);

class BrigadeControlDescriptor {
 public:
  static constexpr const char* kPrefix = "brigade.control.";

  // The key is the prefix followed by the suffix, and ".me" when the flag is set.
  BrigadeControlDescriptor(const char* suffix, bool me);
  virtual ~BrigadeControlDescriptor() = default;

  // Stores the registered unit's name of a brigade id, or an empty text when no unit has it.
  static void getBrigadeDescriptor(uint16_t brigadeId, std::wstring& out);

  std::string key;
  std::wstring params[4] = {L"<undef1>", L"<undef2>", L"<undef3>", L"<undef4>"};
};

// The subclasses fill the parameters from a notice.
class BCD_ControlError : public BrigadeControlDescriptor {
 public:
  BCD_ControlError(const char* suffix, const BrigadeControlNotice& notice);
};
class BCD_OfficerSponsorBrigade : public BrigadeControlDescriptor {
 public:
  BCD_OfficerSponsorBrigade(const char* suffix, bool me, const BrigadeControlNotice& notice);
};
class BCD_SponsorOfficerBrigade : public BrigadeControlDescriptor {
 public:
  BCD_SponsorOfficerBrigade(const char* suffix, bool me, const BrigadeControlNotice& notice);
};
class BCD_OfficerBrigade : public BrigadeControlDescriptor {
 public:
  BCD_OfficerBrigade(const char* suffix, bool me, const BrigadeControlNotice& notice);
};
class BCD_SponsorBrigadeOriginTarget : public BrigadeControlDescriptor {
 public:
  BCD_SponsorBrigadeOriginTarget(const char* suffix, bool me, const BrigadeControlNotice& notice);
};
class BCD_BrigadeOriginTarget : public BrigadeControlDescriptor {
 public:
  BCD_BrigadeOriginTarget(const char* suffix, const BrigadeControlNotice& notice);
};
class BCD_Objective : public BrigadeControlDescriptor {
 public:
  BCD_Objective(const char* suffix, const BrigadeControlNotice& notice, const BrigadeNoticeContext& context);
};

// The descriptor of a notice, described against the game's client.
std::unique_ptr<BrigadeControlDescriptor> makeBrigadeControlDescriptor(const BrigadeControlNotice& notice);
// The same against a given context.
std::unique_ptr<BrigadeControlDescriptor> makeBrigadeControlDescriptor(const BrigadeControlNotice& notice,
                                                                       const BrigadeNoticeContext& context);

// How the chat shows a notice: two icons (-1 for none), the line's colour code and its colour.
struct BrigadeNoticeStyle {
  int icon1 = -1;
  int icon2 = -1;
  int code = 21;
  uint32_t colour = 0xffffffff;
};
BrigadeNoticeStyle brigadeNoticeStyle(const BrigadeControlNotice& notice);
// The script hook a received notice calls for: the player's own nomination
// ("game.onoicnomination(<brigade>, <value>)"); empty for any other notice.
std::string brigadeNoticeHook(const BrigadeControlNotice& notice, const qx3::Client& client);
// Shows a received notice for the client's player: closes the brigade-control view after the
// player's own removal without control access, and prints the notice's localised line in the chat.
void brigadeShowNotice(const BrigadeControlNotice& notice, qx3::Client& client);
