// A UDP peer for the optional second game channel: one side connects to a server, the other
// listens. It carries named remote calls (a name and a bit stream) and plain packets with the
// reliability and ordering channel the caller asks for, reports connection events as packets of
// one byte, and keeps per-connection statistics. A service thread moves the traffic; packets and
// remote calls are handed over only inside receive(), on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The first byte of every received packet. Connection events are packets of that one byte; a
// timestamped packet carries a 64-bit time in bytes 1-8 and its real id in byte 9. Received
// packets whose id (or real id) is below kNetFirstUserId are dropped: only this peer makes events.
enum NetPacketId : uint8_t {
  kNetConnectionAccepted = 14,    // our connect attempt was accepted
  kNetConnectAttemptFailed = 15,  // the other side never answered the connect attempt
  kNetIncomingConnection = 16,    // a system connected to this (listening) peer
  kNetNoFreeConnections = 18,     // refused: the server has no free connection
  kNetDisconnected = 19,          // the other side closed the connection
  kNetConnectionLost = 20,        // the other side stopped answering
  kNetKeyMismatch = 21,           // refused: we presented the wrong server key
  kNetBanned = 22,                // refused: this address is not allowed
  kNetInvalidPassword = 23,       // refused: wrong password
  kNetModifiedPacket = 24,        // a packet failed its integrity check
  kNetTimestamp = 25,             // timestamped packet (at least 10 bytes)
  kNetRemoteCall = 26,            // a remote call; receive() has already run its handler
  kNetFirstUserId = 32,           // plain packets start with an id from here on
};

enum class NetReliability : uint8_t {
  Unreliable = 0,
  UnreliableSequenced = 1,
  Reliable = 2,
  ReliableOrdered = 3,
  ReliableSequenced = 4,
};

// Accepted for the caller's record; the transport sends in queue order per channel.
enum class NetPriority : uint8_t { System = 0, High = 1, Medium = 2, Low = 3 };

// An IPv4 address (host byte order) and port; port 0 with address 0 is unassigned.
struct NetAddress {
  uint32_t ip = 0;
  uint16_t port = 0;

  bool assigned() const { return ip != 0 || port != 0; }
  bool operator==(const NetAddress& o) const { return ip == o.ip && port == o.port; }
  bool operator!=(const NetAddress& o) const { return !(*this == o); }
  // "a.b.c.d:port"
  std::string text() const;
};

struct NetPacket {
  NetAddress from;
  std::vector<uint8_t> data;  // data[0] is the id

  uint8_t id() const { return data.empty() ? 0 : data[0]; }
};

// Counters of one connection. Bits and packets count everything the transport put on the wire
// or took off it for this peer (protocol traffic included); resent bits are an estimate: the
// reliable packets the transport had to send again, at the average packet size.
struct NetStatistics {
  uint64_t bitsSent = 0;
  uint64_t bitsReceived = 0;
  uint64_t packetsSent = 0;
  uint64_t packetsReceived = 0;
  uint64_t resentBits = 0;
  uint64_t connectionStartMs = 0;  // on the peer's clock
  uint32_t lastPingMs = 0;
  uint32_t averagePingMs = 0;
};

struct NetPeerConfig {
  int maxConnections = 1;
  int threadSleepMs = 10;
  // Listening peers: the address and port to bind (port 0: the system chooses; see boundAddress).
  bool listen = false;
  uint32_t listenIp = 0x7F000001;
  uint16_t listenPort = 0;
  // Connecting peers: the local ports connect() binds by socket index (0: the system chooses).
  // Empty: one system-chosen port.
  std::vector<uint16_t> localPorts;
  int mtu = 1400;
  uint32_t timeoutMs = 10000;
  // Milliseconds for connection start times; null: a monotonic clock.
  uint64_t (*clockMs)() = nullptr;
};

// A remote call's handler: the caller's address and the call's bit stream.
using NetCallFn = std::function<void(const NetAddress& from, const uint8_t* bits, int bitCount)>;

// Largest bit stream of one remote call.
constexpr int kNetMaxCallBits = 64 * 1024 * 8;

// A remote call's wire form: kNetRemoteCall, the name's length (1 to 31) and characters, the bit
// count (32 bits, high byte first) and exactly the bytes that hold those bits.
std::vector<uint8_t> netEncodeCall(const char* name, const uint8_t* bits, int bitCount);
// Checks a received call's framing; fills the name, the bit count and where the bits begin, or
// gives the reason it is refused.
bool netDecodeCall(const uint8_t* data, size_t length, std::string* name, int* bitCount, size_t* offset,
                   const char** why);

class NetPeer {
 public:
  NetPeer();
  ~NetPeer();
  NetPeer(const NetPeer&) = delete;
  NetPeer& operator=(const NetPeer&) = delete;

  // Connecting side: the server's public key (exponent and eight modulus words); the connection
  // presents its fingerprint, and a server holding another key refuses with kNetKeyMismatch.
  void setServerKey(uint32_t exponent, const uint32_t modulus[8]);
  // Listening side: the key connecting systems must present (none set: any is accepted).
  void setOwnKey(uint32_t exponent, const uint32_t modulus[8]);
  // Remote calls this peer answers; a name is 1 to 31 characters. Register before start().
  void registerCall(const std::string& name, NetCallFn handler);

  // Binds (listening peers) and starts the service thread. False when already started or the
  // address cannot be bound.
  bool start(const NetPeerConfig& config);
  // Starts a connect attempt to a dotted IPv4 address through the local port of `socketIndex`.
  // False when the address is bad, the port cannot be bound or no attempt could be queued.
  bool connect(const char* address, uint16_t port, int socketIndex);
  // The time-out of one connection (unassigned address: every connection, now and later).
  void setTimeout(uint32_t ms, const NetAddress& who);
  // Closes every connection (waiting up to `blockMs` for them to say goodbye) and stops the thread.
  void shutdown(int blockMs);
  bool started() const;

  // Sends a remote call with `bitCount` bits from `bits` to `to` (unassigned with broadcast: all).
  bool call(const char* name, const uint8_t* bits, int bitCount, NetPriority priority, NetReliability reliability,
            uint8_t channel, const NetAddress& to, bool broadcast);
  // Sends a plain packet (its first byte an id from kNetFirstUserId, or kNetTimestamp).
  bool send(const uint8_t* data, int length, NetPriority priority, NetReliability reliability, uint8_t channel,
            const NetAddress& to);
  // Closes one connection; a listening peer may give the refusal the other side sees (one of
  // kNetDisconnected, kNetNoFreeConnections, kNetKeyMismatch, kNetBanned, kNetInvalidPassword).
  void closeConnection(const NetAddress& who, uint8_t reason = kNetDisconnected);

  // Takes the next packet. Remote calls run their handler here and come back as kNetRemoteCall.
  bool receive(NetPacket* out);
  // The same, waiting up to `timeoutMs` for one to arrive.
  bool waitReceive(NetPacket* out, int timeoutMs);

  // Packets waiting for receive().
  size_t waiting() const;

  bool statistics(const NetAddress& who, NetStatistics* out) const;
  // A readable account of the statistics; verbosity 0 to 2 adds detail.
  static std::string statisticsText(const NetStatistics& stats, int verbosity);
  // The local address and port (after start() for listening peers, after connect() otherwise).
  NetAddress boundAddress() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
