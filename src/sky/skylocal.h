// Small helpers the sky's sources share.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/core/worldclock.h"

namespace skylocal {

constexpr float kPi = 3.14159265f;

// A random value in [0, 1) from the C library's generator.
inline float unitRand() { return float(std::rand()) * (1.0f / 2147483648.0f); }

// The node is an element of that name.
inline bool named(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The world clock's second of the day (noon without a clock).
inline uint32_t secondOfDay() {
  uint32_t s = 43200;
  clockGetSecondOfDay(&s);
  return s;
}

}  // namespace skylocal
