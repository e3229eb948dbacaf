#pragma once
// The window the game asks GLFW for: an OpenGL 3.3 core context that may be
// resized. `hint` is glfwWindowHint, or the game's own call through the
// library it opened. bench/window_floor.cpp asks for the same, so that its bare
// window weighs what the game's would without the game.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE
#endif
#include <GLFW/glfw3.h>

namespace bayline {

template <class Hint>
void askForGameWindow(Hint&& hint) {
  hint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  hint(GLFW_CONTEXT_VERSION_MINOR, 3);
  hint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  hint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  hint(GLFW_RESIZABLE, GLFW_TRUE);
}

}  // namespace bayline
