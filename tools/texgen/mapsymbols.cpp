// The strategic map's symbol sheets: white signs with a black rim on magenta (transparent), so
// the layers tint them with their colours. Rows run bottom first, as the files store them and the
// textures read them: v grows upwards, and an arrow pointing "up" in the picture points to +v,
// the map's north.
//   ui/textures/mapvehicles.bmp  64 x 64, a 4 x 4 grid of 16 x 16 cells named by their lower-left
//                                texture coordinate: (0, 0.75) air, (0.25, 0.75) sea, (0.5, 0.75)
//                                gun, (0.75, 0.75) danger, (0, 0.5) armour, (0.25, 0.5) any other
//                                unit, (0.5, 0.5) truck, (0.75, 0.5) unknown, (0, 0.25) mortar
//   ui/textures/waypoint.bmp     32 x 32, a ring round a dot (drawn whole)
//   ui/textures/marker.bmp       32 x 32, a cross in a diamond (drawn whole)
//   ui/textures/navring.bmp      128 x 128, a thin ring
//   ui/textures/navarrow.bmp     16 x 16, the player's arrow pointing up, filled (drawn at about
//                                its own size, so its black rim stays)
//   ui/textures/navhome.bmp      32 x 32, a chevron pointing up
//   ui/textures/compass.bmp      128 x 128, the HUD compass's card: a ring with a tick every 30
//                                degrees, long ones at the four cardinal points, an arrowhead and
//                                the letter N at north (up)
#include "mapsymbols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/texfixture.h"

namespace {

// Pixels of a sheet, (0, 0) at the bottom left; every pixel magenta, white or black.
class Sheet {
 public:
  Sheet(int width, int height) : width_(width), height_(height), ink_(size_t(width * height), 0) {}

  // Inks the pixels of the rectangle (x0, y0)-(x1, y1) (in pixels, centre sampling) that the
  // shape covers; the shape takes coordinates relative to the rectangle, 0 to 1 each way.
  void Draw(int x0, int y0, int x1, int y1, const std::function<bool(double, double)>& shape) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (shape((x + 0.5 - x0) / (x1 - x0), (y + 0.5 - y0) / (y1 - y0)))
          ink_[size_t(y * width_ + x)] = 1;
  }

  // Inks only the shape's edge: the pixels it covers next to one (of the four around) it does not.
  void DrawEdge(int x0, int y0, int x1, int y1, const std::function<bool(double, double)>& shape) {
    const double w = x1 - x0, h = y1 - y0;
    auto covers = [&](int x, int y) { return shape((x + 0.5 - x0) / w, (y + 0.5 - y0) / h); };
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (covers(x, y) && !(covers(x - 1, y) && covers(x + 1, y) && covers(x, y - 1) && covers(x, y + 1)))
          ink_[size_t(y * width_ + x)] = 1;
  }

  // The bytes of the BMP: ink white, its 4-neighbours black, the rest magenta.
  std::string Bmp() const {
    std::vector<uint8_t> bgr;
    bgr.reserve(ink_.size() * 3);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        if (Inked(x, y))
          bgr.insert(bgr.end(), {255, 255, 255});
        else if (Inked(x - 1, y) || Inked(x + 1, y) || Inked(x, y - 1) || Inked(x, y + 1))
          bgr.insert(bgr.end(), {0, 0, 0});
        else
          bgr.insert(bgr.end(), {255, 0, 255});
      }
    return qx3test::bmp24(width_, height_, bgr);
  }

 private:
  bool Inked(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && ink_[size_t(y * width_ + x)] != 0;
  }
  int width_, height_;
  std::vector<uint8_t> ink_;
};

// Shapes over the unit square, (0.5, 0.5) its centre.
double distance(double x, double y) { return std::hypot(x - 0.5, y - 0.5); }
bool disc(double x, double y, double r) { return distance(x, y) <= r; }
bool ring(double x, double y, double inner, double outer) {
  const double d = distance(x, y);
  return d >= inner && d <= outer;
}
bool box(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}
// Inside the triangle (ax, ay), (bx, by), (cx, cy), either winding.
bool triangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
  auto side = [&](double px, double py, double qx, double qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
  const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// Within `half` of the segment (ax, ay)-(bx, by).
bool stroke(double x, double y, double ax, double ay, double bx, double by, double half) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - ax - t * dx, y - ay - t * dy) <= half;
}

// The compass card: as it turns with the view, its marks show which way the player faces.
bool compassCard(double x, double y) {
  if (ring(x, y, 0.45, 0.48)) return true;
  // A tick every 30 degrees in from the ring, the four cardinal ones twice as long and wider.
  const double d = distance(x, y);
  const double bearing = std::atan2(x - 0.5, y - 0.5) * 180 / 3.14159265358979323846;  // 0 up, clockwise
  const double off = std::remainder(bearing, 30.0), cardinal = std::remainder(bearing, 90.0);
  const bool major = std::fabs(cardinal) < 15;
  const double width = (major ? 0.022 : 0.012) / std::max(d, 0.01) * 180 / 3.14159265358979323846;
  if (std::fabs(off) <= width && d <= 0.46 && d >= (major ? 0.31 : 0.38)) return true;
  // North: an arrowhead inside the ring and the letter N below it.
  if (triangle(x, y, 0.5, 0.79, 0.42, 0.67, 0.58, 0.67)) return true;
  const double h = 0.018;
  return stroke(x, y, 0.43, 0.44, 0.43, 0.6, h) || stroke(x, y, 0.57, 0.44, 0.57, 0.6, h) ||
         stroke(x, y, 0.43, 0.6, 0.57, 0.44, h);
}

// One cell of the vehicle sheet: its lower-left texture coordinate and its sign.
struct VehicleCell {
  double u, v;
  std::function<bool(double, double)> sign;
};

std::string vehicleSheet() {
  const VehicleCell cells[] = {
      // Air: fuselage, wings and tail.
      {0, 0.75, [](double x, double y) {
         return box(x, y, 0.42, 0.12, 0.58, 0.88) || box(x, y, 0.1, 0.5, 0.9, 0.66) ||
                box(x, y, 0.3, 0.12, 0.7, 0.24);
       }},
      // Sea: a hull under a bridge.
      {0.25, 0.75, [](double x, double y) {
         return triangle(x, y, 0.08, 0.5, 0.92, 0.5, 0.25, 0.22) ||
                triangle(x, y, 0.92, 0.5, 0.75, 0.22, 0.25, 0.22) || box(x, y, 0.4, 0.5, 0.62, 0.72);
       }},
      // Gun: a wheel and a barrel.
      {0.5, 0.75, [](double x, double y) { return disc(x, y, 0.22) || box(x, y, 0.45, 0.5, 0.55, 0.92); }},
      // Danger: a triangle.
      {0.75, 0.75, [](double x, double y) { return triangle(x, y, 0.5, 0.9, 0.1, 0.15, 0.9, 0.15); }},
      // Armour: a hull with a turret and a barrel.
      {0, 0.5, [](double x, double y) {
         return box(x, y, 0.12, 0.2, 0.88, 0.55) || disc(x, y + 0.12, 0.16) ||
                box(x, y, 0.46, 0.55, 0.56, 0.92);
       }},
      // Any other unit: a diamond.
      {0.25, 0.5, [](double x, double y) { return std::fabs(x - 0.5) + std::fabs(y - 0.5) <= 0.4; }},
      // Truck: cab and bed on two wheels.
      {0.5, 0.5, [](double x, double y) {
         return box(x, y, 0.1, 0.35, 0.65, 0.7) || box(x, y, 0.65, 0.35, 0.9, 0.58) ||
                disc(x + 0.22, y + 0.2, 0.1) || disc(x - 0.22, y + 0.2, 0.1);
       }},
      // Unknown: a hollow square.
      {0.75, 0.5, [](double x, double y) {
         return box(x, y, 0.15, 0.15, 0.85, 0.85) && !box(x, y, 0.32, 0.32, 0.68, 0.68);
       }},
      // Mortar: a disc.
      {0, 0.25, [](double x, double y) { return disc(x, y, 0.36); }},
  };
  constexpr int kSize = 64, kCell = 16;
  Sheet sheet(kSize, kSize);
  for (const VehicleCell& c : cells) {
    const int x0 = int(c.u * kSize), y0 = int(c.v * kSize);
    // One pixel of each cell's edge stays clear for the rim, and no sign bleeds into the next cell.
    sheet.Draw(x0 + 1, y0 + 1, x0 + kCell - 1, y0 + kCell - 1, c.sign);
  }
  return sheet.Bmp();
}

// A whole-texture sign of `side` pixels with a clear pixel round it: the shape filled, or only its
// edge.
std::string sign(int side, const std::function<bool(double, double)>& shape, bool edgeOnly = false) {
  Sheet sheet(side, side);
  if (edgeOnly)
    sheet.DrawEdge(1, 1, side - 1, side - 1, shape);
  else
    sheet.Draw(1, 1, side - 1, side - 1, shape);
  return sheet.Bmp();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> mapSymbolSheets() {
  return {
      {"ui/textures/mapvehicles.bmp", vehicleSheet()},
      {"ui/textures/waypoint.bmp",
       sign(32, [](double x, double y) { return ring(x, y, 0.3, 0.46) || disc(x, y, 0.14); })},
      {"ui/textures/marker.bmp",
       sign(32, [](double x, double y) {
         const double d = std::fabs(x - 0.5) + std::fabs(y - 0.5);
         return (d >= 0.34 && d <= 0.48) || box(x, y, 0.44, 0.2, 0.56, 0.8) || box(x, y, 0.2, 0.44, 0.8, 0.56);
       })},
      // The ring is drawn large round the player: a thin line, so the symbols of the players
      // around him show through. His arrow is as small as a town's symbol and filled, so it reads
      // on any ground.
      {"ui/textures/navring.bmp", sign(128, [](double x, double y) { return ring(x, y, 0.46, 0.48); })},
      {"ui/textures/compass.bmp", sign(128, compassCard)},
      {"ui/textures/navarrow.bmp",
       sign(16,
            [](double x, double y) {
              return triangle(x, y, 0.5, 0.92, 0.12, 0.08, 0.5, 0.3) ||
                     triangle(x, y, 0.5, 0.92, 0.5, 0.3, 0.88, 0.08);
            })},
      {"ui/textures/navhome.bmp",
       sign(32, [](double x, double y) {
         return triangle(x, y, 0.5, 0.92, 0.1, 0.5, 0.9, 0.5) || box(x, y, 0.36, 0.1, 0.64, 0.5);
       })},
  };
}
