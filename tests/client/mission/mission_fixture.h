// A client logged in to the loopback game host and chat host, recording what the mission
// service's answers bring to its handlers, and the host's ends of both connections.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "client/missionservice.h"
#include "client/netmsg.h"
#include "client/test_client_fixture.h"

namespace missiontest {

class MissionRecorder : public qx3::Client {
 public:
  std::vector<MissionDetail> details;
  std::vector<MissionPostReply> postReplies;
  std::vector<FacilityWeaponList> weaponLists;
  std::vector<MissionResults> results;
  std::vector<RoomList> rooms;
  std::vector<MissionStatus> statuses;
  std::vector<uint32_t> listUpdates;

  // Every answer the service routes; 0 before any.
  size_t answers() const
  {
    return details.size() + postReplies.size() + weaponLists.size() + results.size() + rooms.size() +
           statuses.size() + listUpdates.size();
  }

  void ProcessMissionDetail(const MissionDetail& d) override
  {
    details.push_back(d);
    qx3::Client::ProcessMissionDetail(d);
  }
  void ProcessMissionPostReply(const MissionPostReply& r) override
  {
    postReplies.push_back(r);
    qx3::Client::ProcessMissionPostReply(r);
  }
  void ProcessWeaponList(const FacilityWeaponList& l) override
  {
    weaponLists.push_back(l);
    qx3::Client::ProcessWeaponList(l);
  }
  void ProcessMissionResults(const MissionResults& r) override
  {
    results.push_back(r);
    qx3::Client::ProcessMissionResults(r);
  }
  void ProcessRoomListChanges(const RoomList& r) override
  {
    rooms.push_back(r);
    qx3::Client::ProcessRoomListChanges(r);
  }
  void ProcessMissionStatus(const MissionStatus& s) override
  {
    statuses.push_back(s);
    qx3::Client::ProcessMissionStatus(s);
  }
  void ProcessMissionListUpdate(uint32_t change) override
  {
    listUpdates.push_back(change);
    qx3::Client::ProcessMissionListUpdate(change);
  }
};

// A logged-in client; `game` and `chat` are the host's ends of its two connections.
class LoggedIn : public clienttest::HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    ASSERT_EQ(login(client), 0);
    ASSERT_EQ(host.connections("game").size(), 1u);
    ASSERT_EQ(host.connections("chat").size(), 1u);
    game = host.connections("game")[0];
    chat = host.connections("chat")[0];
  }
  void TearDown() override
  {
    letGo(client);
    HostTest::TearDown();
  }

  template <class Done>
  bool pumpUntil(Done done)
  {
    return host.pumpUntil(done);
  }
  // Pumps a little more so that nothing further arrives unseen.
  void settle() { host.pumpUntil([] { return false; }, 30, 1); }

  MissionRecorder client;
  int game = -1;
  int chat = -1;
};

}  // namespace missiontest
