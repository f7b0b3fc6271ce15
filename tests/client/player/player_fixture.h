// A logged-in client on the loopback game host that records what the player, strategic, instance
// and client-control services hand it, and host-side helpers to send records or cut them short.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "client/classdata.h"
#include "client/playerservice.h"
#include "client/stratqueue.h"
#include "client/test_client_fixture.h"
#include "support/action_stream.h"

namespace playertest {

struct Recorder : clienttest::RecordingClient {
  std::vector<WeaponReserved> reserved;
  std::vector<WeaponReserveFailed> refused;
  std::vector<SpawnRef> expired;
  std::vector<CommandedWeapons> commanded;
  std::vector<CrewJoinAccept> accepts;
  std::vector<uint32_t> denies;
  std::vector<FE_JOIN_PERM_REQUEST> permissions;
  std::vector<CrewPosition> positions;
  std::vector<FE_CREW_BAILED> bailed;
  std::vector<CPFacilitiesUpdate> facilities;
  std::vector<StratSupercellPacket> supercells;  // copies: the service reuses its packet
  std::vector<InstanceSelection> selections;
  std::vector<uint8_t> dialogs;
  std::vector<std::pair<uint32_t, int>> hostAddresses;
  int activations = 0;
  int deactivations = 0;

  void ProcessWeaponReserved(const WeaponReserved& r) override
  {
    reserved.push_back(r);
    qx3::Client::ProcessWeaponReserved(r);
  }
  void ProcessWeaponReserveFailed(const WeaponReserveFailed& r) override
  {
    refused.push_back(r);
    qx3::Client::ProcessWeaponReserveFailed(r);
  }
  void ProcessCrewPostExpired(const SpawnRef& s) override { expired.push_back(s); }
  void ProcessCommandedWeapons(const CommandedWeapons& w) override { commanded.push_back(w); }
  void ProcessCrewJoinAccept(const CrewJoinAccept& r) override { accepts.push_back(r); }
  void ProcessCrewJoinDeny(uint32_t v) override { denies.push_back(v); }
  void ProcessJoinPermissionRequest(const FE_JOIN_PERM_REQUEST& r) override { permissions.push_back(r); }
  void ProcessSpawnPosition(const CrewPosition& r) override
  {
    positions.push_back(r);
    qx3::Client::ProcessSpawnPosition(r);
  }
  void ProcessCrewBailed(const FE_CREW_BAILED& r) override { bailed.push_back(r); }
  void ProcessCPFacilitiesUpdate(const CPFacilitiesUpdate& u) override { facilities.push_back(u); }
  void ApplySuperCellStatus(const STRAT_SUPERCELL_PACKET& p) override
  {
    StratSupercellPacket copy;
    copy.time = p.time;
    copy.x = p.x;
    copy.y = p.y;
    copy.facilities.assign(p.facilities, p.facilities + p.facilityCount);
    copy.controlPoints.assign(p.controlPoints, p.controlPoints + p.controlPointCount);
    supercells.push_back(copy);
  }
  void ProcessInstanceSelection(const InstanceSelection& s) override
  {
    selections.push_back(s);
    qx3::Client::ProcessInstanceSelection(s);
  }
  void ProcessDialog(uint8_t code) override { dialogs.push_back(code); }
  void SetHostAddress(uint32_t address, int port) override
  {
    hostAddresses.emplace_back(address, port);
    qx3::Client::SetHostAddress(address, port);
  }
  void Activate(int flag, uint32_t address, int port) override
  {
    ++activations;
    qx3::Client::Activate(flag, address, port);
  }
  void Deactivate(int flag, uint32_t address, int port) override
  {
    ++deactivations;
    qx3::Client::Deactivate(flag, address, port);
  }
};

// One game host and one login for the whole test process (each login leaves endpoints that the
// library frees only a second later); every test attaches a fresh recorder to its connections.
struct Session {
  qx3test::GameHost host;
  Recorder owner;
  int endpoint = -1;
};

inline Session* session()
{
  static Session* s = nullptr;
  if (s != nullptr)
    return s;
  clienttest::ensureInstalled();
  clientLoginTimes().longWaitMs = 3000;
  clientLoginTimes().shortWaitMs = 300;
  auto* fresh = new Session;
  if (!fresh->host.start() ||
      connectAndLogin(&fresh->owner, 0x7F000001, 42, 99, 0x011D03FF, fresh->host.gamePort(), 1) != 0 ||
      fresh->host.connections("game").empty()) {
    ADD_FAILURE() << "no session with the loopback host";
    return nullptr;
  }
  clientLoginTimes() = ClientLoginTimes{};
  fresh->endpoint = fresh->host.connections("game").front();
  return s = fresh;
}

// A logged-in recorder; `endpoint` is the host's side of its game connection.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : session_(session()), host(session_ ? session_->host : spare_) {}

  void SetUp() override
  {
    ASSERT_NE(session_, nullptr);
    endpoint = session_->endpoint;
    attach(&client);
  }
  void TearDown() override
  {
    if (session_ == nullptr)
      return;
    for (int id : listened_)
      host.onReceive(uint8_t(id >> 8), uint8_t(id & 0xFF), nullptr);
    settle();
    attach(&session_->owner);
  }

  // Hands the session's connections to `c`.
  void attach(qx3::Client* c)
  {
    for (int connection : {session_->owner.GetHostConnection(), session_->owner.GetChatConnection()})
      dorvSetUserData(connection, c);
    c->GetData()->hostConnection = session_->owner.GetHostConnection();
    c->GetData()->chatConnection = session_->owner.GetChatConnection();
  }

  // Receives at the host what the client sends on service/message, for this test only.
  void listen(uint8_t service, uint8_t message, qx3test::GameHost::Handler handler)
  {
    listened_.push_back(service * 256 + message);
    host.onReceive(service, message, std::move(handler));
  }

  // Sends a record from the host; with `cutBits` > 0 the message ends that many bits early.
  template <class Record>
  int hostSend(uint8_t service, uint8_t message, Record& record, int cutBits = 0)
  {
    return host.send(endpoint, service, message, [&record, cutBits](ACTION_OBJECT* a) {
      const int end = record.packer(1, a);
      return end < 0 ? end : end - cutBits;
    });
  }
  // Pumps until `done` holds; then a few rounds more so nothing further arrives unseen.
  bool pumpUntil(const std::function<bool()>& done) { return host.pumpUntil(done, 2000, 1); }
  void settle() { host.pumpUntil([] { return false; }, 30, 1); }
  // Sends a crew-bailed message and waits for it: everything the host sent before has been handled.
  void sync()
  {
    PlayerWire<FE_CREW_BAILED> marker;
    const size_t before = client.bailed.size();
    ASSERT_GT(hostSend(PLAYER_SERVICE, 217, marker), 0);
    ASSERT_TRUE(pumpUntil([&] { return client.bailed.size() == before + 1; }));
  }

  Session* session_;
  qx3test::GameHost spare_;
  qx3test::GameHost& host;
  Recorder client;
  int endpoint = -1;

 private:
  std::vector<int> listened_;
};

// A spawn reference with every field set.
inline SpawnRef sampleSpawn(uint32_t serial = 77)
{
  SpawnRef s;
  s.key.id = 513;
  s.key.x = -12;
  s.key.y = 300;
  s.serial = serial;
  s.spec = WEAPON_SPEC{3, 2, 9, 17};
  return s;
}

inline bool sameSpawn(const SpawnRef& a, const SpawnRef& b)
{
  return a.key.id == b.key.id && a.key.x == b.key.x && a.key.y == b.key.y && a.serial == b.serial &&
         a.spec.wCountry == b.spec.wCountry && a.spec.wCategory == b.spec.wCategory &&
         a.spec.wClass == b.spec.wClass && a.spec.wType == b.spec.wType;
}

}  // namespace playertest
