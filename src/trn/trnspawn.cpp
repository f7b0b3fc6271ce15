// The spawn-building name set of the terrain: the model names of the buildings that
// "terrain/xml/spawn.xml" lists. The game's offline spawn falls back to such a building when a
// strategic object has no spawn building of the vehicle's class.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "app/file.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

// Model names are at most 32 characters in the strategic database; longer ones name nothing.
constexpr size_t kNameMax = 32;

std::set<std::string>& spawnNames() {
  static std::set<std::string> names;
  return names;
}

bool named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

}  // namespace

int trncdReadSpawnNames(const char* path) {
  spawnNames().clear();
  if (!path) return 0;
  fileRegisterXmlInput();
  xmlDoc* doc = xmlReadFile(path, nullptr, XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                               XML_PARSE_NOWARNING);
  if (doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root && named(root, "SPAWNER")) {
      for (xmlNode* b = root->children; b; b = b->next) {
        if (!named(b, "building")) continue;
        xmlChar* name = xmlGetProp(b, BAD_CAST "name");
        if (!name) continue;
        const size_t length = std::strlen(reinterpret_cast<const char*>(name));
        if (length > 0 && length <= kNameMax)
          spawnNames().insert(reinterpret_cast<const char*>(name));
        else
          std::fprintf(stderr, "trncd: spawn building name of %zu characters in %s skipped\n", length, path);
        xmlFree(name);
      }
    } else {
      std::fprintf(stderr, "trncd: %s has no SPAWNER root; no spawn buildings\n", path);
    }
    xmlFreeDoc(doc);
  }
  fileReleaseXmlInput();
  return int(spawnNames().size());
}

void trncdForgetSpawnNames() { spawnNames().clear(); }

int trncdIsFlagObjectName(const char* name) {
  return name && *name && spawnNames().count(name) ? 1 : 0;
}
