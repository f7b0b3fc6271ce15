// Shader programs: source text from the data files, compiled by the shader runtime.
#include "ogl/shader.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "app/core/file.h"
#include "platform/cg/cg.h"

namespace {
// The runtime's error count when the error state was last cleared.
int errorsAtReset = 0;
// Shared by all shaders: while nonzero, Bind and Unbind do nothing.
int suppressBinding = 0;
}  // namespace

// The runtime counts its errors itself: the flag is raised by any error since the last reset.
int cgErrorFlag() { return cglErrorCount() != errorsAtReset ? 1 : 0; }
int cgErrorCount() { return cglErrorCount(); }

// Moves the baseline up to the present count instead of zeroing the count, so cgErrorCount keeps
// growing over the whole run.
void cgResetErrorState()
{
  errorsAtReset = cglErrorCount();
  cglGetError();
}

CQX3Shader::CQX3Shader() = default;

// A failed load is not reported here; callers find out through IsLoaded.
CQX3Shader::CQX3Shader(const char* file, int kind) : CQX3Shader() { Load(file, kind); }

CQX3Shader::~CQX3Shader() = default;

// Each shader object has its own context, made on first use. The result is also 1 when vertex
// programs are unavailable and no context was made, so 1 alone does not prove there is one.
int CQX3Shader::InitContext()
{
  if (cglIsContext(m_context) || !GLEW_ARB_vertex_program)
    return 1;
  m_context = cglCreateContext();
  if (!m_context)
    return 0;
  m_vertexProfile = cglGetLatestProfile(CGL_VERTEX);
  m_fragmentProfile = cglGetLatestProfile(CGL_FRAGMENT);
  return 1;
}

// Reads "fx\\shaders\\" + file and compiles it as a program of the kind (1 vertex, else fragment).
void CQX3Shader::Load(const char* file, int kind)
{
  // The old handle is dropped, not destroyed, so a loaded shader needs Release first. From here on
  // every early return leaves the shader unloaded.
  m_program = 0;
  if (!cglIsContext(m_context) && !InitContext())
    return;
  if (!file)
    return;
  char path[FILE_PATH_MAX];
  int n = snprintf(path, sizeof path, "fx\\shaders\\%s", file);
  // A path that does not fit is refused, as a shortened one could name another file.
  if (n < 0 || n >= int(sizeof path))
    return;
  int f = fileOpen(path);
  if (f < 0)
    return;
  // Seeking to the end yields the file's length; the second seek goes back for the read.
  int length = fileSeek(f, 0, SEEK_END);
  fileSeek(f, 0, SEEK_SET);
  if (length < 0) {
    fileClose(f);
    return;
  }
  // One byte more than the file, for the terminating zero the compiler's source string needs.
  char* text = static_cast<char*>(calloc(size_t(length) + 1, 1));
  if (!text) {
    fileClose(f);
    return;
  }
  int got = length > 0 ? fileRead(f, text, length) : 0;
  // Ends the text where the read stopped: if 60 of 100 bytes arrive, text[60] is the end. A failed
  // read gives an empty source.
  text[got > 0 ? got : 0] = 0;
  fileClose(f);
  m_profile = kind == VERTEX ? m_vertexProfile : m_fragmentProfile;
  m_program = cglCreateProgram(m_context, text, m_profile);
  free(text);
  if (!cglIsProgram(m_program)) {
    // The failure's own error is consumed here, so the next load does not fail for it.
    errorsAtReset = cglErrorCount();
    m_program = 0;
  } else {
    // The flag compares process-wide counts, so an error counted since the last reset rejects the
    // program even if it arose before this load. With a baseline of 3 and a count of 4, the
    // program is destroyed and the baseline becomes 4.
    if (cgErrorFlag()) {
      errorsAtReset = cglErrorCount();
      cglDestroyProgram(m_program);
      m_program = 0;
    } else {
      // Set only on success and cut to 31 characters, so after a failed load the name is still
      // that of the last program that loaded.
      snprintf(m_name, sizeof m_name, "%s", file);
    }
  }
}

bool CQX3Shader::IsLoaded() const { return cglIsProgram(m_program); }

// May be called repeatedly, since the handle is zeroed. The context is kept for the next Load.
void CQX3Shader::Release()
{
  if (cglIsProgram(m_program))
    cglDestroyProgram(m_program);
  m_program = 0;
}

void CQX3Shader::Bind()
{
  if (suppressBinding)
    return;
  cglEnableProfile(m_profile);
  cglBindProgram(m_program);
}

// Disables the profile but does not unbind the program. The suppress flag should have the same
// value as at Bind, or the profile stays enabled.
void CQX3Shader::Unbind()
{
  if (!suppressBinding)
    cglDisableProfile(m_profile);
}

void CQX3Shader::SuppressBinding(int flag) { suppressBinding = flag; }

void CQX3Shader::SetModelViewProjMatrix(const char* name)
{
  cglSetStateMatrixParameter(cglGetNamedParameter(m_program, name), CGL_MODELVIEW_PROJECTION,
                             CGL_MATRIX_IDENTITY);
}

void CQX3Shader::SetTextureMatrixParameter(const char* name)
{
  cglSetStateMatrixParameter(cglGetNamedParameter(m_program, name), CGL_TEXTURE, CGL_MATRIX_IDENTITY);
}

void CQX3Shader::SetModelViewMatrix(const char* name)
{
  cglSetStateMatrixParameter(cglGetNamedParameter(m_program, name), CGL_MODELVIEW, CGL_MATRIX_IDENTITY);
}

// The inverse transpose is the matrix that keeps normals perpendicular to surfaces under uneven
// scaling.
void CQX3Shader::SetModelViewInverseTransposeMatrix(const char* name)
{
  cglSetStateMatrixParameter(cglGetNamedParameter(m_program, name), CGL_MODELVIEW,
                             CGL_MATRIX_INVERSE_TRANSPOSE);
}

void CQX3Shader::SetMatrixParameter(const char* name, const float* m)
{
  cglSetMatrixParameterfr(cglGetNamedParameter(m_program, name), m);
}

void CQX3Shader::GetMatrixParameter(const char* name, float* m)
{
  cglGetMatrixParameterfr(cglGetNamedParameter(m_program, name), m);
}

// The parameter is looked up by name on every call, so nothing has to be refreshed after a reload.
void CQX3Shader::SetParameter4f(const char* name, float x, float y, float z, float w)
{
  cglSetParameter4f(cglGetNamedParameter(m_program, name), x, y, z, w);
}

void CQX3Shader::SetParameter4fv(const char* name, const float* v)
{
  SetParameter4f(name, v[0], v[1], v[2], v[3]);
}

void CQX3Shader::SetParameterPoint(const char* name, const float* v)
{
  // w is 1 so that a matrix's translation applies to the point.
  SetParameter4f(name, v[0], v[1], v[2], 1.0f);
}

void CQX3Shader::SetParameter4x(const char* name, float x) { SetParameter4f(name, x, x, x, x); }

// Red is the lowest byte and alpha the highest, each scaled to 0..1: 0x80FF4000 gives red 0, green
// 64/255 (about 0.25), blue 1 and alpha 128/255 (about 0.5).
void CQX3Shader::SetParameterColor(const char* name, piRGBA c)
{
  SetParameter4f(name, float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                 float((c >> 16) & 0xFF) / 255.0f, float((c >> 24) & 0xFF) / 255.0f);
}

void CQX3Shader::SetParameter3f(const char* name, float x, float y, float z)
{
  cglSetParameter3f(cglGetNamedParameter(m_program, name), x, y, z);
}

void CQX3Shader::SetParameter3fv(const char* name, const float* v) { SetParameter3f(name, v[0], v[1], v[2]); }

void CQX3Shader::SetParameter3fvAlt(const char* name, const float* v) { SetParameter3fv(name, v); }

void CQX3Shader::SetParameter2f(const char* name, float x, float y)
{
  cglSetParameter2f(cglGetNamedParameter(m_program, name), x, y);
}

void CQX3Shader::SetParameter1f(const char* name, float x)
{
  cglSetParameter1f(cglGetNamedParameter(m_program, name), x);
}

void CQX3Shader::SetTextureParameter(const char* name, int texture)
{
  TEXTURE* t = piGetTexture(texture);
  // When piGetTexture returns null the parameter keeps its earlier texture.
  if (t)
    SetTextureParameterName(name, t->glName);
}

// Takes a GL texture name rather than an engine index, which is how the filter passes hand over
// render target textures.
void CQX3Shader::SetTextureParameterName(const char* name, unsigned glTexture)
{
  cglSetTextureParameter(cglGetNamedParameter(m_program, name), glTexture);
}

void CQX3Shader::EnableTextureParameter(const char* name)
{
  cglEnableTextureParameter(cglGetNamedParameter(m_program, name));
}

// Counterpart of EnableTextureParameter; the filter calls it after drawing, while the program is
// still bound.
void CQX3Shader::DisableTextureParameter(const char* name)
{
  cglDisableTextureParameter(cglGetNamedParameter(m_program, name));
}
