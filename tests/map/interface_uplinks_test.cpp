// The shell's start-up fills every entry of the strategic map's, the interface's and the persona's
// tables of calls up and installs the chat and lesson sinks: an entry left empty would silently
// drop a texture, a HUD key or a lesson's event. With no table installed each module gets the neutral answers.
#include <gtest/gtest.h>

#include "app/core/chatsink.h"
#include "app/core/lessonsink.h"
#include "map/mapuplinks.h"
#include "support/table_entries.h"
#include "ui/uiuplinks.h"

using qx3test::emptyEntries;

namespace {

// Whether start-up installed a table of its own: each module answers with its neutral table while
// none is installed, whose entries are all filled too.
template <typename Ops>
bool installed(const Ops& (*get)(), void (*set)(const Ops*))
{
  const Ops* current = &get();
  set(nullptr);
  const Ops* neutral = &get();
  set(current);
  return current != neutral;
}

}  // namespace

TEST(InterfaceUplinks, StartUpFillsEveryEntry)
{
  EXPECT_TRUE(installed(mapInterface, mapSetInterfaceOps)) << "map → interface not installed";
  EXPECT_TRUE(installed(mapPersona, mapSetPersonaOps)) << "map → persona not installed";
  EXPECT_TRUE(installed(uiPersona, uiSetPersonaOps)) << "interface → persona not installed";
  EXPECT_TRUE(installed(uiLessons, uiSetLessonOps)) << "interface → lessons not installed";
  EXPECT_EQ(emptyEntries(mapInterface()), std::vector<size_t>{}) << "map → interface left empty";
  EXPECT_EQ(emptyEntries(mapPersona()), std::vector<size_t>{}) << "map → persona left empty";
  EXPECT_EQ(emptyEntries(uiPersona()), std::vector<size_t>{}) << "interface → persona left empty";
  EXPECT_EQ(emptyEntries(uiLessons()), std::vector<size_t>{}) << "interface → lessons left empty";
  // The game's chat lines and lesson events have their sinks: the chat window and the lessons.
  EXPECT_TRUE(chatSinkInstalled());
  EXPECT_TRUE(lessonSinkInstalled());
  // A table as it stands before start-up has every entry empty: the check sees them.
  EXPECT_EQ(emptyEntries(UI_PERSONA_OPS{}).size(), sizeof(UI_PERSONA_OPS) / sizeof(void (*)()));
}

TEST(InterfaceUplinks, NullInstallsTheNeutralAnswers)
{
  const MAP_INTERFACE_OPS* mapInterfaceSaved = &mapInterface();
  const MAP_PERSONA_OPS* mapPersonaSaved = &mapPersona();
  const UI_PERSONA_OPS* uiPersonaSaved = &uiPersona();
  const UI_LESSON_OPS* uiLessonsSaved = &uiLessons();
  mapSetInterfaceOps(nullptr);
  mapSetPersonaOps(nullptr);
  uiSetPersonaOps(nullptr);
  uiSetLessonOps(nullptr);

  EXPECT_EQ(emptyEntries(mapInterface()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(mapPersona()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(uiPersona()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(uiLessons()), std::vector<size_t>{});
  EXPECT_EQ(mapInterface().texture("ui/textures/navring"), 0);
  EXPECT_EQ(mapInterface().viewport(), nullptr);
  EXPECT_FALSE(mapInterface().inGame());
  EXPECT_STREQ(mapInterface().localize("waypoints.reportedby"), L"");
  float oxygen = 7, energy = 7, pressure = 7, blood = 7;
  mapPersona().physiology(&oxygen, &energy, &pressure, &blood);
  EXPECT_EQ(oxygen, 7);  // nothing written without a persona
  EXPECT_FALSE(uiPersona().hasRank(1));
  EXPECT_STREQ(uiPersona().rankName(3, 1, 0), L"");
  EXPECT_FALSE(uiLessons().running());
  EXPECT_LT(uiLessons().start("tutorials.basic"), 0);
  EXPECT_FALSE(uiLessons().isComplete("tutorials.basic", 0));

  mapSetInterfaceOps(mapInterfaceSaved);
  mapSetPersonaOps(mapPersonaSaved);
  uiSetPersonaOps(uiPersonaSaved);
  uiSetLessonOps(uiLessonsSaved);
}
