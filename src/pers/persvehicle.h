// The vehicle-record state entries the persona reads.
#pragma once

enum { PERS_STATE_DESTROYED = 133, PERS_STATE_ACTIVITY = 144 };
