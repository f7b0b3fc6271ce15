// The sounds of rounds: flight, impacts, splashes, knives and explosions, synthesised from code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Each sound's file name under "sounds/" and its wave file bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> roundSounds();
