// The shader runtime over GLSL separable programs and one program pipeline.
#include "platform/cg/cg.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compiles GLSL text into single-stage GL programs and draws with them through one shared program
// pipeline. Integer handles lead to entries in process-wide tables, and a parameter handle also
// carries its program's handle. Creating a program lists its uniforms; binding and enabling each
// record state for one stage, and the pipeline is then updated from both records. Uniform values
// go straight to the GL program, whether or not it is bound, while textures are first recorded and
// reach GL only when enabled. Failures set a shared last error and a running count.
struct Param {
  std::string name;
  GLint location = -1;
  GLenum type = 0;
  int unit = -1;          // samplers: the texture unit they read
  GLuint texture = 0;     // samplers: the texture set for them
  GLint previous = 0;     // samplers: the unit's binding before enabling
};

// A slot of the program table. Destroying the program empties the slot but leaves it in place, so
// later handles keep their meaning.
struct Program {
  GLuint gl = 0;
  int kind = 0;
  bool live = false;
  std::vector<Param> params;
};

// Grows only at the end, and growth can move the entries, so a Program or Param pointer must not
// be kept across cglCreateProgram.
std::vector<Program> programs;  // handle = index + 1
std::vector<bool> contexts;     // handle = index + 1
GLuint pipeline = 0;
// Holds GL program names, not handles. Kinds are 1 and 2, so index 0 stays unused.
GLuint stage[3] = {};           // bound program per kind
bool stageOn[3] = {};
int lastError = CGL_NO_ERROR;
int errorCount = 0;
std::string listing;

// The factor that packs a parameter handle as program handle * 4096 + index + 1. Program 2 with
// index 2 gives 8195; dividing gives 2 again, and the remainder 3 less 1 gives index 2.
constexpr int kParamsPerProgram = 4096;

// Keeps only the newest code, so a second error before cglGetError replaces the first; the count
// still includes both.
void raise(int code)
{
  lastError = code;
  ++errorCount;
}

bool contextReady()
{
  // GLEW fills these flags and function pointers in glewInit, so this stays false until that has
  // run. The entry points are tested as well as the version or extension flag.
  return GLEW_VERSION_2_0 && (GLEW_VERSION_4_1 || GLEW_ARB_separate_shader_objects) &&
         glCreateShaderProgramv && glGenProgramPipelines;
}

// A live program; one whose GL object is gone (its context was destroyed) counts as none.
Program* program(CGLprogram handle)
{
  if (handle < 1 || handle > int(programs.size()) || !programs[size_t(handle - 1)].live)
    return nullptr;
  Program* p = &programs[size_t(handle - 1)];
  // Asks GL itself, so a GL context must be current. Emptying the slot here makes the program's
  // old parameter handles fail the range check in param.
  if (!glIsProgram(p->gl)) {
    p->live = false;
    p->gl = 0;
    p->params.clear();
    return nullptr;
  }
  return p;
}

// The pipeline of the current GL context, made when missing (a new context starts empty).
void ensurePipeline()
{
  // Called before stage state is changed, since the reset below would wipe a value stored earlier.
  if (pipeline && glIsProgramPipeline(pipeline))
    return;
  pipeline = 0;
  // The recorded names belonged to the lost pipeline's context. Enabled flags are dropped too, so
  // after a context change programs must be bound and profiles enabled again.
  for (int k = 0; k < 3; k++) {
    stage[k] = 0;
    stageOn[k] = false;
  }
  glGenProgramPipelines(1, &pipeline);
  // A generated name becomes a pipeline object only once bound. Without this bind,
  // glIsProgramPipeline would deny it on the next call and another would be made.
  glBindProgramPipeline(pipeline);
  glBindProgramPipeline(0);
}

// Unpacks the handle and checks both halves. Handle 0 gives program 0 and index -1, so it raises
// the error like a stale handle does.
Param* param(CGLparameter handle, Program** owner = nullptr)
{
  Program* p = program(handle / kParamsPerProgram);
  int i = handle % kParamsPerProgram - 1;
  if (!p || i < 0 || i >= int(p->params.size())) {
    raise(CGL_INVALID_PARAMETER);
    return nullptr;
  }
  if (owner)
    *owner = p;
  return &p->params[size_t(i)];
}

// Also serves as the test for samplers: 0 means the type gets no texture unit, and the texture
// calls then reject the parameter.
GLenum samplerTarget(GLenum type)
{
  switch (type) {
  case GL_SAMPLER_2D:
  case GL_SAMPLER_2D_SHADOW:
    return GL_TEXTURE_2D;
  case GL_SAMPLER_2D_RECT:
  case GL_SAMPLER_2D_RECT_SHADOW:
    return GL_TEXTURE_RECTANGLE;
  case GL_SAMPLER_CUBE:
    return GL_TEXTURE_CUBE_MAP;
  case GL_SAMPLER_1D:
    return GL_TEXTURE_1D;
  case GL_SAMPLER_3D:
    return GL_TEXTURE_3D;
  default:
    return 0;
  }
}

GLenum bindingOf(GLenum target)
{
  switch (target) {
  case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
  case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
  case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
  case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
  default: return GL_TEXTURE_BINDING_2D;
  }
}

GLbitfield stageBit(int kind) { return kind == CGL_VERTEX ? GL_VERTEX_SHADER_BIT : GL_FRAGMENT_SHADER_BIT; }

// Puts the pipeline's stages in line with the bound and enabled programs.
void applyStages()
{
  // Nothing to update before a pipeline exists; ensurePipeline makes one on the first successful
  // compile.
  if (!pipeline)
    return;
  bool any = false;
  for (int k = CGL_VERTEX; k <= CGL_FRAGMENT; k++) {
    // A stage draws with a program only when it is both bound and enabled. A disabled stage keeps
    // its program recorded, so enabling it again needs no new bind.
    GLuint use = stageOn[k] ? stage[k] : 0;
    glUseProgramStages(pipeline, stageBit(k), use);
    any = any || use;
  }
  // A program made current with glUseProgram takes precedence over a bound pipeline, so it is
  // cleared first. With no stage in use, pipeline 0 is bound and fixed function draws.
  glUseProgram(0);
  glBindProgramPipeline(any ? pipeline : 0);
}

// Reads the program's uniforms and gives its samplers texture units in order.
void readParams(Program& p)
{
  GLint count = 0;
  glGetProgramiv(p.gl, GL_ACTIVE_UNIFORMS, &count);
  int unit = 0;
  // Stops at index 4094, so index + 1 is at most 4095 and cannot spill into the program part of a
  // handle.
  for (GLint i = 0; i < count && i < kParamsPerProgram - 1; i++) {
    char name[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p.gl, GLuint(i), sizeof name, &len, &size, &type, name);
    // Built-in uniforms such as the GL matrices have no location to set, so they are left out of
    // the list.
    if (len <= 0 || strncmp(name, "gl_", 3) == 0)
      continue;
    Param q;
    q.name.assign(name, size_t(len));
    // GL reports an array as "name[0]"; the suffix is cut so callers can look it up as "name". The
    // location query below still uses GL's full spelling.
    if (q.name.size() > 3 && q.name.compare(q.name.size() - 3, 3, "[0]") == 0)
      q.name.resize(q.name.size() - 3);
    q.location = glGetUniformLocation(p.gl, name);
    q.type = type;
    if (samplerTarget(type)) {
      // Units count samplers only and start from 0 in each program: a float, a sampler and another
      // sampler get -1, 0 and 1. The unit is written to the uniform once, here.
      q.unit = unit++;
      glProgramUniform1i(p.gl, q.location, q.unit);
    }
    p.params.push_back(q);
  }
}

}  // namespace

int cglErrorCount() { return errorCount; }

int cglGetError()
{
  int e = lastError;
  lastError = CGL_NO_ERROR;
  return e;
}

// The pointer refers to the shared text, so it holds only until the next cglCreateProgram, which
// clears it.
const char* cglGetLastListing() { return listing.c_str(); }

CGLcontext cglCreateContext()
{
  if (!contextReady()) {
    raise(CGL_UNSUPPORTED);
    return 0;
  }
  contexts.push_back(true);
  return CGLcontext(contexts.size());
}

void cglDestroyContext(CGLcontext context)
{
  // Only the flag is cleared; programs and the pipeline are left as they are, and the handle is
  // not given out again.
  if (cglIsContext(context))
    contexts[size_t(context - 1)] = false;
}

bool cglIsContext(CGLcontext context)
{
  return context >= 1 && context <= int(contexts.size()) && contexts[size_t(context - 1)];
}

int cglGetLatestProfile(int kind)
{
  if ((kind != CGL_VERTEX && kind != CGL_FRAGMENT) || !contextReady())
    return 0;
  return kind;
}

bool cglIsProfileSupported(int profile) { return cglGetLatestProfile(profile) != 0; }

CGLprogram cglCreateProgram(CGLcontext context, const char* source, int profile)
{
  listing.clear();
  if (!cglIsContext(context)) {
    raise(CGL_INVALID_CONTEXT);
    return 0;
  }
  if (!source || !cglIsProfileSupported(profile)) {
    raise(CGL_UNSUPPORTED);
    return 0;
  }
  // Discards GL errors left by earlier calls, so a caller that wants them must read them first.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Compiles and links in one call and marks the program separable, which a pipeline stage
  // requires. A failed compile can still return a program object, hence the separate link check.
  GLuint gl = glCreateShaderProgramv(profile == CGL_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                                     1, &source);
  GLint linked = 0;
  if (gl) {
    glGetProgramiv(gl, GL_LINK_STATUS, &linked);
    GLint logLength = 0;
    glGetProgramiv(gl, GL_INFO_LOG_LENGTH, &logLength);
    // The length includes the closing zero, so 1 means an empty log. The text is kept on success
    // too, so warnings can be read.
    if (logLength > 1) {
      listing.resize(size_t(logLength));
      glGetProgramInfoLog(gl, logLength, nullptr, listing.data());
      listing.resize(strlen(listing.c_str()));
    }
  }
  if (!gl || !linked) {
    if (gl)
      glDeleteProgram(gl);
    printf("Shader program failed to compile: %s\n", listing.c_str());
    raise(CGL_COMPILE_ERROR);
    return 0;
  }
  ensurePipeline();
  Program p;
  p.gl = gl;
  p.kind = profile;
  p.live = true;
  readParams(p);
  // Handles are reused only after every parameter handle of the old program is stale anyway.
  programs.push_back(std::move(p));
  return CGLprogram(programs.size());
}

void cglDestroyProgram(CGLprogram handle)
{
  Program* p = program(handle);
  if (!p) {
    raise(CGL_INVALID_PROGRAM);
    return;
  }
  // The stage is detached while the name is still valid; its enabled flag stays set, so the next
  // program bound to that kind draws at once.
  if (stage[p->kind] == p->gl) {
    stage[p->kind] = 0;
    applyStages();
  }
  glDeleteProgram(p->gl);
  p->gl = 0;
  p->live = false;
  p->params.clear();
}

bool cglIsProgram(CGLprogram handle) { return program(handle) != nullptr; }

void cglBindProgram(CGLprogram handle)
{
  Program* p = program(handle);
  if (!p) {
    raise(CGL_INVALID_PROGRAM);
    return;
  }
  ensurePipeline();
  // Replaces the earlier program of the same kind only. Binding and enabling may come in either
  // order, since both end in applyStages.
  stage[p->kind] = p->gl;
  applyStages();
}

namespace {

// Switches the profile's stage on or off in the drawing state.
void setProfile(int profile, bool on)
{
  if (profile != CGL_VERTEX && profile != CGL_FRAGMENT)
    return;
  ensurePipeline();
  stageOn[profile] = on;
  applyStages();
}

}  // namespace

void cglEnableProfile(int profile) { setProfile(profile, true); }

void cglDisableProfile(int profile) { setProfile(profile, false); }

CGLparameter cglGetNamedParameter(CGLprogram handle, const char* name)
{
  Program* p = program(handle);
  if (!p || !name) {
    raise(CGL_INVALID_PROGRAM);
    return 0;
  }
  // Finds active uniforms only; one the shader declares but does not use is usually dropped by the
  // GLSL compiler, and its lookup fails.
  for (size_t i = 0; i < p->params.size(); i++)
    if (p->params[i].name == name)
      return CGLparameter(handle * kParamsPerProgram + int(i) + 1);
  raise(CGL_INVALID_PARAMETER);
  return 0;
}

namespace {

// Sets up to four components of a float uniform (vectors shorter than the count take the first).
void setFloats(CGLparameter h, int count, float x, float y, float z, float w)
{
  Program* o = nullptr;
  Param* q = param(h, &o);
  if (!q)
    return;
  switch (count) {
  case 1: glProgramUniform1f(o->gl, q->location, x); break;
  case 2: glProgramUniform2f(o->gl, q->location, x, y); break;
  case 3: glProgramUniform3f(o->gl, q->location, x, y, z); break;
  default: glProgramUniform4f(o->gl, q->location, x, y, z, w); break;
  }
}

}  // namespace

void cglSetParameter1f(CGLparameter h, float x) { setFloats(h, 1, x, 0, 0, 0); }

void cglSetParameter2f(CGLparameter h, float x, float y) { setFloats(h, 2, x, y, 0, 0); }

void cglSetParameter3f(CGLparameter h, float x, float y, float z) { setFloats(h, 3, x, y, z, 0); }

void cglSetParameter4f(CGLparameter h, float x, float y, float z, float w) { setFloats(h, 4, x, y, z, w); }

int cglGetParameterf(CGLparameter h, float* out, int count)
{
  Program* o = nullptr;
  Param* q = param(h, &o);
  if (!q || !out || count <= 0)
    return 0;
  // Sized for a 4x4 matrix because GL writes the whole uniform whatever count asks for. Components
  // the uniform lacks read as 0: a vec2 read with count 4 gives two values, two zeros and returns
  // 4.
  float v[16] = {};
  glGetUniformfv(o->gl, q->location, v);
  int n = count < 4 ? count : 4;
  memcpy(out, v, sizeof(float) * size_t(n));
  return n;
}

void cglSetMatrixParameterfr(CGLparameter h, const float* m)
{
  Program* o = nullptr;
  Param* q = param(h, &o);
  // GL_TRUE makes GL transpose the caller's rows into its column order.
  if (q && m)
    glProgramUniformMatrix4fv(o->gl, q->location, 1, GL_TRUE, m);
}

void cglGetMatrixParameterfr(CGLparameter h, float* m)
{
  Program* o = nullptr;
  Param* q = param(h, &o);
  if (!q || !m)
    return;
  float c[16] = {};
  glGetUniformfv(o->gl, q->location, c);
  // Turns GL's columns back into rows: row 0, column 3 is read from c[12] and stored in m[3].
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++)
      m[r * 4 + k] = c[k * 4 + r];
}

namespace {

// Column-major product a x b.
void multiply(const float* a, const float* b, float* out)
{
  // The result must not share storage with a or b, which are still being read. Element 12 (column
  // 3, row 0) is a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15].
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      float s = 0;
      for (int k = 0; k < 4; k++)
        s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
}

// General 4x4 inverse by cofactors; false when singular.
bool invert(const float* m, float* out)
{
  float inv[16];
  inv[0] = m[5]*m[10]*m[15] - m[5]*m[11]*m[14] - m[9]*m[6]*m[15] + m[9]*m[7]*m[14] + m[13]*m[6]*m[11] - m[13]*m[7]*m[10];
  inv[4] = -m[4]*m[10]*m[15] + m[4]*m[11]*m[14] + m[8]*m[6]*m[15] - m[8]*m[7]*m[14] - m[12]*m[6]*m[11] + m[12]*m[7]*m[10];
  inv[8] = m[4]*m[9]*m[15] - m[4]*m[11]*m[13] - m[8]*m[5]*m[15] + m[8]*m[7]*m[13] + m[12]*m[5]*m[11] - m[12]*m[7]*m[9];
  inv[12] = -m[4]*m[9]*m[14] + m[4]*m[10]*m[13] + m[8]*m[5]*m[14] - m[8]*m[6]*m[13] - m[12]*m[5]*m[10] + m[12]*m[6]*m[9];
  inv[1] = -m[1]*m[10]*m[15] + m[1]*m[11]*m[14] + m[9]*m[2]*m[15] - m[9]*m[3]*m[14] - m[13]*m[2]*m[11] + m[13]*m[3]*m[10];
  inv[5] = m[0]*m[10]*m[15] - m[0]*m[11]*m[14] - m[8]*m[2]*m[15] + m[8]*m[3]*m[14] + m[12]*m[2]*m[11] - m[12]*m[3]*m[10];
  inv[9] = -m[0]*m[9]*m[15] + m[0]*m[11]*m[13] + m[8]*m[1]*m[15] - m[8]*m[3]*m[13] - m[12]*m[1]*m[11] + m[12]*m[3]*m[9];
  inv[13] = m[0]*m[9]*m[14] - m[0]*m[10]*m[13] - m[8]*m[1]*m[14] + m[8]*m[2]*m[13] + m[12]*m[1]*m[10] - m[12]*m[2]*m[9];
  inv[2] = m[1]*m[6]*m[15] - m[1]*m[7]*m[14] - m[5]*m[2]*m[15] + m[5]*m[3]*m[14] + m[13]*m[2]*m[7] - m[13]*m[3]*m[6];
  inv[6] = -m[0]*m[6]*m[15] + m[0]*m[7]*m[14] + m[4]*m[2]*m[15] - m[4]*m[3]*m[14] - m[12]*m[2]*m[7] + m[12]*m[3]*m[6];
  inv[10] = m[0]*m[5]*m[15] - m[0]*m[7]*m[13] - m[4]*m[1]*m[15] + m[4]*m[3]*m[13] + m[12]*m[1]*m[7] - m[12]*m[3]*m[5];
  inv[14] = -m[0]*m[5]*m[14] + m[0]*m[6]*m[13] + m[4]*m[1]*m[14] - m[4]*m[2]*m[13] - m[12]*m[1]*m[6] + m[12]*m[2]*m[5];
  inv[3] = -m[1]*m[6]*m[11] + m[1]*m[7]*m[10] + m[5]*m[2]*m[11] - m[5]*m[3]*m[10] - m[9]*m[2]*m[7] + m[9]*m[3]*m[6];
  inv[7] = m[0]*m[6]*m[11] - m[0]*m[7]*m[10] - m[4]*m[2]*m[11] + m[4]*m[3]*m[10] + m[8]*m[2]*m[7] - m[8]*m[3]*m[6];
  inv[11] = -m[0]*m[5]*m[11] + m[0]*m[7]*m[9] + m[4]*m[1]*m[11] - m[4]*m[3]*m[9] - m[8]*m[1]*m[7] + m[8]*m[3]*m[5];
  inv[15] = m[0]*m[5]*m[10] - m[0]*m[6]*m[9] - m[4]*m[1]*m[10] + m[4]*m[2]*m[9] + m[8]*m[1]*m[6] - m[8]*m[2]*m[5];
  // Expands along m[0] to m[3] using cofactors already computed. Only an exact 0 counts as
  // singular, and out is then left untouched.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f)
    return false;
  for (int i = 0; i < 16; i++)
    out[i] = inv[i] / det;
  return true;
}

}  // namespace

// Copies the matrix as it stands now; later changes to the GL matrices need another call.
void cglSetStateMatrixParameter(CGLparameter h, int matrix, int transform)
{
  Program* o = nullptr;
  Param* q = param(h, &o);
  if (!q)
    return;
  float m[16], p[16], r[16];
  switch (matrix) {
  case CGL_MODELVIEW_PROJECTION:
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Projection times modelview, so a vertex is moved to eye space first and then projected.
    multiply(p, m, r);
    break;
  case CGL_MODELVIEW:
    glGetFloatv(GL_MODELVIEW_MATRIX, r);
    break;
  case CGL_TEXTURE:
    // GL returns the texture matrix of the active texture unit, so the caller's active unit
    // decides which one is read.
    glGetFloatv(GL_TEXTURE_MATRIX, r);
    break;
  default:
    glGetFloatv(GL_PROJECTION_MATRIX, r);
    break;
  }
  bool transpose = transform == CGL_MATRIX_TRANSPOSE || transform == CGL_MATRIX_INVERSE_TRANSPOSE;
  if (transform == CGL_MATRIX_INVERSE || transform == CGL_MATRIX_INVERSE_TRANSPOSE) {
    // m is free for reuse here, since the product is already in r. A singular matrix raises the
    // error and leaves the uniform at its old value.
    memcpy(m, r, sizeof m);
    if (!invert(m, r)) {
      raise(CGL_INVALID_PARAMETER);
      return;
    }
  }
  // r is already in GL's column order, so GL_TRUE here applies the requested transpose, unlike in
  // cglSetMatrixParameterfr.
  glProgramUniformMatrix4fv(o->gl, q->location, 1, transpose ? GL_TRUE : GL_FALSE, r);
}

void cglSetTextureParameter(CGLparameter h, unsigned glTexture)
{
  Param* q = param(h);
  if (!q)
    return;
  if (q->unit < 0) {
    raise(CGL_INVALID_PARAMETER);
    return;
  }
  // Only recorded; the sampler reads it after the next cglEnableTextureParameter.
  q->texture = glTexture;
}

void cglEnableTextureParameter(CGLparameter h)
{
  Param* q = param(h);
  if (!q)
    return;
  if (q->unit < 0) {
    raise(CGL_INVALID_PARAMETER);
    return;
  }
  GLenum target = samplerTarget(q->type);
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GLenum(GL_TEXTURE0 + q->unit));
  // The binding query applies to the active unit, so it must follow the switch and precede the
  // bind. There is room for one saved binding, so pair each enable with one disable.
  glGetIntegerv(bindingOf(target), &q->previous);
  glBindTexture(target, q->texture);
  // Puts the caller's active unit back, so later texture calls outside this code are not
  // redirected.
  glActiveTexture(GLenum(active));
}

void cglDisableTextureParameter(CGLparameter h)
{
  Param* q = param(h);
  if (!q)
    return;
  if (q->unit < 0) {
    raise(CGL_INVALID_PARAMETER);
    return;
  }
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GLenum(GL_TEXTURE0 + q->unit));
  // Restores what the unit held before enabling; the recorded texture stays, so the parameter can
  // be enabled again without setting it.
  glBindTexture(samplerTarget(q->type), GLuint(q->previous));
  glActiveTexture(GLenum(active));
}
