// Which crew position may use which vehicle control: the type's ".control" file, read when the
// player takes a seat, and the check the control handlers make against it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <map>
#include <string>

#include "app/core/file.h"
#include "app/core/lessonsink.h"
#include "app/core/localplayer.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "ml/ml.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

namespace {

constexpr int kPositions = 17;
// Permissions by control name: one flag per crew position 0..16.
std::map<std::string, std::array<uint8_t, kPositions>> gAllowed;
// Bound straight to exitHandler in vehanimBindControls, so leaving the vehicle depends on neither
// the action rows nor the control file.
constexpr uint32_t kExitVehicle = 772;

int exitHandler(int value, uint32_t, const imapHandlerInfo*) { return vehmainExitKey(value); }
int positionKeyHandler(int value, uint32_t code, const imapHandlerInfo* info) {
  return crewService().positionKey(value, code, info);
}

}  // namespace

void vehanimResetCockpitControls() { gAllowed.clear(); }

// Rebuilds the permission table from scratch; null or empty text leaves it empty, which denies
// every control.
int vehanimReadControlText(const char* text) {
  gAllowed.clear();
  // No position is selected yet, so control lines ahead of the first valid position line are
  // skipped.
  int position = -1;
  const char* p = text ? text : "";
  while (*p) {
    const char* end = std::strchr(p, '\n');
    std::string line = end ? std::string(p, size_t(end - p)) : std::string(p);
    p = end ? end + 1 : p + line.size();
    if (line.size() > 254) line.resize(254);
    if (line.empty() || line[0] == '#') continue;
    char key[64], value[64];
    // Further words on the line are ignored, and a trailing carriage return falls away as white
    // space.
    if (std::sscanf(line.c_str(), "%63s %63s", key, value) != 2) continue;
    if (std::strcmp(key, "position") == 0) {
      // Positions are numbered 1..17 in the file; others leave the selection unset.
      const int n = std::atoi(value);
      // "17" selects index 16; "18", or a word that atoi reads as 0, gives -1, and the control
      // lines after it are dropped until the next valid position.
      position = n >= 1 && n <= kPositions ? n - 1 : -1;
    } else if (std::strcmp(key, "control") == 0 && position >= 0) {
      // A name seen for the first time gets a zero-filled array, so positions that do not list it
      // stay denied.
      gAllowed[value][size_t(position)] = 1;
    }
  }
  return 0;
}

// A null type leaves the current permissions alone; later failures return 1 with the table already
// cleared, so the previous vehicle's permissions do not carry over.
int vehanimLoadControlFile(vehType* type) {
  if (!type) return 1;
  gAllowed.clear();
  char path[FILE_PATH_MAX];
  if (!type->ControlFile[0] || std::strstr(type->ControlFile, "..") ||
      std::snprintf(path, sizeof path, "vehicles\\%s\\%s", type->Directory, type->ControlFile) >= int(sizeof path))
    return 1;
  const int handle = fileOpen(path);
  if (handle < 0) return 1;
  std::string text;
  char buffer[256];
  while (fileGets(handle, buffer, int(sizeof buffer)) > 0) {
    text += buffer;
    if (text.back() != '\n') text += '\n';
  }
  fileClose(handle);
  return vehanimReadControlText(text.c_str());
}

int vehanimIsControlAllowed(const char* control, int position) {
  if (!control || position < 0 || position >= kPositions) return 0;
  auto it = gAllowed.find(control);
  return it != gAllowed.end() && it->second[size_t(position)] ? 1 : 0;
}

namespace {

// Borrowed, not copied: the rows must outlive their use here and end with a row whose code is 0.
const VEH_CONTROL_ACTION* gActions = nullptr;

}  // namespace

void vehanimSetControlActions(const VEH_CONTROL_ACTION* rows) {
  gActions = rows;
  vehanimBindControls();
}

// Sets pass when the row's handler is to run; otherwise the caller ignores the returned value.
int vehanimControlValue(const VEH_CONTROL_ACTION& row, int value, int position, float ability, int incapacitated,
                        bool* pass) {
  *pass = false;
  if (!vehanimIsControlAllowed(row.name, position) || !row.handler) return value;
  // Mode 1 blocks a press, and every value of a kind 1 row. The other modes force kind 1 to a
  // fixed value that still goes through: in mode 3 an input of 200 becomes 1000.
  if (incapacitated) {
    if (row.mode == 1 && (value == 1 || row.kind == 1)) return value;
    if (row.kind == 1) {
      if (row.mode == 2 || row.mode == 5) value = 0;
      else if (row.mode == 3) value = 1000;
      else if (row.mode == 4) value = -1000;
    }
  }
  // Adding 0.5 before truncating rounds positive values: 333 at ability 0.5 gives 167. A 0 forced
  // above stays 0.
  if (row.mode == 5) value = int(std::trunc(double(value) * ability + 0.5));
  if (row.kind == 0) {
    // Kind 0 acts on the value 1 alone, and its handler is given 0.
    if (value != 1) return value;
    *pass = true;
    return 0;
  }
  *pass = row.kind == 1 || row.kind == 2;
  return value;
}

int vehanimControlHandler(int value, uint32_t code, const imapHandlerInfo* info) {
  if (!gActions) return 0;
  const VEH_CONTROL_ACTION* row = gActions;
  for (; row->code != 0 && row->code != code; ++row) {
  }
  if (row->code == 0) return 0;
  const int position = localPlayer().crewPosition;
  const LocalPlayerCrew& crew = localPlayer().crew;
  bool pass = false;
  const int passed = vehanimControlValue(*row, value, position, crew.controlAbility, crew.unconscious ? 1 : 0, &pass);
  if (!pass) return 0;
  // Posted after the permission check, so a denied or blocked input does not count for a lesson.
  lessonPost(TUT_EVENT_INPUT, {int(code), row->kind == 0 ? 0 : passed});
  row->handler(passed, code, info);
  return 0;
}

int vehanimInitControls() {
  vehanimBindControls();
  return 0;
}

void vehanimBindControls() {
  // Kind 3 rows get no binding, in line with vehanimControlValue, which does not pass them.
  for (const VEH_CONTROL_ACTION* row = gActions; row && row->code != 0; ++row)
    if (row->kind != 3) screensService().bindFunction(row->code, vehanimControlHandler);
  screensService().bindFunction(kExitVehicle, exitHandler);
  // The crew member's look views and mouse look.
  for (uint32_t code = 1792; code <= 1815; ++code) screensService().bindFunction(code, mlLookViewAction);
  screensService().bindFunction(1819, mlToggleMouseLook);
  for (uint32_t code = 1820; code <= 1822; ++code) screensService().bindFunction(code, mlMouseLookAction);
  // The crew-position keys ("positionone" .. "positionten") change the player's seat.
  for (uint32_t code = CREW_POSITION_KEY_FIRST; code <= CREW_POSITION_KEY_FIRST + 9; ++code) screensService().bindFunction(code, positionKeyHandler);
}
