// What the test host's chat host tells a client for its interface: a piece of strategic news
// about the demo's first town, a who entry of a player on a mission near it, and a host line
// with a word the client's language filter masks.
#pragma once

namespace qx3test {
class GameHost;
}

namespace chatfeed {

// The line with a filtered word, as sent; the client shows it masked.
constexpr const char* kFilteredLine = "Test host: darn, the bridge is down.";

// Sends the news (chat 216), the who entry (chat 7) and the line (chat 203) on a chat
// connection; false when a send failed.
bool sendChatFeed(qx3test::GameHost& host, int endpoint);

}  // namespace chatfeed
