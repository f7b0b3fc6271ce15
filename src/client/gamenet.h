// What the shell's frame loop calls in the client layers: the game client's per-frame update and
// chat line, the strategic-update queue, the client-control reports, the server-tracked objects
// and the second game channel. The client module defines them.
#pragma once

// `GameClient::Update` on the one client.
void gameloopClientUpdate();
// `qx3::Client::SendChatText` on the one client.
void gameloopSendChatText(int channel, const char* text);
// `strtQueueProcess`: applies the first waiting cell of the strategic-update queue.
void gameloopStrategicQueue();
// Sends the pending client-control reports.
void errinfoSendPending();
// Sends the accumulated energy reports of the server-tracked objects.
void stoSendJoules();
// Deletes the expired server-tracked objects.
void stoExpire();
// One update of the optional second game channel.
void netcode2Update();
