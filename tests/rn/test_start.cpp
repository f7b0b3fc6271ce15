// Renderer start-up: the connection parameters from the options and ticket files, and the
// strategic loader over the cell files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "rn/rn.h"
#include "rn/viewservice.h"
#include "support/data_dir.h"
#include "support/sdmfixture.h"
#include "support/tempdir.h"
#include "trn/trn.h"
#include "trn/trn.h"

using namespace qx3test;

namespace {

// One reading of the four connection values; the zero defaults keep a value that was not filled in
// from passing for a real one.
struct Params {
  uint32_t address = 0, account = 0, oneTime = 0;
  uint16_t port = 0;
};

Params params()
{
  Params p;
  rnGetConnectionParams(&p.address, &p.account, &p.oneTime, &p.port);
  return p;
}

// The options and rnOnline are globals, so they are emptied before and after each test; otherwise
// a ticket or address from one case could decide the next.
class ConnectionParams : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Writing a zero first character makes each option an empty string. The table loops also call
  // this between rows, so a stale rnOnline of 1 cannot satisfy an expectation.
  static void clear()
  {
    optBypass[0] = optTicket[0] = optServerIp[0] = optServerPort[0] = optServerOtp[0] = 0;
    rnOnline = 0;
  }
  // The size is passed along because a char pointer no longer knows its array's length; snprintf
  // cuts a longer value and still ends it with a zero.
  static void set(char* option, size_t size, const std::string& value) { snprintf(option, size, "%s", value.c_str()); }
  TempDir dir_;
};

// Packs the first number into the highest byte: ip(10, 0, 0, 2) is 0x0A000002. Each part is made
// unsigned before the shift, so a first number of 128 or more does not overflow an int.
uint32_t ip(int a, int b, int c, int d) { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d); }

}  // namespace

TEST_F(ConnectionParams, BypassAccount)
{
  // An R before the digits is optional. The last two rows keep a port and a one-time value but no
  // address, and that still counts as a successful offline start.
  const struct {
    const char* bypass;
    const char* serverIp;
    int result, online;
    uint32_t account;
  } cases[] = {
      {"R12345", "10.0.0.2", 1, 1, 12345},
      {"12345", "10.0.0.2", 1, 1, 12345},
      {"12345", "not an address", 0, 1, 12345},  // the flag stays set, the start-up ends
      {"0", "", 1, 0, 0},                        // ignored: offline
      {"word", "", 1, 0, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.bypass);
    clear();
    set(optBypass, sizeof optBypass, c.bypass);
    set(optServerIp, sizeof optServerIp, c.serverIp);
    set(optServerPort, sizeof optServerPort, "999");
    set(optServerOtp, sizeof optServerOtp, "77");
    if (!c.online)
      optServerIp[0] = 0;
    EXPECT_EQ(rnReadConnectionParams(), c.result);
    EXPECT_EQ(rnOnline, c.online);
    // The values are compared only after a successful online start; a refused row promises nothing
    // about them.
    if (c.result && c.online) {
      Params p = params();
      EXPECT_EQ(p.account, c.account);
      EXPECT_EQ(p.port, 27017);  // whatever serverport says
      EXPECT_EQ(p.oneTime, 77u);
      EXPECT_EQ(p.address, ip(10, 0, 0, 2));
    }
  }
}

TEST_F(ConnectionParams, TicketFiles)
{
  const std::string six = "a b\nc d\nhost 10.0.0.1\nport 4000\nx y\notp 123456\n";
  const struct {
    const char* what;
    std::string text;
    int result, online;
    uint32_t address, account;
  } cases[] = {
      {"six lines: the decimal reading", six, 1, 1, 10, 0},
      {"seven lines: the dotted address and the account", six + "acct R4242\n", 1, 1, ip(10, 0, 0, 1), 4242},
      {"five lines", "a b\nc d\nhost 1\nport 2\nx y\n", 0, 0, 0, 0},
      {"a value line without a blank", "a b\nc d\nhost1\nport 2\nx y\notp 3\n", 0, 0, 0, 0},
      {"seventh line with a bad address", "a b\nc d\nhost 10.0.0.999\nport 2\nx y\notp 3\nacct 5\n", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    ASSERT_TRUE(dir_.write("ticket.txt", c.text));
    set(optTicket, sizeof optTicket, dir_.file("ticket.txt"));
    EXPECT_EQ(rnReadConnectionParams(), c.result);
    EXPECT_EQ(rnOnline, c.online);
    if (c.result) {
      Params p = params();
      EXPECT_EQ(p.address, c.address);
      EXPECT_EQ(p.port, 4000);
      EXPECT_EQ(p.oneTime, 123456u);
      EXPECT_EQ(p.account, c.account);
    }
  }
  // A named ticket that cannot be opened ends the start-up with 0, unlike having no options, which
  // gives 1 and offline.
  clear();
  set(optTicket, sizeof optTicket, dir_.file("missing.txt"));
  EXPECT_EQ(rnReadConnectionParams(), 0);
  EXPECT_EQ(rnOnline, 0);
}

TEST_F(ConnectionParams, ServerOptions)
{
  // Once an address is given, port and one-time value are both required, and the address must be
  // numeric: localhost is not looked up. Result 0 means refused, while 1 with online 0 means go on
  // without a server.
  const struct {
    const char *ip, *port, *otp;
    int result, online;
  } cases[] = {
      {"127.0.0.1", "27100", "55", 1, 1},
      {"127.0.0.1", "", "55", 0, 0},
      {"127.0.0.1", "27100", "", 0, 0},
      {"localhost", "27100", "55", 0, 0},
      {"", "", "", 1, 0},  // no options: offline
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::string(c.ip) + "/" + c.port + "/" + c.otp);
    clear();
    set(optServerIp, sizeof optServerIp, c.ip);
    set(optServerPort, sizeof optServerPort, c.port);
    set(optServerOtp, sizeof optServerOtp, c.otp);
    EXPECT_EQ(rnReadConnectionParams(), c.result);
    EXPECT_EQ(rnOnline, c.online);
    if (c.result && c.online) {
      EXPECT_EQ(params().address, ip(127, 0, 0, 1));
      EXPECT_EQ(params().port, 27100);
    }
  }
}

TEST(StrategicLoader, SupercellFilesAndTheirSections)
{
  char name[64];
  // Each coordinate becomes four hex digits of its low 16 bits: -1 gives ffff and 210 gives 00d2.
  EXPECT_STREQ(sdmCellFileName(name, sizeof name, -1, 210), "terrain/ffff_00d2.sdm");
  DataDir dir;
  SdmCell cell;
  cell.heights.assign(1089, 5);
  cell.textureNames = {"farms1.bmp"};
  cell.cps.push_back({7, 3, 1, 2, 0, 1, 1, "Hillford", "cp_hillford"});
  dir.write("terrain/ffff_00d2.sdm", sdmCellBytes(cell));
  auto data = std::make_unique<SDM_STRAT_DATA>();
  ASSERT_EQ(rnLoadSupercellStrat(-1, 210, data.get()), 0);
  ASSERT_EQ(data->numCPs, 1);
  EXPECT_STREQ(data->cps[0].name, "Hillford");
  // No file exists for x = 0 yet, so this -1 is the missing-file case.
  EXPECT_EQ(rnLoadSupercellStrat(0, 210, data.get()), -1);
  // A file cut short in its strategic section is refused.
  std::string bytes = sdmCellBytes(cell);
  // Written under the name of cell 0, so the next -1 comes from the missing last 20 bytes and no
  // longer from an absent file.
  dir.write("terrain/0000_00d2.sdm", bytes.substr(0, bytes.size() - 20));
  EXPECT_EQ(rnLoadSupercellStrat(0, 210, data.get()), -1);
}

TEST(StrategicLoader, InstalledInTheDatabase)
{
  DataDir dir;
  SdmCell cell;
  cell.cps.push_back({1, 3, 1, 2, 0, 2, 4, "Eastmoor", "cp_eastmoor"});
  dir.write("terrain/0005_00e0.sdm", sdmCellBytes(cell));
  // Starting empty means the lookup below can find the object only by having the installed loader
  // read the cell file.
  StratDB::Clear();
  rnSetSupercellLoader(rnLoadSupercellStrat);
  sdm_lookup_id key{};
  // Key coordinates are sixteen times finer than supercells: 80 / 16 is 5 and 3584 / 16 is 0xe0,
  // which selects 0005_00e0.sdm.
  key.x = 5 * 16;
  key.y = 0xe0 * 16;
  key.id = 1;
  StratDB::StratObject* cp = FindStratObject(&key);
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->Side(), 2);
  EXPECT_EQ(cp->Country(), 4);
  // Database and loader are shared by the whole program, so both are put back to empty for later
  // tests.
  StratDB::Clear();
  rnSetSupercellLoader(nullptr);
}

// The start-up steps below the shell reach the loading screen only through the installed hooks:
// the status key is formatted and cut as the screen's field takes it, and without a screen both
// calls do nothing.
namespace {
// The hooks below are lambdas without captures, so they record their calls in these globals.
std::vector<std::string> gStatusKeys;
int gPumps = 0;
}  // namespace

TEST(LoadingScreenHooks, StatusAndPumpReachTheInstalledScreen)
{
  gStatusKeys.clear();
  gPumps = 0;
  // Kept so that the table found at the start can be put back at the end.
  const RN_VIEW_SERVICE* installed = &rnViewService();
  rnViewServiceInstall(nullptr);
  rnlogoSetStatus("loading.%s", "fx");
  rnLogoPump();
  EXPECT_TRUE(gStatusKeys.empty());
  const RN_VIEW_SERVICE screen = {.status = [](const char* key) { gStatusKeys.emplace_back(key); },
                                  .pump = [] { ++gPumps; }};
  rnViewServiceInstall(&screen);
  rnlogoSetStatus("loading.%s", "fx");
  // The 300 characters arrive as 126, which shows the cut is made before the hook is called.
  rnlogoSetStatus("%s", std::string(300, 'k').c_str());
  rnLogoPump();
  // With the screen removed again, the next status and pump must leave the counts at two keys and
  // one pump.
  rnViewServiceInstall(nullptr);
  rnlogoSetStatus("loading.sdms");
  rnLogoPump();
  // Restored ahead of the checks, because a failing ASSERT leaves the function at once and would
  // skip it.
  rnViewServiceInstall(installed);
  // Must hold before the two elements are indexed.
  ASSERT_EQ(gStatusKeys.size(), 2u);
  EXPECT_EQ(gStatusKeys[0], "loading.fx");
  EXPECT_EQ(gStatusKeys[1], std::string(126, 'k'));
  EXPECT_EQ(gPumps, 1);
}
