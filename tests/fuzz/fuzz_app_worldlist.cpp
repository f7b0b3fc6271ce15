// Fuzzes the world list reader with the world-script commands: the input is "trelkWor.csv" of a
// scratch data folder that borrows the demo data's weapon tables (models and textures are missing
// there). The object store and the lights run without a drawing context.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/file.h"
#include "app/worldlist.h"
#include "ob/ob.h"
#include "str/str.h"
#include "trn/trn.h"
#include "weap/weap.h"

#ifndef QX3_DEMO_DATA_DIR
#define QX3_DEMO_DATA_DIR "data/demo"
#endif

namespace {

// Frees every record on one of the store's chains (both directions from its anchor).
void freeChain(OBJECT* anchor)
{
  while (anchor->next && obFreeObject(anchor->next)) {
  }
  while (anchor->prev && obFreeObject(anchor->prev)) {
  }
}

// Puts the world back as the set-up left it, so that every input starts alike and leaves nothing
// behind (what an input leaves would be scanned by the leak check after every later input): the
// objects its rows made, their pooled names and registered models, and its lights.
void resetWorld()
{
  OBJECT* main = nullptr;
  obGetMainList(&main);
  freeChain(main);
  freeChain(obGetTopmostList());
  obMgrReset();
  strpoolClear();
  // An empty light table again (its flare bitmaps are missing here, so nothing else goes).
  piLIGHT* lights = nullptr;
  if (obLightGetAll(&lights) > 0)
    obLightInit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-wor-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
      folder = made;
    // The link's target is absolute: a relative one would be read from the scratch folder. The
    // demo data is found from the environment, else from the source tree.
    const char* demo = getenv("QX3_DATA_DIR");
    std::error_code ec;
    std::filesystem::path tables = std::filesystem::absolute(
        std::filesystem::path(demo && *demo ? demo : QX3_DEMO_DATA_DIR) / "Data" / "th_trelk", ec);
    std::filesystem::create_directory_symlink(tables, folder + "/th_trelk", ec);
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((folder + "/").c_str());
    obStoreInit();
    obLightInit();
    // The weapon tables are the world's, not the input's: read once.
    weapLoadWeaponLists("/th_trelk/weapon/");
    atexit([] {
      std::error_code e;
      std::filesystem::remove_all(folder, e);
    });
  }
  if (size > (1u << 18))
    return 0;
  std::ofstream(folder + "/trelkWor.csv", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  // Each input is read into empty tables: rows of earlier inputs would pile up otherwise.
  parseWorClear();
  parseWorRead("trelkWor.csv", trnWorldScriptCommands);
  for (int i = -1; i <= parseWorBuildingCount(); ++i)
    parseWorGetBuilding(i);
  parseWorFindCp("cp_ashford");
  resetWorld();
  return 0;
}
