// Fuzzes the strategic reader and the map reader over one input through their callbacks, and
// builds a supercell of the strategic database from what the strategic reader accepts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "trn/trn.h"

namespace {

const uint8_t* gInput;
size_t gInputSize, gAt;

int readBytes(int, void* to, int n)
{
  if (n < 0 || gAt > gInputSize || size_t(n) > gInputSize - gAt)
    return 0;
  memcpy(to, gInput + gAt, size_t(n));
  gAt += size_t(n);
  return n;
}

int skipBytes(int, int n)
{
  if (n < 0)
    return -1;
  gAt += size_t(n);
  return 0;
}

int loader(int, int, SDM_STRAT_DATA* out)
{
  gAt = 0;
  if (sdmSkipGrids(0, readBytes, skipBytes) || sdmSkipObjectSections(0, readBytes, skipBytes))
    return -1;
  return sdmReadStratSection(0, readBytes, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  gInput = data;
  gInputSize = size;
  StratDB::Clear();
  StratDB::SetSupercellLoader(loader);
  StratDB::EnsureSupercell(0, 0);
  std::vector<StratDB::StratObject*> all;
  StratDB::GetAllCPs(all);
  for (StratDB::StratObject* o : all) {
    for (StratDB::StratObject* linked : StratDB::GetLinked(o)) {
      linked->ParentStratObject();
      linked->IsDeepWaterPort();
      linked->GetLinkOrigin();
    }
  }
  StratDB::GetSupercellFacilities(all, 0, 0);
  StratDB::Clear();
  // The map reader's tables (a hundred kilobytes) are made once and emptied for every input.
  static const auto grids = std::make_unique<SDM_GRIDS>();
  static const auto records = std::make_unique<SDM_RECORDS>();
  std::memset(grids.get(), 0, sizeof(SDM_GRIDS));
  std::memset(records.get(), 0, sizeof(SDM_RECORDS));
  gAt = 0;
  if (sdmReadGrids(0, readBytes, grids.get()) == 0)
    sdmReadObjectSections(0, readBytes, records.get());
  return 0;
}
