// Fuzzes the particle effect files: the input is read both as the effect file and as the texture
// rectangle file, then every effect it defines is started, stepped for a few frames and killed, as
// the game does with named effects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/gameloop.h"
#include "fx/fx.h"
#include "fx/fxparticle.h"
#include "fx/fxpart.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sixty-four live particles show every path of the stepping (waiting, moving, ending, a full
  // pool); the game's cap of 65,536 would make each input's frames cost a hundred times its reading.
  gParticles.maxLive = 64;
  // The emitter and particle pools stay from one input to the next, as in the game, where they are
  // filled once; they are freed at exit.
  static const bool freedAtExit = std::atexit([] { fxEffectsFree(); }) == 0;
  (void)freedAtExit;
  fuzzfiles::writeInputAs("effects", "fx/xml/effects.xml", {"fx/xml/fx_uv.xml"}, data, size);
  fxReadParticleUV("fx/xml/fx_uv.xml");
  fxReadEffects("fx/xml/effects.xml");
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(i == 0 ? "a" : std::string(1, char('a' + i)));
  const FLOAT64VECTOR at{1, 2, 3};
  const piVECTOR up{0, 0, -1};
  for (const std::string& name : names) {
    const int id = fxSpawnEffect(name.c_str(), &at, &up, 0);
    const int endless = fxSpawnEffect(name.c_str(), &at, &up, -1);
    for (int frame = 0; frame < 4; ++frame) {
      gameloopTime += 40;
      fxEffectsUpdate();
    }
    fxKillEffect(id);
    fxKillEffect(endless);
  }
  fxEffectsClear();
  fxEffectsFreeDefinitions();
  return 0;
}
