// The client-state cache: which client arrays are enabled, what they point at and which buffers
// are bound, so each draw enables only what it asked for and disables what the last one left.
#include <GL/glew.h>

#include "ogl/ogl.h"

namespace ogl {
namespace {

// The arguments last sent to GL for one array. The -1 defaults match no valid size or stride, so
// the first pointer after a reset is sent.
struct PointerState {
  int size = -1;
  unsigned type = 0;
  int stride = -1;
  const void* pointer = nullptr;
};

// enabled mirrors GL; requested means the array was set since the last flush. FlushClientState
// disables what is enabled but not requested.
struct ArrayState {
  bool enabled = false;
  bool requested = false;
};

// These values index both kArrays and ClientState::arrays, so the two lists must keep the same
// order.
enum { ARR_VERTEX, ARR_NORMAL, ARR_COLOUR, ARR_INDEX, ARR_EDGE, ARR_COUNT };
const GLenum kArrays[ARR_COUNT] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY,
                                   GL_EDGE_FLAG_ARRAY};

// A shadow of GL's client state, compared against to skip redundant calls. It holds only while the
// arrays and buffers are changed through these functions; a direct GL call elsewhere would leave
// it out of step.
struct ClientState {
  unsigned arrayBuffer = 0;
  // Set once the array buffer for the coming draw is decided, by BindArrayBuffer or by the first
  // pointer call; cleared by the flush.
  bool arraySettled = false;
  // GL stores the bound buffer with each pointer, so the same offset after a buffer switch is a
  // different pointer and must be sent again.
  bool arrayChanged = false;
  unsigned elementBuffer = 0;
  // The same for the index buffer, but cleared only by indexed draws and a reset, so a choice
  // outlives a DrawArrays in between.
  bool elementSettled = false;
  ArrayState arrays[ARR_COUNT];
  ArrayState texCoords[4];
  int clientUnit = 0;
  ArrayState attributes[16];
  PointerState vertex, normal, colour, tex[4];
};

ClientState cs;

// GLEW leaves the function pointer null where GL has no buffer objects; arrays then stay in client
// memory.
bool hasBuffers() { return glBindBuffer != nullptr; }

// A pointer set without a buffer chosen for this draw refers to client memory.
void settleArrayBuffer()
{
  if (cs.arraySettled)
    return;
  if (cs.arrayBuffer != 0 && hasBuffers()) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    cs.arrayBuffer = 0;
    cs.arrayChanged = true;
  }
  cs.arraySettled = true;
}

void request(ArrayState& a, GLenum array)
{
  if (!a.enabled) {
    glEnableClientState(array);
    a.enabled = true;
  }
  a.requested = true;
}

// Records the new arguments when it returns true, so the caller must then make the GL call.
bool differs(PointerState& p, int size, unsigned type, int stride, const void* pointer)
{
  if (!cs.arrayChanged && p.size == size && p.type == type && p.stride == stride &&
      p.pointer == pointer)
    return false;
  p.size = size;
  p.type = type;
  p.stride = stride;
  p.pointer = pointer;
  return true;
}

void clientUnit(int unit)
{
  if (cs.clientUnit != unit && glClientActiveTexture) {
    glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
    cs.clientUnit = unit;
  }
}

}  // namespace

void BindArrayBuffer(unsigned name)
{
  if (name != cs.arrayBuffer && hasBuffers()) {
    glBindBuffer(GL_ARRAY_BUFFER, name);
    cs.arrayBuffer = name;
    cs.arrayChanged = true;
  }
  // Set even when the name was already bound, or settleArrayBuffer would unbind it at the next
  // pointer call.
  cs.arraySettled = true;
}

void BindElementArrayBuffer(unsigned name)
{
  if (name != cs.elementBuffer && hasBuffers()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    cs.elementBuffer = name;
  }
  cs.elementSettled = true;
}

void VertexPointer(int size, unsigned type, int stride, const void* pointer)
{
  settleArrayBuffer();
  request(cs.arrays[ARR_VERTEX], GL_VERTEX_ARRAY);
  if (differs(cs.vertex, size, type, stride, pointer))
    glVertexPointer(size, type, stride, pointer);
}

void NormalPointer(unsigned type, int stride, const void* pointer)
{
  settleArrayBuffer();
  request(cs.arrays[ARR_NORMAL], GL_NORMAL_ARRAY);
  if (differs(cs.normal, 3, type, stride, pointer))
    glNormalPointer(type, stride, pointer);
}

void ColorPointer(int size, unsigned type, int stride, const void* pointer)
{
  settleArrayBuffer();
  request(cs.arrays[ARR_COLOUR], GL_COLOR_ARRAY);
  if (differs(cs.colour, size, type, stride, pointer))
    glColorPointer(size, type, stride, pointer);
}

void TexCoordPointer(unsigned unit, int size, unsigned type, int stride, const void* pointer)
{
  // unit is the GL enum, so GL_TEXTURE2 gives 2; units past the fourth are ignored.
  int i = int(unit) - GL_TEXTURE0;
  if (i < 0 || i > 3)
    return;
  settleArrayBuffer();
  // Both the enable and the pointer act on the active client unit, so it is selected first.
  clientUnit(i);
  request(cs.texCoords[i], GL_TEXTURE_COORD_ARRAY);
  if (differs(cs.tex[i], size, type, stride, pointer))
    glTexCoordPointer(size, type, stride, pointer);
}

// Only the enable is cached here; the pointer itself is sent on each call.
void VertexAttribPointer(unsigned index, int size, unsigned type, bool normalised, int stride,
                         const void* pointer)
{
  if (index > 15 || !glVertexAttribPointer || !glEnableVertexAttribArray)
    return;
  ArrayState& a = cs.attributes[index];
  if (!a.enabled) {
    glEnableVertexAttribArray(index);
    a.enabled = true;
  }
  glVertexAttribPointer(index, size, type, normalised ? GL_TRUE : GL_FALSE, stride, pointer);
  a.requested = true;
}

// Runs just before each draw. After a draw with vertices and normals, a draw that sets only
// vertices finds normals enabled but not requested and disables them. Clearing requested then
// starts the next draw's set.
void FlushClientState()
{
  for (int i = 0; i < ARR_COUNT; i++) {
    ArrayState& a = cs.arrays[i];
    if (a.enabled && !a.requested) {
      glDisableClientState(kArrays[i]);
      a.enabled = false;
    }
    a.requested = false;
  }
  for (int i = 0; i < 4; i++) {
    ArrayState& a = cs.texCoords[i];
    if (a.enabled && !a.requested) {
      clientUnit(i);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      a.enabled = false;
    }
    a.requested = false;
  }
  if (glDisableVertexAttribArray) {
    for (unsigned i = 0; i < 16; i++) {
      ArrayState& a = cs.attributes[i];
      if (a.enabled && !a.requested) {
        glDisableVertexAttribArray(i);
        a.enabled = false;
      }
      a.requested = false;
    }
  }
  // The buffer stays bound in GL, but the next draw has not chosen it yet: a pointer set before
  // BindArrayBuffer unbinds it.
  cs.arraySettled = false;
  cs.arrayChanged = false;
}

namespace {
// Element indices without a buffer chosen for this draw are a client pointer.
void settleElementBuffer()
{
  if (!cs.elementSettled && cs.elementBuffer != 0 && hasBuffers()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    cs.elementBuffer = 0;
  }
}
}  // namespace

void DrawArrays(unsigned mode, int first, int count)
{
  FlushClientState();
  glDrawArrays(mode, first, count);
}

void DrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
  FlushClientState();
  settleElementBuffer();
  glDrawElements(mode, count, type, indices);
  // The next indexed draw must name its buffer again, or its indices are taken as a client
  // pointer. Naming the same one costs no GL call.
  cs.elementSettled = false;
}

void DrawRangeElements(unsigned mode, unsigned lowest, unsigned highest, int count, unsigned type,
                       const void* offset)
{
  FlushClientState();
  settleElementBuffer();
  // The index bounds are only a hint to GL, so the plain call draws the same.
  if (glDrawRangeElements)
    glDrawRangeElements(mode, lowest, highest, count, type, offset);
  else
    glDrawElements(mode, count, type, offset);
  cs.elementSettled = false;
}

// Disables arrays while the enabled flags still tell which ones are on, then clears the records.
// clientUnit is kept, because GL's active client unit is not put back either.
void ResetClientState()
{
  for (int i = 0; i < ARR_COUNT; i++) {
    if (cs.arrays[i].enabled)
      glDisableClientState(kArrays[i]);
    cs.arrays[i] = ArrayState{};
  }
  for (int i = 0; i < 4; i++) {
    if (cs.texCoords[i].enabled) {
      clientUnit(i);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    cs.texCoords[i] = ArrayState{};
  }
  if (glDisableVertexAttribArray)
    for (unsigned i = 0; i < 16; i++) {
      if (cs.attributes[i].enabled)
        glDisableVertexAttribArray(i);
      cs.attributes[i] = ArrayState{};
    }
  cs.arraySettled = cs.arrayChanged = cs.elementSettled = false;
  if (hasBuffers()) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  cs.arrayBuffer = cs.elementBuffer = 0;
  cs.vertex = cs.normal = cs.colour = PointerState{};
  for (auto& t : cs.tex)
    t = PointerState{};
}

}  // namespace ogl
