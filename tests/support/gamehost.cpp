// The game host and chat host of the loopback test host.
#include "support/gamehost.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "client/chat.h"
#include "dorv/auth.h"
#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "support/authhost.h"

namespace qx3test {

namespace {

// Accepts logins on two loopback listeners and plays the server's part in authentication, the
// redirect to chat and the move to a new game connection. Library callbacks carry no host object,
// so they reach the host through gCurrent, which start sets and stop clears. Each accepted
// endpoint joins game_ or chat_, and that list decides how a login is named and answered.
// Receivers need a started host, because registering the directions afresh empties the receiver
// table.
GameHost* gCurrent = nullptr;
DorvHandle gAuthReply = nullptr;
// Library start the host's registrations belong to (the library forgets them on shutdown).
bool gRegistered = false;
// Keyed by service * 256 + message, so service 3, message 5 is 773; receiveScripted looks handlers
// up by the library's message id, which has to match.
std::map<int, GameHost::Handler> gReceivers;
// Ids already registered as receivers in this library start; replacing a handler must not register
// the message again.
std::set<int> gReceiverIds;

// 250/212: the client's authentication record (the second word travels first).
int receiveAuthentication(ACTION_OBJECT* a)
{
  DorvAuthRecord r;
  const int p = authhost_detail::unpackAuthRecord(a, &r);
  if (p < 0)
    return -DORV_EINVAL;
  if (gCurrent == nullptr)
    return p;
  GameHost::Login login;
  login.version = r.first;
  login.password = r.second;
  // The text may fill its array without a terminator, so the length is bounded by the array size.
  login.text.assign(r.text, strnlen(r.text, sizeof r.text));
  login.endpoint = a->endpoint;
  gCurrent->authenticated(a->endpoint, login);
  return p;
}

// The redirect's server side (service 15): a moved client's identification on its new connection
// (4), its leave on the old one (2) and a failure it reports there (3).
int receiveIdentification(ACTION_OBJECT* a)
{
  DorvAuthRecord r;
  if (authhost_detail::unpackAuthRecord(a, &r) < 0)
    return -DORV_EINVAL;
  if (gCurrent)
    gCurrent->identified(a->endpoint, r.first, r.second,
                         std::memcmp(r.text, dorvproto::kBanner, sizeof r.text) == 0);
  return a->position;
}

int receiveLeave(ACTION_OBJECT* a)
{
  if (gCurrent)
    gCurrent->left(a->endpoint);
  return a->position;
}

int receiveMoveStatus(ACTION_OBJECT* a)
{
  int32_t status = 0;
  const int p = dorvPackInt32(0, a->buffer, a->position, &status, 32);
  if (p < 0)
    return -DORV_EINVAL;
  // The position is stored back before the host is told, so the action already stands after the
  // status word.
  a->position = p;
  if (gCurrent)
    gCurrent->moveFailed(a->endpoint, status);
  return p;
}

// Serves every message registered through onReceive. With no handler or no current host the
// message is dropped quietly.
int receiveScripted(ACTION_OBJECT* a)
{
  auto it = gReceivers.find(dorvMessageId(a->handle));
  if (it != gReceivers.end() && it->second && gCurrent)
    it->second(*gCurrent, a->endpoint, a);
  // Reports the whole message as consumed however much the handler read: a length of 6 bytes gives
  // 48 bits.
  return a->length >= 0 ? a->length * 8 : a->position;
}

bool registerDirections()
{
  // gRegistered stays true across a library shutdown, so the handle now held for 250/213 must also
  // equal the remembered one. While it does, receivers set earlier in the same library start are
  // kept.
  if (gRegistered && dorvHandleOfMessage(std::array<uint8_t, 2>{250, 213}.data()) == gAuthReply)
    return true;
  gReceivers.clear();
  gReceiverIds.clear();
  DorvDescriptor reply;
  reply.send = authhost_detail::packSigned;
  reply.service = 250;
  reply.message = 213;
  reply.reliableTimeout = 30000;
  gAuthReply = dorvRegisterObject(&reply);
  DorvDescriptor auth;
  auth.receive = receiveAuthentication;
  auth.service = 250;
  auth.message = 212;
  auth.reliableTimeout = 30000;
  gRegistered = gAuthReply != nullptr && dorvRegisterObject(&auth) != nullptr;
  // The library sends these three and only the server receives them.
  for (const auto& [message, receive] : {std::pair<uint8_t, DorvActionFn>{4, receiveIdentification},
                                         {2, receiveLeave}, {3, receiveMoveStatus}}) {
    DorvDescriptor d;
    d.receive = receive;
    d.service = dorvproto::kServiceRedirect;
    d.message = message;
    d.reliableTimeout = 30000;
    // One failure keeps the flag false and skips the remaining registrations; the next start then
    // tries them all again.
    gRegistered = gRegistered && dorvRegisterSystemObject(&d) != nullptr;
  }
  return gRegistered;
}

bool isOpen(int endpoint)
{
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  return ep != nullptr && ep->state == DORV_CONNECTED;
}

}  // namespace

GameHost::GameHost() = default;
GameHost::~GameHost() { stop(); }

GameHost* GameHost::current() { return gCurrent; }

// A failure after this point leaves gCurrent and any opened listener in place; stop, also run by
// the destructor and by the next start, cleans them up.
bool GameHost::start(int gamePort, int chatPort)
{
  stop();
  if (!dorvIsInitialized() || !registerDirections())
    return false;
  // Set before listening, since the accept callbacks drop connections from the lists when there is
  // no current host.
  gCurrent = this;
  const uint32_t loopback = 0x7F000001;
  gameListener_ = dorvListen(loopback, acceptedGame, gamePort, 30000, 0);
  chatListener_ = dorvListen(loopback, acceptedChat, chatPort, 30000, 0);
  if (gameListener_ < 0 || chatListener_ < 0)
    return false;
  DorvConnectionInfo info{};
  if (dorvGetConnectionInfo(gameListener_, &info) < 0)
    return false;
  // Read back from the listener because a requested port of 0 lets the system choose.
  gamePort_ = info.localPort;
  if (dorvGetConnectionInfo(chatListener_, &info) < 0)
    return false;
  chatPort_ = info.localPort;
  return gamePort_ != 0 && chatPort_ != 0;
}

// Login records and the move serial survive a stop, so loginsOn keeps counting across restarts of
// the same object.
void GameHost::stop()
{
  const bool started = gameListener_ >= 0 || chatListener_ >= 0;
  if (started && dorvIsInitialized()) {
    // Every connection the listeners accepted, whether its handshake finished or not, then the
    // listeners themselves.
    const DorvEndpoint* game = dorvEndpointRecord(dorvEndpointOf(gameListener_));
    const DorvEndpoint* chat = dorvEndpointRecord(dorvEndpointOf(chatListener_));
    for (int i = DORV_FIRST_ENDPOINT; i <= DORV_LAST_ENDPOINT; ++i) {
      const DorvEndpoint* ep = dorvEndpointRecord(i);
      // The null check on parent matters when only one listener opened: a null listener record
      // would otherwise match every endpoint without a parent.
      if (ep != nullptr && ep->state != DORV_CLOSED && ep->parent != nullptr && (ep->parent == game || ep->parent == chat))
        dorvDisconnect(i);
    }
    if (gameListener_ >= 0)
      dorvDisconnect(gameListener_);
    if (chatListener_ >= 0)
      dorvDisconnect(chatListener_);
    // The clients' ends see the close on the next pumps; then every closed record is freed at once
    // instead of at the library's next one-second mark, so that many hosts in one process do not
    // run out of endpoints.
    pumpUntil([this] { return !peersOpen(); }, 500, 1);
    dorvTestFreeClosedEndpoints();
  }
  // Reset only after the pump above, because peersOpen recognises the clients' ends by these
  // ports.
  gameListener_ = chatListener_ = -1;
  gamePort_ = chatPort_ = 0;
  game_.clear();
  chat_.clear();
  moving_.clear();
  moveFailures_.clear();
  if (gCurrent == this)
    gCurrent = nullptr;
}

// A client's end has the listener's port as its remote port, while the host's accepted ends have
// the client's. Port 0 is excluded so that an unset port of a half-started host matches nothing.
bool GameHost::peersOpen() const
{
  for (int i = DORV_FIRST_ENDPOINT; i <= DORV_LAST_ENDPOINT; ++i) {
    const DorvEndpoint* ep = dorvEndpointRecord(i);
    if (ep != nullptr && ep->state != DORV_CLOSED && ep->state != DORV_LISTENING && ep->remoteAddr == 0x7F000001 &&
        ep->remotePort != 0 && (ep->remotePort == gamePort_ || ep->remotePort == chatPort_))
      return true;
  }
  return false;
}

namespace {

// An accepted endpoint number joins one listener's list; the library reuses numbers, so it leaves
// both lists first (a closed chat connection's number may come back as a game connection).
void adopt(std::vector<int>& into, std::vector<int>& other, int endpoint)
{
  for (std::vector<int>* list : {&into, &other})
    list->erase(std::remove(list->begin(), list->end(), endpoint), list->end());
  into.push_back(endpoint);
}

}  // namespace

void GameHost::acceptedGame(const DorvAcceptInfo* info)
{
  if (gCurrent)
    adopt(gCurrent->game_, gCurrent->chat_, info->endpoint);
}

void GameHost::acceptedChat(const DorvAcceptInfo* info)
{
  if (gCurrent)
    adopt(gCurrent->chat_, gCurrent->game_, info->endpoint);
}

// Records every login, then answers by listener. An endpoint missing from chat_ counts as a game
// login.
void GameHost::authenticated(int endpoint, const Login& arrived)
{
  Login login = arrived;
  bool onChat = false;
  for (int c : chat_)
    onChat = onChat || c == endpoint;
  login.host = onChat ? "chat" : "game";
  logins_.push_back(login);
  if (!answerAuthentication)
    return;
  int32_t answer = onChat ? chatAuthAnswer : authAnswer;
  // Only an accepted game login is redirected: an authAnswer of -1 sends the refusal alone,
  // whatever redirectToChat says.
  const bool redirect = !onChat && redirectToChat && answer >= 0;
  Chat::Redirect order;
  order.value = redirectValue;
  order.address = 0x7F000001;
  order.port = uint16_t(chatPort_);
  if (redirect && redirectFirst)
    sendRecord(endpoint, CHAT_SERVICE, 212, order);
  dorvSend(endpoint, gAuthReply, &answer);
  if (redirect && !redirectFirst)
    sendRecord(endpoint, CHAT_SERVICE, 212, order);
  // The reference points into logins_, so it holds only until the next login is appended.
  if (onLogin)
    onLogin(*this, logins_.back());
}

// The serial and the old endpoint travel in the order and come back in the client's
// identification. The first move, of endpoint 5, sends 1 and 5; when endpoint 8 identifies itself
// with 1 and 5, onMoved gets 5 and 8.
int GameHost::moveToWorld(int endpoint)
{
  authhost_detail::Order order;
  order.first = nextMove_++;
  order.second = uint32_t(endpoint);
  order.kind = DORV_KIND_TCP;
  order.address = 0x7F000001;
  order.port = uint16_t(gamePort_);
  const int r = send(endpoint, dorvproto::kServiceRedirect, 0, [&order](ACTION_OBJECT* a) {
    a->record = &order;
    return authhost_detail::packOrder(a);
  });
  // A move whose order could not be sent is not remembered, though its serial is used up.
  if (r >= 0)
    moving_.push_back({order.first, endpoint});
  return r;
}

// Matches both words against the pending moves, and replies even when nothing matches, with a
// refusal.
void GameHost::identified(int endpoint, uint32_t first, uint32_t second, bool banner)
{
  auto it = std::find_if(moving_.begin(), moving_.end(), [&](const std::pair<uint32_t, int>& m) {
    return m.first == first && uint32_t(m.second) == second;
  });
  // Only a client this host moved, with the library's banner, is taken.
  int32_t answer = it != moving_.end() && banner ? moveAnswer : -DORV_EINVAL;
  send(endpoint, dorvproto::kServiceRedirect, 1, [&answer](ACTION_OBJECT* a) {
    a->record = &answer;
    return authhost_detail::packSigned(a);
  });
  if (it == moving_.end())
    return;
  const int from = it->second;
  // A matched move is used up even when refused, so a second identification with the same words
  // gets -DORV_EINVAL. The old endpoint is copied out first because erasing invalidates the
  // iterator.
  moving_.erase(it);
  if (answer >= 0 && onMoved)
    onMoved(*this, from, endpoint);
}

// Acts only on game connections; a leave arriving on a chat connection is ignored.
void GameHost::left(int endpoint)
{
  // The client has moved on: its old connection is closed from this side.
  for (int c : game_)
    if (c == endpoint)
      dorvDisconnect(endpoint);
}

// The pending move stays in moving_, so a later identification can still match it.
void GameHost::moveFailed(int, int32_t status) { moveFailures_.push_back(status); }

// Counts recorded logins, including refused and unanswered ones.
int GameHost::loginsOn(const char* host) const
{
  int n = 0;
  for (const Login& l : logins_)
    n += l.host == host ? 1 : 0;
  return n;
}

// Any name other than "chat" selects the game list. The result is a copy, so callers can close
// connections while walking it.
std::vector<int> GameHost::connections(const char* host) const
{
  std::vector<int> open;
  for (int c : std::strcmp(host, "chat") == 0 ? chat_ : game_)
    if (isOpen(c))
      open.push_back(c);
  return open;
}

// The two header bytes precede the packed payload, which is why the packer's buffer is 16 bits
// shorter. A 40-bit payload goes out as 7 bytes. A negative result from the packer is returned and
// nothing is sent.
int GameHost::send(int endpoint, uint8_t service, uint8_t message, const Packer& pack)
{
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  if (ep == nullptr)
    return -DORV_EINVAL;
  uint8_t bytes[DORV_MAX_BITS / 8] = {};
  bytes[0] = service;
  bytes[1] = message;
  ACTION_OBJECT action;
  action.connection = endpoint;
  action.buffer = DorvBuffer(bytes + 2, DORV_MAX_BITS - 16);
  action.position = 0;
  const int bits = pack(&action);
  if (bits < 0)
    return bits;
  return dorvSendMessageBytes(ep, bytes, 2 + dorvBitsToBytes(bits), 0, 0);
}

// The payload goes out as given, without a packer, so it may be shorter than the message's record.
int GameHost::sendBytes(int endpoint, uint8_t service, uint8_t message, const std::vector<uint8_t>& payload)
{
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  if (ep == nullptr)
    return -DORV_EINVAL;
  std::vector<uint8_t> bytes{service, message};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return dorvSendMessageBytes(ep, bytes.data(), int(bytes.size()), 0, 0);
}

bool GameHost::onReceive(uint8_t service, uint8_t message, Handler handler)
{
  const int id = service * 256 + message;
  // The handler is replaced on every call; only the registration below happens once per id.
  gReceivers[id] = std::move(handler);
  if (gReceiverIds.count(id))
    return true;
  DorvDescriptor d;
  d.receive = receiveScripted;
  d.service = service;
  d.message = message;
  if (dorvRegisterObject(&d) == nullptr)
    return false;
  gReceiverIds.insert(id);
  return true;
}

bool GameHost::alsoOnReceive(uint8_t service, uint8_t message, Handler handler)
{
  const auto it = gReceivers.find(service * 256 + message);
  if (it == gReceivers.end() || !it->second)
    return onReceive(service, message, std::move(handler));
  // Copied out because onReceive overwrites the table entry it came from. Repeated calls nest, so
  // handlers run in the order they were added.
  Handler first = it->second;
  return onReceive(service, message, [first, handler](GameHost& host, int endpoint, ACTION_OBJECT* action) {
    const int position = action->position;
    first(host, endpoint, action);
    // Rewinds what the first handler read, so the second starts at the same bit.
    action->position = position;
    handler(host, endpoint, action);
  });
}

void GameHost::drop(const char* host)
{
  for (int c : connections(host))
    dorvDisconnect(c);
}

// The condition is tested before each pump and once after the last, so one that already holds
// costs no pump and 0 rounds still gives one test.
bool GameHost::pumpUntil(const std::function<bool()>& done, int rounds, int waitMs)
{
  for (int i = 0; i < rounds; ++i) {
    if (done())
      return true;
    dorvPump(waitMs);
  }
  return done();
}

}  // namespace qx3test
