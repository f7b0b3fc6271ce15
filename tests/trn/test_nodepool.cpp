// The object cache's deferred release, which the terrain uses to drop placed objects: a queued
// tree is hidden and unfindable at once and freed a slice at a time.
#include <gtest/gtest.h>

#include <cstdio>

#include "ob/ob.h"

namespace {

// A chain of `count` named records hanging below a root (each the child of the one before).
OBJECT* chain(int count, const char* rootName)
{
  OBJECT* root = obNewObject();
  snprintf(root->name, sizeof root->name, "%s", rootName);
  root->flags = OBJECT_VISIBLE | OBJECT_COLLISION;
  obActivateObject(root);
  OBJECT* last = root;
  for (int i = 1; i < count; ++i) {
    OBJECT* o = obNewObject();
    snprintf(o->name, sizeof o->name, "n%d", i);
    o->flags = OBJECT_VISIBLE;
    last->child = o;
    last = o;
  }
  return root;
}

}  // namespace

TEST(DeferredRelease, AQueuedTreeIsHiddenAtOnceAndFreedInSlices)
{
  obFlushDeferred();
  EXPECT_EQ(obDeleteDeferred(nullptr), 0);
  EXPECT_EQ(obDeferredCount(), 0);

  OBJECT* root = chain(1000, "deferredroot");
  ASSERT_EQ(obFindObject("deferredroot"), root);
  ASSERT_EQ(obDeleteDeferred(root), 1);
  EXPECT_EQ(obDeferredCount(), 1000);
  // Hidden, not collidable and out of every world list before any record is freed.
  EXPECT_TRUE(root->flags & OBJECT_SKIPDRAWING);
  EXPECT_FALSE(root->flags & (OBJECT_VISIBLE | OBJECT_COLLISION));
  EXPECT_TRUE(root->flags2 & 0x4000);
  EXPECT_EQ(obFindObject("deferredroot"), nullptr);

  // A slice frees at most a 200th of the queue plus one, and at least one record.
  int before = obDeferredCount();
  obProcessDeferred();
  int freed = before - obDeferredCount();
  EXPECT_GE(freed, 1);
  EXPECT_LE(freed, 1000 / 200 + 1);
  before = obDeferredCount();
  obProcessDeferred();
  EXPECT_LE(before - obDeferredCount(), before / 200 + 1);
  obFlushDeferred();
  EXPECT_EQ(obDeferredCount(), 0);
}
