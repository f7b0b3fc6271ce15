// The game's network handlers are filled by several owners, each its own part: the start-up check
// names a part whose owner did not fill it, and only that one.
#include <gtest/gtest.h>

#include <string>

#include "app/core/services.h"
#include "app/startup.h"
#include "client/nethandlers.h"
#include "fp/fp.h"
#include "fx/fx.h"
#include "lua/lua.h"
#include "map/map.h"
#include "pers/persnet.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/weap.h"

namespace {

// One row pairs an owner's fill function with the words the check uses for that owner's part.
struct Owner {
  void (*fill)();
  const char* part;
};
// Each round refills the reset service from this table alone, so an owner missing here would show
// up as a second unfilled part and break the comma check below.
const Owner kOwners[] = {
    {vehRegisterClientHandlers, "the vehicles' part"},   {fpRegisterClientHandlers, "the infantry's part"},
    {uiRegisterClientHandlers, "the interface's part"},  {luaRegisterClientHandlers, "the lessons' part"},
    {mapRegisterClientHandlers, "the map's part"},       {trnRegisterClientHandlers, "the terrain's part"},
    {rnRegisterClientHandlers, "the loading screen's part"}, {persRegisterClientHandlers, "the persona's part"},
    {skyRegisterClientHandlers, "the world's part"},     {fxRegisterClientHandlers, "the effects' part"},
    {weapRegisterClientHandlers, "the weapons' part"},
};

TEST(NetHandlersParts, TheStartUpCheckNamesTheOnePartLeftUnfilled)
{
  ASSERT_TRUE(startupCheckServices()) << servicesMissing();
  for (const Owner& left : kOwners) {
    // Without the reset, the part left out in this round would still hold the handlers filled in
    // the round before.
    netHandlersServiceReset();
    // Rows are compared by address, so each round runs ten of the eleven fills.
    for (const Owner& owner : kOwners)
      if (&owner != &left)
        owner.fill();
    const std::string missing = servicesMissing();
    // Position 0 means the report begins with this part.
    EXPECT_EQ(missing.find("the game's network handlers: " + std::string(left.part)), 0u) << missing;
    // Items are separated by commas, so no comma means that no second part was named.
    EXPECT_EQ(missing.find(','), std::string::npos) << missing;
  }
  // The loop ends with the weapons' part empty. The program's own install then fills all the parts
  // again, so later tests in this process find them complete.
  netHandlersServiceReset();
  EXPECT_NE(servicesMissing(), "");
  startupInstallClientHandlers();
  EXPECT_TRUE(startupCheckServices()) << servicesMissing();
}

}  // namespace
