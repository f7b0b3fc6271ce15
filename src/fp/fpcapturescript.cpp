// The words of the server's table-contact reply as the capture uses them, and the progress call
// of the capture view's script.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/comm.h"
#include "fp/fpsoldier.h"

void fpFPSTableContactWords(const CLIENT_TABLE_CONTACT& reply, uint32_t words[7]) {
  words[0] = reply.flag;
  words[1] = uint32_t(uint16_t(reply.object.x)) | (uint32_t(uint16_t(reply.object.y)) << 16);
  words[2] = uint32_t(reply.object.id) | (uint32_t(reply.object.cls) << 16) | (uint32_t(reply.object.type) << 24);
  words[3] = reply.value;
  words[4] = reply.value16;
  words[5] = reply.small1;
  words[6] = reply.small2;
}

std::string fpFPSCaptureProgressScript(double progress, const char* name, uint32_t option, uint32_t mode) {
  if (!(progress >= 0.0)) progress = 0.0;  // NaN too
  if (progress > 1.0) progress = 1.0;
  char head[48];
  std::snprintf(head, sizeof head, "updateCaptureProgress(%f,'", progress);
  char tail[64];
  std::snprintf(tail, sizeof tail, "',%u,%u)", option, mode);
  // At most 127 characters: a long name is cut between its characters, never inside an escape
  // and never the call's end.
  const size_t room = 127 - std::strlen(head) - std::strlen(tail);
  // The name is the server's: it goes into a script string, so quotes, backslashes and controls
  // are escaped (and it cannot end the string early).
  std::string quoted;
  for (const char* c = name ? name : ""; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    char unit[8];
    if (*c == '\'' || *c == '\\' || *c == '"')
      std::snprintf(unit, sizeof unit, "\\%c", *c);
    else if (u < 0x20 || u == 0x7f)
      std::snprintf(unit, sizeof unit, "\\x%02x", u);
    else
      std::snprintf(unit, sizeof unit, "%c", *c);
    if (quoted.size() + std::strlen(unit) > room) break;
    quoted += unit;
  }
  return std::string(head) + quoted + tail;
}
