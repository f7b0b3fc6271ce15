// The test host's second soldier: the word it sends is the one the client's soldier code reads.
#include <gtest/gtest.h>

#include "gr2/gr2anim.h"

#include "fp/fpsoldier.h"
#include "soldierfeed.h"

namespace {

TEST(HostSoldier, WordsReadAsTheHostMeansThem) {
  struct Case {
    int64_t ms;
    int pose, move, point, death, emote;
  } cases[] = {
      {1000, 0, 5, 1, 0, 0},   // walking
      {12000, 1, 2, 1, 0, 0},  // crouched, moving
      {20000, 0, 1, 1, 0, 0},  // aiming
      {27000, 0, 0, 3, 0, 3},  // a voice command
      {35000, 0, 0, 3, 2, 0},  // dead
      {41000, 0, 5, 1, 0, 0},  // back again
  };
  uint32_t previous = 0;
  for (const Case& c : cases) {
    const uint32_t word = soldierfeed::wordAt(c.ms);
    gr2AnimState f{};
    gr2AnimUnpackState(word, &f);
    EXPECT_EQ(f.slot, 0) << c.ms;
    EXPECT_EQ(f.pose, c.pose) << c.ms;
    EXPECT_EQ(f.moveType, c.move) << c.ms;
    EXPECT_EQ(f.point, c.point) << c.ms;
    EXPECT_EQ(f.death, c.death) << c.ms;
    EXPECT_EQ(f.emote, c.emote) << c.ms;
    EXPECT_EQ(gr2AnimPackState(f), word) << c.ms;
    EXPECT_NE(word, previous) << c.ms;  // the word changes as he goes
    previous = word;
  }
  // He walks: two updates a second apart are at different places, and each encodes.
  double a[3], b[3];
  soldierfeed::positionAt(1000, a);
  soldierfeed::positionAt(2000, b);
  EXPECT_NE(a[0], b[0]);
  EXPECT_FALSE(soldierfeed::updateAt(1000, 9001, true).empty());
}

}  // namespace
