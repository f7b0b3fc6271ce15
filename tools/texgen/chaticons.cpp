// The chat icon sheet "ui/uidata/chat/commicons3": a 64 x 64 24-bit BMP of 64 icons of 8 x 8
// texels, row by row from the top left, each a coloured square in a magenta frame (magenta is
// transparent, so the texel at (0, 0) is clear), and its ".uv" file with one
// "umin vmin umax vmax" line per icon (v upwards, as the texture's rows run bottom first).
#include "chaticons.h"

#include <cstdio>

#include "support/texfixture.h"

namespace {

constexpr int kSide = 64;
constexpr int kIcon = 8;
constexpr int kPerRow = kSide / kIcon;

// A colour per icon: hues around the wheel, two brightness steps.
void iconColour(int icon, uint8_t rgb[3])
{
  static const uint8_t kHues[8][3] = {{230, 60, 50},  {240, 160, 40}, {230, 220, 60}, {80, 200, 70},
                                      {60, 190, 200}, {70, 110, 230}, {160, 80, 220}, {220, 90, 170}};
  const uint8_t* h = kHues[icon % 8];
  const bool dark = (icon / 8) % 2 == 1;
  for (int i = 0; i < 3; i++)
    rgb[i] = uint8_t(dark ? h[i] * 2 / 3 : h[i]);
}

std::string sheetBMP()
{
  // Rows bottom first, as the file stores them; icon rows counted from the top.
  std::vector<uint8_t> bgr(size_t(kSide * kSide * 3));
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      const int top = kSide - 1 - y;
      const int icon = (top / kIcon) * kPerRow + x / kIcon;
      const int ix = x % kIcon, iy = top % kIcon;
      uint8_t rgb[3] = {255, 0, 255};
      if (ix > 0 && ix < kIcon - 1 && iy > 0 && iy < kIcon - 1)
        iconColour(icon, rgb);
      uint8_t* p = &bgr[size_t((y * kSide + x) * 3)];
      p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
    }
  return qx3test::bmp24(kSide, kSide, bgr);
}

std::string sheetUV()
{
  std::string text;
  char line[64];
  const float step = float(kIcon) / float(kSide);
  for (int icon = 0; icon < kPerRow * kPerRow; icon++) {
    // The texture's rows run bottom first: v grows upwards.
    const float u = float(icon % kPerRow) * step, v = 1.0f - float(icon / kPerRow + 1) * step;
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f\n", u, v, u + step, v + step);
    text += line;
  }
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> chatIconFiles()
{
  return {{"ui/uidata/chat/commicons3.bmp", sheetBMP()}, {"ui/uidata/chat/commicons3.uv", sheetUV()}};
}
