// The test host's interface feed: strategic news, a who entry with a mission, a filtered word.
#include "chatfeed.h"

#include <cstdio>
#include <cstring>

#include "client/chat.h"
#include "client/netmsg.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "support/gamehost.h"

namespace chatfeed {

namespace {

// The demo world's first town (Ashford, control point 1 of supercell 13, 235): ids carry the
// supercell times 16.
DorvObjectId ashford()
{
  DorvObjectId id;
  id.x = int16_t(13 * 16);
  id.y = int16_t(235 * 16);
  id.id = 1;
  id.cls = 1;
  id.type = 3;
  return id;
}

}  // namespace

bool sendChatFeed(qx3test::GameHost& host, int endpoint)
{
  // News: the town was captured (type 5), with its name as the text.
  // (A plain record on the wire, as the client reads message 216.)
  static Chat::GCIMessage news;
  news = Chat::GCIMessage();
  news.type = 5;
  news.object1 = ashford();
  std::snprintf(news.text, sizeof news.text, "%s", "Ashford");
  const bool newsSent = host.sendRecord(endpoint, CHAT_SERVICE, 216, news) >= 0;

  // A player on mission 42 whose nearest control point is the town.
  static dorv_network_array<ChatWho> who;
  who = dorv_network_array<ChatWho>(1, 0);
  who.kind = ACTION_RECORD;
  ChatWho entry;
  entry.handle = nameEncode("Dog");
  entry.online = 1;
  entry.spawned = 1;
  entry.country = 1;
  entry.branch = 1;
  entry.rank = 6;
  entry.nearestCP = ashford();
  entry.missionid = 42;
  who.items.push_back(entry);
  const bool whoSent = host.sendRecord(endpoint, CHAT_SERVICE, 7, who) >= 0;

  Chat::HostMessage line;
  std::snprintf(line.text, sizeof line.text, "%s", kFilteredLine);
  line.length = uint32_t(std::strlen(line.text));
  line.colour = 1;
  const bool lineSent = host.sendRecord(endpoint, CHAT_SERVICE, 203, line) >= 0;
  return newsSent && whoSent && lineSent;
}

}  // namespace chatfeed
