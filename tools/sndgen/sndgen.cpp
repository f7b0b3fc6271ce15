// sndgen: writes the demo data's sounds, synthesised from code: an interface click, the chat
// buzzer, the short ambient sounds (wind, birds, insects, frogs, surf, dogs), the persona's
// sounds (heartbeat, ear ringing, shell shock, pain, the tank's armour hits) and the sounds of
// rounds (roundsounds.cpp).
//   sndgen <data folder>      (e.g. data/demo/Data)
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "roundsounds.h"
#include "wavwrite.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 11025;

// A small deterministic noise source, so the files come out the same on every run.
uint32_t gSeed = 12345;
double noise() {
  gSeed = gSeed * 1103515245u + 12345u;
  return double((gSeed >> 16) & 0x7fff) / 16383.5 - 1.0;
}

// Unsigned 8-bit samples from a generator of values in -1..1 with an attack and release ramp.
template <class F>
std::vector<uint8_t> render8(double seconds, F f) {
  const int n = int(seconds * kRate);
  std::vector<uint8_t> out(static_cast<size_t>(n));
  const int ramp = n / 8 + 1;
  for (int i = 0; i < n; ++i) {
    double env = std::min(1.0, std::min(double(i) / ramp, double(n - 1 - i) / ramp));
    double v = f(double(i) / kRate) * env;
    v = v < -1 ? -1 : (v > 1 ? 1 : v);
    out[size_t(i)] = uint8_t(std::lround(128 + 127 * v));
  }
  return out;
}

bool write(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = folder + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "sndgen: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  printf("sndgen: %s (%zu bytes)\n", path.c_str(), bytes.size());
  return ok;
}

std::vector<uint8_t> tone(double seconds, double hz, double vibrato = 0) {
  return wav::pcm(kRate, 8, render8(seconds, [=](double t) {
                    return 0.6 * std::sin(2 * kPi * hz * t + vibrato * std::sin(2 * kPi * 12 * t));
                  }));
}

std::vector<uint8_t> chirp(double seconds, double from, double to) {
  return wav::pcm(kRate, 8, render8(seconds, [=](double t) {
                    double f = from + (to - from) * t / seconds;
                    return 0.6 * std::sin(2 * kPi * f * t);
                  }));
}

std::vector<uint8_t> hiss(double seconds, double level, double swellHz) {
  double last = 0;
  return wav::pcm(kRate, 8, render8(seconds, [&](double t) {
                    last = 0.8 * last + 0.2 * noise();  // a soft low-pass
                    return level * last * (0.6 + 0.4 * std::sin(2 * kPi * swellHz * t));
                  }));
}

// The persona's sounds: looping heartbeat, ear ringing, shell shock and pain, and two armour hits.
bool personaSounds(const std::string& sounds) {
  bool ok = true;
  ok &= write(sounds, "heartbeat.wav", wav::pcm(kRate, 8, render8(0.9, [](double t) {
                                                    // two soft thumps a beat
                                                    const double a = std::exp(-40 * t), b = std::exp(-40 * std::fabs(t - 0.25));
                                                    return 0.9 * (a + 0.7 * b) * std::sin(2 * kPi * 55 * t);
                                                  })));
  ok &= write(sounds, "ear_ringing.wav", tone(1.0, 3800, 0.3));
  ok &= write(sounds, "shellshock.wav", hiss(1.0, 0.8, 0.5));
  ok &= write(sounds, "painsound.wav", wav::pcm(kRate, 8, render8(1.0, [](double t) {
                                                    return 0.5 * std::sin(2 * kPi * 140 * t) * (0.6 + 0.4 * std::sin(2 * kPi * 1.2 * t));
                                                  })));
  for (int i = 1; i <= 2; ++i) {
    char name[32];
    snprintf(name, sizeof name, "hit_armour_%d.wav", i);
    const double ring = 900.0 + 350.0 * i;
    ok &= write(sounds, name, wav::pcm(kRate, 8, render8(0.4, [=](double t) {
                                         return std::exp(-12 * t) * (0.6 * std::sin(2 * kPi * ring * t) + 0.4 * noise());
                                       })));
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sndgen <data folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string ui = root + "/ui/sounds", sounds = root + "/sounds", amb = root + "/sounds/ambience";
  bool ok = true;
  // Interface: a short 16-bit click at 22050 Hz, and the chat buzzer.
  {
    std::vector<uint8_t> samples;
    const int n = 22050 / 25;
    for (int i = 0; i < n; ++i) {
      double v = std::exp(-double(i) / 90.0) * std::sin(2 * kPi * 1800.0 * i / 22050.0);
      wav::put16(samples, uint16_t(int16_t(std::lround(20000 * v))));
    }
    ok &= write(ui, "click.wav", wav::pcm(22050, 16, samples));
  }
  ok &= write(sounds, "buzzer.wav", wav::pcm(kRate, 8, render8(0.25, [](double t) {
                                                 return std::sin(2 * kPi * 220 * t) > 0 ? 0.5 : -0.5;
                                               })));
  // Ambience.
  ok &= write(amb, "gust1.wav", hiss(0.7, 0.9, 1.5));
  ok &= write(amb, "gust2.wav", hiss(0.5, 0.8, 2.5));
  ok &= write(amb, "ocean.wav", hiss(0.8, 0.7, 0.8));
  for (int i = 1; i <= 9; ++i) {
    char name[32];
    snprintf(name, sizeof name, "bird%d.wav", i);
    ok &= write(amb, name, chirp(0.12 + 0.02 * i, 2000 + 150 * i, 3200 + 100 * i));
  }
  ok &= write(amb, "cricket1.wav", tone(0.3, 4200, 6));
  ok &= write(amb, "cricket2.wav", tone(0.25, 4600, 8));
  ok &= write(amb, "owl1.wav", chirp(0.4, 420, 380));
  ok &= write(amb, "owl2.wav", chirp(0.35, 460, 400));
  ok &= write(amb, "fly1.wav", tone(0.3, 220, 3));
  ok &= write(amb, "fly2.wav", tone(0.3, 260, 3));
  ok &= write(amb, "frog1.wav", chirp(0.2, 180, 120));
  ok &= write(amb, "dog1.wav", chirp(0.18, 700, 350));
  ok &= write(amb, "dog2.wav", chirp(0.22, 600, 300));
  ok &= personaSounds(sounds);
  // Rounds: flight, impacts, splashes, knives and explosions.
  for (const auto& sound : roundSounds()) ok &= write(sounds, sound.first.c_str(), sound.second);
  return ok ? 0 : 1;
}
