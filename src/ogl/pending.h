// What the device, texture and post-render code call in other graphics parts: the DDS layer, the
// texture cache, and the render target with its post-render filter (rendertarget.cpp).
#pragma once

#include "ogl/dds.h"       // ddsUploadDeferred, ddsReleaseTexture
#include "ogl/texcache.h"  // texcacheForget

// Sets the post-render filter up; 1 when it is ready.
int oglPostFilterInit();
// Whether the render target (framebuffer objects) can be used.
int piIsRenderTargetSupported();
