// The render target over EXT_framebuffer_object, and the post-render filter: the frame is
// copied into a screen texture, shrunk to half size, blurred across and down at quarter size,
// and combined with the unfiltered frame, the fog colour and the effect vector on the screen.
#include "ogl/rendertarget.h"

#include <GL/glew.h>

#include <cstdio>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "ogl/oglstate.h"
#include "ogl/pi.h"
#include "ogl/shader.h"

namespace {

// Owns one framebuffer object whose colour textures, depth buffers and shadow framebuffers are
// added first and then attached by 1-based index, and runs the post-render filter on top of it.
// Set-up makes the instance, the eight programs, a screen texture and three smaller colour
// textures. Each frame the finished picture is copied into the screen texture and sent through the
// first three passes, every one reading what the step before it wrote, and the last pass draws to
// the window. The instance and the filter state are shared by the free functions here, and the GL
// calls need a current context.
CFbo* instance = nullptr;

// State of the filter between set-up and reset. The arrays are indexed by pass: 0 shrinks, 1 and 2
// blur, 3 combines on the screen.
struct PostFilter {
  bool active = false;
  // Also the first index into the file name tables, so it must be settled before programs are
  // loaded.
  bool rectangleMode = false;
  unsigned screenTexture = 0;
  unsigned target = GL_TEXTURE_2D;
  // Size of the screen texture, which can exceed the screen when it was rounded up to powers of
  // two.
  int width = 0, height = 0;
  float effect[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CQX3Shader vertex[4];
  CQX3Shader fragment[4];
};

PostFilter filter;

// First index is rectangleMode (0 or 1), second is the pass.
const char* const kVertexFiles[2][4] = {
    {"filter\\shrink_v.cg", "filter\\filterx_v.cg", "filter\\filtery_v.cg", "filter\\final_v.cg"},
    {"filter\\rect\\shrink_v.cg", "filter\\rect\\filterx_v.cg", "filter\\rect\\filtery_v.cg",
     "filter\\rect\\final_v.cg"}};
const char* const kFragmentFiles[2][4] = {
    {"filter\\shrink_f.cg", "filter\\filterx_f.cg", "filter\\filtery_f.cg", "filter\\final_f.cg"},
    {"filter\\rect\\shrink_f.cg", "filter\\rect\\filterx_f.cg", "filter\\rect\\filtery_f.cg",
     "filter\\rect\\final_f.cg"}};

void clearErrors()
{
  // GL can hold several error flags and returns one per call, hence the loop. A leftover error
  // would otherwise make defineTexture reject a good texture.
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Smallest power of two not below n: 768 gives 1024, 1024 stays 1024, and zero or less gives 1.
// The bound at 1 << 30 keeps the shift from overflowing.
int nextPowerOfTwo(int n)
{
  int p = 1;
  while (p < n && p < (1 << 30))
    p <<= 1;
  return p;
}

// Saved binding of a target on the active unit, put back when the scope ends.
class BindingGuard {
public:
  explicit BindingGuard(GLenum target) : target_(target)
  {
    GLenum query = target == GL_TEXTURE_RECTANGLE_ARB  ? GL_TEXTURE_BINDING_RECTANGLE_ARB
                   : target == GL_TEXTURE_CUBE_MAP     ? GL_TEXTURE_BINDING_CUBE_MAP
                                                       : GL_TEXTURE_BINDING_2D;
    glGetIntegerv(query, &previous_);
  }
  // Acts on whichever unit is active at this moment, so the active unit must not change during the
  // guard's life.
  ~BindingGuard() { glBindTexture(target_, GLuint(previous_)); }

private:
  GLenum target_;
  GLint previous_ = 0;
};

}  // namespace

// ---- CFbo -----------------------------------------------------------------------------------

CFbo::CFbo()
{
  m_supported = GLEW_EXT_framebuffer_object && GLEW_ARB_fragment_program;
  if (m_supported) {
    glGenFramebuffersEXT(1, &m_framebuffer);
    if (m_framebuffer == 0)
      m_supported = false;
  }
}

CFbo::~CFbo() = default;

namespace {

// Makes and binds a texture of the target with clamped wrapping and the filters, defines every
// face (one for plain targets) and returns its name, or 0 on a GL error (the texture deleted).
GLuint defineTexture(GLenum target, GLint wrap, int minFilter, int magFilter, int internalFormat,
                     unsigned format, unsigned type, int width, int height)
{
  // Ensures that the error test further down sees only errors raised in this function.
  clearErrors();
  glEnable(target);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
  OglUnpackAlignment rows(1, 1);
  if (target == GL_TEXTURE_CUBE_MAP) {
    // Set before the faces are defined, because the mipmaps are generated when the base level is
    // specified.
    glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    for (int face = 0; face < 6; face++)
      glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, internalFormat, width, height, 0,
                   format, type, nullptr);
  } else {
    // The null data only reserves storage; the contents are undefined until something is copied or
    // rendered in.
    glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, nullptr);
  }
  bool failed = glGetError() != GL_NO_ERROR;
  // The target ends up disabled on the active unit, and the new texture stays bound; the callers'
  // BindingGuard puts the earlier binding back.
  glDisable(target);
  if (failed) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return name;
}

}  // namespace

// A size of zero or less also gives -1. The index is the place in m_textures plus one, and entries
// are only removed all together by Release, so it holds until then. A failed call uses up no
// index.
int CFbo::AddTexture(int minFilter, int magFilter, int internalFormat, unsigned format, unsigned type,
                     unsigned target, int width, int height)
{
  if (width <= 0 || height <= 0)
    return -1;
  BindingGuard keep(target);
  GLuint name = defineTexture(target, GL_CLAMP, minFilter, magFilter, internalFormat, format, type,
                              width, height);
  if (!name)
    return -1;
  m_textures.push_back({name, width, height, GL_COLOR_ATTACHMENT0_EXT, target, target});
  return int(m_textures.size());
}

// GL requires square cube faces, so unequal width and height raise an error and end in -1. Cube
// textures share the numbering of the plain ones.
int CFbo::AddCubeTexture(int minFilter, int magFilter, int internalFormat, unsigned format,
                         unsigned type, int width, int height)
{
  if (width <= 0 || height <= 0)
    return -1;
  BindingGuard keep(GL_TEXTURE_CUBE_MAP);
  GLuint name = defineTexture(GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, minFilter, magFilter,
                              internalFormat, format, type, width, height);
  if (!name)
    return -1;
  // A cube map is attached one face at a time, so attachedTarget starts at the first face rather
  // than at the cube target; bind replaces it with the face really used.
  m_textures.push_back({name, width, height, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_CUBE_MAP,
                        GL_TEXTURE_CUBE_MAP_POSITIVE_X});
  return int(m_textures.size());
}

// The index counts depth buffers separately from textures. EXT_framebuffer_object wants
// attachments of equal size, so a buffer must match the colour texture it is bound with or bind
// fails its completeness check.
int CFbo::AddDepthBuffer(int width, int height, int bits)
{
  if (bits <= 0 || !m_supported)
    return 0;
  GLuint name = 0;
  glGenRenderbuffersEXT(1, &name);
  if (!name)
    return 0;
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
  // Just two depths are chosen from: 16 bits or fewer gives 16, while 17, 24 or 32 gives 24.
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                           width, height);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  m_depthBuffers.push_back(name);
  return int(m_depthBuffers.size());
}

// Returns a GL framebuffer name for BindFramebuffer, not an index. The depth texture remains the
// caller's: Release deletes the framebuffer but not the texture. Completeness is not tested until
// BindFramebuffer.
unsigned CFbo::AddShadowFramebuffer(unsigned depthTexture)
{
  if (!m_supported)
    return 0;
  GLuint name = 0;
  glGenFramebuffersEXT(1, &name);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
  // With no colour attachment the draw and read buffers must be off for the framebuffer to be
  // complete. Both settings belong to the framebuffer object, so the window's are untouched.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // The window framebuffer is now bound, even if m_framebuffer was before, so the next bind has to
  // bind it again.
  m_bound = false;
  m_shadowFramebuffers[name] = depthTexture;
  return name;
}

int CFbo::Bind(int colour, int depth) { return bind(colour, depth, -1); }

int CFbo::BindCubeFace(int colour, int depth, int face)
{
  if (face < 0 || face > 5)
    return 0;
  return bind(colour, depth, face);
}

// Works on the framebuffer bound at the moment, so it must run before framebuffer 0 is bound. It
// detaches through attachedTarget, since a cube texture was attached by face; with no valid
// current texture it clears the first colour attachment.
void CFbo::detachColour()
{
  if (m_current >= 1 && m_current <= int(m_textures.size())) {
    const fbotexture& t = m_textures[size_t(m_current - 1)];
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, t.attachment, t.attachedTarget, 0, 0);
  } else {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
  }
}

// Attaches colour texture c (a cube face when face >= 0) and depth buffer d and binds.
int CFbo::bind(int c, int d, int face)
{
  if (!m_supported)
    return 0;
  // Neither a colour texture nor a depth buffer means going back to the window, which counts as
  // success.
  if (c < 1 && d < 1) {
    Unbind();
    return 1;
  }
  if (c > int(m_textures.size()) || d > int(m_depthBuffers.size()))
    return 0;
  fbotexture* t = c >= 1 ? &m_textures[size_t(c - 1)] : nullptr;
  if (!m_bound) {
    if (t) {
      // A texture must not be sampled while it is rendered to, so the target is unbound on the
      // active unit first.
      glBindTexture(t->target, 0);
      oglForgetActiveUnit();  // the stage cache would otherwise skip the next bind there
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    m_bound = true;
  }
  unsigned attached = 0;
  if (t) {
    attached = face >= 0 ? unsigned(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : t->target;
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, t->attachment, attached, t->name, 0);
  } else {
    detachColour();
  }
  // A negative d removes the depth buffer, 0 leaves the attachment as it was, and 1 or more
  // attaches that buffer and clears it. The filter passes use -1.
  if (d < 0) {
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
  } else if (d >= 1) {
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 m_depthBuffers[size_t(d - 1)]);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // An unusable combination falls back to the window framebuffer and returns 0, so callers must
  // test the result before drawing.
  if (!IsComplete()) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    m_bound = false;
    return 0;
  }
  m_current = c;
  // The viewport follows the texture; Unbind sets it back to the screen size.
  if (t) {
    t->attachedTarget = attached;
    glViewport(0, 0, t->width, t->height);
  }
  return 1;
}

// Leaves m_bound, m_current and the viewport alone: the caller sets the viewport and returns to
// the window with name 0, because Unbind does nothing while m_bound is false.
int CFbo::BindFramebuffer(unsigned name)
{
  if (!m_supported)
    return 0;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
  if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return 0;
  }
  return 1;
}

bool CFbo::IsComplete() const
{
  return m_supported && glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void CFbo::Unbind()
{
  if (!m_supported || !m_bound)
    return;
  // Detaching comes before binding 0, as both calls change the framebuffer that is bound.
  detachColour();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  m_bound = false;
  glViewport(0, 0, piGetScreenWidth(), piGetScreenHeight());
}

// Deletes the GL objects, which the destructor does not, so it must run before the instance is
// deleted. Afterwards m_supported is false and Bind returns 0; only a new CFbo renders again.
void CFbo::Release()
{
  if (m_bound)
    Unbind();
  for (const fbotexture& t : m_textures)
    glDeleteTextures(1, &t.name);
  m_textures.clear();
  if (!m_depthBuffers.empty())
    glDeleteRenderbuffersEXT(GLsizei(m_depthBuffers.size()), m_depthBuffers.data());
  m_depthBuffers.clear();
  for (const auto& [fb, tex] : m_shadowFramebuffers)
    glDeleteFramebuffersEXT(1, &fb);
  m_shadowFramebuffers.clear();
  if (m_framebuffer)
    glDeleteFramebuffersEXT(1, &m_framebuffer);
  m_framebuffer = 0;
  m_current = 0;
  m_supported = false;
}

CFbo* piGetRenderTarget() { return instance; }

CFbo* piCreateRenderTarget()
{
  if (!instance)
    instance = new CFbo();
  return instance;
}

int piIsRenderTargetSupported() { return instance && instance->IsSupported(); }

// ---- post-render filter ---------------------------------------------------------------------

void postFilterLoadVertexShader(int i)
{
  if (i < 0 || i > 3)
    return;
  // Load sets the program handle to 0 without destroying the old program, so Release has to come
  // first when reloading.
  filter.vertex[i].Release();
  filter.vertex[i].Load(kVertexFiles[filter.rectangleMode][i], CQX3Shader::VERTEX);
}

void postFilterLoadFragmentShader(int i)
{
  if (i < 0 || i > 3)
    return;
  filter.fragment[i].Release();
  filter.fragment[i].Load(kFragmentFiles[filter.rectangleMode][i], CQX3Shader::FRAGMENT);
}

int oglPostFilterInit()
{
  // Made before the setting is tested, so the instance exists for other users even when the filter
  // is off and 0 is returned.
  piCreateRenderTarget();
  if (!instance->IsSupported() || !engConfig.postRenderFilter)
    return 0;
  int w = piGetScreenWidth(), h = piGetScreenHeight();
  filter.target = GL_TEXTURE_2D;
  filter.rectangleMode = false;
  // Without free texture sizes, rectangle textures are preferred since they keep the exact screen
  // size; failing that, the size is rounded up, 1024 x 768 becoming 1024 x 1024.
  if (!GLEW_ARB_texture_non_power_of_two) {
    if (GLEW_NV_texture_rectangle || GLEW_ARB_texture_rectangle || GLEW_EXT_texture_rectangle) {
      filter.target = GL_TEXTURE_RECTANGLE_ARB;
      filter.rectangleMode = true;
    } else {
      w = nextPowerOfTwo(w);
      h = nextPowerOfTwo(h);
    }
  }
  filter.width = w;
  filter.height = h;
  for (int i = 0; i < 4; i++) {
    postFilterLoadVertexShader(i);
    postFilterLoadFragmentShader(i);
  }
  {
    BindingGuard keep(filter.target);
    if (filter.screenTexture)
      glDeleteTextures(1, &filter.screenTexture);
    filter.screenTexture = defineTexture(filter.target, GL_CLAMP, GL_LINEAR, GL_LINEAR, GL_RGBA8,
                                         GL_RGBA, GL_UNSIGNED_BYTE, w, h);
  }
  // For 1024 x 768 these are 512 x 384 and twice 256 x 192. Two quarter-size textures are needed
  // because the second blur cannot read the one it writes. piApplyPostFilter addresses them as 1,
  // 2 and 3, so they must be the first textures added to the instance.
  int a = instance->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, filter.target,
                               w / 2, h / 2);
  int b = instance->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, filter.target,
                               w / 4, h / 4);
  int c = instance->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, filter.target,
                               w / 4, h / 4);
  // Program loading is not counted here; piApplyPostFilter tests the programs each time.
  filter.active = filter.screenTexture && a != -1 && b != -1 && c != -1;
  return filter.active ? 1 : 0;
}

// With identity matrices the corners at -1 and 1 cover the whole viewport; s and t are the texture
// coordinates of the far corner.
void postFilterDrawQuad(float s, float t)
{
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(s, 0);
  glVertex2f(1, -1);
  glTexCoord2f(s, t);
  glVertex2f(1, 1);
  glTexCoord2f(0, t);
  glVertex2f(-1, 1);
  glEnd();
}

namespace {

// One pass of the filter: programs i read the named samplers, the quad is drawn, and the
// samplers and programs are switched off again.
void filterPass(int i, unsigned src, unsigned base, bool final, float s, float t)
{
  CQX3Shader& v = filter.vertex[i];
  CQX3Shader& f = filter.fragment[i];
  v.Bind();
  f.Bind();
  // Only the last pass has a base texture; 0 means the pass has no such sampler.
  if (base) {
    f.SetTextureParameterName("base", base);
    f.EnableTextureParameter("base");
  }
  f.SetTextureParameterName("src", src);
  f.EnableTextureParameter("src");
  if (final) {
    f.SetParameterColor("fogcolor", piGetRenderState(PI_RS_FOGCOLOR));
    f.SetParameter4fv("effect", filter.effect);
  }
  postFilterDrawQuad(s, t);
  f.DisableTextureParameter("src");
  if (base)
    f.DisableTextureParameter("base");
  f.Unbind();
  v.Unbind();
}

}  // namespace

// Returns 1 whether or not anything was drawn, so the result does not tell if the filter ran.
int piApplyPostFilter()
{
  if (!piIsRenderTargetSupported() || !filter.active || !engConfig.postRenderFilter)
    return 1;
  for (int i = 0; i < 4; i++)
    if (!filter.vertex[i].IsLoaded() || !filter.fragment[i].IsLoaded())
      return 1;
  const std::vector<fbotexture>& rt = instance->GetTextures();
  if (rt.size() < 3)
    return 1;
  int w = piGetScreenWidth(), h = piGetScreenHeight();
  {
    BindingGuard keep(filter.target);
    glBindTexture(filter.target, filter.screenTexture);
    // The copy is cut to the texture's size, because GL rejects a region reaching outside it, as
    // could happen if the screen has grown since set-up.
    glCopyTexSubImage2D(filter.target, 0, 0, 0, 0, 0, w < filter.width ? w : filter.width,
                        h < filter.height ? h : filter.height);
  }
  // The old values are read before the three states are set to 0, and put back after the last
  // pass.
  uint32_t saved[3] = {piGetRenderState(7), piGetRenderState(27), piGetRenderState(137)};
  piSetRenderState(7, 0);
  piSetRenderState(27, 0);
  piSetRenderState(137, 0);
  piBeginScene();
  // The quad faces the viewer whatever the scene's culling; GL state changed here is restored.
  GLboolean culling = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Rectangle textures are addressed in texels, the others from 0 to 1.
  float s = filter.rectangleMode ? float(filter.width) : 1.0f;
  float t = filter.rectangleMode ? float(filter.height) : 1.0f;
  // A pass is skipped when its target cannot be bound, since the window would then be bound and
  // the quad would land on the screen.
  if (instance->Bind(1, -1))
    filterPass(0, filter.screenTexture, 0, false, s, t);
  if (instance->Bind(2, -1))
    filterPass(1, rt[0].name, 0, false, s, t);
  if (instance->Bind(3, -1))
    filterPass(2, rt[1].name, 0, false, s, t);
  // Brings back the window and its viewport, so the last pass fills the screen; it also frees
  // texture 3 for reading.
  instance->Unbind();
  filterPass(3, rt[2].name, filter.screenTexture, true, s, t);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  if (culling)
    glEnable(GL_CULL_FACE);
  piSetRenderState(7, saved[0]);
  piSetRenderState(27, saved[1]);
  piSetRenderState(137, saved[2]);
  return 1;
}

int piSetPostFilterEffect(float a, float b, float c, float d)
{
  filter.effect[0] = a;
  filter.effect[1] = b;
  filter.effect[2] = c;
  filter.effect[3] = d;
  return 1;
}

void postFilterGetEffect(float out[4])
{
  for (int i = 0; i < 4; i++)
    out[i] = filter.effect[i];
}

// Gives name 0 while the filter is not running, but the target in any case. Either pointer may be
// null.
int piGetPostFilterTexture(unsigned* name, unsigned* target)
{
  if (name)
    *name = piIsRenderTargetSupported() && filter.active && engConfig.postRenderFilter
                ? filter.screenTexture
                : 0;
  if (target)
    *target = filter.target;
  return 1;
}

void postFilterToggle()
{
  // The filter turns on only when its set-up ran (screen texture made).
  if (piIsRenderTargetSupported() && engConfig.postRenderFilter && filter.screenTexture)
    filter.active = !filter.active;
  // Shown even when the conditions above left the state as it was.
  chatWideFull(filter.active ? L"Post filter is ON" : L"Post filter is OFF");
}

int postFilterIsActive() { return filter.active ? 1 : 0; }

void postFilterGetScreenSize(int* width, int* height, int* rectangleMode)
{
  if (width)
    *width = filter.width;
  if (height)
    *height = filter.height;
  if (rectangleMode)
    *rectangleMode = filter.rectangleMode ? 1 : 0;
}

// Needs the GL context that owns the objects to be current. Pointers obtained earlier from
// piGetRenderTarget are invalid afterwards, and oglPostFilterInit must run before the filter can
// work again.
void postFilterReset()
{
  for (int i = 0; i < 4; i++) {
    filter.vertex[i].Release();
    filter.fragment[i].Release();
  }
  if (filter.screenTexture)
    glDeleteTextures(1, &filter.screenTexture);
  filter.screenTexture = 0;
  filter.active = false;
  filter.width = filter.height = 0;
  for (float& e : filter.effect)
    e = 1.0f;
  if (instance) {
    instance->Release();
    delete instance;
    instance = nullptr;
  }
}
