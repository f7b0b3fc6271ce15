// The demo models of rounds: the round drawer's holder, tracer and shell bodies, a grenade and the
// muzzle flash.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "modelgen/fltwriter.h"

namespace modelgen {
// Each model's path under the data folder ("models/<name>.flt") and its writer:
//   tracker      the round drawer's holder: one tiny object the round code gives its draw callback
//   bullet1      a tracer round: a thin bright box 1 unit long along +y, stretched by its speed
//   shell1       a field-gun shell: a box 0.09 across and 0.35 long along +y
//   grenade1     a hand grenade: one object, 0.06 across and 0.12 high standing on its origin (the
//                file's z points up), under the model's group (its first child is the body the
//                physics layer gives a capsule); the ammunition file puts its centre of mass 0.06
//                up, in the middle of that capsule, where the contacts with the ground are judged from
//   muzzleflash  two crossed quads along +y, seen from both sides, textured with a soft glow that
//                fades to nothing at their edges (the glow's picture and its alpha below)
std::vector<std::pair<std::string, FltWriter>> roundModels();
// The muzzle flash's glow: file names under "models/" and their bytes (the picture, its alpha).
std::vector<std::pair<std::string, std::string>> muzzleFlashTextures();
}  // namespace modelgen
