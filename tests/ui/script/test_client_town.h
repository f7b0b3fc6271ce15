// A town for the client object's tests: a control point at supercell 0, 0 with buildings linked to
// it, loaded into the strategic database through the fixture loader.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "support/stratfixture.h"
#include "trn/trn.h"

namespace clienttest {

// Loads a cell of one control point at supercell 0, 0; the control point, or null when the
// database did not take it.
inline StratDB::StratObject* loadTownCell(const qx3test::SdmCell& cell)
{
  qx3test::stratFixtureInstall({{{0, 0}, qx3test::sdmCellBytes(cell)}});
  StratDB::EnsureSupercell(0, 0);
  std::vector<StratDB::StratObject*> cps;
  StratDB::GetAllCPs(cps);
  return cps.size() == 1 ? cps[0] : nullptr;
}

// Loads control point `cpId` ("town") and the buildings (type, model name; ids from 10 on) linked
// to it; the control point, or null when the database did not take it.
inline StratDB::StratObject* loadTown(uint16_t cpId, std::initializer_list<std::pair<int, const char*>> buildings)
{
  qx3test::SdmCell cell;
  qx3test::SdmCP cp;
  cp.id = cpId;
  cp.name = cp.filename = "town";
  cell.cps.push_back(cp);
  uint16_t id = 10;
  for (const auto& [type, file] : buildings) {
    qx3test::SdmBuilding b;
    b.id = id++;
    b.type = uint8_t(type);
    b.parentId = cpId, b.parentClass = CLASS_CP, b.parentType = 1;
    b.name = b.filename = file;
    cell.buildings.push_back(b);
  }
  return loadTownCell(cell);
}

// Empties the database and removes the loader.
inline void unloadTown()
{
  StratDB::SetSupercellLoader(nullptr);
  StratDB::Clear();
}

}  // namespace clienttest
