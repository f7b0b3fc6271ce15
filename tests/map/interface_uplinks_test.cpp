// The shell's start-up fills every entry of the strategic map's and the interface's services and
// installs the chat and lesson sinks: an entry left empty would silently drop a texture, a HUD key
// or a lesson's event. With no service installed each module gets the neutral answers.
#include <gtest/gtest.h>

#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "map/hostservice.h"
#include "support/table_entries.h"
#include "ui/playerservice.h"

using qx3test::emptyEntries;

namespace {

// Whether start-up installed a service of its own: each module answers with its neutral service
// while none is installed, whose entries are all filled too.
template <typename Service>
bool installed(const Service& (*get)(), void (*set)(const Service*))
{
  const Service* current = &get();
  set(nullptr);
  const Service* neutral = &get();
  set(current);
  return current != neutral;
}

}  // namespace

TEST(InterfaceUplinks, StartUpFillsEveryEntry)
{
  EXPECT_TRUE(installed(mapHostService, mapHostServiceInstall)) << "the map's host service not installed";
  EXPECT_TRUE(installed(playerService, playerServiceInstall)) << "the interface's player service not installed";
  EXPECT_EQ(emptyEntries(mapHostService()), std::vector<size_t>{}) << "the map's host service left empty";
  EXPECT_EQ(emptyEntries(playerService()), std::vector<size_t>{}) << "the interface's player service left empty";
  // The game's chat lines and lesson events have their sinks: the chat window and the lessons.
  EXPECT_TRUE(chatSinkInstalled());
  EXPECT_TRUE(lessonSinkInstalled());
  // A service as it stands before start-up has every entry empty: the check sees them.
  EXPECT_EQ(emptyEntries(PLAYER_SERVICE{}).size(), sizeof(PLAYER_SERVICE) / sizeof(void (*)()));
}

TEST(InterfaceUplinks, NullInstallsTheNeutralAnswers)
{
  const MAP_HOST_SERVICE* mapHostSaved = &mapHostService();
  const PLAYER_SERVICE* playerSaved = &playerService();
  mapHostServiceInstall(nullptr);
  playerServiceInstall(nullptr);

  EXPECT_EQ(emptyEntries(mapHostService()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(playerService()), std::vector<size_t>{});
  EXPECT_EQ(mapHostService().texture("ui/textures/navring"), 0);
  EXPECT_EQ(mapHostService().viewport(), nullptr);
  EXPECT_FALSE(playerService().hasRank(1));
  EXPECT_STREQ(playerService().rankName(3, 1, 0), L"");
  EXPECT_LT(playerService().lessonStart("tutorials.basic"), 0);
  EXPECT_FALSE(playerService().lessonIsComplete("tutorials.basic", 0));

  mapHostServiceInstall(mapHostSaved);
  playerServiceInstall(playerSaved);
}
