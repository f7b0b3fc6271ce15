// The shader runtime of the graphics layer: vertex and fragment programs compiled from GLSL
// source (compatibility profile) as separable programs, bound one stage at a time through a
// program pipeline, with parameters set by name. Errors are kept in one process-wide state and
// reported to an optional callback, like the runtime the graphics layer was written against.
#pragma once

#include <cstdint>

// Program kinds (and the profile of each kind).
enum { CGL_VERTEX = 1, CGL_FRAGMENT = 2 };

// Error codes of cglGetError.
enum {
  CGL_NO_ERROR = 0,
  CGL_UNSUPPORTED = 1,      // the GL context lacks what programs need
  CGL_COMPILE_ERROR = 2,    // the source did not compile or link
  CGL_INVALID_PROGRAM = 3,  // a call named no program
  CGL_INVALID_PARAMETER = 4,// a parameter name the program does not have, or of another kind
  CGL_INVALID_CONTEXT = 5,
};

// State matrices and their transforms (cglSetStateMatrixParameter).
enum { CGL_MODELVIEW_PROJECTION = 0, CGL_MODELVIEW = 1, CGL_TEXTURE = 2, CGL_PROJECTION = 3 };
enum { CGL_MATRIX_IDENTITY = 0, CGL_MATRIX_INVERSE = 1, CGL_MATRIX_TRANSPOSE = 2,
       CGL_MATRIX_INVERSE_TRANSPOSE = 3 };

typedef int CGLcontext;   // 0 none
typedef int CGLprogram;   // 0 none
typedef int CGLparameter; // 0 none

// How many errors the operations raised since the process started.
int cglErrorCount();
// The last error since the previous call (then cleared).
int cglGetError();
// Text of the last compile or link log ("" when none).
const char* cglGetLastListing();

// A context when the current GL context can run separable GLSL programs, else 0 (error
// CGL_UNSUPPORTED).
CGLcontext cglCreateContext();
void cglDestroyContext(CGLcontext context);
bool cglIsContext(CGLcontext context);
// The profile of the kind (CGL_VERTEX or CGL_FRAGMENT) when supported, else 0.
int cglGetLatestProfile(int kind);
bool cglIsProfileSupported(int profile);

// Compiles source text for the profile; the entry function is "main". 0 on failure (error set,
// log in cglGetLastListing).
CGLprogram cglCreateProgram(CGLcontext context, const char* source, int profile);
void cglDestroyProgram(CGLprogram program);
bool cglIsProgram(CGLprogram program);
// Makes the program the one of its stage; 0 clears nothing.
void cglBindProgram(CGLprogram program);
// Removes the profile's stage from the drawing state (fixed function again when both are off).
void cglDisableProfile(int profile);
void cglEnableProfile(int profile);

// A parameter of the program, or 0 (error CGL_INVALID_PARAMETER) when it has no such uniform.
CGLparameter cglGetNamedParameter(CGLprogram program, const char* name);
void cglSetParameter1f(CGLparameter p, float x);
void cglSetParameter2f(CGLparameter p, float x, float y);
void cglSetParameter3f(CGLparameter p, float x, float y, float z);
void cglSetParameter4f(CGLparameter p, float x, float y, float z, float w);
// Reads back up to four floats; the count read.
int cglGetParameterf(CGLparameter p, float* out, int count);
// 16 floats, row by row.
void cglSetMatrixParameterfr(CGLparameter p, const float* m);
void cglGetMatrixParameterfr(CGLparameter p, float* m);
// Sets a matrix parameter from the current GL matrices.
void cglSetStateMatrixParameter(CGLparameter p, int matrix, int transform);
// Sampler parameters: the GL texture a sampler reads, and binding it to the sampler's unit.
void cglSetTextureParameter(CGLparameter p, unsigned glTexture);
void cglEnableTextureParameter(CGLparameter p);
void cglDisableTextureParameter(CGLparameter p);
