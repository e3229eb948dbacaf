/*
 * Fills the shared GL function table by name, stopping at the first function that lookup cannot
 * find.
 */
#include "platform/render/gl_api.hpp"

#ifndef __EMSCRIPTEN__
namespace bl {

GlFunctions glFunctions;

std::string loadGlFunctions(GlProc (*lookup)(const char*)) {
#define BL_GL_LOAD(f, type) \
  if (!(glFunctions.f = reinterpret_cast<type>(lookup(#f)))) return #f;
  BL_GL_FUNCTIONS(BL_GL_LOAD)
#undef BL_GL_LOAD
  return "";
}

}  // namespace bl
#endif
