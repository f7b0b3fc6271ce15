// A client connection to the loopback host with the chat and comm services installed, a client
// object that records what reaches its handlers, and raw sends from the host (what a hostile
// server could put on the wire).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/GameClient.h"
#include "client/chat.h"
#include "client/comm.h"
#include "client/poscodec.h"
#include "dorv/records.h"
#include "support/action_stream.h"
#include "support/loophost.h"

namespace commloop {

// The game's client object, recording the handlers the chat and comm services reach.
struct RecordingClient : GameClient {
  int hostMessages = 0;
  Chat::HostMessage lastHost;
  int tunes = 0;
  Chat::TuneToChannel lastTune;
  int localized = 0;
  int motds = 0;
  int updateLists = 0;
  int updateRefused = 0;
  int updateEntries = 0;
  int replies = 0;
  VEHICLE_REQUEST lastReply;
  int contacts = 0;
  int mobileSpawns = 0;
  int exits = 0;
  int members = 0;

  void ProcessChatHostMessage(const Chat::HostMessage& m) override
  {
    ++hostMessages;
    lastHost = m;
    GameClient::ProcessChatHostMessage(m);
  }
  void ProcessChatTuneToChannel(const Chat::TuneToChannel& m) override
  {
    ++tunes;
    lastTune = m;
  }
  void ProcessChatLocalizedMessage(const Chat::LocalizedMessage&) override { ++localized; }
  void ProcessMotd(const MOTD_REPLY&) override { ++motds; }
  bool gameClientLists = false;  // the game client's own handling follows (its world clock)
  void ProcessUpdateList(const VEHICLE_UPDATE_LIST& list) override
  {
    ++updateLists;
    updateEntries = list.decoded;
    updateRefused = list.refused;
    if (gameClientLists)
      GameClient::ProcessUpdateList(list);
  }
  void ProcessVehicleRequestResponse(const VEHICLE_REQUEST& reply) override
  {
    ++replies;
    lastReply = reply;
  }
  void ProcessTableContactReply(const CLIENT_TABLE_CONTACT&) override { ++contacts; }
  void ProcessMobileSpawnUpdate(uint8_t) override { ++mobileSpawns; }
  void ProcessForcedCellExit(uint32_t) override { ++exits; }
  void ProcessMissionMember(const MissionMember&) override { ++members; }
};

// Bytes a host sends as the payload of a message.
struct RawPayload {
  std::vector<uint8_t> bytes;
};

inline int sendRaw(ACTION_OBJECT* action)
{
  auto* raw = static_cast<RawPayload*>(action->record);
  if (raw->bytes.empty())
    return action->position;
  action->position = dorvPackBytes(1, action->buffer, action->position, raw->bytes.data(), int(raw->bytes.size()));
  return action->position;
}

// The payload bytes of a record as its packer writes it (first `bits` bits when given).
template <class R>
RawPayload payloadOf(R& record, int bits = -1)
{
  ActionStream s;
  const int n = s.pack(record);
  const int keep = bits >= 0 ? bits : n;
  return RawPayload{std::vector<uint8_t>(s.bytes, s.bytes + (keep + 7) / 8)};
}

inline int gDrops = 0;
inline void countDrop(int connection, int code, const char* text) { ++gDrops; }
inline int gConnected = -1;
inline void onConnect(int handle) { gConnected = handle; }

class ServiceLoop : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gDrops = 0;
    gConnected = -1;
    ASSERT_EQ(qx3test::startLibrary(), 0);
    chatForgetHandles();
    commForgetHandles();
    ASSERT_EQ(commInstallClientCallbacks(), 0);
    ASSERT_EQ(chatInstallClientCallbacks(), 0);
    ASSERT_TRUE(host_.start());
    client_ = dorvConnect(0x7F000001, host_.port(), onConnect, 30000, DORV_KIND_TCP, nullptr);
    ASSERT_GT(client_, 0);
    ASSERT_TRUE(qx3test::LoopHost::pumpUntil([&] { return gConnected >= 0 && host_.connections().size() == 1; }));
    hostConnection_ = host_.connections()[0];
    dorvSetUserData(client_, &recorder_);
    dorvSetReportHook(countDrop);
  }
  void TearDown() override
  {
    if (dorvIsInitialized())
      dorvSetUserData(client_, nullptr);
    host_.stop();
    qx3test::stopLibrary();
    chatForgetHandles();
    commForgetHandles();
  }

  // Sends bytes from the host as service/message (a send-only registration beside the client's).
  int hostSend(uint8_t service, uint8_t message, RawPayload payload)
  {
    DorvHandle& handle = senders_[service * 256 + message];
    if (handle == nullptr) {
      DorvDescriptor d;
      d.send = sendRaw;
      d.service = service;
      d.message = message;
      handle = dorvRegisterObject(&d);
    }
    payloads_.push_back(std::move(payload));
    return dorvSend(hostConnection_, handle, &payloads_.back());
  }
  // Sends a record from the host through the message's own send callback (messages the client sends too).
  int hostSendRecord(uint8_t service, uint8_t message, void* record)
  {
    const uint8_t ids[2] = {service, message};
    return dorvSend(hostConnection_, dorvHandleOfMessage(ids), record);
  }
  bool pumpUntil(const std::function<bool()>& done) { return qx3test::LoopHost::pumpUntil(done); }
  // Pumps a little more so that nothing further arrives unseen.
  void settle() { qx3test::LoopHost::pumpUntil([] { return false; }, 20, 1); }

  qx3test::LoopHost host_;
  int client_ = -1;
  int hostConnection_ = -1;
  RecordingClient recorder_;
  std::map<int, DorvHandle> senders_;
  std::vector<RawPayload> payloads_;
};

}  // namespace commloop
