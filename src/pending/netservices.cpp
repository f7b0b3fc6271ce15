// The frame loop's calls into the client layers, least behaviour until they are linked in:
// no client object runs the frame, no strategic report waits, nothing is pending, tracked or
// running on a second channel.
#include "app/gamenet.h"

// Becomes GameClient::Instance()->Update() (client/GameClient.h).
void gameloopClientUpdate() {}
// Becomes GameClient::Instance()->SendChatText(channel, text).
void gameloopSendChatText(int channel, const char* text) {}
// Becomes strtQueueProcess() (client/stratqueue.h).
void gameloopStrategicQueue() {}

void errinfoSendPending() {}
void stoSendJoules() {}
void stoExpire() {}
void netcode2Update() {}
