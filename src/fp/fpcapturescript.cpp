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
  // The name is the server's: it goes into a script string, so quotes, backslashes and controls
  // are escaped (and it cannot end the string early).
  std::string quoted;
  for (const char* c = name ? name : ""; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (*c == '\'' || *c == '\\' || *c == '"') {
      quoted += '\\';
      quoted += *c;
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      quoted += hex;
    } else {
      quoted += *c;
    }
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "',%u,%u)", option, mode);
  char head[48];
  std::snprintf(head, sizeof head, "updateCaptureProgress(%f,'", progress);
  // At most 127 characters: a long name is cut, never the call's end (nor an escape halfway).
  const size_t room = 127 - std::strlen(head) - std::strlen(tail);
  if (quoted.size() > room) {
    quoted.resize(room);
    size_t backslashes = 0;
    for (size_t i = quoted.size(); i > 0 && quoted[i - 1] == '\\'; --i) ++backslashes;
    if (backslashes % 2) quoted.pop_back();
    const size_t escape = quoted.rfind("\\x");
    if (escape != std::string::npos && escape + 4 > quoted.size()) quoted.resize(escape);
  }
  return std::string(head) + quoted + tail;
}

