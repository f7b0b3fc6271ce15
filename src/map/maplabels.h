// Where the map's labels go in one drawn frame: each label is tried where its symbol puts it, then
// just below its point and just above it; the first place that overlaps no label placed before in
// the frame wins, and a label with no free place is left out at this zoom (zooming in spreads the
// points and brings it back).
#pragma once

#include <vector>

struct MapLabelBox {
  float x0, y0, x1, y1;  // map units; y0 < y1
  bool Overlaps(const MapLabelBox& other) const;
};

class MapLabelPlacer {
 public:
  // A new frame: no label placed yet.
  void Clear() { placed_.clear(); }
  // Keeps a label that never moves (a town's name in its box) so that later labels keep clear of it.
  void Reserve(const MapLabelBox& box) { placed_.push_back(box); }
  // Places `box` (a label at its own place) moved in y by the first of 0, `first` and `second`
  // (below and above its point) that keeps it clear of the labels placed before; that shift, or
  // false when none does (the label is then not drawn).
  bool Place(const MapLabelBox& box, float first, float second, float* dy);
  // Whether a label placed in this frame overlaps `box` (a symbol drawn over it would hide it).
  bool Taken(const MapLabelBox& box) const;

 private:
  std::vector<MapLabelBox> placed_;
};
