// What the device, texture and post-render code call in other graphics parts: the DDS layer and
// the texture cache (built), and the render target and post-render filter, whose least behaviour
// lives in src/pending/ogl.cpp until they are built.
#pragma once

#include "ogl/dds.h"       // ddsUploadDeferred, ddsReleaseTexture
#include "ogl/texcache.h"  // texcacheForget

// Sets the post-render filter up; 1 when it is ready.
int oglPostFilterInit();
// Whether the render target (framebuffer objects) can be used.
int piIsRenderTargetSupported();
