// Include and variant expansion of the vehicle database: turns the index "vehicles.xml" into one
// document in which every "vehicle" element carries all attributes and children of its type.
// Every file is read whole through the file interface as "vehicles/" + name (bounded in size)
// and parsed from memory, recovering what it can; no DTD or external entity is fetched.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/core/file.h"
#include "veh/vehtypedb.h"

namespace {

std::string slashes(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The folder of a path: the text before its last '/', empty when there is none.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Reads one XML file of the vehicle folder with the expansion's parser context (one for all its
// files: setting a context up costs more than parsing a small file); null when it is missing,
// too big or unparsable.
static xmlDoc* readVehicleXml(xmlParserCtxt* ctxt, const std::string& name) {
  const std::string path = "vehicles/" + name;
  std::string own;
  const std::string* bytes = ctxt ? vehDataFileText(path, VEH_MAX_XML_BYTES, &own) : nullptr;
  if (!bytes) return nullptr;
  const int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes->data(), int(bytes->size()), path.c_str(), nullptr, options);
  if (doc && !xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  if (!doc) printf("[vehExpandTypes] %s does not parse\n", path.c_str());
  return doc;
}

namespace {

// The files of one expansion, each read and parsed once however many vehicles name it (the
// variants of a family share its file and its mass file). Only read from: copies go into the index.
class ParsedFiles {
 public:
  explicit ParsedFiles(xmlParserCtxt* ctxt) : ctxt_(ctxt) {}
  ParsedFiles(const ParsedFiles&) = delete;
  ParsedFiles& operator=(const ParsedFiles&) = delete;
  ~ParsedFiles() {
    for (auto& [name, doc] : docs_)
      if (doc) xmlFreeDoc(doc);
  }
  // Null (remembered) when the file is missing, too big or unparsable.
  xmlDoc* get(const std::string& name) {
    auto it = docs_.find(name);
    if (it != docs_.end()) return it->second;
    xmlDoc* doc = readVehicleXml(ctxt_, name);
    docs_.emplace(name, doc);
    return doc;
  }

 private:
  xmlParserCtxt* ctxt_;
  std::map<std::string, xmlDoc*> docs_;
};

// The parser context of one expansion; the documents it made keep its dictionary as long as
// they need it.
struct Context {
  xmlParserCtxt* ctxt = xmlNewParserCtxt();
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    if (ctxt) xmlFreeParserCtxt(ctxt);
  }
};

// Copies every attribute of from except "id" onto to, replacing those of the same name.
void copyAttributes(xmlNode* from, xmlNode* to) {
  for (xmlAttr* a = from->properties; a; a = a->next) {
    if (!a->name || std::strcmp(reinterpret_cast<const char*>(a->name), "id") == 0) continue;
    xmlChar* value = xmlNodeListGetString(from->doc, a->children, 1);
    xmlSetProp(to, a->name, value ? value : reinterpret_cast<const xmlChar*>(""));
    xmlFree(value);
  }
}

void appendCopy(xmlNode* node, xmlNode* under) {
  xmlNode* copy = xmlDocCopyNode(node, under->doc, 1);
  if (copy && !xmlAddChild(under, copy)) xmlFreeNode(copy);
}

struct Expansion {
  xmlNode* target;   // the index element being filled
  ParsedFiles* files;
  int depth = 0;     // nesting of groups and mass files, bounded against include loops
  int massFiles = 0;  // mass files read for this element, bounded against include fans
  bool refused = false;

  bool enter(const std::string& what) {
    if (depth >= VEH_MAX_EXPAND_DEPTH) {
      if (!refused)
        printf("[vehExpandTypes] includes nested deeper than %d at %s (an include loop?); the rest is left out\n",
               int(VEH_MAX_EXPAND_DEPTH), what.c_str());
      refused = true;
      return false;
    }
    ++depth;
    return true;
  }

  // The children of a variant (or of a group include): includes are resolved, other elements
  // are appended as deep copies.
  void children(xmlNode* parent, const std::string& folder) {
    if (!enter(folder)) return;
    for (xmlNode* c = parent->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (vehIsElement(c, "include"))
        include(c, folder);
      else
        appendCopy(c, target);
    }
    --depth;
  }

  void include(xmlNode* inc, const std::string& folder) {
    const char* file = vehAttr(inc, "file");
    if (!file) {
      children(inc, folder);
      return;
    }
    const std::string name = slashes(file);
    // A name beginning with '/' starts at the vehicle folder, as does any name of a file whose
    // own folder is the vehicle folder itself.
    const std::string path = !name.empty() && name[0] == '/' ? name.substr(1) : folder.empty() ? name : folder + "/" + name;
    if (path.find(".mass.xml") != std::string::npos && massFiles >= VEH_MAX_EXPAND_FILES) {
      if (massFiles++ == VEH_MAX_EXPAND_FILES)
        printf("[vehExpandTypes] more than %d mass files for one vehicle; the rest is left out\n",
               int(VEH_MAX_EXPAND_FILES));
      return;
    }
    if (path.find(".mass.xml") != std::string::npos && enter(path)) {
      ++massFiles;
      xmlDoc* mass = files->get(path);
      xmlNode* root = mass ? xmlDocGetRootElement(mass) : nullptr;
      if (root) {
        if (vehIsElement(root, "include") && !vehAttr(root, "file"))
          children(root, folderOf(path));
        else
          appendCopy(root, target);
      }
      --depth;
      if (root) return;
    }
    appendCopy(inc, target);
  }
};

}  // namespace

xmlDoc* vehExpandTypes(const char* indexName) {
  Context context;
  xmlDoc* doc = readVehicleXml(context.ctxt, indexName ? indexName : "");
  if (!doc) return nullptr;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!vehIsElement(root, "vehicles")) return doc;
  ParsedFiles files(context.ctxt);
  for (xmlNode* entry = root->children; entry; entry = entry->next) {
    const char* file = vehIsElement(entry, "vehicle") ? vehAttr(entry, "file") : nullptr;
    if (!file) continue;
    const std::string path = slashes(file);
    xmlDoc* vehicleDoc = files.get(path);
    if (!vehicleDoc) {
      printf("[vehExpandTypes] vehicle file %s is missing or unreadable\n", path.c_str());
      continue;
    }
    const char* id = vehAttr(entry, "id");
    xmlNode* vroot = xmlDocGetRootElement(vehicleDoc);
    if (id && vehIsElement(vroot, "vehicle")) {
      copyAttributes(vroot, entry);
      Expansion expansion{entry, &files};
      const std::string folder = folderOf(path);
      for (xmlNode* c = vroot->children; c; c = c->next)
        if (vehIsElement(c, "include")) expansion.include(c, folder);
      for (xmlNode* c = vroot->children; c; c = c->next) {
        const char* variant = vehIsElement(c, "variant") ? vehAttr(c, "id") : nullptr;
        if (!variant || std::strcmp(variant, id) != 0) continue;
        copyAttributes(c, entry);
        expansion.children(c, folder);
      }
    }
  }
  return doc;
}
