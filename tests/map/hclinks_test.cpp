// High-command links: which brigades a request shows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map/hclinks.h"

namespace {

// The coordinates go in as given, with no scaling, so the caller chooses between plain small
// numbers and supercell * 16 + cell.
sdm_lookup_id place(int16_t x, int16_t y, uint16_t id) {
  sdm_lookup_id key;
  key.x = x;
  key.y = y;
  key.id = id;
  return key;
}

// ShowUnit gets just an id, so constructing the unit is what makes it findable; the test holds the
// pointers until it ends.
std::unique_ptr<HCUnit> unit(uint16_t id, int type, uint16_t parent, const sdm_lookup_id& home) {
  return std::make_unique<HCUnit>(id, type, parent, 4, 1, 0, 0, 0, "unit", "u", 0, home, 0, 0);
}

// Ids come out in the iteration order of links_, so the comparisons below check order as well as
// content.
std::vector<uint16_t> shown(HCLinksMapObject* links) {
  std::vector<uint16_t> ids;
  for (const auto& [id, u] : links->links_)
    ids.push_back(id);
  return ids;
}

TEST(HCLinks, UnitFocusesOnItsDivisionObjectShowsEveryDivisionThere) {
  const sdm_lookup_id town = place(3, 4, 7);
  auto d1 = unit(1000, 2, 0, town);
  auto b1 = unit(1001, 1, 1000, town);
  auto b2 = unit(1002, 1, 1000, place(3, 5, 9));
  auto d2 = unit(1010, 2, 0, place(6, 6, 1));
  auto b3 = unit(1011, 1, 1010, town);
  kaui::ref_ptr<StrategicLayer> layer(new StrategicLayer);

  HCLinksMapObject::ShowUnit(layer.get(), 1001);
  // Later Show calls refill this same object, so the pointer stays good for the whole test.
  HCLinksMapObject* links = HCLinksMapObject::ForLayer(layer.get());
  // Brigade 1001 leads to its parent 1000, whose brigades are 1001 and 1002; 1002 counts although
  // it stands elsewhere, and the division itself is not listed.
  EXPECT_EQ(shown(links), (std::vector<uint16_t>{1001, 1002}));
  HCLinksMapObject::ShowUnit(layer.get(), 1000);
  EXPECT_EQ(shown(links), (std::vector<uint16_t>{1001, 1002}));

  // The object lists the units standing there; the units' own location is a cell coordinate
  // (supercell * 16 + cell), away from supercell 0.
  StratDB::StratObject object;
  object.supercellX = 3;
  object.supercellY = 4;
  object.id = 7;
  // 1001 brings in division 1000 and 1011 brings in 1010, hence 1002 appears without being listed
  // here.
  object.units = {1001, 1011};
  auto far1 = unit(1020, 2, 0, place(40 * 16 + 3, 41 * 16 + 5, 2));
  auto far2 = unit(1021, 1, 1020, place(40 * 16 + 3, 41 * 16 + 5, 2));
  HCLinksMapObject::ShowStratObject(layer.get(), &object);
  EXPECT_EQ(shown(links), (std::vector<uint16_t>{1001, 1002, 1011}));
  StratDB::StratObject far;
  far.supercellX = 40;
  far.supercellY = 41;
  far.id = 2;
  far.units = {1021};
  HCLinksMapObject::ShowStratObject(layer.get(), &far);
  // The new request replaces the earlier brigades instead of adding to them.
  EXPECT_EQ(shown(links), (std::vector<uint16_t>{1021}));
  HCLinksMapObject::ShowStratObject(layer.get(), nullptr);
  EXPECT_TRUE(links->links_.empty());
  HCLinksMapObject::ShowUnit(layer.get(), 4242);
  EXPECT_TRUE(links->links_.empty());
  EXPECT_EQ(layer->objects_->size(), 1u) << "one links object per layer";
  EXPECT_EQ(HCLinksMapObject::DivisionOf(nullptr), nullptr);
}

}  // namespace
