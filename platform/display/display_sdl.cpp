// The display provider over SDL's video subsystem. The subsystem is brought up on first use;
// without a display server every query fails.
#include "platform/display/display.h"

#include <SDL.h>

namespace {

class SdlDisplayProvider final : public DisplayProvider {
public:
    int displayCount() override
    {
        if (!ready())
            return -1;
        int n = SDL_GetNumVideoDisplays();
        return n < 0 ? -1 : n;
    }

    // Each display gets its own bit, as a display mask of the windowing layer expects.
    uint32_t openGLDisplayMask(int i) override
    {
        return (i >= 0 && i < 32) ? (1u << i) : 0u;
    }

    bool displayModes(int i, std::vector<DisplayModeInfo>& out) override
    {
        if (!ready() || i < 0 || i >= SDL_GetNumVideoDisplays())
            return false;
        int n = SDL_GetNumDisplayModes(i);
        if (n < 1)
            return false;
        for (int k = 0; k < n; ++k) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(i, k, &mode) != 0)
                continue;
            DisplayModeInfo info;
            info.width = mode.w;
            info.height = mode.h;
            info.bitsPerPixel = int(SDL_BITSPERPIXEL(mode.format));
            info.refreshRate = mode.refresh_rate;
            out.push_back(info);
        }
        return true;
    }

private:
    bool ready()
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            return true;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
};

SdlDisplayProvider gSdlProvider;
DisplayProvider* gProvider = nullptr;

} // namespace

DisplayProvider& displayProvider()
{
    return gProvider ? *gProvider : gSdlProvider;
}

void displaySetProvider(DisplayProvider* provider)
{
    gProvider = provider;
}
