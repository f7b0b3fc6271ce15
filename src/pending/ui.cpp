// Script-side stand-ins of the game client that the interface does not provide yet.
#include "ui/ui.h"


void jsClient::SetWeaponList(const FacilityWeaponList& list) {}
void jsClient::UpdateCurrentMission(const int32_t status[4]) {}
void jsClient::SetInstanceResult(int code) {}
void jsClient::SetCurrentMissionLeader(const char* orders) {}
