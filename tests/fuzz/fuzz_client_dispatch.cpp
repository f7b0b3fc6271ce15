// Fuzzes the client's message dispatch: the input picks one registered message of the game
// services and is its payload; the library dispatches it to the service's receive callback, whose
// unpacker and router run against the game's client attached to the connection. Nothing a peer
// sends may crash the client, read past the message or stop the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/Client.h"
#include "client/GameClient.h"
#include "client/netcode2.h"
#include "dorv/endpoint.h"

namespace {

std::vector<uint16_t> gMessages;  // service * 256 + message of every registered game message
int gConnection = -1;

bool setUp()
{
  if (clientInstallAllCallbacks() != 0)
    std::abort();
  // A message that activates the player opens the second channel, whose log is appended to a file
  // in the folder the process runs in: a fuzzer must leave no files behind, and a write for every
  // such input would cost more than the message.
  netcode2SetLogPath("/dev/null");
  // A listener stands in for the connection the messages arrive on; the game client is attached.
  gConnection = dorvListen(0x7F000001, nullptr, 0, 30000, 0);
  if (gConnection < 0 || dorvSetUserData(gConnection, GameClient::Instance()) < 0)
    std::abort();
  for (int service : {128, 140, 151, 205, 208, 209, 227, 238}) {
    for (int message = 0; message < 256; ++message) {
      const uint8_t ids[2] = {uint8_t(service), uint8_t(message)};
      if (dorvHandleOfMessage(ids) != nullptr)
        gMessages.push_back(uint16_t(service * 256 + message));
    }
  }
  if (gMessages.empty())
    std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool ready = setUp();
  (void)ready;
  if (size < 1 || size > 1600)
    return 0;
  const uint16_t id = gMessages[data[0] % gMessages.size()];
  // The message: its two ids and the rest of the input, in a heap block of exactly that size.
  std::vector<uint8_t> message;
  message.reserve(size + 1);
  message.push_back(uint8_t(id >> 8));
  message.push_back(uint8_t(id & 0xFF));
  message.insert(message.end(), data + 1, data + size);
  DorvSequenceBlock block;
  dorvDispatchOn(nullptr, gConnection, block, message.data(), int(message.size()), 0, 0);
  return 0;
}
