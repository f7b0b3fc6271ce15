// What the round code asks of the effects and sounds, seen through the linker: the names of the
// effects spawned and the sounds played, a camera the tests place, and 3-D sound slots that start
// without a device.
#pragma once

#include <string>
#include <vector>

namespace weaptest {

struct FxSpy {
  std::vector<std::string> effects;  // fxSpawnEffect names
  std::vector<std::string> sounds;   // one-shot and slot sounds by file name
  std::vector<float> scorches;       // energy sizes of the scorch marks started
  int explosions = 0;                // explosion-and-fire slots started
  bool fakeSlots = false;            // fxSoundAlloc hands out slots that always start
  bool fakeEnds = false;             // the fake slot keeps its end callback; a stop runs it
  int maxPlayTime = -1;              // the last play-time limit given to the fake slot
  bool placeCamera = false;
  float camera[3] = {0, 0, 0};       // drawing coordinates
  float forward[3] = {0, 1, 0};
  int count(const std::string& name, bool sound) const {
    int n = 0;
    for (const std::string& s : sound ? sounds : effects) n += s == name;
    return n;
  }
};

FxSpy& fxSpy();

}  // namespace weaptest
