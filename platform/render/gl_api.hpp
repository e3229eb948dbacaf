#pragma once
// The GL functions the game calls. On the desktop nothing links a GL
// library: the window or the picture fetches them from its context once it
// is current (loadGlFunctions), so a headless run never maps one. In the
// browser the page links WebGL's, and these are its own declarations.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <GL/glcorearb.h>  // types and constants; no declarations of the functions

#include <string>

#include "platform/core/shared_library.hpp"

// Each function the game calls, with its pointer type.
#define BL_GL_FUNCTIONS(X) \
  X(glActiveTexture, PFNGLACTIVETEXTUREPROC) X(glAttachShader, PFNGLATTACHSHADERPROC) \
  X(glBindBuffer, PFNGLBINDBUFFERPROC) X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC) \
  X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC) X(glBindTexture, PFNGLBINDTEXTUREPROC) \
  X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC) X(glBlendFunc, PFNGLBLENDFUNCPROC) \
  X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC) X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC) \
  X(glBufferData, PFNGLBUFFERDATAPROC) X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC) \
  X(glClear, PFNGLCLEARPROC) X(glClearBufferfv, PFNGLCLEARBUFFERFVPROC) X(glClearColor, PFNGLCLEARCOLORPROC) \
  X(glClearStencil, PFNGLCLEARSTENCILPROC) X(glCompileShader, PFNGLCOMPILESHADERPROC) \
  X(glCreateProgram, PFNGLCREATEPROGRAMPROC) X(glCreateShader, PFNGLCREATESHADERPROC) \
  X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC) X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC) \
  X(glDeleteProgram, PFNGLDELETEPROGRAMPROC) X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC) \
  X(glDeleteShader, PFNGLDELETESHADERPROC) X(glDeleteTextures, PFNGLDELETETEXTURESPROC) \
  X(glDetachShader, PFNGLDETACHSHADERPROC) \
  X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC) X(glDepthMask, PFNGLDEPTHMASKPROC) \
  X(glDisable, PFNGLDISABLEPROC) X(glDrawArrays, PFNGLDRAWARRAYSPROC) X(glEnable, PFNGLENABLEPROC) \
  X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC) X(glFinish, PFNGLFINISHPROC) \
  X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
  X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC) X(glGenBuffers, PFNGLGENBUFFERSPROC) \
  X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC) X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC) \
  X(glGenTextures, PFNGLGENTEXTURESPROC) X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC) \
  X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC) X(glGetIntegerv, PFNGLGETINTEGERVPROC) \
  X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC) X(glGetShaderiv, PFNGLGETSHADERIVPROC) \
  X(glGetString, PFNGLGETSTRINGPROC) X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC) \
  X(glLinkProgram, PFNGLLINKPROGRAMPROC) X(glPixelStorei, PFNGLPIXELSTOREIPROC) \
  X(glReadPixels, PFNGLREADPIXELSPROC) X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC) \
  X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC) \
  X(glShaderSource, PFNGLSHADERSOURCEPROC) X(glStencilFunc, PFNGLSTENCILFUNCPROC) \
  X(glStencilOp, PFNGLSTENCILOPPROC) X(glTexImage2D, PFNGLTEXIMAGE2DPROC) \
  X(glTexParameteri, PFNGLTEXPARAMETERIPROC) X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC) \
  X(glUniform1f, PFNGLUNIFORM1FPROC) X(glUniform1i, PFNGLUNIFORM1IPROC) X(glUniform2f, PFNGLUNIFORM2FPROC) \
  X(glUniform3f, PFNGLUNIFORM3FPROC) X(glUniform4f, PFNGLUNIFORM4FPROC) \
  X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC) X(glUseProgram, PFNGLUSEPROGRAMPROC) \
  X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC) X(glViewport, PFNGLVIEWPORTPROC)

namespace bl {

struct GlFunctions {
#define BL_GL_MEMBER(f, type) type f = nullptr;
  BL_GL_FUNCTIONS(BL_GL_MEMBER)
#undef BL_GL_MEMBER
};
extern GlFunctions glFunctions;

// Fetches every function through `lookup` (the context's own way:
// glfwGetProcAddress, eglGetProcAddress). Empty when all were found,
// otherwise the name of the first one missing.
using GlProc = void (*)();
std::string loadGlFunctions(GlProc (*lookup)(const char*));

}  // namespace bl

// `glEnable(...)` and the rest call through the table.
#define BL_GL_THROUGH(f, type) BL_CALL_THROUGH(bl::glFunctions, f);
BL_GL_FUNCTIONS(BL_GL_THROUGH)
#undef BL_GL_THROUGH
#endif
