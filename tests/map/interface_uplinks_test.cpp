// The shell's start-up fills every entry of the strategic map's, the interface's and the persona's
// tables of calls up: an entry left empty would silently drop a texture, a HUD key or a lesson's
// event. With no table installed each module gets the neutral answers.
#include <gtest/gtest.h>

#include "map/mapuplinks.h"
#include "pers/persuplinks.h"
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
  EXPECT_TRUE(installed(mapLessons, mapSetLessonOps)) << "map → lessons not installed";
  EXPECT_TRUE(installed(uiPersona, uiSetPersonaOps)) << "interface → persona not installed";
  EXPECT_TRUE(installed(uiLessons, uiSetLessonOps)) << "interface → lessons not installed";
  EXPECT_TRUE(installed(persLessons, persSetLessonOps)) << "persona → lessons not installed";
  EXPECT_EQ(emptyEntries(mapInterface()), std::vector<size_t>{}) << "map → interface left empty";
  EXPECT_EQ(emptyEntries(mapPersona()), std::vector<size_t>{}) << "map → persona left empty";
  EXPECT_EQ(emptyEntries(mapLessons()), std::vector<size_t>{}) << "map → lessons left empty";
  EXPECT_EQ(emptyEntries(uiPersona()), std::vector<size_t>{}) << "interface → persona left empty";
  EXPECT_EQ(emptyEntries(uiLessons()), std::vector<size_t>{}) << "interface → lessons left empty";
  EXPECT_EQ(emptyEntries(persLessons()), std::vector<size_t>{}) << "persona → lessons left empty";
  // A table as it stands before start-up has every entry empty: the check sees them.
  EXPECT_EQ(emptyEntries(UI_PERSONA_OPS{}).size(), sizeof(UI_PERSONA_OPS) / sizeof(void (*)()));
}

TEST(InterfaceUplinks, NullInstallsTheNeutralAnswers)
{
  const MAP_INTERFACE_OPS* mapInterfaceSaved = &mapInterface();
  const MAP_PERSONA_OPS* mapPersonaSaved = &mapPersona();
  const MAP_LESSON_OPS* mapLessonsSaved = &mapLessons();
  const UI_PERSONA_OPS* uiPersonaSaved = &uiPersona();
  const UI_LESSON_OPS* uiLessonsSaved = &uiLessons();
  const PERS_LESSON_OPS* persLessonsSaved = &persLessons();
  mapSetInterfaceOps(nullptr);
  mapSetPersonaOps(nullptr);
  mapSetLessonOps(nullptr);
  uiSetPersonaOps(nullptr);
  uiSetLessonOps(nullptr);
  persSetLessonOps(nullptr);

  EXPECT_EQ(emptyEntries(mapInterface()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(mapPersona()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(mapLessons()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(uiPersona()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(uiLessons()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(persLessons()), std::vector<size_t>{});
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
  uiLessons().postEvent(TUT_EVENT_CHAT, {"hello"});
  mapLessons().postEvent(TUT_EVENT_MAP, {TUT_MAP_DRAG});
  persLessons().postEvent(TUT_EVENT_DIED, {});

  mapSetInterfaceOps(mapInterfaceSaved);
  mapSetPersonaOps(mapPersonaSaved);
  mapSetLessonOps(mapLessonsSaved);
  uiSetPersonaOps(uiPersonaSaved);
  uiSetLessonOps(uiLessonsSaved);
  persSetLessonOps(persLessonsSaved);
}
