// The least a window can cost on this machine's GL driver: the game's window
// hints (app/gfx/window_hints.hpp), one shader program and one triangle drawn
// every frame, for as long as asked. bench/render_bench.py measures its peak memory beside the game's, so
// that the game's own share shows apart from the driver's (a software driver
// maps its whole shader compiler and builds its first pipeline on the first
// draw, whatever is drawn).
//
//   bayline_window_floor [SECONDS]
#include <GL/glcorearb.h>

#include "app/gfx/window_hints.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

template <class F>
F gl(const char* name) {
  auto f = reinterpret_cast<F>(glfwGetProcAddress(name));
  if (!f) {
    std::fprintf(stderr, "bayline_window_floor: the driver has no %s\n", name);
    std::exit(1);
  }
  return f;
}

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
out vec2 vPos;
void main() { vPos = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }
)";

const char* kFragment = R"(#version 330 core
in vec2 vPos;
out vec4 colour;
void main() { colour = vec4(0.5 + 0.5 * vPos, 0.6, 1.0); }
)";

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  if (!glfwInit()) {
    std::fprintf(stderr, "bayline_window_floor: no display\n");
    return 1;
  }
  bayline::askForGameWindow(glfwWindowHint);
  GLFWwindow* window = glfwCreateWindow(540, 960, "floor", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "bayline_window_floor: no GL 3.3 window\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  auto createShader = gl<PFNGLCREATESHADERPROC>("glCreateShader");
  auto shaderSource = gl<PFNGLSHADERSOURCEPROC>("glShaderSource");
  auto compileShader = gl<PFNGLCOMPILESHADERPROC>("glCompileShader");
  auto createProgram = gl<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  auto attachShader = gl<PFNGLATTACHSHADERPROC>("glAttachShader");
  auto linkProgram = gl<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  auto useProgram = gl<PFNGLUSEPROGRAMPROC>("glUseProgram");
  auto genVertexArrays = gl<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
  auto bindVertexArray = gl<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
  auto genBuffers = gl<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = gl<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto bufferData = gl<PFNGLBUFFERDATAPROC>("glBufferData");
  auto vertexAttribPointer = gl<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  auto enableVertexAttribArray = gl<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  auto clearColor = gl<PFNGLCLEARCOLORPROC>("glClearColor");
  auto clear = gl<PFNGLCLEARPROC>("glClear");
  auto drawArrays = gl<PFNGLDRAWARRAYSPROC>("glDrawArrays");

  auto shader = [&](GLenum type, const char* source) {
    const GLuint s = createShader(type);
    shaderSource(s, 1, &source, nullptr);
    compileShader(s);
    return s;
  };
  const GLuint program = createProgram();
  attachShader(program, shader(GL_VERTEX_SHADER, kVertex));
  attachShader(program, shader(GL_FRAGMENT_SHADER, kFragment));
  linkProgram(program);

  GLuint vao = 0, vbo = 0;
  genVertexArrays(1, &vao);
  bindVertexArray(vao);
  genBuffers(1, &vbo);
  bindBuffer(GL_ARRAY_BUFFER, vbo);
  const float triangle[] = {-0.8f, -0.6f, 0.8f, -0.6f, 0.0f, 0.7f};
  bufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
  vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  enableVertexAttribArray(0);

  const double start = glfwGetTime();
  while (!glfwWindowShouldClose(window) && glfwGetTime() - start < seconds) {
    clearColor(0.1f, 0.2f, 0.3f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    useProgram(program);
    drawArrays(GL_TRIANGLES, 0, 3);
    glfwSwapBuffers(window);
    glfwPollEvents();
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
