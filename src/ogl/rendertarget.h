// The render target (one framebuffer object with colour textures attached one at a time, depth
// renderbuffers and depth-only framebuffers for shadow textures) and the post-render filter
// that blurs the finished frame through it.
#pragma once

#include <map>
#include <vector>

class CQX3Shader;

struct fbotexture {
  unsigned name;
  int width;
  int height;
  unsigned attachment;  // GL_COLOR_ATTACHMENT0_EXT
  unsigned target;
  unsigned attachedTarget;  // the target, or the cube face last attached
};

class CFbo {
public:
  // Supported when framebuffer objects and fragment programs are reported and a framebuffer
  // name could be made.
  CFbo();
  virtual ~CFbo();

  // 1-based index of the new texture, or -1 on a GL error.
  int AddTexture(int minFilter, int magFilter, int internalFormat, unsigned format, unsigned type,
                 unsigned target, int width, int height);
  int AddCubeTexture(int minFilter, int magFilter, int internalFormat, unsigned format, unsigned type,
                     int width, int height);
  // 1-based index, or 0 when bits <= 0 or no name was made.
  int AddDepthBuffer(int width, int height, int bits);
  unsigned AddShadowFramebuffer(unsigned depthTexture);
  int Bind(int colour, int depth);
  int BindCubeFace(int colour, int depth, int face);
  int BindFramebuffer(unsigned name);
  bool IsComplete() const;
  void Unbind();
  void Release();

  bool IsSupported() const { return m_supported; }
  bool IsBound() const { return m_bound; }
  int GetCurrentColour() const { return m_current; }
  const std::vector<fbotexture>& GetTextures() const { return m_textures; }

private:
  int bind(int colour, int depth, int face);
  void detachColour();

  unsigned m_framebuffer = 0;
  bool m_supported = false;
  bool m_bound = false;
  int m_current = 0;
  std::vector<fbotexture> m_textures;
  std::vector<unsigned> m_depthBuffers;
  std::map<unsigned, unsigned> m_shadowFramebuffers;
};

// The render target instance (null until the filter set-up made it).
CFbo* piGetRenderTarget();
int piIsRenderTargetSupported();
// Makes the instance when there is none (the water set-up and tests); the instance.
CFbo* piCreateRenderTarget();

// Post-render filter.
int oglPostFilterInit();
int piApplyPostFilter();
int piSetPostFilterEffect(float a, float b, float c, float d);
// The effect vector the final pass receives.
void postFilterGetEffect(float out[4]);
int piGetPostFilterTexture(unsigned* name, unsigned* target);
void postFilterToggle();
void postFilterLoadVertexShader(int i);
void postFilterLoadFragmentShader(int i);
void postFilterDrawQuad(float s, float t);
// Whether the filter is set up and on; its screen texture size and rectangle mode.
int postFilterIsActive();
void postFilterGetScreenSize(int* width, int* height, int* rectangleMode);
// Releases the filter and the render target (a new GL context starts without them).
void postFilterReset();
