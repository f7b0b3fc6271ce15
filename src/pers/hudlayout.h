// The HUD layout log's memory: which layouts of the shown panels have been told, so that a panel
// that fits itself to changing text (the game info's frame rate, say) is not told again each time
// its text flips it between the same few widths.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

struct persHudPanelPlace {
  std::string id;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // left, bottom, right, top in screen pixels
};

class persHudLayoutLog {
 public:
  // The panels shown now, in a fixed order, on a screen of the given size: the layout line to log
  // (" id left bottom right top;" for each panel; "" for none), or nothing when it tells nothing new. Panels that each
  // keep one of their upright edges and one of their level ones are fitting their text: a layout
  // reached that way is told once until the layout really changes (panels shown or hidden, a panel
  // moved, the screen's size), which is always told.
  std::optional<std::string> Next(const std::vector<persHudPanelPlace>& shown, float screenWidth,
                                  float screenHeight);

 private:
  std::vector<persHudPanelPlace> last_;
  float width_ = 0, height_ = 0;
  std::set<std::string> told_;  // the layouts told since the last real change
};
