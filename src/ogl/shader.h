// One vertex or fragment program of the shader runtime, loaded from the data files under
// "fx\\shaders\\" and given its uniform parameters by name.
#pragma once

#include <cstdint>

#include "ogl/pi.h"

class CQX3Shader {
public:
  enum { VERTEX = 1, FRAGMENT = 2 };

  CQX3Shader();
  CQX3Shader(const char* file, int kind);
  // Leaves the program and context alone: owners call Release.
  virtual ~CQX3Shader();

  int InitContext();
  void Load(const char* file, int kind);
  bool IsLoaded() const;
  void Release();
  void Bind();
  void Unbind();
  static void SuppressBinding(int flag);

  void SetModelViewProjMatrix(const char* name);
  void SetTextureMatrixParameter(const char* name);
  void SetModelViewMatrix(const char* name);
  void SetModelViewInverseTransposeMatrix(const char* name);
  void SetMatrixParameter(const char* name, const float* m);
  void GetMatrixParameter(const char* name, float* m);
  void SetParameter4f(const char* name, float x, float y, float z, float w);
  void SetParameter4fv(const char* name, const float* v);
  void SetParameterPoint(const char* name, const float* v);
  void SetParameter4x(const char* name, float x);
  void SetParameterColor(const char* name, piRGBA colour);
  void SetParameter3f(const char* name, float x, float y, float z);
  void SetParameter3fv(const char* name, const float* v);
  void SetParameter3fvAlt(const char* name, const float* v);
  void SetParameter2f(const char* name, float x, float y);
  void SetParameter1f(const char* name, float x);
  void SetTextureParameter(const char* name, int texture);
  void SetTextureParameterName(const char* name, unsigned glTexture);
  void EnableTextureParameter(const char* name);
  void DisableTextureParameter(const char* name);

  const char* GetName() const { return m_name; }
  int GetProgram() const { return m_program; }

private:
  int m_program = 0;
  int m_profile = 0;
  int m_vertexProfile = 0;
  int m_fragmentProfile = 0;
  int m_context = 0;
  char m_name[32] = {};
};

// The process-wide error flag (raised by any error of the shader runtime since the last reset) and
// the runtime's error count (tests and diagnostics).
int cgErrorFlag();
int cgErrorCount();
// Clears the flag and the runtime's pending error (a fresh start for tests).
void cgResetErrorState();
