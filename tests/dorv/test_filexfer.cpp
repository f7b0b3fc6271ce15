// File transfer over loopback: offers, refusals, paced chunks, aborts and the folder-bound files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dorv/endpoint.h"
#include "dorv/filexfer.h"
#include "support/loophost.h"
#include "support/tempdir.h"

using namespace qx3test;

namespace {

// What the callbacks saw. They are plain functions without a context argument, so they record into
// one global that the tests then poll.
struct Seen {
  std::vector<uint32_t> received;  // bytes moved at each progress call of the receiving side
  std::vector<int> receiverEnds;   // statuses the receiving side ended with
  std::vector<int> senderEnds;     // statuses the sending side ended with (progress or error)
  std::vector<std::string> offered;
  std::string redirectPath;        // a path the file callback tries to write to instead
  // Both ids stay at -1 until the connect and accept callbacks run; start waits for the two to
  // change.
  int connected = -1;
  int hostSide = -1;
};
Seen gSeen;

// The final status, finished or aborted, also arrives through the progress callback, so it is
// sorted out here and does not count as a chunk.
void receiverProgress(DorvFileSlot* s)
{
  if (s->status == DORV_EFILEEND || s->status == DORV_EFILEABORT)
    gSeen.receiverEnds.push_back(s->status);
  else
    gSeen.received.push_back(s->bytesMoved);
}
void receiverError(DorvFileSlot* s) { gSeen.receiverEnds.push_back(s->status); }
// Records the ending and ignores the calls for single chunks.
void senderProgress(DorvFileSlot* s)
{
  if (s->status == DORV_EFILEEND || s->status == DORV_EFILEABORT)
    gSeen.senderEnds.push_back(s->status);
}
void senderError(DorvFileSlot* s) { gSeen.senderEnds.push_back(s->status); }

// Answers an offer: it hooks the receiving side's callbacks into the slot, optionally changes the
// target path, and accepts by returning 0.
int acceptFile(DorvFileSlot* s)
{
  gSeen.offered.push_back(s->remoteName);
  s->progress = receiverProgress;
  s->error = receiverError;
  if (!gSeen.redirectPath.empty())
    s->localPath = gSeen.redirectPath;
  return 0;
}

void onConnect(int handle) { gSeen.connected = handle; }
void onAccept(const DorvAcceptInfo* info) { gSeen.hostSide = info->endpoint; }

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class FileTransfer : public ::testing::Test {
 protected:
  // Brings up a fresh library with a listener and a client in this one process, joined over
  // loopback. The manual clock is installed before the library starts.
  void start(DorvFileFn callback)
  {
    // Everything recorded or set earlier is lost here, including a redirect path.
    gSeen = Seen{};
    ManualClock::install();
    // A library still running from elsewhere has to go down before dorvInit can be called anew.
    if (dorvIsInitialized())
      dorvShutdown();
    dorvTestForgetShutdown();
    ASSERT_EQ(dorvInit(-1, "filexfer", callback, nullptr, nullptr), 0);
    ASSERT_EQ(dorvFileRegisterMessages(200, 1), 0);
    dorvFileSetFolder(folder_.path().c_str());
    const int listener = dorvListen(0x7F000001, onAccept, 0, 30000, 0);
    DorvConnectionInfo info{};
    // The test fixes no port, so the client asks the listener which one it got.
    dorvGetConnectionInfo(listener, &info);
    handle_ = dorvConnect(0x7F000001, info.localPort, onConnect, 30000, DORV_KIND_TCP, nullptr);
    ASSERT_TRUE(LoopHost::pumpUntil([] { return gSeen.connected >= 0 && gSeen.hostSide >= 0; }));
  }
  void TearDown() override
  {
    // The library lets go of the folder here; the folder objects themselves are destroyed only
    // after this method.
    dorvFileSetFolder(nullptr);
    stopLibrary();
    ManualClock::remove();
  }
  // Runs the pacing until `done` holds (half-second steps of the library clock).
  bool run(const std::function<bool()>& done)
  {
    // Gives up after 200 steps, 100 seconds on the library's clock, so a stuck transfer fails the
    // test instead of hanging it.
    for (int i = 0; i < 200 && !done(); ++i) {
      ManualClock::advance(500);
      dorvPump(1);
      dorvPump(1);
    }
    return done();
  }

  // Received files land in folder_; the files to send are made in source_.
  TempDir folder_, source_;
  int handle_ = -1;
};

TEST_F(FileTransfer, ThousandBytesTravelAsThreeChunksIntoTheFolder)
{
  start(acceptFile);
  std::string bytes(1000, '\0');
  // The pattern repeats every 256 bytes and a chunk is 480, so the second chunk starts with 32
  // instead of 0 and a misplaced chunk would be noticed.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = char(i * 7);
  ASSERT_TRUE(source_.write("data.bin", bytes));
  ASSERT_GE(dorvSendFile(handle_, senderProgress, senderError, source_.file("data.bin").c_str(),
                         "../../up/secret.bin", 4 * DORV_FILE_CHUNK),
            0);
  ASSERT_TRUE(run([] { return !gSeen.receiverEnds.empty() && !gSeen.senderEnds.empty(); }));
  // The callback sees the offered name as it was sent; only its last part, secret.bin, names the
  // file in the folder.
  EXPECT_EQ(gSeen.offered, std::vector<std::string>{"../../up/secret.bin"});
  // The counts are running totals: two chunks of 480 and a last one of 40.
  EXPECT_EQ(gSeen.received, (std::vector<uint32_t>{480, 960, 1000}));
  EXPECT_EQ(gSeen.receiverEnds, std::vector<int>{DORV_EFILEEND});
  EXPECT_EQ(gSeen.senderEnds, std::vector<int>{DORV_EFILEEND});
  const std::string landed = folder_.file("secret.bin");
  EXPECT_EQ(readAll(landed), bytes);
  struct stat st;
  ASSERT_EQ(stat(landed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The data is collected under the .part name, which must be gone once the transfer has finished.
  EXPECT_NE(stat(folder_.file("secret.bin.part").c_str(), &st), 0);
  EXPECT_EQ(dorvFileSlotOf(handle_, 0), nullptr);
}

TEST_F(FileTransfer, ProgramPathsStayInsideTheFolder)
{
  TempDir elsewhere;
  gSeen.redirectPath = elsewhere.file("escaped.txt");
  start(acceptFile);
  // Set again because start replaced gSeen; it is read only when the offer arrives.
  gSeen.redirectPath = elsewhere.file("escaped.txt");
  ASSERT_TRUE(source_.write("a.txt", "hello"));
  ASSERT_GE(dorvSendFile(handle_, senderProgress, senderError, source_.file("a.txt").c_str(), "a.txt", 4800), 0);
  ASSERT_TRUE(run([] { return !gSeen.receiverEnds.empty(); }));
  struct stat st;
  EXPECT_NE(stat(elsewhere.file("escaped.txt").c_str(), &st), 0);
  // Only the last part of the redirected path was used, inside the receiving folder.
  EXPECT_EQ(readAll(folder_.file("escaped.txt")), "hello");
}

TEST_F(FileTransfer, OfferWithoutFileCallbackIsRefused)
{
  start(nullptr);
  ASSERT_TRUE(source_.write("a.txt", "hello"));
  ASSERT_GE(dorvSendFile(handle_, senderProgress, senderError, source_.file("a.txt").c_str(), "a.txt", 4800), 0);
  // The slot is taken as soon as the send call returns, and the refusal frees it again.
  EXPECT_NE(dorvFileSlotOf(handle_, 0), nullptr);
  ASSERT_TRUE(LoopHost::pumpUntil([] { return !gSeen.senderEnds.empty(); }));
  EXPECT_EQ(gSeen.senderEnds, std::vector<int>{DORV_FILE_REFUSED});
  EXPECT_EQ(dorvFileSlotOf(handle_, 0), nullptr);
  struct stat st;
  EXPECT_NE(stat(folder_.file("a.txt").c_str(), &st), 0);
}

TEST_F(FileTransfer, EleventhTransferFindsNoSlot)
{
  start(acceptFile);
  ASSERT_TRUE(source_.write("a.txt", "hello"));
  const std::string path = source_.file("a.txt");
  // Nothing is pumped between these calls, so no transfer can finish and free its slot.
  for (int i = 0; i < DORV_FILE_SLOTS; ++i)
    EXPECT_GE(dorvSendFile(handle_, nullptr, nullptr, path.c_str(), "a.txt", 4800), 0) << i;
  EXPECT_EQ(dorvSendFile(handle_, nullptr, nullptr, path.c_str(), "a.txt", 4800), -28);
  // All slots are still taken, yet the missing file is what gets reported, so the file is checked
  // before a slot is sought.
  EXPECT_EQ(dorvSendFile(handle_, nullptr, nullptr, source_.file("missing").c_str(), "a.txt", 4800), -ENOENT);
  EXPECT_EQ(dorvSendFile(9999, nullptr, nullptr, path.c_str(), "a.txt", 4800), -22);
}

TEST_F(FileTransfer, AbortEndsBothSidesAndRemovesThePartialFile)
{
  start(acceptFile);
  // 5000 bytes need 11 chunks, ten of 480 and one of 200, so the transfer is still under way when
  // the first progress call triggers the abort.
  ASSERT_TRUE(source_.write("big.bin", std::string(5000, 'b')));
  ASSERT_GE(dorvSendFile(handle_, senderProgress, senderError, source_.file("big.bin").c_str(), "big.bin",
                         DORV_FILE_CHUNK),
            0);
  ASSERT_TRUE(run([] { return !gSeen.received.empty(); }));
  // The abort is given on the client, which is the sending side; the receiver has to learn of it
  // over the connection.
  ASSERT_GE(dorvAbortFile(handle_, 0), 0);
  ASSERT_TRUE(run([] { return !gSeen.receiverEnds.empty() && !gSeen.senderEnds.empty(); }));
  EXPECT_EQ(gSeen.receiverEnds, std::vector<int>{DORV_EFILEABORT});
  EXPECT_EQ(gSeen.senderEnds, std::vector<int>{DORV_EFILEABORT});
  struct stat st;
  EXPECT_NE(stat(folder_.file("big.bin").c_str(), &st), 0);
  EXPECT_NE(stat(folder_.file("big.bin.part").c_str(), &st), 0);
}

}  // namespace
