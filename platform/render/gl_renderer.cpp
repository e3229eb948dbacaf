#include "platform/render/gl_renderer.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/mesh_builder.hpp"
#include "platform/render/sprite_recipes.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

namespace bl {

namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uMat0;
uniform vec4 uMat1;
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(uModel) * aNormal;
  vec4 base = vec4(aColor.rgb, 1.0);
  if (aColor.a > 1.5) base = vec4(aColor.rgb * uMat1.rgb, uMat1.a);
  else if (aColor.a > 0.5) base = vec4(aColor.rgb * uMat0.rgb, uMat0.a);
  vColor = base;
  gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uSun;
uniform vec3 uSky;
uniform vec3 uCamera;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  float sun = max(dot(n, uSun), 0.0);
  float sky = 0.5 + 0.5 * n.y;
  vec3 c = vColor.rgb * (0.42 * mix(vec3(0.75), uSky, 0.35) * sky + 0.68 * sun);
  // A touch of rim light keeps shapes readable against the ground.
  float rim = pow(1.0 - max(dot(n, normalize(uCamera - vWorld)), 0.0), 3.0);
  c += rim * 0.08;
  fragColor = vec4(c, vColor.a);
}
)";

// Flat geometry: lines, shadows, particles, sprites and text. uMode 0 plain,
// 1 a soft round blob, 2 a glyph from the font atlas, 3 a sprite from the
// sprite atlas.
const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform int uMode;
uniform sampler2D uFont;
out vec4 fragColor;
void main() {
  if (uMode == 3) {
    // A sprite from the atlas: half-strength colour premultiplied by coverage.
    vec4 t = texture(uFont, vUv);
    fragColor = vec4(vColor.rgb * t.rgb * 2.0 * vColor.a, t.a * vColor.a);
    if (fragColor.a < 0.003) discard;
    return;
  }
  float a = 1.0;
  if (uMode == 1) {
    float d = length(vUv * 2.0 - 1.0);
    a = clamp(1.0 - d, 0.0, 1.0);
    a = a * a;
  } else if (uMode == 2) {
    a = texture(uFont, vUv).r;
  }
  fragColor = vec4(vColor.rgb, vColor.a * a);
  if (fragColor.a < 0.003) discard;
}
)";

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::error(std::string("shader: ") + log);
  }
  return s;
}

GLuint program(const char* vs, const char* fs) {
  GLuint p = glCreateProgram();
  GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

struct FlatVertex {
  float x, y, z, u, v, r, g, b, a;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0;
  GLsizei count = 0;
  Vec3 min, max;
};

// A cheap stable hash for particle scatter.
float hash(int i, int salt) {
  unsigned x = static_cast<unsigned>(i) * 747796405u + static_cast<unsigned>(salt) * 2891336453u;
  x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
  return static_cast<float>((x >> 22u) ^ x) / 4294967295.0f;
}

}  // namespace

struct GlRenderer::Impl {
  GLuint lit = 0, flat = 0;
  GLuint flatVao = 0, flatVbo = 0;
  GLuint font = 0;
  stbtt_bakedchar glyphs[96];
  bool fontTried = false, fontReady = false;
  std::map<const Mesh*, GpuMesh> meshes;
  // Sprites are drawn once, on their first use, into atlas pages; images are
  // quads from there.
  struct AtlasPage {
    GLuint texture = 0;
    int shelfX = 0, shelfY = 0, shelfH = 0;
  };
  struct AtlasEntry {
    int page = -1;  // -1: nothing to draw from (a plain rectangle)
    int x = 0, y = 0, w = 0, h = 0;  // texels, y from the bottom of the page
    SpriteFit fit = SpriteFit::Stretch;
    float border = 0, shadeBottom = 1;
  };
  std::vector<AtlasPage> pages;
  std::map<const Sprite*, AtlasEntry> sprites;
  std::vector<FlatVertex> batch;

  Impl() {
    lit = program(kLitVertex, kLitFragment);
    flat = program(kFlatVertex, kFlatFragment);
    glGenVertexArrays(1, &flatVao);
    glGenBuffers(1, &flatVbo);
    glBindVertexArray(flatVao);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(20));
  }

  ~Impl() {
    for (auto& [m, g] : meshes) {
      glDeleteBuffers(1, &g.vbo);
      glDeleteVertexArrays(1, &g.vao);
    }
    glDeleteBuffers(1, &flatVbo);
    glDeleteVertexArrays(1, &flatVao);
    glDeleteTextures(1, &font);
    for (auto& page : pages) glDeleteTextures(1, &page.texture);
    glDeleteProgram(lit);
    glDeleteProgram(flat);
  }

  // The font is an asset: the build copies it into the asset folder.
  void loadFont(const std::string& assetDir) {
    const std::string file = assetDir + "/fonts/dejavu-sans-bold.ttf";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      Log::error("font " + file + " not found (the build copies it from the fonts-dejavu-core package); "
                 "texts are not drawn");
      return;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), {});
    std::vector<unsigned char> bitmap(512 * 512);
    stbtt_BakeFontBitmap(ttf.data(), 0, 48, bitmap.data(), 512, 512, 32, 96, glyphs);
    glGenTextures(1, &font);
    glBindTexture(GL_TEXTURE_2D, font);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 512, 512, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    fontReady = true;
  }

  GpuMesh& gpu(const Mesh& m) {
    auto it = meshes.find(&m);
    if (it != meshes.end()) return it->second;
    MeshData data = buildMesh(m);
    GpuMesh g;
    g.count = static_cast<GLsizei>(data.vertices.size());
    g.min = data.min;
    g.max = data.max;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
    return meshes.emplace(&m, g).first->second;
  }

  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    FlatVertex A{a.x, a.y, a.z, u0, v0, col.r, col.g, col.b, col.a};
    FlatVertex B{b.x, b.y, b.z, u1, v0, col.r, col.g, col.b, col.a};
    FlatVertex C{c.x, c.y, c.z, u1, v1, col.r, col.g, col.b, col.a};
    FlatVertex D{d.x, d.y, d.z, u0, v1, col.r, col.g, col.b, col.a};
    batch.insert(batch.end(), {A, B, C, A, C, D});
  }

  void flush(const Mat4& viewProj, int mode) {
    if (batch.empty()) return;
    glUseProgram(flat);
    glUniformMatrix4fv(glGetUniformLocation(flat, "uViewProj"), 1, GL_FALSE, viewProj.m);
    glUniform1i(glGetUniformLocation(flat, "uMode"), mode);
    glUniform1i(glGetUniformLocation(flat, "uFont"), 0);
    glBindVertexArray(flatVao);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)), batch.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
    batch.clear();
  }

  void drawMeshes(const Mat4& viewProj, const Camera& cam, std::vector<std::pair<const MeshRenderer*, GpuMesh*>>& drawn) {
    glUseProgram(lit);
    glUniformMatrix4fv(glGetUniformLocation(lit, "uViewProj"), 1, GL_FALSE, viewProj.m);
    Vec3 sun = Vec3{-0.35f, 0.85f, -0.4f}.normalized();
    glUniform3f(glGetUniformLocation(lit, "uSun"), sun.x, sun.y, sun.z);
    Color sky = cam.backgroundColor;
    glUniform3f(glGetUniformLocation(lit, "uSky"), sky.r, sky.g, sky.b);
    Vec3 eye = cam.transform().position();
    glUniform3f(glGetUniformLocation(lit, "uCamera"), eye.x, eye.y, eye.z);
    for (MeshRenderer* r : findObjectsOfType<MeshRenderer>()) {
      if (!r->enabled()) continue;
      auto* filter = r->getComponent<MeshFilter>();
      if (!filter || !filter->mesh) continue;
      GpuMesh& g = gpu(*filter->mesh);
      auto& mats = r->sharedMaterials;
      Color m0 = !mats.empty() && mats[0] ? mats[0]->color : Color::white();
      Color m1 = mats.size() > 1 && mats[1] ? mats[1]->color : m0;
      Mat4 model = r->transform().localToWorld();
      glUniformMatrix4fv(glGetUniformLocation(lit, "uModel"), 1, GL_FALSE, model.m);
      glUniform4f(glGetUniformLocation(lit, "uMat0"), m0.r, m0.g, m0.b, m0.a);
      glUniform4f(glGetUniformLocation(lit, "uMat1"), m1.r, m1.g, m1.b, m1.a);
      glBindVertexArray(g.vao);
      glDrawArrays(GL_TRIANGLES, 0, g.count);
      drawn.emplace_back(r, &g);
    }
  }

  // A soft dark blob under everything that stands on the ground.
  void shadows(const std::vector<std::pair<const MeshRenderer*, GpuMesh*>>& drawn) {
    for (auto& [r, g] : drawn) {
      const Transform& t = r->transform();
      Vec3 s = t.lossyScale();
      float w = (g->max.x - g->min.x) * s.x, l = (g->max.z - g->min.z) * s.z, h = (g->max.y - g->min.y) * s.y;
      Vec3 p = t.position();
      if (h < 0.3f || p.y > 3 || w > 12 || l > 12) continue;  // flat, flying or ground-sized: no shadow
      Vec3 right = t.right(), fwd = t.forward();
      right = Vec3{right.x, 0, right.z}.normalized() * (w * 0.62f + 0.2f);
      fwd = Vec3{fwd.x, 0, fwd.z}.normalized() * (l * 0.62f + 0.2f);
      Vec3 c{p.x + 0.25f, 0.02f, p.z - 0.2f};
      quad(c - right - fwd, c + right - fwd, c + right + fwd, c - right + fwd, {0, 0, 0, 0.38f});
    }
  }

  void lines() {
    for (LineRenderer* line : findObjectsOfType<LineRenderer>()) {
      const auto& pts = line->positions;
      if (!line->enabled() || pts.size() < 2) continue;
      Color col = line->material ? line->material->color : Color::white();
      col.a = 0.85f;
      const float n = static_cast<float>(pts.size() - 1);
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        Vec3 a = pts[i], b = pts[i + 1];
        Vec3 d = b - a;
        d.y = 0;
        if (d.sqrLength() < 1e-8f) continue;
        Vec3 side = Vec3{-d.z, 0, d.x}.normalized();
        // The curve gives the full width; the path lines are drawn at a third of it.
        float wa = line->widthCurve().evaluate(static_cast<float>(i) / n) * 0.15f;
        float wb = line->widthCurve().evaluate(static_cast<float>(i + 1) / n) * 0.15f;
        Vec3 la{a.x, 0.08f, a.z}, lb{b.x, 0.08f, b.z};
        quad(la - side * wa, la + side * wa, lb + side * wb, lb - side * wb, col);
      }
    }
  }

  void particles(Vec3 camRight, Vec3 camUp) {
    const double now = Engine::current().time();
    auto billboard = [&](Vec3 c, float size, Color col) {
      Vec3 r = camRight * size, u = camUp * size;
      quad(c - r - u, c + r - u, c + r + u, c - r + u, col);
    };
    for (ParticleSystem* ps : findObjectsOfType<ParticleSystem>()) {
      if (!ps->enabled()) continue;
      Vec3 p = ps->transform().position();
      const std::string& e = ps->effect;
      const float t = static_cast<float>(now - ps->startedAtTime());
      if (e == "trail") {
        Vec3 c{p.x, 0.06f, p.z};
        quad(c + Vec3{-0.35f, 0, -0.35f}, c + Vec3{0.35f, 0, -0.35f}, c + Vec3{0.35f, 0, 0.35f}, c + Vec3{-0.35f, 0, 0.35f},
             {1, 1, 1, 0.7f});
      } else if (e == "drag_hint") {
        float bob = 0.3f * std::sin(static_cast<float>(now) * 5);
        billboard(p + Vec3{0, 0.8f + bob, 0}, 0.55f, {1, 1, 1, 0.9f});
      } else if (!ps->isPlaying()) {
        continue;
      } else if (e == "celebration") {
        for (int i = 0; i < 90; ++i) {
          float fall = std::fmod(t * (2 + 3 * hash(i, 1)) + 14 * hash(i, 2), 14.0f);
          Vec3 c = p + Vec3{(hash(i, 3) - 0.5f) * 22, 8 - fall, (hash(i, 4) - 0.5f) * 26};
          Color col{hash(i, 5) * 0.6f + 0.4f, hash(i, 6) * 0.6f + 0.4f, hash(i, 7) * 0.6f + 0.4f, 1};
          billboard(c, 0.28f, col);
        }
      } else {
        // Bursts: parked, hit, pickups.
        const bool hit = e == "hit";
        Color col = hit ? Color{1.0f, 0.55f, 0.15f, 1} : e == "parked" ? Color{1, 1, 1, 1} : Color{1.0f, 0.88f, 0.25f, 1};
        const float life = std::max(ps->duration, 0.3f);
        const float k = std::min(t / life, 1.0f);
        col.a = 1 - k;
        for (int i = 0; i < 18; ++i) {
          float a = 2 * kPi * (static_cast<float>(i) + hash(i, 9)) / 18;
          float reach = (hit ? 2.5f : 1.8f) * k * (0.6f + 0.4f * hash(i, 10));
          Vec3 c = p + Vec3{std::cos(a) * reach, 0.3f + 1.5f * k * hash(i, 11), std::sin(a) * reach};
          billboard(c, hit ? 0.45f * (1 - k * 0.5f) : 0.22f, col);
        }
      }
    }
  }

  // Width of a string at the baked size.
  float advance(const std::string& str) {
    float x = 0, y = 0;
    for (char ch : str) {
      auto c = static_cast<unsigned char>(ch);
      if (c < 32 || c >= 128) continue;
      stbtt_aligned_quad q;
      stbtt_GetBakedQuad(glyphs, 512, 512, c - 32, &x, &y, &q, 1);
    }
    return x;
  }

  void line(const std::string& str, float left, float baseY, float scale, Color color) {
    float x = 0, y = 0;
    for (char ch : str) {
      auto c = static_cast<unsigned char>(ch);
      if (c < 32 || c >= 128) continue;
      stbtt_aligned_quad q;
      stbtt_GetBakedQuad(glyphs, 512, 512, c - 32, &x, &y, &q, 1);
      float x0 = left + q.x0 * scale, x1 = left + q.x1 * scale;
      float y0 = baseY - q.y1 * scale, y1 = baseY - q.y0 * scale;  // the atlas runs top down
      float off = std::max(1.0f, 2 * scale);
      quad({x0 + off, y0 - off, 0}, {x1 + off, y0 - off, 0}, {x1 + off, y1 - off, 0}, {x0 + off, y1 - off, 0},
           {0.05f, 0.08f, 0.15f, 0.55f * color.a}, q.s0, q.t1, q.s1, q.t0);
      quad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, color, q.s0, q.t1, q.s1, q.t0);
    }
  }

  void texts(int w, int h) {
    if (!fontTried) {
      fontTried = true;
      loadFont(Engine::current().assetDir());
    }
    if (!fontReady) return;
    for (Text* text : findObjectsOfType<Text>()) {
      if (!text->enabled() || text->text.empty()) continue;
      auto* layout = text->getComponent<RectLayout>();
      Canvas* canvas = layout ? layout->canvas() : nullptr;
      if (!layout || !canvas) {
        // Placed by its position, in 540 x 960 units.
        const float ui = static_cast<float>(w) / 540.0f;
        Vec3 at = text->transform().position();
        float scale = text->fontSize / 48.0f * ui * 0.6f;
        line(text->text, at.x * ui - advance(text->text) * scale / 2, at.y * ui, scale, text->color);
        continue;
      }
      const Rect r = layout->screenRect();
      const float scale = text->fontSize * canvas->scaleFactor() / 48.0f;
      // Break into lines that fit, at spaces, when wrapping.
      std::vector<std::string> lines;
      std::string current, word;
      auto flushWord = [&] {
        std::string attempt = current.empty() ? word : current + " " + word;
        if (text->wrap && !current.empty() && advance(attempt) * scale > r.w) {
          lines.push_back(current);
          current = word;
        } else {
          current = attempt;
        }
        word.clear();
      };
      for (char ch : text->text) {
        if (ch == ' ') flushWord();
        else if (ch == '\n') {
          flushWord();
          lines.push_back(current);
          current.clear();
        } else word += ch;
      }
      flushWord();
      lines.push_back(current);
      const float lineH = 48 * scale * 1.15f;
      float baseY = r.y + r.h / 2 + lineH * static_cast<float>(lines.size()) / 2 - lineH * 0.78f;
      for (const std::string& l : lines) {
        float width = advance(l) * scale;
        float left = text->alignment == TextAlign::Left    ? r.x
                     : text->alignment == TextAlign::Right ? r.x + r.w - width
                                                           : r.x + (r.w - width) / 2;
        line(l, left, baseY, scale, text->color);
        baseY -= lineH;
      }
    }
    glBindTexture(GL_TEXTURE_2D, font);
    flush(screenOrtho(w, h), 2);
  }

  static Mat4 screenOrtho(int w, int h) {
    Mat4 ortho;
    ortho.at(0, 0) = 2.0f / static_cast<float>(w);
    ortho.at(1, 1) = 2.0f / static_cast<float>(h);
    ortho.at(0, 3) = -1;
    ortho.at(1, 3) = -1;
    return ortho;
  }

  // ---- sprites ----

  static constexpr int kPage = 1024;  // texels a side of an atlas page
  static constexpr int kPad = 8;      // around each sprite, copied from its edge: mip levels stay apart
  static constexpr int kMipLevels = 3;

  const AtlasEntry& atlasEntry(const Sprite& sprite) {
    auto it = sprites.find(&sprite);
    if (it != sprites.end()) return it->second;
    AtlasEntry e;
    SpriteImage img = drawSprite(sprite);
    if (img.width > 0 && img.width + 2 * kPad <= kPage && img.height + 2 * kPad <= kPage) place(img, e);
    return sprites.emplace(&sprite, e).first->second;
  }

  // Shelf packing: rows of sprites, a new page when one is full.
  void place(const SpriteImage& img, AtlasEntry& e) {
    auto round8 = [](int v) { return (v + 7) / 8 * 8; };
    const int pw = round8(img.width + 2 * kPad), ph = round8(img.height + 2 * kPad);
    AtlasPage* page = pages.empty() ? nullptr : &pages.back();
    if (page && page->shelfX + pw > kPage) {
      page->shelfY += page->shelfH;
      page->shelfX = page->shelfH = 0;
    }
    if (!page || page->shelfY + ph > kPage) {
      AtlasPage fresh;
      glGenTextures(1, &fresh.texture);
      glBindTexture(GL_TEXTURE_2D, fresh.texture);
      std::vector<unsigned char> clear(static_cast<std::size_t>(kPage) * kPage * 4, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPage, kPage, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kMipLevels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      pages.push_back(fresh);
      page = &pages.back();
    }
    e.page = static_cast<int>(pages.size()) - 1;
    e.x = page->shelfX + kPad;
    e.y = page->shelfY + kPad;
    e.w = img.width;
    e.h = img.height;
    e.fit = img.fit;
    e.border = std::clamp(img.border, 0.0f, 0.5f);
    e.shadeBottom = img.shadeBottom;
    // The sprite with its edge repeated into the padding, bottom row first.
    std::vector<unsigned char> block(static_cast<std::size_t>(pw) * ph * 4);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        const int sx = std::clamp(x - kPad, 0, img.width - 1);
        const int sy = img.height - 1 - std::clamp(y - kPad, 0, img.height - 1);
        const unsigned char* from = &img.rgba[(static_cast<std::size_t>(sy) * img.width + sx) * 4];
        std::copy(from, from + 4, &block[(static_cast<std::size_t>(y) * pw + x) * 4]);
      }
    glBindTexture(GL_TEXTURE_2D, page->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, page->shelfX, page->shelfY, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    page->shelfX += pw;
    page->shelfH = std::max(page->shelfH, ph);
  }

  // A part of an image's rectangle and the part of the sprite drawn there.
  struct Cell {
    float x0, y0, x1, y1;  // screen
    float u0, v0, u1, v1;  // texels of the sprite, from its bottom left
  };

  static std::vector<Cell> cellsOf(const Rect& r, const AtlasEntry& e) {
    const float w = static_cast<float>(e.w), h = static_cast<float>(e.h);
    if (e.fit == SpriteFit::Square) {
      const float side = std::min(r.w, r.h);
      const float x = r.x + (r.w - side) / 2, y = r.y + (r.h - side) / 2;
      return {{x, y, x + side, y + side, 0, 0, w, h}};
    }
    if (e.fit == SpriteFit::Stretch) return {{r.x, r.y, r.x + r.w, r.y + r.h, 0, 0, w, h}};
    // Nine slices: the corners keep their shape, the edges and the middle stretch.
    const float b = e.border * std::min(r.w, r.h), t = e.border * std::min(w, h);
    const float xs[4] = {r.x, r.x + b, r.x + r.w - b, r.x + r.w}, us[4] = {0, t, w - t, w};
    const float ys[4] = {r.y, r.y + b, r.y + r.h - b, r.y + r.h}, vs[4] = {0, t, h - t, h};
    std::vector<Cell> out;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
          out.push_back({xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1]});
    return out;
  }

  // Cuts cells at horizontal lines, so that a shade from top to bottom can be
  // given per vertex.
  static std::vector<Cell> banded(const std::vector<Cell>& cells, const Rect& r, int bands) {
    std::vector<Cell> out;
    for (const Cell& c : cells)
      for (int k = 0; k < bands; ++k) {
        const float y0 = std::max(c.y0, r.y + r.h * static_cast<float>(k) / static_cast<float>(bands));
        const float y1 = std::min(c.y1, r.y + r.h * static_cast<float>(k + 1) / static_cast<float>(bands));
        if (y1 <= y0) continue;
        auto v = [&](float y) { return c.v0 + (c.v1 - c.v0) * (y - c.y0) / (c.y1 - c.y0); };
        out.push_back({c.x0, y0, c.x1, y1, c.u0, v(y0), c.u1, v(y1)});
      }
    return out;
  }

  // The part of a triangle inside an axis-aligned rectangle (a convex polygon).
  static std::vector<Vec2> clip(std::vector<Vec2> poly, float x0, float y0, float x1, float y1) {
    auto cut = [&](auto inside, auto cross) {
      std::vector<Vec2> out;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cross(a, b));
      }
      poly = std::move(out);
    };
    auto atX = [](float x) { return [x](Vec2 a, Vec2 b) { return Vec2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; }; };
    auto atY = [](float y) { return [y](Vec2 a, Vec2 b) { return Vec2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; }; };
    cut([x0](Vec2 p) { return p.x >= x0; }, atX(x0));
    if (!poly.empty()) cut([x1](Vec2 p) { return p.x <= x1; }, atX(x1));
    if (!poly.empty()) cut([y0](Vec2 p) { return p.y >= y0; }, atY(y0));
    if (!poly.empty()) cut([y1](Vec2 p) { return p.y <= y1; }, atY(y1));
    return poly;
  }

  void sprite(const std::vector<Vec2>& shape, const Rect& r, const AtlasEntry& e, Color c) {
    std::vector<Cell> cells = cellsOf(r, e);
    const bool shaded = e.shadeBottom != 1 && r.h > 0;
    if (shaded) cells = banded(cells, r, 16);
    auto shade = [&](float y) {
      if (!shaded) return 1.0f;
      const float t = std::clamp((r.y + r.h - y) / r.h, 0.0f, 1.0f);  // 0 at the top
      return 1 - (1 - e.shadeBottom) * t * t * (3 - 2 * t);
    };
    const float page = static_cast<float>(kPage);
    for (std::size_t i = 1; i + 1 < shape.size(); ++i)
      for (const Cell& cell : cells) {
        const std::vector<Vec2> part = clip({shape[0], shape[i], shape[i + 1]}, cell.x0, cell.y0, cell.x1, cell.y1);
        auto vertex = [&](Vec2 q) {
          const float fx = cell.x1 > cell.x0 ? (q.x - cell.x0) / (cell.x1 - cell.x0) : 0;
          const float fy = cell.y1 > cell.y0 ? (q.y - cell.y0) / (cell.y1 - cell.y0) : 0;
          const float u = (static_cast<float>(e.x) + cell.u0 + (cell.u1 - cell.u0) * fx) / page;
          const float v = (static_cast<float>(e.y) + cell.v0 + (cell.v1 - cell.v0) * fy) / page;
          const float k = shade(q.y);
          return FlatVertex{q.x, q.y, 0, u, v, c.r * k, c.g * k, c.b * k, c.a};
        };
        for (std::size_t k = 1; k + 1 < part.size(); ++k)
          batch.insert(batch.end(), {vertex(part[0]), vertex(part[k]), vertex(part[k + 1])});
      }
  }

  void images(int w, int h) {
    const Mat4 ortho = screenOrtho(w, h);
    int mode = 0, page = -1;  // of what the batch holds
    auto draw = [&] {
      if (batch.empty()) return;
      if (mode == 3) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, pages[static_cast<std::size_t>(page)].texture);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the atlas holds premultiplied colour
      }
      flush(ortho, mode);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    };
    for (Image* img : findObjectsOfType<Image>()) {
      auto* layout = img->getComponent<RectLayout>();
      if (!img->enabled() || !layout || !layout->canvas()) continue;
      const Rect r = layout->screenRect();
      Color c = img->color;
      c.a *= img->displayedOpacity();
      if (c.a <= 0.003f) continue;
      const AtlasEntry* e = img->sprite ? &atlasEntry(*img->sprite) : nullptr;
      if (e && e->page < 0) e = nullptr;
      const int want = e ? 3 : 0, wantPage = e ? e->page : -1;
      if (want != mode || wantPage != page) {
        draw();
        mode = want;
        page = wantPage;
      }
      std::vector<Vec2> shape = img->filled ? fillShape(r, img->fillMethod, img->fillAmount)
                                            : std::vector<Vec2>{{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
      if (e) {
        sprite(shape, r, *e, c);
        continue;
      }
      for (std::size_t i = 1; i + 1 < shape.size(); ++i)
        for (Vec2 q : {shape[0], shape[i], shape[i + 1]}) batch.push_back({q.x, q.y, 0, 0, 0, c.r, c.g, c.b, c.a});
    }
    draw();
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

void GlRenderer::render() {
  Impl& m = *impl_;
  const int w = Screen::width(), h = Screen::height();
  glViewport(0, 0, w, h);
  Camera* cam = Camera::main();
  Color bg = cam ? cam->backgroundColor : Color{0.2f, 0.2f, 0.25f, 1};
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!cam) return;
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const Mat4 viewProj = cam->projection() * cam->view();
  std::vector<std::pair<const MeshRenderer*, GpuMesh*>> drawn;
  m.drawMeshes(viewProj, *cam, drawn);
  glDepthMask(GL_FALSE);
  m.shadows(drawn);
  m.flush(viewProj, 1);
  m.lines();
  m.flush(viewProj, 0);
  const Quat r = cam->transform().rotation();
  m.particles(r * Vec3::right(), r * Vec3::up());
  m.flush(viewProj, 1);
  glDisable(GL_DEPTH_TEST);
  m.images(w, h);
  m.texts(w, h);
  glDepthMask(GL_TRUE);
}

}  // namespace bl
