// The radial clutter's object and its two data files: the picture rectangles and the pictures'
// move flags. Kept apart from the drawing, the pool and the ground probes, so that a program that
// only reads the files links none of the renderer's and the terrain's code.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/file.h"
#include "app/core/xmlloader.h"
#include "sky/radclutter.h"

namespace {

// Reads one whole line into out (at most cap bytes kept, the rest of a longer line is dropped so
// it can never be taken for a line of its own); false at the end of the file.
bool readLine(int handle, std::string& out, size_t cap) {
  out.clear();
  char piece[80];
  bool any = false;
  for (;;) {
    int n = fileGets(handle, piece, sizeof piece);
    if (n <= 0) return any;
    any = true;
    size_t len = strnlen(piece, sizeof piece);
    if (out.size() < cap) out.append(piece, std::min(len, cap - out.size()));
    // A length + 1 result means a terminator ended the line; a shorter one means more follows.
    if (size_t(n) == len + 1) return true;
    if (len + 1 < sizeof piece) return true;  // the file ended inside the line
  }
}

}  // namespace

CRadClutter::CRadClutter() {
  for (int i = 0; i < 16; ++i) m_billboard[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

CRadClutter::~CRadClutter() { delete[] m_items; }

int CRadClutter::ReadRectangles(const char* name) {
  int handle = fileOpen(name);
  if (handle < 0) {
    printf("[Clutter] \"%s\" cannot be opened\n", name);
    return -1;
  }
  int count = 0;
  bool inComment = false;
  std::string line;
  while (count < kPictures && readLine(handle, line, 1024)) {
    if (inComment) {
      if (line.find("*/") != std::string::npos) inComment = false;
      continue;
    }
    if (line.empty() || line[0] == '\r' || line.compare(0, 2, "//") == 0) continue;
    if (line.compare(0, 2, "/*") == 0) {
      inComment = line.find("*/") == std::string::npos;
      continue;
    }
    float s0, t0, s1, t1;
    if (sscanf(line.c_str(), "%f %f %f %f", &s0, &t0, &s1, &t1) != 4) continue;
    float* r = m_rects[count++];
    r[0] = s0;
    r[1] = 1.0f - t0;
    r[2] = s1;
    r[3] = 1.0f - t1;
  }
  fileClose(handle);
  return count;
}

void CRadClutter::ReadProperties(const char* name) {
  if (!fileExists(name)) return;
  xmlDocPtr doc = xmlloader_detail::parse(name, XMLLOADER_DEFAULT_OPTIONS);
  if (doc == nullptr) return;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root && strcmp(reinterpret_cast<const char*>(root->name), "PROPERTIES") == 0) {
    for (xmlNodePtr p = root->children; p; p = p->next) {
      if (p->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(p->name), "PICTURE") != 0) continue;
      xmlChar* attr = xmlGetProp(p, reinterpret_cast<const xmlChar*>("NAME"));
      if (attr == nullptr) continue;
      long number = atol(reinterpret_cast<const char*>(attr));
      xmlFree(attr);
      if (number < 1 || number > kPictures) continue;  // only pictures 1..16 exist
      for (xmlNodePtr m = p->children; m; m = m->next) {
        if (m->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(m->name), "MOVE") != 0) continue;
        xmlChar* text = xmlNodeGetContent(m);
        m_move[number - 1] = text ? int(atol(reinterpret_cast<const char*>(text))) : 0;
        if (text) xmlFree(text);
      }
    }
  }
  xmlloader_detail::release(&doc);
}
