// The loading screen's bitmaps (loaded as files: the interface atlases come later in start-up):
//   ui/textures/loadbar.bmp   8 x 8, the progress bar's green fill
//   ui/textures/loadback.bmp  8 x 8, the bar's dark grey background
#include "loadingtex.h"

#include "support/texfixture.h"

std::vector<std::pair<std::string, std::string>> loadingScreenFiles()
{
  return {{"ui/textures/loadbar.bmp", qx3test::bmp24Solid(8, 8, 40, 200, 60)},
          {"ui/textures/loadback.bmp", qx3test::bmp24Solid(8, 8, 48, 48, 48)}};
}
