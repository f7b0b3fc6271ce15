// The map script objects' operations on the client's waypoint list and the layer configuration.
#include "map/mapscript.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "kaui/src/FileAccess.h"
#include "map/frontend.h"

namespace {

// Null until the client and its class data exist. Otherwise this is the client's own list, not a
// copy.
std::vector<Waypoint>* waypointList() {
  qx3::Client* c = GameClient::Instance();
  return c && c->GetClassData() ? &c->GetClassData()->waypoints : nullptr;
}

// Compares encoded names. Without a list no handle counts as used, so the search then ends at
// number 1.
bool handleUsed(uint64_t code) {
  if (const std::vector<Waypoint>* list = waypointList())
    for (const Waypoint& w : *list)
      if (w.firstName == code)
        return true;
  return false;
}

// The in-memory file operations as libxml2 input callbacks.
int matchAll(const char*) { return 1; }
// The file handle itself travels as libxml2's context pointer, and null tells libxml2 that the
// open failed.
void* openMemory(const char* name) {
  const kaui::FileHandle h = kaui::MemoryFileOps.openRead(name);
  return kaui::FileHandleFailed(h) ? nullptr : reinterpret_cast<void*>(h);
}
int readMemory(void* context, char* buffer, int length) {
  return kaui::MemoryFileOps.read(reinterpret_cast<kaui::FileHandle>(context), buffer, length);
}
int closeMemory(void* context) {
  kaui::MemoryFileOps.close(reinterpret_cast<kaui::FileHandle>(context));
  return 0;
}

}  // namespace

// Tries the numbers upwards, so gaps are filled: with R1 and R3 in use the result is R2. 0 means
// that all 999999 numbers are taken.
uint64_t mapNextFreeHandle(char letter) {
  for (int n = 1; n < 1000000; ++n) {
    char text[31];
    std::snprintf(text, sizeof text, "%c%d", letter, n);
    const uint64_t code = nameEncode(text);
    if (!handleUsed(code))
      return code;
  }
  return 0;
}

std::string mapGetNextHandle(const char* kind) {
  if (!kind)
    return "";
  char letter = 0;
  if (!std::strcmp(kind, "rally"))
    letter = 'R';
  else if (!std::strcmp(kind, "attack"))
    letter = 'A';
  else if (!std::strcmp(kind, "mortar"))
    letter = 'M';
  // An unknown kind leaves the letter at 0 and gives an empty string, which addWaypoint takes as
  // no handle.
  if (!letter)
    return "";
  const char* text = nameToNarrow(mapNextFreeHandle(letter));
  return text ? text : "";
}

void mapApproveReports() {
  std::vector<Waypoint>* list = waypointList();
  if (!list)
    return;
  unsigned number = 1;
  const char* first = nameToNarrow(mapNextFreeHandle('C'));
  if (!first || std::sscanf(first, "C%u", &number) != 1)
    number = 1;
  // Handles and copies are gathered first, because deleting or adding inside the loop could change
  // the list it is walking.
  std::vector<uint64_t> old;
  std::vector<Waypoint> copies;
  for (const Waypoint& w : *list) {
    // Only kind 3, a contact report, that is both local (flag) and shared (present) is renamed.
    if (w.kind != 3 || !w.flag || !w.present)
      continue;
    // Room for the C, the ten digits of the largest 32-bit number and the terminator.
    char handle[13];
    std::snprintf(handle, sizeof handle, "C%u", number++);
    Waypoint copy(1, nameEncode(handle), w.secondName, w.kind, w.value, w.x, w.y, w.time,
                  w.label);
    old.push_back(w.firstName);
    copies.push_back(copy);
  }
  // Not null here, since waypointList found a list through this same client.
  qx3::Client* c = GameClient::Instance();
  for (uint64_t handle : old)
    c->DeleteWaypoint(handle);
  for (const Waypoint& w : copies)
    c->AddWaypoint(w);
}

void mapAddLayerText(SuperCellMapView* view, const char* text) {
  if (!view || !text)
    return;
  static const char kName[] = "mapview.addlayer";
  kaui::RegisterMemoryFile(kName, text, int32_t(std::strlen(text)));
  // Pushed on top of the file layer's own callbacks and popped alone afterwards, so those stay.
  const int pushed = xmlRegisterInputCallbacks(matchAll, openMemory, readMemory, closeMemory);
  // libxml2 asks the callbacks registered last first, and matchAll accepts every name, so an
  // external DTD is also looked for among the memory files first. With the recover option,
  // malformed text can still yield a document.
  if (xmlDocPtr doc = xmlReadFile(kName, nullptr, XML_PARSE_RECOVER | XML_PARSE_DTDLOAD)) {
    if (xmlNodePtr root = xmlDocGetRootElement(doc))
      uiMapAddLayer(view, root);
    // The tree is freed right after uiMapAddLayer returns, so a layer must not keep pointers into
    // it.
    xmlFreeDoc(doc);
  }
  // A negative result means nothing was registered, and popping then would remove someone else's
  // callbacks.
  if (pushed >= 0)
    xmlPopInputCallbacks();
  kaui::UnregisterMemoryFile(kName);
}

const char* mapStratTypeName(int objectClass, int type) {
  static const char* const kCP[] = {"none", "generic", "small", "medium", "large", "bridge"};
  static const char* const kFacility[] = {"none",     "city",     "factory",  "base",
                                          "depot",    "omt",      "shipyard", "firebase",
                                          "airbase",  "armybase", "navalbase"};
  // Class 1 with type 5 gives "bridge" and with type 6 an empty string. jsStratObject still
  // defines "strattype" for an empty string, but not for null.
  if (objectClass == 1)
    return type >= 0 && type < 6 ? kCP[type] : "";
  if (objectClass == 2)
    return type >= 0 && type < 11 ? kFacility[type] : "";
  return nullptr;
}
