/*
 * Finds each label its first free spot by testing it against every box kept so far in the frame.
 */
#include "map/maplabels.h"

bool MapLabelBox::Overlaps(const MapLabelBox& other) const {
  // Boxes that only touch, such as y 0 to 10 and y 10 to 20, do not overlap.
  return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
}

bool MapLabelPlacer::Place(const MapLabelBox& box, float first, float second, float* dy) {
  const float shifts[3] = {0.0f, first, second};
  for (float shift : shifts) {
    const MapLabelBox moved{box.x0, box.y0 + shift, box.x1, box.y1 + shift};
    if (!Taken(moved)) {
      placed_.push_back(moved);
      if (dy)
        *dy = shift;
      return true;
    }
  }
  return false;
}

bool MapLabelPlacer::Taken(const MapLabelBox& box) const {
  for (const MapLabelBox& other : placed_)
    if (box.Overlaps(other))
      return true;
  return false;
}
