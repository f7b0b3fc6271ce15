// The chat window, the dot commands and the input configuration of the interface are not built
// yet: no chat list, no bad-word list, no input presets.
#include "ui/ui.h"


void jsClient::SetWeaponList(const FacilityWeaponList& list) {}
void jsClient::UpdateCurrentMission(const int32_t status[4]) {}
void jsClient::SetInstanceResult(int code) {}
void jsClient::SetCurrentMissionLeader(const char* orders) {}
