// Round sounds: short bursts of shaped noise and falling tones, deterministic from one seed.
#include "roundsounds.h"

#include <cmath>

#include "wavwrite.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr uint32_t kHz = 11025;

struct Synth {
  uint32_t state = 777;
  double white() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1.0;
  }
};

// 8-bit samples of `seconds`: noise through a one-pole filter (smooth 0 white .. 0.98 rumble),
// plus a tone gliding from hz0 to hz1, under an exponential decay after a short attack.
std::vector<uint8_t> shaped(Synth& s, double seconds, double smooth, double noiseLevel, double hz0, double hz1,
                            double toneLevel, double decay, bool loop = false) {
  const size_t n = size_t(seconds * kHz);
  std::vector<uint8_t> out(n);
  double lp = 0, phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kHz;
    lp = smooth * lp + (1 - smooth) * s.white();
    const double hz = hz0 + (hz1 - hz0) * t / seconds;
    phase += kTwoPi * hz / kHz;
    double env = loop ? 1.0 : std::min(1.0, t / 0.004) * std::exp(-t * decay);
    if (loop) env = std::min(1.0, std::min(t, seconds - t) / 0.02);  // seamless ends
    double v = env * (noiseLevel * lp * (smooth > 0.5 ? 4.0 : 1.0) + toneLevel * std::sin(phase));
    v = v < -1 ? -1 : (v > 1 ? 1 : v);
    out[i] = uint8_t(std::lround(128 + 127 * v));
  }
  return out;
}

std::vector<uint8_t> wave(const std::vector<uint8_t>& samples) { return wav::pcm(kHz, 8, samples); }

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> roundSounds() {
  Synth s;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  auto add = [&](const char* name, const std::vector<uint8_t>& samples) { out.emplace_back(name, wave(samples)); };
  // In flight.
  add("bulletby.wav", shaped(s, 0.5, 0.3, 0.5, 900, 500, 0.2, 0, true));
  add("3dbomb.wav", shaped(s, 1.5, 0.2, 0.1, 1400, 700, 0.5, 0, true));
  add("torp_loop.wav", shaped(s, 1.0, 0.95, 0.6, 60, 60, 0.2, 0, true));
  // Passing the ear: reports below the speed of sound, cracks above, by calibre.
  const double sizes[3] = {1.0, 0.7, 0.45};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    add(("loshot" + n + ".wav").c_str(), shaped(s, 0.25, 0.7, 0.8, 300 * sizes[i], 150 * sizes[i], 0.3, 18));
    add(("hishot" + n + ".wav").c_str(), shaped(s, 0.15, 0.1 + 0.2 * i, 0.9, 2500 * sizes[i], 800, 0.2, 40));
  }
  // Impacts.
  for (int i = 1; i <= 3; ++i)
    add(("hitwood" + std::to_string(i) + ".wav").c_str(), shaped(s, 0.2, 0.6, 0.6, 400 + 60 * i, 250, 0.4, 30));
  add("hitwater1.wav", shaped(s, 0.4, 0.8, 0.7, 600, 200, 0.1, 9));
  add("grenadesplash.wav", shaped(s, 0.7, 0.85, 0.8, 300, 100, 0.1, 5));
  add("genericknife.wav", shaped(s, 0.2, 0.2, 0.5, 3000, 2000, 0.3, 25));
  add("stabknife.wav", shaped(s, 0.25, 0.6, 0.6, 500, 200, 0.3, 20));
  // Explosions: near ones sharp and long, the far one a low thud.
  add("explosion_small.wav", shaped(s, 1.0, 0.9, 1.0, 120, 40, 0.3, 4));
  add("explosion_large.wav", shaped(s, 2.0, 0.95, 1.0, 80, 25, 0.4, 2));
  add("explosion_far.wav", shaped(s, 1.2, 0.98, 1.0, 50, 30, 0.3, 3));
  add("grenade_explode.wav", shaped(s, 0.8, 0.88, 1.0, 150, 50, 0.3, 5));
  // Rounds striking the ground by its material (the materials table and the ground table name
  // them), the blast of the effects' own explosion and a spent case landing.
  add("impact_dirt1.wav", shaped(s, 0.18, 0.75, 0.8, 250, 120, 0.2, 35));
  add("impact_dirt2.wav", shaped(s, 0.2, 0.8, 0.8, 220, 100, 0.2, 30));
  add("impact_stone1.wav", shaped(s, 0.15, 0.2, 0.7, 2200, 1400, 0.4, 45));
  add("impact_water1.wav", shaped(s, 0.3, 0.85, 0.7, 500, 180, 0.1, 14));
  add("explosion.wav", shaped(s, 1.5, 0.93, 1.0, 100, 30, 0.35, 3));
  add("casing.wav", shaped(s, 0.12, 0.05, 0.2, 4200, 3900, 0.6, 40));
  return out;
}
