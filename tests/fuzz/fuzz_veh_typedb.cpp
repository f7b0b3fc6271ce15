// Fuzzes the vehicle type database: the input is read as a family file with its mass file and each
// of a type's state, hit, turret, loadout and sound files under a fixed index, and then as the
// index "vehicles.xml" itself, in a temporary data folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_files.h"
#include "app/core/file.h"
#include "veh/veh.h"

namespace {

const char kTypedbIndex[] =
    "<vehicles><vehicle id='one' file='t/fuzz.xml'><include file='fuzz.mass.xml'/>"
    "<include file='f.state'/><include file='f.hit'/><include file='f.turret'/><include file='f.loadout'/>"
    "<include file='f.xsound'/></vehicle></vehicles>";

// Two data folders that differ only in their index: "a" has the fixed one, "b" the input (a link to
// it), and b's family folder is a's. The input is written once, and each load points the file
// layer at its folder; made once a process.
const std::string& typedbFolders()
{
  static const std::string root = [] {
    const std::string dir = fuzzfiles::dataFolder("veh");
    if (dir.empty()) std::abort();
    fuzzfiles::writeFile(dir + "/a/vehicles/vehicles.xml", kTypedbIndex, sizeof kTypedbIndex - 1);
    fuzzfiles::writeFile(dir + "/a/vehicles/t/one.txt", "A type of the fixed index.\n");
    fuzzfiles::writeFile(dir + "/b/vehicles/.keep", "");
    if (symlink((dir + "/a/vehicles/t").c_str(), (dir + "/b/vehicles/t").c_str()) != 0) std::abort();
    return dir;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  const std::string& root = typedbFolders();
  // The links to the input are made with the first input; later inputs only rewrite it.
  static const std::string input = [&] {
    fuzzfiles::writeInputAs("veh", "a/vehicles/t/fuzz.xml",
                            {"a/vehicles/t/fuzz.mass.xml", "a/vehicles/t/f.state", "a/vehicles/t/f.hit",
                             "a/vehicles/t/f.turret", "a/vehicles/t/f.loadout", "a/vehicles/t/f.xsound",
                             "b/vehicles/vehicles.xml"},
                            nullptr, 0);
    return root + "/a/vehicles/t/fuzz.xml";
  }();
  static const std::string folderA = root + "/a/", folderB = root + "/b/";
  fuzzfiles::writeFile(input, data, size);
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix(folderA.c_str());
  vehLoadTypes();
  for (int i = 0; i < vehtypeGetCount(); ++i) vehtypeGetByIndex(uint32_t(i));
  fileSetDataPrefix(folderB.c_str());
  vehLoadTypes();
  vehTypeGetById("one");
  return 0;
}
