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
  // Out of his signal phase, or without the signal, he stands with no emote.
  gr2AnimState f{};
  gr2AnimUnpackState(soldierfeed::wordAt(27000, false), &f);
  EXPECT_EQ(f.emote, 0);
}

// The hand signal stands for the player's sortie: each soldier gives it through the whole of his
// first signal phase after a new vehicle of the client's is heard, and not in the rounds after.
TEST(HostSoldier, SignalsOnceForEachSortie) {
  constexpr int64_t kRound = 40000;
  struct Step {
    const char* what;
    uint32_t own;  // the client's vehicle heard before the step (0: none)
    int64_t ms;
    int soldier;
    bool signals;
  } steps[] = {
      {"no player yet", 0, 26000, 0, false},
      {"his walk after the player spawns", 501, kRound + 1000, 0, false},
      {"his signal phase", 501, kRound + 25000, 0, true},
      {"all through it", 501, kRound + 29800, 0, true},
      {"dead after it", 501, kRound + 31000, 0, false},
      {"the other soldier's own phase", 501, kRound + 26000, 1, true},
      {"the next round, the same sortie", 501, 2 * kRound + 26000, 0, false},
      {"the same vehicle heard again", 501, 3 * kRound + 26000, 0, false},
      {"a new sortie", 502, 4 * kRound + 26000, 0, true},
      {"the round after it", 502, 5 * kRound + 26000, 0, false},
  };
  for (const Step& s : steps) {
    if (s.own) soldierfeed::ownVehicleHeard(s.own);
    EXPECT_EQ(soldierfeed::signalsAt(s.ms, s.soldier), s.signals) << s.what;
  }
}

}  // namespace
