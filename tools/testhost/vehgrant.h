// What the test host answers to a vehicle request: every request is granted, with the vehicle
// type asked for, a fresh vehicle id and the driver's place.
#pragma once

#include <cstdint>

struct VEHICLE_REQUEST;

namespace qx3test {
class GameHost;
}

namespace vehgrant {

// The reply to a request: the request's stamp, spawn object and type; `id` as the vehicle id;
// reply code 0, crew position 0, rank 12.
VEHICLE_REQUEST grantOf(const VEHICLE_REQUEST& request, uint32_t id);

// The weapon category of the vehicle granted as `id` (1 aircraft, 2 ground vehicle, 3 ship,
// 4 infantry, as the weapon tables number them); 0 when none was granted under that id.
int grantedCategory(uint32_t id);

// Answers every vehicle request (comm 44) on the host's connections with a grant (comm 31) on the
// connection it came on; register after the host has started. False when the registration failed.
bool install(qx3test::GameHost& host);

}  // namespace vehgrant
