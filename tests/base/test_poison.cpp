// Freed records of a pool: in the sanitized build every byte but the free list's own links is
// unreadable until the record is handed out again; a neighbouring record is left as it was.
#include <gtest/gtest.h>

#include <memory>

#include "base/poison.h"

namespace {

struct Record {
  Record* next;
  int payload[5];
  Record* prev;
  char tail[3];
};

TEST(PoolRecords, AFreedRecordKeepsOnlyItsLinksReadable)
{
#ifndef BASE_POISON_RECORDS
  GTEST_SKIP() << "built without AddressSanitizer";
#else
  auto records = std::make_unique<Record[]>(2);
  Record& freed = records[0];
  basePoisonRecord(&freed, &Record::next, &Record::prev);
  EXPECT_FALSE(__asan_address_is_poisoned(&freed.next));
  EXPECT_FALSE(__asan_address_is_poisoned(&freed.prev));
  EXPECT_EQ(__asan_region_is_poisoned(&freed.prev, sizeof freed.prev), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(&freed.payload[0]));
  EXPECT_TRUE(__asan_address_is_poisoned(&freed.payload[4]));
  EXPECT_TRUE(__asan_address_is_poisoned(&freed.tail[0]));
  EXPECT_EQ(__asan_region_is_poisoned(&records[1], sizeof records[1]), nullptr);

  baseUnpoisonRecord(&freed);
  EXPECT_EQ(__asan_region_is_poisoned(&freed, sizeof freed), nullptr);

  // A run of records with its links kept elsewhere: every byte of it.
  basePoisonRecords(records.get(), 2);
  EXPECT_TRUE(__asan_address_is_poisoned(&records[0].next));
  EXPECT_TRUE(__asan_address_is_poisoned(&records[1].tail[2]));
  baseUnpoisonRecords(records.get(), 2);
  EXPECT_EQ(__asan_region_is_poisoned(records.get(), 2 * sizeof(Record)), nullptr);
#endif
}

}  // namespace
