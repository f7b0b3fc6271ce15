// The identity of a weapon or vehicle as the network records carry it and the weapon tables
// key it: the weapons build on it, the client's records only hold it.
#pragma once

#include <cstdint>

// The 4-byte identity of a weapon or vehicle; all bytes 0 is the null identity.
struct WEAPON_SPEC {
  uint8_t wCountry;   // 0 none, 1-9
  uint8_t wCategory;  // 0 none, 1-5
  uint8_t wClass;     // 0 none, 1-31
  uint8_t wType;      // 0-255

  bool isNull() const { return (wCountry | wCategory | wClass | wType) == 0; }
  uint8_t country() const { return wCountry; }
  // Side of the country byte: 0 none, 1 allied (1, 2, 3, 7, 9), 2 axis (4, 5, 6), 3 neutral.
  int side() const {
    if (wCountry == 0) return 0;
    if (wCountry == 4 || wCountry == 5 || wCountry == 6) return 2;
    if (wCountry == 8 || wCountry > 9) return 3;
    return 1;
  }
  // Ordering value: country, then category, class, type.
  uint32_t key() const {
    return (uint32_t(wCountry) << 24) | (uint32_t(wCategory) << 16) | (uint32_t(wClass) << 8) | wType;
  }
  bool operator==(const WEAPON_SPEC& o) const { return key() == o.key(); }
  bool operator!=(const WEAPON_SPEC& o) const { return key() != o.key(); }
  bool operator<(const WEAPON_SPEC& o) const { return key() < o.key(); }
};
static_assert(sizeof(WEAPON_SPEC) == 4, "WEAPON_SPEC is four bytes");
