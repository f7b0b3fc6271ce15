// What the frame loop calls in the client layers: the game client's per-frame update and chat
// line, the strategic-update queue, the client-control reports, the server-tracked objects and
// the second game channel. The application module does not link the client module, so these are
// reached through the definitions in src/pending/netservices.cpp: least behaviour (no client
// frame, nothing queued, nothing to send) until the client layers provide them; each entry there
// names the call that replaces it.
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
