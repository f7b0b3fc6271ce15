// The object store: pool growth, FIFO reuse and turnover, world lists and name lookup, flags over
// trees, description-text tags, copies and meshes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "base/poison.h"
#include "memmac/mem.h"
#include "ob/ob.h"

namespace {

OBJECT* named(OBJECT* r, const char* name)
{
  strncpy(r->name, name, sizeof r->name - 1);
  return r;
}

TEST(ObjectStore, GrowsByABlockWhenTheQueueRunsDry)
{
  obStoreInit();
  ASSERT_GE(obPoolCapacity(), 40960);
  std::vector<OBJECT*> taken;
  while (obPoolFreeCount() > 0) taken.push_back(obAllocObject());
  int capacity = obPoolCapacity();
  OBJECT* next = obAllocObject();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(obPoolCapacity(), capacity + 4096);
  EXPECT_EQ(obPoolFreeCount(), 4095);
  EXPECT_EQ(next->materialId, -1);
  EXPECT_EQ(next->texture, -1);
  EXPECT_STREQ(next->materialName, "");
  EXPECT_EQ(next->matrix.m[3][3], 1.0f);
  EXPECT_TRUE(obIsObject(next));
  taken.push_back(next);
  for (OBJECT* o : taken) obFreeObject(o);
}

TEST(ObjectStore, AFreedRecordWaitsBehindOlderFreeRecords)
{
  obStoreInit();
  std::vector<OBJECT*> drained;
  while (obPoolFreeCount() > 0) drained.push_back(obAllocObject());
  // Ten free records, then one more freed: it comes back with the eleventh allocation.
  for (int i = 0; i < 10; i++) obFreeObject(drained[size_t(i)]);
  OBJECT* marker = drained[10];
  obFreeObject(marker);
  EXPECT_FALSE(obIsObject(marker));
  std::vector<OBJECT*> again;
  for (int i = 0; i < 10; i++) {
    again.push_back(obAllocObject());
    EXPECT_NE(again.back(), marker) << "allocation " << i + 1;
  }
  EXPECT_EQ(obAllocObject(), marker);
  again.push_back(marker);
  for (OBJECT* o : again) obFreeObject(o);
  for (size_t i = 11; i < drained.size(); i++) obFreeObject(drained[i]);
}

// In the sanitized build a freed record is unreadable while it rests, so that a pointer kept to
// it stops the program at its first use, and readable again once handed out.
TEST(ObjectStore, AFreedRecordIsUnreadableUntilHandedOutAgain)
{
#ifndef BASE_POISON_RECORDS
  GTEST_SKIP() << "built without AddressSanitizer";
#else
  obStoreInit();
  std::vector<OBJECT*> drained;
  while (obPoolFreeCount() > 0) drained.push_back(obAllocObject());
  OBJECT* marker = drained.back();
  drained.pop_back();
  obFreeObject(marker);
  const char* bytes = reinterpret_cast<const char*>(marker);
  EXPECT_EQ(__asan_region_is_poisoned(marker, sizeof *marker), marker);
  EXPECT_TRUE(__asan_address_is_poisoned(bytes + sizeof *marker - 1));
  ASSERT_EQ(obAllocObject(), marker);  // the only free record
  EXPECT_EQ(__asan_region_is_poisoned(marker, sizeof *marker), nullptr);
  obFreeObject(marker);
  for (OBJECT* o : drained) obFreeObject(o);
#endif
}

// Vehicles that come and go free their models' records and take new ones: the turnover keeps to
// a small set of records instead of walking the whole pool (each record of which costs memory once
// handed out), and a freed record still rests behind 1023 later frees before it is reused.
TEST(ObjectStore, TurnoverKeepsToAFewRecordsAndAFreedOneRests)
{
  obStoreInit();
  std::vector<OBJECT*> drained;
  while (obPoolFreeCount() > 0) drained.push_back(obAllocObject());
  obGrowPool(40960);
  OBJECT* marker = obAllocObject();
  obFreeObject(marker);
  std::set<OBJECT*> used;
  int freesBeforeMarker = -1, frees = 0;
  for (int round = 0; round < 2000; round++) {
    std::vector<OBJECT*> model;
    for (int i = 0; i < 50; i++) {
      model.push_back(obAllocObject());
      if (model.back() == marker && freesBeforeMarker < 0) freesBeforeMarker = frees;
    }
    used.insert(model.begin(), model.end());
    for (OBJECT* o : model) obFreeObject(o);
    frees += 50;
  }
  EXPECT_LE(used.size(), 1024u + 50u);
  EXPECT_GE(freesBeforeMarker, 1023);
  for (OBJECT* o : drained) obFreeObject(o);
}

TEST(ObjectStore, KindCheckAcceptsOneKindWithOtherBits)
{
  obStoreInit();
  OBJECT* dof = obAllocObjectOfKind(0x20000001);
  ASSERT_NE(dof, nullptr);
  EXPECT_EQ(dof->flags, 0u);
  obFreeObject(dof);
  // The fatal stop prints "Unexpected object flags" and ends the process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(obAllocObjectOfKind(0x60000000), "");
}

TEST(ObjectStore, FindObjectSkipsAttachedRecordsAndPrefersTopmostThenActive)
{
  obStoreInit();
  // Only an attached record carries the name: not found; groups ignore the attachment.
  OBJECT* attached = named(obNewKindObject(OBJECT_GROUP), "lonely");
  attached->flags = OBJECT_GROUP | OBJECT_ATTACHED;
  EXPECT_EQ(obFindObject("lonely"), nullptr);
  EXPECT_EQ(obFindGroup("lonely"), attached);

  // The same name in the main list's stored and active chains and in the topmost list.
  OBJECT* stored = named(obNewKindObject(OBJECT_GROUP), "twin");
  stored->flags = OBJECT_GROUP;
  OBJECT* active = named(obNewObject(), "twin");
  EXPECT_EQ(obFindObject("twin"), active);
  EXPECT_EQ(obFindGroup("twin"), stored);
  OBJECT* top = named(obNewObject(), "twin");
  top->flags = OBJECT_GROUP;
  top->flags2 = OBJECT_TOPMOST;
  obStoreObject(top);  // storing a topmost record puts it in the topmost active chain
  EXPECT_EQ(obFindObject("twin"), top);
  EXPECT_EQ(obFindGroup("twin"), top);
  EXPECT_EQ(obGetCellObject("twin"), top);
  EXPECT_EQ(obFindObject("Twin"), nullptr);
  for (OBJECT* o : {attached, stored, active, top}) obFreeObject(o);
  EXPECT_EQ(obFindObject("twin"), nullptr);
}

TEST(ObjectStore, FlagsBelowReachSiblingsFlagsDoNot)
{
  obStoreInit();
  OBJECT* a = obNewObject();
  OBJECT* b = obNewObject();
  OBJECT* child = obNewObject();
  OBJECT* lod = obNewObject();
  a->sibling = b;
  a->child = child;
  obAddLod(a, lod);
  obSetFlags(a, 0x100);
  EXPECT_TRUE(a->flags & 0x100);
  EXPECT_TRUE(child->flags & 0x100);
  EXPECT_TRUE(lod->flags & 0x100);
  EXPECT_FALSE(b->flags & 0x100);
  obSetFlagsBelow(a, 0x400);
  EXPECT_TRUE(b->flags & 0x400);
  EXPECT_TRUE(lod->flags & OBJECT_ATTACHED);
  for (OBJECT* o : {a, b, child, lod}) obFreeObject(o);
}

TEST(ObjectStore, TextTags)
{
  const char* out = nullptr;
  // A line "lod" matches the tag "lod2"; "lod21" does not.
  EXPECT_TRUE(obMatchTextWord(&out, "base\r\nlod", "lod2"));
  EXPECT_STREQ(out, "lod");
  EXPECT_FALSE(obMatchTextWord(&out, "lod21", "lod2"));
  EXPECT_TRUE(obMatchTextLine(&out, "x\r\ncollideobject 1", "collideobject"));
  const char* text = "lod1\r\n  popup=Hello there";
  ASSERT_TRUE(obFindTextLine(&out, text, "popup="));
  EXPECT_STREQ(out, "Hello there");
  EXPECT_FALSE(obFindTextLine(&out, "lodge", "lod"));
  EXPECT_TRUE(obFindTextPrefix(&out, "a\r\nlodge", "lod"));
  EXPECT_STREQ(out, "lodge");
  EXPECT_FALSE(obMatchTextWord(&out, nullptr, "lod"));
}

TEST(ObjectStore, MeshesAndAccessors)
{
  obStoreInit();
  OBJECT* empty = nullptr;
  ASSERT_EQ(obNewMesh(&empty, "m", 8, 0), 1);
  EXPECT_EQ(empty->vertexCount, 8);
  EXPECT_EQ(empty->vertices, nullptr);
  EXPECT_EQ(empty->indices, nullptr);
  OBJECT* none = obNewObject();
  OBSTREAM p = obGetEditablePositions(none);
  EXPECT_EQ(p.ptr, nullptr);
  EXPECT_EQ(p.stride, 40);
  OBJECT* mesh = nullptr;
  ASSERT_EQ(obNewMesh(&mesh, "m", 3, 1), 1);
  mesh->vertices[0].color = 0x11;
  obGetEditableColors(mesh);  // makes the private copy
  mesh->verticesOwn[0].color = 0x22;
  EXPECT_EQ(*static_cast<uint32_t*>(obGetColors(mesh).ptr), 0x11u);  // not DYNALITE: shared colours
  mesh->flags |= OBJECT_DYNALITE;
  EXPECT_EQ(*static_cast<uint32_t*>(obGetColors(mesh).ptr), 0x22u);
  for (OBJECT* o : {empty, none, mesh}) obFreeObject(o);
}

TEST(ObjectStore, CopiesShareWhatTheyBorrowAndFreeOnce)
{
  obStoreInit();
  OBJECT* source = nullptr;
  ASSERT_EQ(obNewMesh(&source, "src", 3, 1), 1);
  source->flags = OBJECT_VISIBLE;  // not lit: the face arrays stay shared
  OBJECT* copy = obCopyObject(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->flags & OBJECT_COPY);
  EXPECT_EQ(copy->indices, source->indices);
  EXPECT_NE(copy->vertices, source->vertices);
  EXPECT_TRUE(copy->borrowed & OB_BORROW_INDICES);
  obFreeObject(copy);    // leaves the shared arrays to the source
  obFreeObject(source);  // frees them once (the sanitizer checks)
  OBJECT* lit = nullptr;
  obNewMesh(&lit, "lit", 3, 1);
  lit->flags = OBJECT_LITE;
  OBJECT* own = obCopyObject(lit);
  EXPECT_NE(own->indices, lit->indices);
  EXPECT_EQ(own->borrowed & OB_BORROW_INDICES, 0u);
  obFreeObject(lit);
  obFreeObject(own);

  // A copy sharing its source's face normals (one array, nothing private) that later makes its
  // own copy of them to change them: the private copy goes with the copy, the shared array stays
  // the source's (the leak check at exit and the source's free below see both).
  OBJECT* plain = nullptr;
  obNewMesh(&plain, "plain", 3, 1);
  plain->flags = OBJECT_VISIBLE;
  memFree(plain->faceNormalsOwn);
  plain->faceNormalsOwn = plain->faceNormals;
  OBJECT* edited = obCopyObject(plain);
  ASSERT_TRUE(edited->borrowed & OB_BORROW_FACENORMALS);
  obMakeFaceNormalsOwn(edited);
  EXPECT_NE(edited->faceNormalsOwn, plain->faceNormals);
  EXPECT_EQ(edited->faceNormals, plain->faceNormals);
  obFreeObject(edited);
  EXPECT_EQ(plain->faceNormalsOwn, plain->faceNormals);
  obFreeObject(plain);
}

TEST(ObjectStore, ShadowIsFreedOnlyWhenDynamic)
{
  obStoreInit();
  OBJECT* owner = obNewObject();
  OBJECT* shadow = obNewObject();
  owner->shadow = shadow;
  obFreeObject(owner);
  EXPECT_TRUE(obIsObject(shadow));
  OBJECT* owner2 = obNewObject();
  shadow->flags = OBJECT_DYNASHADOW;
  owner2->shadow = shadow;
  obFreeObject(owner2);
  EXPECT_FALSE(obIsObject(shadow));
}

TEST(ObjectStore, SnapToGrid)
{
  obStoreInit();
  OBJECT* mesh = nullptr;
  obNewMesh(&mesh, "snap", 2, 1);
  mesh->vertices[0].x = 3.6f;
  mesh->vertices[0].z = 7.25f;
  mesh->vertices[1].x = 3.8f;
  EXPECT_EQ(obSnapToGrid(mesh, 2.5f, 0), 1);
  EXPECT_FLOAT_EQ(mesh->verticesOwn[0].x, 2.5f);
  EXPECT_FLOAT_EQ(mesh->verticesOwn[1].x, 5.0f);
  EXPECT_FLOAT_EQ(mesh->verticesOwn[0].z, 7.25f);
  EXPECT_EQ(obSnapToGrid(mesh, 0, 0), 0);
  EXPECT_EQ(obSnapToGrid(nullptr, 1, 0), 0);
  obFreeObject(mesh);
}

}  // namespace
