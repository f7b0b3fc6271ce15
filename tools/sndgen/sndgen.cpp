// sndgen: writes the demo data's sounds, synthesised from code: the interface clicks, the chat
// buzzer, the short ambient sounds (wind, birds, insects, frogs, surf, dogs), the persona's
// sounds (heartbeat, ear ringing, shell shock, pain, the tank's armour hits), the vehicles'
// sounds (engines, tracks, brakes, guns, turret, crash, fire, sinking), the soldier's shots,
// reloads, footsteps and landings, and the sounds of rounds (roundsounds.cpp).
//   sndgen <data folder>      (e.g. data/demo/Data)
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

// A sharp crack with a decaying rumble (a rifle shot).
std::vector<uint8_t> shot(double seconds) {
  double last = 0;
  return wav::pcm(kRate, 8, render8(seconds, [&](double t) {
                    last = 0.6 * last + 0.4 * noise();
                    return std::exp(-t * 18.0) * (0.9 * last + 0.3 * std::sin(2 * kPi * 90 * t));
                  }));
}

// Clicks of metal on metal: a reload, a bolt, a dry trigger.
std::vector<uint8_t> clicks(double seconds, int count, double hz) {
  return wav::pcm(kRate, 8, render8(seconds, [=](double t) {
                    const double slot = seconds / count;
                    const double local = std::fmod(t, slot);
                    return std::exp(-local * 60.0) * std::sin(2 * kPi * hz * local);
                  }));
}

// A soft thud (a footstep or a landing), heavier with weight.
std::vector<uint8_t> thud(double seconds, double weight) {
  double last = 0;
  return wav::pcm(kRate, 8, render8(seconds, [&](double t) {
                    last = 0.85 * last + 0.15 * noise();
                    return std::min(1.0, weight) * std::exp(-t * 12.0) * (last + 0.5 * std::sin(2 * kPi * 70 * t));
                  }));
}

// The soldier's sounds: shots, reloads and bolts, stances and falls, footsteps by surface and the
// parachute, under the names the infantry data files give them.
bool writeSoldierSounds(const std::string& root) {
  const std::string weapons = root + "/sounds/weapons", troop = root + "/sounds/troop";
  std::filesystem::create_directories(weapons);
  std::filesystem::create_directories(troop);
  bool ok = write(weapons, "rifle_shot.wav", shot(0.6));
  for (const char* name : {"enfield_reload.wav", "kar98k_reload.wav", "luger_reload.wav", "webley_reload.wav",
                           "webley_reload2.wav", "webley_reload3.wav", "thompson_reload.wav", "mp40_reload.wav",
                           "bren_reload.wav", "mg34_reload.wav"})
    ok &= write(weapons, name, clicks(0.8, 3, 2400));
  ok &= write(weapons, "bolt.wav", clicks(0.4, 2, 1800));
  ok &= write(weapons, "dryfire.wav", clicks(0.1, 1, 3000));
  ok &= write(weapons, "bipod_down.wav", clicks(0.3, 2, 900));
  ok &= write(weapons, "bipod_up.wav", clicks(0.3, 2, 1100));
  ok &= write(troop, "land_light.wav", thud(0.25, 0.4));
  ok &= write(troop, "land_hard.wav", thud(0.35, 0.7));
  ok &= write(troop, "land_medium.wav", hiss(0.4, 0.6, 3.0));
  ok &= write(troop, "land_heavy.wav", hiss(0.6, 0.9, 2.0));
  ok &= write(troop, "fall1.wav", chirp(0.5, 600, 900));
  ok &= write(troop, "fall2.wav", chirp(0.6, 700, 1100));
  ok &= write(troop, "breath.wav", hiss(0.9, 0.3, 1.0));
  ok &= write(troop, "chute_open.wav", hiss(0.7, 0.9, 6.0));
  ok &= write(troop, "chute_land.wav", thud(0.4, 0.6));
  ok &= write(troop, "chute_splash.wav", hiss(0.5, 0.8, 4.0));
  ok &= write(troop, "swim.wav", hiss(0.6, 0.5, 1.5));
  for (const char* surface : {"grass", "gravel"}) {
    const std::string folder = troop + "/" + surface;
    std::filesystem::create_directories(folder);
    const double grit = std::string(surface) == "gravel" ? 0.8 : 0.5;
    ok &= write(folder, "step_l.wav", thud(0.15, grit));
    ok &= write(folder, "step_r.wav", thud(0.15, grit * 0.9));
    ok &= write(folder, "walk.wav", thud(0.3, grit * 0.7));
    ok &= write(folder, "trot.wav", thud(0.25, grit));
    ok &= write(folder, "sprint.wav", thud(0.2, grit * 1.2));
    ok &= write(folder, "creep.wav", hiss(0.4, grit * 0.4, 2.0));
    ok &= write(folder, "crawl.wav", hiss(0.6, grit * 0.5, 1.0));
  }
  return ok;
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

// A low engine drone: a saw-like hum at the frequency with a little noise.
std::vector<uint8_t> engine(double seconds, double hz) {
  return wav::pcm(kRate, 8, render8(seconds, [hz](double t) {
                    const double phase = std::fmod(t * hz, 1.0);
                    return 0.5 * (phase * 2 - 1) + 0.15 * noise();
                  }));
}

// A shot: a sharp crack decaying into rumble, its length and body set by the weapon's size.
std::vector<uint8_t> shot(double seconds, double decay) {
  return wav::pcm(kRate, 8, render8(seconds, [decay](double t) { return std::exp(-t * decay) * noise(); }));
}

// The vehicles' sounds: engines, tracks and wheels, brakes, guns, turret, hatch, crash, fire and sinking.
bool vehicleSounds(const std::string& sounds) {
  bool ok = true;
  ok &= write(sounds, "tank_engine.wav", engine(1.0, 45));
  ok &= write(sounds, "truck_engine.wav", engine(1.0, 70));
  ok &= write(sounds, "fighter_engine.wav", engine(1.0, 110));
  ok &= write(sounds, "tank_tracks.wav", wav::pcm(kRate, 8, render8(0.8, [](double t) {
                                                   return (std::fmod(t * 12, 1.0) < 0.2 ? 0.6 : 0.1) * noise();
                                                 })));
  ok &= write(sounds, "truck_wheels.wav", hiss(0.8, 0.4, 3.0));
  ok &= write(sounds, "truck_brake.wav", tone(0.6, 1800, 20));
  ok &= write(sounds, "gun_2pdr.wav", shot(0.6, 9));
  ok &= write(sounds, "gun_37mm.wav", shot(0.6, 8));
  ok &= write(sounds, "field_gun.wav", shot(0.9, 5));
  ok &= write(sounds, "mg_303.wav", shot(0.08, 60));
  ok &= write(sounds, "mg_792.wav", shot(0.07, 70));
  ok &= write(sounds, "aa_fire.wav", shot(0.3, 20));
  ok &= write(sounds, "aa_reload.wav", tone(0.2, 900, 40));
  ok &= write(sounds, "turret_traverse.wav", tone(0.5, 140, 10));
  ok &= write(sounds, "hatch.wav", clicks(0.5, 2, 420));  // the latch, then the lid on its seat
  ok &= write(sounds, "crashexp.wav", shot(1.5, 2.5));
  ok &= write(sounds, "tank_burn.wav", hiss(1.0, 0.6, 6.0));
  ok &= write(sounds, "hulksink.wav", chirp(1.5, 300, 80));
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sndgen <data folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string ui = root + "/ui/sounds", sounds = root + "/sounds", amb = root + "/sounds/ambience";
  bool ok = true;
  // Interface: short 16-bit clicks at 22050 Hz (a button's, and the higher tick of the soldier's
  // weapon choice stepping on), and the chat buzzer.
  const auto click = [](double hz) {
    std::vector<uint8_t> samples;
    const int n = 22050 / 25;
    for (int i = 0; i < n; ++i) {
      double v = std::exp(-double(i) / 90.0) * std::sin(2 * kPi * hz * i / 22050.0);
      wav::put16(samples, uint16_t(int16_t(std::lround(20000 * v))));
    }
    return wav::pcm(22050, 16, samples);
  };
  ok &= write(ui, "click.wav", click(1800.0));
  ok &= write(ui, "select.wav", click(2600.0));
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
  ok &= vehicleSounds(sounds);
  ok &= writeSoldierSounds(root);
  // Rounds: flight, impacts, splashes, knives and explosions.
  for (const auto& sound : roundSounds()) ok &= write(sounds, sound.first.c_str(), sound.second);
  // A flag flapping in the wind (the cloth flags' loop; last, so the sounds above keep their
  // noise).
  ok &= write(sounds, "igflag.wav", hiss(1.0, 0.5, 6));
  // The fighter's own engine (running and idling), its starter, and the sounds of its airframe:
  // the stall horn, the gear and flap motors, the wind and the wind over lowered flaps (after the
  // flag, for the same reason).
  ok &= write(sounds, "engine.wav", engine(1.0, 95));
  ok &= write(sounds, "engineidle.wav", engine(1.0, 40));
  ok &= write(sounds, "starter.wav", chirp(0.8, 200, 600));
  ok &= write(sounds, "stallhorn.wav", tone(0.5, 700));
  ok &= write(sounds, "gearmotor.wav", tone(0.8, 220, 15));
  ok &= write(sounds, "flapmotor.wav", tone(0.6, 300, 15));
  ok &= write(sounds, "wind.wav", hiss(1.0, 0.5, 0.7));
  ok &= write(sounds, "flapwind.wav", hiss(1.0, 0.4, 1.2));
  // The loop of a capture point's radio near the player: quiet static (last, for the same reason).
  ok &= write(sounds, "radioxmit.wav", hiss(1.0, 0.3, 3.0));
  return ok ? 0 : 1;
}
