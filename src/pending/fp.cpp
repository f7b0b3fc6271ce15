// Infantry: the soldier's frame, resupply and table contact are not built yet.
#include "fp/fp.h"

// No soldier: the frame's stages go on.
int fpFPSFrame() { return 1; }
void fpFPSResupply(const wchar_t* supplier) {}
void fpFPSSetTableContact(const CLIENT_TABLE_CONTACT& reply) {}
