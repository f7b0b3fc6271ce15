// The UDP peer on ENet. One ENet host per peer; every ENet call happens under the peer's mutex,
// from the service thread (which moves traffic every few milliseconds) or from the caller's
// calls. Received packets are checked here, in the service thread, and queued; receive() hands
// them over and runs the remote calls on the caller's thread.
#include "platform/net/peer.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Used for the host and for outgoing connects alike; sendBytes() refuses a channel number of 8 or
// more.
constexpr size_t kChannels = 8;
// Caps packets that wait for receive(). One-byte event packets made here pass the cap, see push().
constexpr size_t kMaxQueued = 4096;
constexpr size_t kMaxNameLength = 31;
// Sent by a listening peer once it has accepted a connection; only then does the other side
// report the connection as accepted, so that a refusal never looks like an acceptance first.
constexpr uint8_t kWelcome = 27;
// A call on the wire: id, name length, name, bit count (32 bits, high byte first), the bits.
constexpr size_t kCallHeader = 1 + 1 + 4;

void netLog(const char* what, const char* detail, const NetAddress& from)
{
  std::printf("[net] %s from %s: %s\n", what, from.text().c_str(), detail);
}

uint64_t steadyMs()
{
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Goes through call_once because several peers may start in one process, perhaps from different
// threads, while ENet is to be initialised once.
void ensureEnet()
{
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0)
      std::printf("[net] the UDP transport could not be initialised\n");
  });
}

// ENet keeps the host in network byte order but the port in host order, so only the address is
// swapped. NetAddress holds the first octet in the top byte, as text() expects.
NetAddress fromEnet(const ENetAddress& a) { return NetAddress{ntohl(a.host), a.port}; }

// A short digest of a public key; 0 stands for no key.
uint32_t keyFingerprint(uint32_t exponent, const uint32_t modulus[8])
{
  // FNV-1a over the exponent and then the eight modulus words, each fed high byte first. Both ends
  // compare the results, so a change of order, basis or prime makes peers with the same key refuse
  // each other.
  uint32_t h = 2166136261u;
  auto mix = [&](uint32_t w) {
    for (int i = 3; i >= 0; --i) {
      h ^= (w >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
  };
  mix(exponent);
  for (int i = 0; i < 8; ++i)
    mix(modulus[i]);
  // A real digest of 0 becomes 1, because onConnect() reads an own key of 0 as "check nothing".
  return h != 0 ? h : 1;
}

}  // namespace

// Reads the layout that netEncodeCall() writes. The id in d[0] is left to the caller to check. On
// failure only *why is set; name, bits and offset are written after every check has passed. A call
// "ping" with 10 bits must be exactly 6 + 4 + 2 = 12 bytes long, and its bits start at offset 10.
bool netDecodeCall(const uint8_t* d, size_t n, std::string* name, int* bits, size_t* offset, const char** why)
{
  if (n < kCallHeader) {
    *why = "call shorter than its header";
    return false;
  }
  const size_t len = d[1];
  // The length byte comes from the wire, so it is checked against n before anything behind the
  // name is read. The sum covers the four count bytes too.
  if (len == 0 || len > kMaxNameLength || n < kCallHeader + len) {
    *why = "call name length out of range";
    return false;
  }
  const uint8_t* b = d + 2 + len;
  const uint32_t count = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  if (count > uint32_t(kNetMaxCallBits)) {
    *why = "call bit count too large";
    return false;
  }
  // An exact match is demanded, so neither missing nor surplus bytes get through. The limit
  // checked above also keeps count + 7 from wrapping around.
  if (n - (kCallHeader + len) != (count + 7) / 8) {
    *why = "call bit count does not match its length";
    return false;
  }
  name->assign(reinterpret_cast<const char*>(d + 2), len);
  *bits = int(count);
  *offset = kCallHeader + len;
  return true;
}

namespace {

// The reasons that may travel as ENet disconnect data and come out as an event id on the other
// side. closeConnection() sends no others, and onDisconnect() treats other values as a plain loss
// or a failed attempt.
bool refusalReason(uint32_t code)
{
  return code == kNetNoFreeConnections || code == kNetDisconnected || code == kNetKeyMismatch || code == kNetBanned ||
         code == kNetInvalidPassword;
}

}  // namespace

std::string NetAddress::text() const
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, port);
  return buf;
}

struct NetPeer::Impl {
  // State for one ENet peer. connect() makes the entry for an outgoing connection and onConnect()
  // the one for an incoming connection; onDisconnect() erases it.
  struct Connection {
    bool outgoing = false;
    bool accepted = false;  // reported to the user as accepted or incoming
    bool closing = false;   // we closed it: its end is not reported
    uint64_t startMs = 0;
    // The last packetsLost value read from ENet, kept so that collectCounters() can add just the
    // difference to resentPackets.
    uint32_t lostSeen = 0;
    uint64_t resentPackets = 0;
  };

  mutable std::mutex mu;
  std::condition_variable wake;     // the service thread's sleep
  std::condition_variable arrived;  // waitReceive
  std::thread thread;
  // Stays true until shutdown() has joined the service thread, so that start() cannot launch a
  // second one beside it.
  bool running = false;
  bool stopping = false;
  NetPeerConfig config;
  // Null until start() on a listening peer, or until the first connect() on one that does not
  // listen. Code that uses it has to allow for null.
  ENetHost* host = nullptr;
  // The keys point into the host's own peer array, so no entry may outlive the host: it is
  // destroyed only when this map is empty.
  std::map<ENetPeer*, Connection> connections;
  std::deque<NetPacket> queue;
  bool overflowLogged = false;
  // Changed only while the peer is not running, so a call that onReceive() found a handler for
  // still has one when receive() looks it up during the same run.
  std::map<std::string, NetCallFn> calls;
  // Fingerprint of the key the remote server is expected to have; connect() sends it along with
  // the request.
  uint32_t serverKey = 0;
  // Fingerprint that incoming connections must present; 0 lets them in without a check.
  uint32_t ownKey = 0;
  uint32_t timeoutMs = 10000;
  // Running totals in 64 bits, fed from ENet's 32-bit counters, which would wrap around on a busy
  // host.
  uint64_t bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;

  uint64_t now() const { return config.clockMs ? config.clockMs() : steadyMs(); }

  // Minimum and maximum are the same, so a peer is dropped once reliable data has gone
  // unacknowledged for ms, however many resends that took. The first 0 leaves ENet's own resend
  // limit in place.
  void applyTimeout(ENetPeer* peer, uint32_t ms) { enet_peer_timeout(peer, 0, ms, ms); }

  ENetHost* createHost(uint32_t ip, uint16_t port)
  {
    ENetAddress a;
    a.host = htonl(ip);
    a.port = port;
    // A listening peer keeps one spare slot so that it can refuse a connection with a reason.
    const size_t slots = size_t(config.maxConnections) + (config.listen ? 1 : 0);
    ENetHost* h = enet_host_create(&a, slots, kChannels, 0, 0);
    if (h == nullptr)
      return nullptr;
    h->mtu = enet_uint32(config.mtu);
    // Just large enough for the biggest call netEncodeCall() can build: header, longest name and
    // the full number of bits. sendBytes() applies the same limit to ordinary packets.
    h->maximumPacketSize = kCallHeader + kMaxNameLength + kNetMaxCallBits / 8;
    return h;
  }

  void push(NetPacket p)
  {
    // Events are let in even when the queue is full, since a lost connection change would leave
    // the user with a wrong picture of who is connected.
    const bool event = p.data.size() == 1 && p.data[0] < kNetTimestamp;
    if (!event && queue.size() >= kMaxQueued) {
      // One log line per run of drops, not one per packet; the flag is cleared as soon as
      // something is queued again.
      if (!overflowLogged)
        netLog("packet dropped", "receive queue full", p.from);
      overflowLogged = true;
      return;
    }
    overflowLogged = false;
    queue.push_back(std::move(p));
    arrived.notify_all();
  }

  // An event is a packet that holds only its id. It shares the queue with the data, so the user
  // sees a connection begin before its first packet and end after its last.
  void pushEvent(uint8_t id, const NetAddress& from)
  {
    NetPacket p;
    p.from = from;
    p.data.push_back(id);
    push(std::move(p));
  }

  // Moves ENet's counters into the totals and zeroes them, so that nothing is counted twice. The
  // mutex must be held.
  void collectCounters()
  {
    if (host == nullptr)
      return;
    bytesSent += host->totalSentData;
    bytesReceived += host->totalReceivedData;
    packetsSent += host->totalSentPackets;
    packetsReceived += host->totalReceivedPackets;
    host->totalSentData = host->totalReceivedData = host->totalSentPackets = host->totalReceivedPackets = 0;
    // ENet restarts its loss counter every few seconds; a smaller value is a new count.
    for (auto& [peer, c] : connections) {
      const uint32_t lost = peer->packetsLost;
      // With lostSeen at 5, a reading of 8 adds 3. If ENet has restarted and now reads 2, those 2
      // are all new and are added whole.
      c.resentPackets += lost >= c.lostSeen ? lost - c.lostSeen : lost;
      c.lostSeen = lost;
    }
  }

  void sendWelcome(ENetPeer* peer)
  {
    ENetPacket* p = enet_packet_create(&kWelcome, 1, ENET_PACKET_FLAG_RELIABLE);
    // enet_peer_send() takes over the packet only when it succeeds; after a failure it is still
    // ours to free.
    if (p != nullptr && enet_peer_send(peer, 0, p) < 0)
      enet_packet_destroy(p);
  }

  // Runs for both directions. An outgoing connection already has its entry from connect(); for an
  // incoming one the lookup creates a fresh entry with outgoing false.
  void onConnect(const ENetEvent& ev)
  {
    Connection& c = connections[ev.peer];
    applyTimeout(ev.peer, timeoutMs);
    if (c.outgoing)
      return;  // reported when the welcome arrives
    // The newcomer is not marked accepted yet and so is not counted. With maxConnections at 8 and
    // 8 accepted, a ninth gets the spare slot, finds inUse at 8 and is refused with
    // kNetNoFreeConnections.
    size_t inUse = 0;
    for (auto& [peer, other] : connections)
      inUse += (other.accepted && !other.closing) ? 1 : 0;
    uint32_t refusal = 0;
    if (!config.listen || inUse >= size_t(config.maxConnections))
      refusal = kNetNoFreeConnections;
    else if (ownKey != 0 && ev.data != ownKey)
      refusal = kNetKeyMismatch;
    if (refusal != 0) {
      // Marked as closing first, so that onDisconnect() later removes the entry without reporting
      // the end of a connection the user was not told about. The refusal code travels as
      // disconnect data and becomes the event on the other side.
      c.closing = true;
      enet_peer_disconnect(ev.peer, refusal);
      return;
    }
    c.accepted = true;
    c.startMs = now();
    sendWelcome(ev.peer);
    pushEvent(kNetIncomingConnection, fromEnet(ev.peer->address));
  }

  void onDisconnect(const ENetEvent& ev)
  {
    auto it = connections.find(ev.peer);
    if (it == connections.end())
      return;
    // Copied because the erase below destroys the entry while its flags are still needed.
    const Connection c = it->second;
    connections.erase(it);
    if (c.closing)
      return;
    uint8_t id;
    // A reason given by the other side wins over the local state: a refused attempt reports, say,
    // kNetBanned rather than kNetConnectAttemptFailed. A timeout carries no reason, so there
    // accepted decides between lost and failed.
    if (ev.data != 0 && refusalReason(ev.data))
      id = uint8_t(ev.data);
    else if (c.accepted)
      id = kNetConnectionLost;
    else
      id = kNetConnectAttemptFailed;
    pushEvent(id, fromEnet(ev.peer->address));
  }

  // Filters one packet and queues a copy. The ENet packet itself belongs to pump(), which destroys
  // it on return, so no pointer into it may be kept.
  void onReceive(const ENetEvent& ev)
  {
    const NetAddress from = fromEnet(ev.peer->address);
    const uint8_t* d = ev.packet->data;
    const size_t n = ev.packet->dataLength;
    auto it = connections.find(ev.peer);
    if (it == connections.end() || it->second.closing)
      return;
    Connection& c = it->second;
    if (n == 0) {
      netLog("packet dropped", "empty", from);
      return;
    }
    // Only the side that connected takes this byte as a welcome. A repeated one is swallowed
    // without a second event.
    if (d[0] == kWelcome && n == 1 && c.outgoing) {
      if (!c.accepted) {
        c.accepted = true;
        c.startMs = now();
        pushEvent(kNetConnectionAccepted, from);
      }
      return;
    }
    if (!c.accepted) {
      netLog("packet dropped", "connection not accepted yet", from);
      return;
    }
    if (d[0] == kNetRemoteCall) {
      std::string name;
      int bits = 0;
      size_t offset = 0;
      const char* why = nullptr;
      // Decoded here just to reject bad calls before they take up queue space; receive() decodes
      // again to get at the parts.
      if (!netDecodeCall(d, n, &name, &bits, &offset, &why)) {
        netLog("packet dropped", why, from);
        return;
      }
      if (calls.find(name) == calls.end()) {
        netLog("call dropped", ("no handler for \"" + name + "\"").c_str(), from);
        return;
      }
    } else if ((d[0] != kNetTimestamp && d[0] < kNetFirstUserId) ||
               (d[0] == kNetTimestamp && n >= 10 && d[9] < kNetFirstUserId)) {
      // Event ids are made here only; a packet that claims one, plainly or behind a
      // timestamp, is not believed.
      netLog("packet dropped", "reserved id", from);
      return;
    }
    NetPacket p;
    p.from = from;
    p.data.assign(d, d + n);
    push(std::move(p));
  }

  // Moves all waiting traffic; the mutex is held.
  void pump()
  {
    if (host == nullptr)
      return;
    ENetEvent ev;
    int r;
    // A timeout of 0 makes ENet return at once when nothing is waiting, so the mutex is not held
    // through an idle wait.
    while ((r = enet_host_service(host, &ev, 0)) > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: onConnect(ev); break;
        case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(ev); break;
        case ENET_EVENT_TYPE_RECEIVE:
          onReceive(ev);
          // ENet hands the packet over with the event, so it must be freed here whichever way
          // onReceive() left.
          enet_packet_destroy(ev.packet);
          break;
        default: break;
      }
    }
    if (r < 0)
      std::printf("[net] the UDP socket reported an error\n");
    collectCounters();
  }

  void serviceLoop()
  {
    std::unique_lock<std::mutex> lock(mu);
    while (!stopping) {
      pump();
      // The wait releases the mutex, which is when callers get their turn. The predicate lets
      // shutdown() end the sleep early, and a configured 0 becomes 1 ms so that the loop does not
      // spin.
      wake.wait_for(lock, std::chrono::milliseconds(config.threadSleepMs > 0 ? config.threadSleepMs : 1), [&] { return stopping; });
    }
  }

  // Finds only connections that are accepted and not closing, so sending to one still being set up
  // fails like sending to an unknown address. The mutex must be held.
  ENetPeer* find(const NetAddress& who) const
  {
    for (auto& [peer, c] : connections)
      if (c.accepted && !c.closing && fromEnet(peer->address) == who)
        return peer;
    return nullptr;
  }

  // Needs the mutex held. Broadcast applies only while "to" is unassigned; with an address given,
  // the packet goes to that one peer. The data is copied into the ENet packet, so the caller's
  // buffer is free again on return.
  bool sendBytes(const uint8_t* data, size_t length, NetReliability reliability, uint8_t channel,
                 const NetAddress& to, bool broadcast)
  {
    if (host == nullptr || channel >= kChannels || length > host->maximumPacketSize)
      return false;
    enet_uint32 flags = 0;
    switch (reliability) {
      case NetReliability::Unreliable: flags = ENET_PACKET_FLAG_UNSEQUENCED; break;
      case NetReliability::UnreliableSequenced: flags = 0; break;
      // All other kinds use ENet's reliable delivery, which also keeps the order within a channel.
      default: flags = ENET_PACKET_FLAG_RELIABLE; break;
    }
    ENetPacket* packet = enet_packet_create(data, length, flags);
    if (packet == nullptr)
      return false;
    if (broadcast && !to.assigned()) {
      bool any = false;
      for (auto& [peer, c] : connections)
        any = any || (c.accepted && !c.closing);
      if (!any) {
        enet_packet_destroy(packet);
        return false;
      }
      for (auto& [peer, c] : connections)
        if (c.accepted && !c.closing)
          enet_peer_send(peer, channel, packet);
      // Each successful send adds a reference to the shared packet, and ENet frees it after the
      // last one. A count of 0 means nobody took it, so it has to be freed here.
      if (packet->referenceCount == 0)
        enet_packet_destroy(packet);
    } else {
      ENetPeer* peer = find(to);
      if (peer == nullptr || enet_peer_send(peer, channel, packet) < 0) {
        enet_packet_destroy(packet);
        return false;
      }
    }
    // Sends now instead of waiting for the service thread's next round.
    enet_host_flush(host);
    return true;
  }
};

NetPeer::NetPeer() : impl_(std::make_unique<Impl>()) {}

// The service thread works on the Impl by reference, so it must be joined before the members go
// away. A wait of 0 does not hold up destruction for acknowledgements.
NetPeer::~NetPeer() { shutdown(0); }

// Takes effect with the next connect(); connections already under way keep the fingerprint they
// sent.
void NetPeer::setServerKey(uint32_t exponent, const uint32_t modulus[8])
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->serverKey = keyFingerprint(exponent, modulus);
}

void NetPeer::setOwnKey(uint32_t exponent, const uint32_t modulus[8])
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->ownKey = keyFingerprint(exponent, modulus);
}

// Must come before start(), because the table has to stay fixed while the peer runs. Registering a
// name again replaces its handler.
void NetPeer::registerCall(const std::string& name, NetCallFn handler)
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (name.empty() || name.size() > kMaxNameLength || impl_->running) {
    std::printf("[net] call \"%s\" not registered\n", name.c_str());
    return;
  }
  impl_->calls[name] = std::move(handler);
}

bool NetPeer::start(const NetPeerConfig& config)
{
  ensureEnet();
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  // The MTU bounds are the smallest and largest that ENet's protocol allows.
  if (m.running || config.maxConnections < 1 || config.maxConnections > 4095 || config.threadSleepMs < 0 ||
      config.mtu < 576 || config.mtu > 4096)
    return false;
  m.config = config;
  m.timeoutMs = config.timeoutMs;
  // A peer that does not listen gets its host in connect(), where the local port is chosen.
  if (config.listen) {
    m.host = m.createHost(config.listenIp, config.listenPort);
    if (m.host == nullptr) {
      std::printf("[net] cannot listen on UDP port %u\n", unsigned(config.listenPort));
      return false;
    }
  }
  m.stopping = false;
  m.running = true;
  // The new thread first waits for the mutex held here, so it begins only after start() has
  // returned.
  m.thread = std::thread([&m] { m.serviceLoop(); });
  return true;
}

// True means only that the attempt has begun; its outcome arrives later as an event through
// receive(). The address must be a dotted IPv4 number, as no names are looked up.
bool NetPeer::connect(const char* address, uint16_t port, int socketIndex)
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.running || address == nullptr || port == 0 || socketIndex < 0)
    return false;
  const auto& ports = m.config.localPorts;
  if (!ports.empty() && size_t(socketIndex) >= ports.size())
    return false;
  ENetAddress remote;
  in_addr parsed;
  if (inet_pton(AF_INET, address, &parsed) != 1 || enet_address_set_host_ip(&remote, address) != 0)
    return false;
  remote.port = port;
  if (!m.config.listen) {
    // Entries that are still closing count as well. An empty map is also what allows the host to
    // be destroyed below.
    if (!m.connections.empty())
      return false;  // one connection at a time
    const uint16_t local = ports.empty() ? 0 : ports[size_t(socketIndex)];
    // The socket is kept only when a fixed port was asked for and is already bound. With
    // localPorts {6000, 6001}, index 0 twice reuses the socket and a change to index 1 binds a new
    // one; with no ports listed, each attempt gets a new socket.
    if (m.host != nullptr && (local == 0 || m.host->address.port != local)) {
      enet_host_destroy(m.host);
      m.host = nullptr;
    }
    if (m.host == nullptr) {
      m.collectCounters();
      m.host = m.createHost(0, local);
      if (m.host == nullptr) {
        std::printf("[net] cannot bind local UDP port %u\n", unsigned(local));
        return false;
      }
    }
  }
  ENetPeer* peer = enet_host_connect(m.host, &remote, kChannels, m.serverKey);
  if (peer == nullptr)
    return false;
  // Recorded before the mutex is released, so that onConnect() finds outgoing set and does not
  // treat the peer as an incoming one.
  Impl::Connection c;
  c.outgoing = true;
  m.connections[peer] = c;
  m.applyTimeout(peer, m.timeoutMs);
  enet_host_flush(m.host);
  return true;
}

// Without an address the value applies to all present connections and becomes the default for
// later ones; with an address it changes that one accepted connection alone.
void NetPeer::setTimeout(uint32_t ms, const NetAddress& who)
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  if (!who.assigned()) {
    m.timeoutMs = ms;
    for (auto& [peer, c] : m.connections)
      m.applyTimeout(peer, ms);
  } else if (ENetPeer* peer = m.find(who)) {
    m.applyTimeout(peer, ms);
  }
}

// Holds the mutex while it says goodbye, so the service thread cannot take ENet events meant for
// the loop below. Undelivered packets are discarded and no end-of-connection events are queued.
void NetPeer::shutdown(int blockMs)
{
  std::unique_lock<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.running)
    return;
  if (m.host != nullptr) {
    bool waiting = false;
    for (auto& [peer, c] : m.connections) {
      c.closing = true;
      enet_peer_disconnect(peer, kNetDisconnected);
      waiting = true;
    }
    enet_host_flush(m.host);
    // Give the goodbyes up to blockMs to be acknowledged.
    const uint64_t until = steadyMs() + uint64_t(blockMs > 0 ? blockMs : 0);
    ENetEvent ev;
    while (waiting && steadyMs() < until) {
      // Waits in slices of 5 ms so that the deadline is checked often. Data that still arrives is
      // freed unread.
      const int r = enet_host_service(m.host, &ev, 5);
      if (r < 0)
        break;
      if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(ev.packet);
      if (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)
        m.connections.erase(ev.peer);
      waiting = !m.connections.empty();
    }
    m.connections.clear();
    enet_host_destroy(m.host);
    m.host = nullptr;
  }
  m.stopping = true;
  m.wake.notify_all();
  // The service thread needs the mutex to see stopping and leave its loop; joining with it held
  // would deadlock.
  lock.unlock();
  if (m.thread.joinable())
    m.thread.join();
  lock.lock();
  m.running = false;
  m.queue.clear();
}

bool NetPeer::started() const
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->running;
}

// Builds the bytes that netDecodeCall() reads, or returns an empty vector for bad arguments. The
// name "go" with 12 bits gives 6 + 2 + 2 = 10 bytes: id, 2, 'g', 'o', 0, 0, 0, 12 and two bytes of
// bits.
std::vector<uint8_t> netEncodeCall(const char* name, const uint8_t* bits, int bitCount)
{
  const size_t len = name != nullptr ? std::strlen(name) : 0;
  if (len == 0 || len > kMaxNameLength || bitCount < 0 || bitCount > kNetMaxCallBits ||
      (bits == nullptr && bitCount > 0))
    return {};
  const size_t bytes = (size_t(bitCount) + 7) / 8;
  std::vector<uint8_t> wire(kCallHeader + len + bytes);
  wire[0] = kNetRemoteCall;
  wire[1] = uint8_t(len);
  std::memcpy(&wire[2], name, len);
  const uint32_t count = uint32_t(bitCount);
  uint8_t* b = &wire[2 + len];
  b[0] = uint8_t(count >> 24);
  b[1] = uint8_t(count >> 16);
  b[2] = uint8_t(count >> 8);
  b[3] = uint8_t(count);
  // bits may be null when there are none, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (bytes > 0)
    std::memcpy(b + 4, bits, bytes);
  return wire;
}

bool NetPeer::call(const char* name, const uint8_t* bits, int bitCount, NetPriority priority,
                   NetReliability reliability, uint8_t channel, const NetAddress& to, bool broadcast)
{
  const std::vector<uint8_t> wire = netEncodeCall(name, bits, bitCount);
  if (wire.empty())
    return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->sendBytes(wire.data(), wire.size(), reliability, channel, to, broadcast);
}

bool NetPeer::send(const uint8_t* data, int length, NetPriority priority, NetReliability reliability,
                   uint8_t channel, const NetAddress& to)
{
  // The length is tested before data[0] is read. Reserved ids are refused here because the
  // receiving side would drop them; for a timestamped packet the id behind the timestamp is
  // checked only there.
  if (data == nullptr || length <= 0 || (data[0] != kNetTimestamp && data[0] < kNetFirstUserId))
    return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->sendBytes(data, size_t(length), reliability, channel, to, false);
}

void NetPeer::closeConnection(const NetAddress& who, uint8_t reason)
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  // An unlisted reason would reach the other side as a lost connection, so it is replaced by a
  // plain disconnect. This side gets no event, as closing keeps onDisconnect() quiet.
  if (!refusalReason(reason))
    reason = kNetDisconnected;
  for (auto& [peer, c] : m.connections) {
    if (fromEnet(peer->address) == who && !c.closing) {
      c.closing = true;
      enet_peer_disconnect(peer, reason);
      enet_host_flush(m.host);
    }
  }
}

// Returns one packet or event per call. A remote call is handed out like any other packet, after
// its handler has run.
bool NetPeer::receive(NetPacket* out)
{
  if (out == nullptr)
    return false;
  NetCallFn handler;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (impl_->queue.empty())
      return false;
    *out = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    if (out->id() != kNetRemoteCall)
      return true;
  }
  // Checked when it arrived; the handler runs without the lock so that it may send.
  std::string name;
  int bits = 0;
  size_t offset = 0;
  const char* why = nullptr;
  if (netDecodeCall(out->data.data(), out->data.size(), &name, &bits, &offset, &why)) {
    {
      // The handler is copied under the lock and called after the lock is gone; calling it inside
      // would deadlock as soon as it used this peer.
      std::lock_guard<std::mutex> lock(impl_->mu);
      auto it = impl_->calls.find(name);
      if (it != impl_->calls.end())
        handler = it->second;
    }
    if (handler)
      handler(out->from, out->data.data() + offset, bits);
  }
  return true;
}

bool NetPeer::waitReceive(NetPacket* out, int timeoutMs)
{
  {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                            [&] { return !impl_->queue.empty(); });
  }
  // The lock is free between the wait and this call, so another thread may take the packet first;
  // the result is then false even before the timeout has passed.
  return receive(out);
}

size_t NetPeer::waiting() const
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->queue.size();
}

bool NetPeer::statistics(const NetAddress& who, NetStatistics* out) const
{
  if (out == nullptr)
    return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  ENetPeer* peer = m.find(who);
  if (peer == nullptr)
    return false;
  // Brings in what ENet has counted since the last pump(), so that the figures are current.
  m.collectCounters();
  const Impl::Connection& c = m.connections.at(peer);
  NetStatistics s;
  // Bits and packets are totals over all connections of this peer object; resends, start time and
  // pings belong to the one asked about.
  s.bitsSent = m.bytesSent * 8;
  s.bitsReceived = m.bytesReceived * 8;
  s.packetsSent = m.packetsSent;
  s.packetsReceived = m.packetsReceived;
  // Resends are known only as a packet count, so they are scaled by the average packet size:
  // 800000 bits in 1000 packets is 800 bits each, and 5 resends give 4000. The test avoids a
  // division by zero.
  s.resentBits = m.packetsSent > 0 ? c.resentPackets * (s.bitsSent / m.packetsSent) : 0;
  s.connectionStartMs = c.startMs;
  s.lastPingMs = peer->lastRoundTripTime;
  s.averagePingMs = peer->roundTripTime;
  *out = s;
  return true;
}

std::string NetPeer::statisticsText(const NetStatistics& s, int verbosity)
{
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "Bits sent: %llu\nBits received: %llu\n",
                        (unsigned long long)s.bitsSent, (unsigned long long)s.bitsReceived);
  // snprintf returns the length it wanted, which can exceed the buffer. The check keeps the offset
  // inside buf and the remaining size from wrapping around.
  if (verbosity >= 1 && n > 0 && size_t(n) < sizeof buf)
    n += std::snprintf(buf + n, sizeof buf - size_t(n), "Packets sent: %llu\nPackets received: %llu\n",
                       (unsigned long long)s.packetsSent, (unsigned long long)s.packetsReceived);
  if (verbosity >= 2 && n > 0 && size_t(n) < sizeof buf)
    std::snprintf(buf + n, sizeof buf - size_t(n), "Bits resent (estimate): %llu\nPing: %u ms (average %u ms)\n",
                  (unsigned long long)s.resentBits, s.lastPingMs, s.averagePingMs);
  return buf;
}

// An empty address while there is no host, which for a peer that does not listen lasts until its
// first connect().
NetAddress NetPeer::boundAddress() const
{
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->host == nullptr)
    return NetAddress{};
  return fromEnet(impl_->host->address);
}
