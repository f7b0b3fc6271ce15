// The interface's script object "client" as the game client sees it.
#pragma once

#include <cstdint>

struct FacilityWeaponList;

// What the game client tells the interface's script object "client", which hands itself to the
// client (GameClient::SetScriptClient): a hook to run, and the records it keeps between reads.
class ClientScript {
 public:
  // Runs a hook's expression in the object's scope.
  virtual void RunHook(const char* expression) = 0;
  // Replaces the held facility weapon list (and runs its hook).
  virtual void SetWeaponList(const FacilityWeaponList& list) = 0;
  // The last mission status update (four words).
  virtual void UpdateCurrentMission(const int32_t status[4]) = 0;
  // The reply code of an instance selection.
  virtual void SetInstanceResult(int code) = 0;
  // The orders text of a new mission leader (UTF-8).
  virtual void SetCurrentMissionLeader(const char* orders) = 0;

 protected:
  ~ClientScript() = default;
};
