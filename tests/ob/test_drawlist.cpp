// Draw lists: the insertion order by key and distance, filing by flags, release and the pool.
#include <gtest/gtest.h>

#include <vector>

#include "ob/ob.h"

namespace {

// Fixture shared by the tests below. The draw lists and their node pool outlive a single test, so
// both SetUp and TearDown release all four lists, and each test starts with empty ones.
class DrawLists : public ::testing::Test {
protected:
  void SetUp() override
  {
    obStoreInit();
    obDrawInit();  // once per process; later calls keep the first table
    obReleaseUnsortedList();
    obReleaseSortedList();
    obReleaseCockpitUnsortedList();
    obReleaseCockpitSortedList();
  }
  void TearDown() override
  {
    // Filed nodes point at their records, so the lists are released before the records are freed.
    obReleaseUnsortedList();
    obReleaseSortedList();
    obReleaseCockpitUnsortedList();
    obReleaseCockpitSortedList();
    for (OBJECT* o : made) obFreeObject(o);
  }
  // A visible record that is never culled.
  OBJECT* record(int texture, float distance, uint32_t flags2 = 0, int16_t layer = 0)
  {
    OBJECT* r = obNewObject();
    r->flags = OBJECT_VISIBLE;
    r->flags2 = 0x200000 | flags2;
    r->texture = texture;
    r->eyeDistSq = distance;
    r->layer = layer;
    made.push_back(r);
    return r;
  }
  // The list getters return the tail, so this walks back to the head first and then reads the keys
  // forward.
  static std::vector<int> keysHeadToTail(DRAWLIST_NODE* tail)
  {
    std::vector<int> keys;
    DRAWLIST_NODE* head = tail;
    while (obDrawListPrev(head)) head = obDrawListPrev(head);
    for (DRAWLIST_NODE* n = head; n; n = obDrawListNext(n)) keys.push_back(n->key);
    return keys;
  }
  std::vector<OBJECT*> made;
};

TEST_F(DrawLists, KeysAscendAndEqualKeysPutFarFirst)
{
  struct Entry {
    int16_t key;
    float distance;
  };
  // The distances are all equal, so the key alone decides. The 4 comes last and has to land
  // between the 3 and the two 5s.
  const Entry entries[] = {{5, 1}, {3, 1}, {5, 1}, {4, 1}};
  for (const Entry& e : entries) {
    DRAWLIST_NODE* n = obDrawListTakeNode();
    n->key = e.key;
    n->distance = e.distance;
    obInsertUnsorted(n);
  }
  EXPECT_EQ(keysHeadToTail(obGetUnsortedList()), (std::vector<int>{3, 4, 5, 5}));
  obReleaseUnsortedList();
  // Runs both insertion orders, 10 then 20 and 20 then 10. Either way the nearer node must end up
  // at the tail.
  for (float first : {10.0f, 20.0f}) {
    for (float d : {first, 30.0f - first}) {
      DRAWLIST_NODE* n = obDrawListTakeNode();
      n->key = 1;
      n->distance = d;
      obInsertUnsorted(n);
    }
    DRAWLIST_NODE* tail = obGetUnsortedList();
    EXPECT_FLOAT_EQ(tail->distance, 10) << "inserted " << first << " first";
    EXPECT_FLOAT_EQ(obDrawListPrev(tail)->distance, 20);
    obReleaseUnsortedList();
  }
}

TEST_F(DrawLists, BuildFilesByFlags)
{
  OBJECT* anchor = nullptr;
  obGetMainList(&anchor);
  OBJECT* plain = record(7, 3);
  OBJECT* untextured = record(-1, 3);
  // Filed in the sorted list under its layer, 4, and not under its texture, 2.
  OBJECT* glass = record(2, 3, 0x200, 4);
  // Carries the same 0x200 as glass, but OBJECT_NOFILTER sends it to the unsorted list under its
  // texture, 9.
  OBJECT* unfiltered = record(9, 3, 0x200);
  unfiltered->flags |= OBJECT_NOFILTER;
  OBJECT* cockpit = record(1, 3, 0x20);
  OBJECT* culled = record(1, 3);
  culled->cullFn = [](OBJECT*) { return 1; };
  OBJECT* hidden = record(1, 3, 0x4000);
  (void)plain, (void)untextured, (void)glass, (void)cockpit, (void)hidden;
  int filed = obBuildDrawLists(anchor->next);
  // The five are plain, untextured, glass, unfiltered and cockpit; culled and hidden take no node.
  EXPECT_EQ(filed, 5);
  EXPECT_EQ(keysHeadToTail(obGetUnsortedList()), (std::vector<int>{-1, 7, 9}));
  // The getter gives the tail, which holds the highest key, 9.
  EXPECT_EQ(obGetUnsortedList()->object, unfiltered);
  ASSERT_NE(obGetSortedList(), nullptr);
  EXPECT_EQ(obGetSortedList()->object, glass);
  EXPECT_EQ(obGetSortedList()->key, 4);
  EXPECT_EQ(obGetCockpitUnsortedList()->object, cockpit);
}

TEST_F(DrawLists, AnExhaustedPoolLeavesTheRestUnfiled)
{
  std::vector<DRAWLIST_NODE*> held;
  // An empty pool yields null, which ends the loop with every free node in held.
  while (DRAWLIST_NODE* n = obDrawListTakeNode()) {
    n->key = 0;
    n->distance = -float(held.size());  // each nearer than the last: appended in one step
    held.push_back(n);
  }
  EXPECT_EQ(held.size(), 96000u);
  OBJECT* anchor = nullptr;
  obGetMainList(&anchor);
  record(1, 1);
  EXPECT_EQ(obBuildDrawLists(anchor->next), 0);
  // Handing the nodes back through a list restores the pool for the next frame.
  for (DRAWLIST_NODE* n : held) obInsertUnsorted(n);
  obReleaseUnsortedList();
  EXPECT_GT(obBuildDrawLists(anchor->next), 0);
}

TEST_F(DrawLists, FilingMovesHiddenChainsToTheStoredChain)
{
  OBJECT* shown = record(1, 1);
  OBJECT* alternative = record(1, 1);
  obAddLod(shown, alternative);
  // Only the head loses its visible flag, yet the alternative chained to it must leave the main
  // list as well.
  shown->flags &= ~OBJECT_VISIBLE;
  obUpdateLists(shown, 0);
  OBJECT* anchor = nullptr;
  obGetMainList(&anchor);
  for (OBJECT* r = anchor->next; r; r = r->next) {
    EXPECT_NE(r, shown);
    EXPECT_NE(r, alternative);
  }
}

}  // namespace
