// The second game channel not built yet: it stays off.
#include "app/gamenet.h"

void netcode2Update() {}
