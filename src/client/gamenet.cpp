// The frame loop's calls into the game client.
#include "client/gamenet.h"

#include "client/GameClient.h"
#include "client/stratqueue.h"

void gameloopClientUpdate() { GameClient::Instance()->Update(); }

void gameloopSendChatText(int channel, const char* text)
{
    GameClient::Instance()->SendChatText(static_cast<uint8_t>(channel), text);
}

void gameloopStrategicQueue() { strtQueueProcess(); }
