#include "platform/render/gl_renderer.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/files.hpp"
#include "platform/core/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/atlas_packer.hpp"
#include "platform/render/gl_api.hpp"
#include "platform/render/mesh_builder.hpp"
#include "platform/render/dynamic_mesh.hpp"
#include "platform/render/glyph_field.hpp"
#include "platform/render/line_ribbon.hpp"
#include "platform/render/model_sprite.hpp"
#include "platform/render/sprite_recipes.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

namespace bl {

namespace {

// An RGBA texture to draw into and then sample, linear and clamped; left bound.
void colourTarget(GLuint texture, int w, int h) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The meshes are low-poly with a normal per face, so the sun and the sky are
// the same over a triangle and are worked out per vertex; only the rim light,
// which follows the view across a face, is left to each pixel (the software
// rasteriser pays for every instruction of it).
const char* kLitVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uMat0;
uniform vec4 uMat1;
uniform vec3 uSun;
uniform vec3 uSky;  // the sky light: 0.42 times the sky colour a third of the way from grey
uniform float uEmission;  // the share of its own colour a material shows whatever the light
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vec3 n = normalize(mat3(uModel) * aNormal);
  vNormal = n;
  vec4 base = vec4(aColor.rgb, 1.0);
  if (aColor.a > 1.5) base = vec4(aColor.rgb * uMat1.rgb, uMat1.a);
  else if (aColor.a > 0.5) base = vec4(aColor.rgb * uMat0.rgb, uMat0.a);
  float sun = max(dot(n, uSun), 0.0);
  float sky = 0.5 + 0.5 * n.y;
  vColor = vec4(mix(base.rgb * (uSky * sky + 0.68 * sun), base.rgb, uEmission), base.a);
  gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(in vec3 vNormal;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uCamera;
out vec4 fragColor;
void main() {
  // A touch of rim light keeps shapes readable against the ground.
  float rim = 1.0 - max(dot(vNormal, normalize(uCamera - vWorld)), 0.0);
  fragColor = vec4(vColor.rgb + rim * rim * rim * 0.08, vColor.a);
}
)";

// Flat geometry: lines, shadows, particles, sprites and text. uMode 0 plain,
// 1 a soft round blob, 2 a glyph from the font's distance field, 3 a sprite
// from the sprite atlas, 4 a path line with a smoothed edge, 5 a glyph grown
// by uOutline texels of the field (its outline and its shadow).
const char* kFlatVertex = R"(layout(location = 0) in vec3 aPos;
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

const char* kFlatFragment = R"(in vec2 vUv;
in vec4 vColor;
uniform int uMode;
uniform int uSolid;  // mode 4: only the pixels the line covers whole
uniform sampler2D uFont;
uniform float uOutline;
uniform float uSpread;  // texels of the font's field per unit of its value
out vec4 fragColor;
// A glyph's coverage from the distance field, its edge moved out by `grow`
// texels: one pixel of ramp across the edge at any scale, from how many
// texels a pixel spans here.
float glyph(float grow) {
  vec2 texels = vUv * vec2(textureSize(uFont, 0));
  float perPixel = max(0.5 * (length(dFdx(texels)) + length(dFdy(texels))), 1e-4);
  float d = (texture(uFont, vUv).r - 128.0 / 255.0) * uSpread + grow;
  return clamp(d / perPixel + 0.5, 0.0, 1.0);
}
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
    a = glyph(0.0);
  } else if (uMode == 4) {
    // A ribbon of a path line, its edge smoothed from the distance to it:
    // vUv.x is the offset from the middle over the half width, so the edge
    // lies at 1; one pixel of ramp across it.
    float d = abs(vUv.x);
    a = clamp((1.0 - d) / max(fwidth(d), 1e-6) + 0.5, 0.0, 1.0);
    if (uSolid == 1 && a < 0.999) discard;
  } else if (uMode == 5) {
    a = glyph(uOutline);
  }
  fragColor = vec4(vColor.rgb, vColor.a * a);
  if (fragColor.a < 0.003) discard;
}
)";

// Every shader source starts with the target's preamble: GLSL 3.30 core on the
// desktop, GLSL ES 3.00 (which needs default precisions) in the browser. The
// sources themselves use only what both have.
#ifdef __EMSCRIPTEN__
const char* const kPreamble =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision mediump sampler2D;\n";
#else
const char* const kPreamble = "#version 330 core\n";
#endif

// An interface image drawn with its material's effects: the image as it would
// be drawn, from a texture of its own (premultiplied), with a smear along x,
// slices shifted sideways with their colours split, and a glow. vUv is in
// pixels of that texture; lengths are in pixels.
const char* kEffectFragment = R"(in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uTexel;   // one over the texture's size
uniform vec2 uSize;    // the part of the texture that holds the image
uniform float uBlur;   // the smear's reach to each side
uniform float uShift;  // the farthest a slice jumps
uniform float uSplit;  // how far red and blue part from green
uniform float uSlice;  // the height of a slice
uniform int uSeed;     // which slices jump, and how far: from the game's clock
uniform float uGlow;   // the glow's strength
uniform float uHalo;   // the glow's reach beyond the image
out vec4 fragColor;
vec4 at(vec2 p, float lod) {
  if (p.x < 0.0 || p.y < 0.0 || p.x > uSize.x || p.y > uSize.y) return vec4(0.0);
  return textureLod(uSource, p * uTexel, lod);
}
vec4 at(vec2 p) { return at(p, 0.0); }
float hash(uint a, uint b) {
  uint x = a * 747796405u + b * 2891336453u;
  x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
  return float((x >> 22u) ^ x) / 4294967295.0;
}
vec4 glitched(vec2 p) {
  if (uShift <= 0.0) return at(p);
  uint slice = uint(max(p.y, 0.0) / uSlice), seed = uint(uSeed);
  // Most slices hold still; the others jump sideways, either way.
  float jump = hash(slice, seed + 7919u) > 0.55 ? (hash(slice, seed) * 2.0 - 1.0) * uShift : 0.0;
  vec2 q = p + vec2(jump, 0.0);
  vec4 red = at(q + vec2(uSplit, 0.0)), green = at(q), blue = at(q - vec2(uSplit, 0.0));
  return vec4(red.r, green.g, blue.b, max(max(red.a, green.a), blue.a));
}
void main() {
  vec4 c = vec4(0.0);
  if (uBlur > 0.0) {
    // About a tap every two pixels: with fewer, the image's edges show as steps.
    int taps = int(clamp(ceil(uBlur), 4.0, 64.0));
    float step = 2.0 * uBlur / float(taps);
    for (int i = 0; i < taps; ++i) c += glitched(vUv + vec2((float(i) + 0.5) * step - uBlur, 0.0));
    c /= float(taps);
  } else {
    c = glitched(vUv);
  }
  if (uGlow > 0.0) {
    // The image, blurred (a smaller mip level), in rings round each pixel:
    // light spilling past its edge.
    vec4 ring = vec4(0.0);
    float lod = log2(max(uHalo * 0.25, 1.0));
    for (int k = 1; k <= 3; ++k)
      for (int i = 0; i < 12; ++i) {
        float a = (float(i) + 0.5 * float(k)) * 0.5235988;
        ring += at(vUv + vec2(cos(a), sin(a)) * (uHalo * float(k) / 3.0), lod);
      }
    ring /= 36.0;
    vec3 tint = mix(ring.rgb / max(ring.a, 0.001), vec3(1.0), 0.5);
    // Added light: brighter inside, a halo outside that covers nothing.
    c.rgb += (c.rgb + 0.5 * c.a) * (0.2 * uGlow) + tint * ring.a * (1.0 - c.a) * min(0.3 * uGlow, 1.0);
  }
  fragColor = c;
}
)";

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  const char* parts[] = {kPreamble, src};
  glShaderSource(s, 2, parts, nullptr);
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

// Links a program from compiled shaders, then lets go of them: a shader still
// attached keeps the driver's copy of its compiled code alive beside the
// program's own.
GLuint program(GLuint v, GLuint f) {
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDetachShader(p, v);
  glDetachShader(p, f);
  return p;
}

struct FlatVertex {
  float x, y, z, u, v, r, g, b, a;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0;
  std::uint64_t version = 0;  // of a mesh made by code (0: a recipe's)
  GLsizei count = 0;
  Vec3 min, max;
};

// A cheap stable hash for particle scatter.
float hash(int i, int salt) {
  unsigned x = static_cast<unsigned>(i) * 747796405u + static_cast<unsigned>(salt) * 2891336453u;
  x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
  return static_cast<float>((x >> 22u) ^ x) / 4294967295.0f;
}

// How edges are smoothed. Multisampling is the better picture where a GPU
// does the work. A software rasteriser pays for every sample, and any pass
// over the finished image costs it a full-screen copy and a stall on top:
// there the path lines smooth their own edges (from the distance to the edge,
// in the same pass) and the meshes stay as they are drawn. The path lines
// smooth their edges under multisampling too; only "off" leaves them hard.
enum class AntiAlias { Off, Edges, Multisample };

AntiAlias chooseAntiAlias() {
  if (const char* forced = std::getenv("BAYLINE_AA")) {
    const std::string f = forced;
    if (f == "off") return AntiAlias::Off;
    if (f == "edges") return AntiAlias::Edges;
    if (f == "msaa") return AntiAlias::Multisample;
  }
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string renderer = name ? name : "";
  for (const char* software : {"llvmpipe", "softpipe", "SwiftShader", "Software"})
    if (renderer.find(software) != std::string::npos) return AntiAlias::Edges;
  GLint samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  return samples >= 4 ? AntiAlias::Multisample : AntiAlias::Edges;
}

// The framebuffer the 3D pass draws into (colour, depth and stencil), resolved
// into the caller's framebuffer before the interface is drawn on top. Only
// multisampling has one: otherwise the 3D pass draws straight into the
// caller's framebuffer, which then needs a stencil.
class SceneTarget {
 public:
  explicit SceneTarget(AntiAlias mode) : mode_(mode) {}
  ~SceneTarget() { release(); }
  AntiAlias mode() const { return mode_; }
  bool smoothLines() const { return mode_ != AntiAlias::Off; }

  void begin(int w, int h) {
    if (mode_ != AntiAlias::Multisample) return;
    if (w != w_ || h != h_ || !fbo_) build(w, h);
    if (mode_ != AntiAlias::Multisample) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }

  void resolve(GLuint target) {
    if (mode_ != AntiAlias::Multisample) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, w_, h_, 0, 0, w_, h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
  }

 private:
  void build(int w, int h) {
    release();
    w_ = w;
    h_ = h;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::info("no multisampled framebuffer here; only the path lines smooth their edges");
      release();
      mode_ = AntiAlias::Edges;
    }
  }

  void release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
  }

  AntiAlias mode_;
  int w_ = 0, h_ = 0;
  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};

// The texture an image with effects is drawn into first: one for all of them,
// grown to the largest needed, made on the first such image.
class EffectTarget {
 public:
  ~EffectTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteTextures(1, &colour_);
  }
  // Binds it, cleared, for a picture of w x h pixels; false when it cannot be made.
  bool begin(int w, int h) {
    if (w > w_ || h > h_ || !fbo_) build(std::max(w, w_), std::max(h, h_));
    if (!ok_) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  // Binds the texture for reading, with smaller mip levels when `blurred`.
  void bindForEffects(bool blurred) const {
    glBindTexture(GL_TEXTURE_2D, colour_);
    if (blurred) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, blurred ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  void build(int w, int h) {
    auto round64 = [](int v) { return (v + 63) / 64 * 64; };
    w_ = round64(w);
    h_ = round64(h);
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    if (!colour_) glGenTextures(1, &colour_);
    colourTarget(colour_, w_, h_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glBindTexture(GL_TEXTURE_2D, 0);  // never bound while drawn into (see SceneTarget::resolve)
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok_) Log::error("no framebuffer for interface effects here; images are drawn without them");
  }

  int w_ = 0, h_ = 0;
  bool ok_ = false;
  GLuint fbo_ = 0, colour_ = 0;
};

}  // namespace

struct GlRenderer::Impl {
  GLuint lit = 0, flat = 0, effect = 0;
  GLuint flatVao = 0, flatVbo = 0;
  GLuint font = 0;
  // The font atlas holds each glyph's signed distance field, made at kFieldPx
  // pixels a line and read at any size. Texts are laid out in units of a
  // kLayoutPx line. The field runs kFieldPad texels either side of the edge:
  // room for the widest outline and a pixel of ramp on small text, so that a
  // glyph's quad is its field's rectangle, never grown into a neighbour.
  // Every glyph has its place from the start; its field is made the first
  // time it is drawn, so that a frame pays only for the new letters it shows.
  static constexpr float kLayoutPx = 48, kFieldPx = 48;
  static constexpr int kFieldPad = 6, kAtlasW = 512;
  static constexpr float kMaxOutline = 3.5f;  // layout units
  // A glyph from the pen on the baseline, in layout units (y down), and its
  // field in the atlas.
  struct Glyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    int x = 0, y = 0, w = 0, h = 0;  // texels
    bool made = false;
  };
  Glyph glyphs[96];
  std::unique_ptr<MappedFile> fontFile;  // read by fontInfo
  stbtt_fontinfo fontInfo{};
  bool fontTried = false, fontReady = false;
  std::map<const Mesh*, GpuMesh> meshes;
  // Sprites are drawn once, on their first use, into atlas pages; images are
  // quads from there.
  struct AtlasPage {
    GLuint texture = 0;
    AtlasPacker packer;  // its size in texels, and what of it is taken
  };
  struct AtlasEntry {
    int page = -1;  // -1: nothing to draw from (a plain rectangle)
    int x = 0, y = 0, w = 0, h = 0;  // texels, y from the bottom of the page
    SpriteFit fit = SpriteFit::Stretch;
    float border = 0, shadeBottom = 1;
  };
  std::vector<AtlasPage> pages;
  GLuint pageFbo = 0;  // clears new pages
  std::map<const Sprite*, AtlasEntry> sprites;
  // The sprites of the loaded scene's images not drawn yet (a page's, while
  // it is hidden), painted a few each frame ahead of their first showing.
  struct Ahead {
    std::shared_ptr<Sprite> sprite;
    float scale;  // see scaleFor
  };
  std::vector<Ahead> ahead;
  int aheadOfLoad = -1;
  float paintScale_ = 0;  // 0 until a canvas tells it (see choosePaintScale)
  int trimmedLoad = -1;  // the last scene load whose freed memory went back
  std::vector<FlatVertex> batch;
  SceneTarget scene{chooseAntiAlias()};
  EffectTarget effects;
  // The framebuffer and size of the frame being drawn.
  GLuint target = 0;
  int screenW = 0, screenH = 0;

  Impl() {
    const GLuint litVertex = compile(GL_VERTEX_SHADER, kLitVertex), flatVertex = compile(GL_VERTEX_SHADER, kFlatVertex);
    const GLuint litFragment = compile(GL_FRAGMENT_SHADER, kLitFragment);
    const GLuint flatFragment = compile(GL_FRAGMENT_SHADER, kFlatFragment);
    lit = program(litVertex, litFragment);
    flat = program(flatVertex, flatFragment);
    for (GLuint shader : {litVertex, flatVertex, litFragment, flatFragment}) glDeleteShader(shader);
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
    if (pageFbo) glDeleteFramebuffers(1, &pageFbo);
    glDeleteProgram(lit);
    glDeleteProgram(flat);
    if (effect) glDeleteProgram(effect);
  }

  // The font is an asset that the build copies from its system package (into
  // the build tree, or the installed asset folder).
  void loadFont(const Engine& engine) {
    static const std::string kFont = "fonts/dejavu-sans-bold.ttf";
    const std::string file = engine.findAssetFile(kFont);
    if (!file.empty()) fontFile = std::make_unique<MappedFile>(file);
    if (!fontFile || fontFile->empty()) {
      Log::error("font " + kFont + " not found in " + engine.assetDir() +
                 " nor beside the build (the build copies it from the fonts-dejavu-core package); texts are not drawn");
      return;
    }
    if (!stbtt_InitFont(&fontInfo, fontFile->data(), stbtt_GetFontOffsetForIndex(fontFile->data(), 0))) {
      Log::error("font " + file + " is not a TrueType font; texts are not drawn");
      return;
    }
    const float fieldScale = stbtt_ScaleForPixelHeight(&fontInfo, kFieldPx);
    const float layoutScale = stbtt_ScaleForPixelHeight(&fontInfo, kLayoutPx), toLayout = kLayoutPx / kFieldPx;
    for (int i = 0; i < 96; ++i) {
      Glyph& g = glyphs[i];
      int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetCodepointHMetrics(&fontInfo, 32 + i, &advance, &bearing);
      g.advance = static_cast<float>(advance) * layoutScale;
      // The box glyphField gives the field.
      stbtt_GetGlyphBitmapBox(&fontInfo, stbtt_FindGlyphIndex(&fontInfo, 32 + i), fieldScale, fieldScale, &x0, &y0, &x1, &y1);
      if (x0 >= x1 || y0 >= y1) {
        g.made = true;  // nothing to draw: a space
        continue;
      }
      g.w = x1 - x0 + 2 * kFieldPad;
      g.h = y1 - y0 + 2 * kFieldPad;
      g.x0 = static_cast<float>(x0 - kFieldPad) * toLayout;
      g.y0 = static_cast<float>(y0 - kFieldPad) * toLayout;
      g.x1 = static_cast<float>(x1 + kFieldPad) * toLayout;
      g.y1 = static_cast<float>(y1 + kFieldPad) * toLayout;
    }
    // Shelves, the tallest fields first, a texel apart.
    int order[96];
    for (int i = 0; i < 96; ++i) order[i] = i;
    std::sort(order, order + 96, [&](int a, int b) { return glyphs[a].h > glyphs[b].h; });
    int x = 0, y = 0, shelf = 0;
    for (int i : order) {
      Glyph& g = glyphs[i];
      if (g.w == 0) continue;
      if (x + g.w > kAtlasW) {
        x = 0;
        y += shelf + 1;
        shelf = 0;
      }
      g.x = x;
      g.y = y;
      x += g.w + 1;
      shelf = std::max(shelf, g.h);
    }
    const int atlasH = std::max(y + shelf, 1);
    for (Glyph& g : glyphs) {
      g.s0 = static_cast<float>(g.x) / kAtlasW;
      g.s1 = static_cast<float>(g.x + g.w) / kAtlasW;
      g.t0 = static_cast<float>(g.y) / static_cast<float>(atlasH);
      g.t1 = static_cast<float>(g.y + g.h) / static_cast<float>(atlasH);
    }
    // Cleared, as the texels between fields are read at their edges.
    const std::vector<unsigned char> clear(static_cast<std::size_t>(kAtlasW) * static_cast<std::size_t>(atlasH));
    glGenTextures(1, &font);
    glBindTexture(GL_TEXTURE_2D, font);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasW, atlasH, 0, GL_RED, GL_UNSIGNED_BYTE, clear.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    fontReady = true;
  }

  // Makes a glyph's field and puts it in its place in the atlas (leaving the
  // atlas bound: every draw binds its own texture).
  void makeField(Glyph& g, int codepoint) {
    g.made = true;
    const GlyphField f = glyphField(fontInfo, codepoint, stbtt_ScaleForPixelHeight(&fontInfo, kFieldPx), kFieldPad);
    if (f.w != g.w || f.h != g.h) return;
    glBindTexture(GL_TEXTURE_2D, font);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.w, g.h, GL_RED, GL_UNSIGNED_BYTE, f.pixels.data());
  }

  GpuMesh& gpu(const Mesh& m) {
    // A mesh made by code is uploaded again whenever its version changes
    // (versions are unique, so a new mesh at a freed one's address is too).
    const auto* own = dynamic_cast<const DynamicMesh*>(&m);
    const std::uint64_t version = own ? own->version() : 0;
    auto it = meshes.find(&m);
    if (it != meshes.end()) {
      if (it->second.version == version) return it->second;
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteVertexArrays(1, &it->second.vao);
      meshes.erase(it);
    }
    MeshData data = buildMesh(m);
    GpuMesh g;
    g.version = version;
    g.count = static_cast<GLsizei>(data.vertices.size());
    g.min = data.min;
    g.max = data.max;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), own ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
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

  // `solid`: in mode 4, only the pixels covered whole. `keep`: the queue stays
  // (uploaded and bound) to be drawn again.
  void flush(const Mat4& viewProj, int mode, bool solid = false, bool keep = false) {
    if (batch.empty()) return;
    glUseProgram(flat);
    glUniformMatrix4fv(glGetUniformLocation(flat, "uViewProj"), 1, GL_FALSE, viewProj.m);
    glUniform1i(glGetUniformLocation(flat, "uMode"), mode);
    glUniform1i(glGetUniformLocation(flat, "uSolid"), solid ? 1 : 0);
    glUniform1i(glGetUniformLocation(flat, "uFont"), 0);
    glUniform1f(glGetUniformLocation(flat, "uSpread"), 255.0f * kFieldPad / 128.0f);
    draw(keep);
  }

  // Draws the queued vertices with the program in use, and empties the queue
  // (unless `keep`).
  void draw(bool keep = false) {
    if (batch.empty()) return;
    glBindVertexArray(flatVao);
    glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)), batch.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
    if (!keep) batch.clear();
  }

  // The sky's share of the light, worked out once rather than per pixel.
  void setSky(Color sky) {
    auto k = [](float c) { return 0.42f * (0.75f + (c - 0.75f) * 0.35f); };
    glUniform3f(glGetUniformLocation(lit, "uSky"), k(sky.r), k(sky.g), k(sky.b));
  }

  void drawMeshes(const Mat4& viewProj, const Camera& cam, std::vector<std::pair<const MeshRenderer*, GpuMesh*>>& drawn) {
    glUseProgram(lit);
    glUniformMatrix4fv(glGetUniformLocation(lit, "uViewProj"), 1, GL_FALSE, viewProj.m);
    Vec3 sun = Vec3{-0.35f, 0.85f, -0.4f}.normalized();
    glUniform3f(glGetUniformLocation(lit, "uSun"), sun.x, sun.y, sun.z);
    Color sky = cam.backgroundColor;
    setSky(sky);
    Vec3 eye = cam.transform().position();
    glUniform3f(glGetUniformLocation(lit, "uCamera"), eye.x, eye.y, eye.z);
    bool blendOff = false;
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
      const float emission = !mats.empty() && mats[0] ? mats[0]->getFloat(material_float::kEmission) : 0.0f;
      glUniform1f(glGetUniformLocation(lit, "uEmission"), std::clamp(emission, 0.0f, 1.0f));
      // Blending an opaque mesh changes no pixel, but a software rasteriser
      // still reads back every pixel it covers.
      const bool opaque = m0.a >= 1 && m1.a >= 1;
      if (opaque != blendOff) {
        blendOff = opaque;
        if (opaque) glDisable(GL_BLEND);
        else glEnable(GL_BLEND);
      }
      glBindVertexArray(g.vao);
      glDrawArrays(GL_TRIANGLES, 0, g.count);
      drawn.emplace_back(r, &g);
    }
    glEnable(GL_BLEND);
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

  // Each line is one strip (line_ribbon.hpp): cross-sections shared by the
  // pieces on either side, round outer edges at sharp bends. On the inner side
  // of a bend tighter than the line is wide the pieces still fold over each
  // other, and the stencil lets every pixel take a line's colour only once, so
  // that shows as no darker patch under the line's alpha. Smoothed, the strip
  // reaches a little past the line's edge and fades across it; the pixels the
  // line covers whole are drawn first, so that a fading rim where the strip
  // folds never keeps the line's body out of a pixel.
  void lines(const Mat4& viewProj, const Camera& cam, bool smooth) {
    const Quat camRotation = cam.transform().rotation();
    View view{cam.transform().position(), camRotation * Vec3::forward(),
              2 * cam.tanHalfFov() / static_cast<float>(std::max(Screen::height(), 1)), smooth};
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    int id = 0;
    for (LineRenderer* line : findObjectsOfType<LineRenderer>()) {
      const auto& pts = line->positions;
      if (!line->enabled() || pts.size() < 2) continue;
      Color col = line->material ? line->material->color : Color::white();
      col.a = 0.85f;
      ribbon(*line, col, camRotation, view);
      if (batch.empty()) continue;
      const GLint ref = id++ % 255 + 1;
      glStencilFunc(GL_NOTEQUAL, ref, 0xff);
      if (!smooth) {
        flush(viewProj, 0);
        continue;
      }
      flush(viewProj, 4, /*solid=*/true, /*keep=*/true);
      glUniform1i(glGetUniformLocation(flat, "uSolid"), 0);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
      batch.clear();
    }
    glDisable(GL_STENCIL_TEST);
  }

  // What the line pieces need to know of the camera: how far past the edge to
  // reach (two pixels, more where the ground is seen at a slant).
  struct View {
    Vec3 eye, forward;
    float pixelPerDepth;  // a pixel's size at unit depth
    bool smooth;
    float margin(Vec3 at, bool onGround) const {
      if (!smooth) return 0;
      const Vec3 to = at - eye;
      const float depth = std::max(dot(to, forward), 1e-3f);
      float px = depth * pixelPerDepth;
      if (onGround) px /= std::max(std::fabs(to.normalized().y), 0.2f);
      return 2 * px;
    }
  };

  // Ground lines lie just above the ground, seen from above; view lines run
  // through their own points, widened across the camera's gaze. The curve
  // gives the full width; lines are drawn at 0.3 of it. Each edge vertex
  // carries its offset over the half width there (mode 4 fades where it
  // passes 1), pushed out by the view's margin when the line is smoothed.
  void ribbon(const LineRenderer& line, Color col, const Quat& camRotation, const View& view) {
    std::vector<Vec3> pts = line.positions;
    const bool onGround = line.alignment == LineAlignment::Ground;
    Vec3 normal = camRotation * Vec3::forward();
    if (onGround) {
      for (Vec3& p : pts) p.y = 0.08f;
      normal = Vec3::up();
    }
    const std::vector<RibbonSection> strip = lineRibbon(pts, line.widthCurve(), normal, 0.3f);
    struct Edge {
      Vec3 at;
      float u;
    };
    auto widen = [&](const RibbonSection& sec, Vec3 edge, float sign) {
      const Vec3 out = edge - sec.centre;
      const float len = out.length();
      if (len < 1e-6f) return Edge{edge, sign};
      const float k = (len + view.margin(sec.centre, onGround)) / len;
      return Edge{sec.centre + out * k, sign * k};
    };
    auto vertex = [&](const Edge& e) { return FlatVertex{e.at.x, e.at.y, e.at.z, e.u, 0, col.r, col.g, col.b, col.a}; };
    for (std::size_t k = 0; k + 1 < strip.size(); ++k) {
      const Edge al = widen(strip[k], strip[k].left, -1), ar = widen(strip[k], strip[k].right, 1);
      const Edge bl = widen(strip[k + 1], strip[k + 1].left, -1), br = widen(strip[k + 1], strip[k + 1].right, 1);
      batch.insert(batch.end(), {vertex(al), vertex(bl), vertex(br), vertex(al), vertex(br), vertex(ar)});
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

  // Width of a string in layout units.
  float advance(const std::string& str) const {
    float x = 0;
    for (char ch : str) {
      auto c = static_cast<unsigned char>(ch);
      if (c >= 32 && c < 128) x += glyphs[c - 32].advance;
    }
    return x;
  }

  // One line of a text, its glyphs in layout units times `scale` from its
  // left end on the baseline.
  struct TextLine {
    std::string str;
    float left, baseY;
  };

  // Queues a quad per glyph of the lines, moved by (dx, dy) pixels.
  void glyphQuads(const std::vector<TextLine>& lines, float scale, Color color, float dx, float dy) {
    for (const TextLine& l : lines) {
      float pen = 0;
      for (char ch : l.str) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c >= 128) continue;
        Glyph& g = glyphs[c - 32];
        if (!g.made) makeField(g, c);
        if (g.w > 0) {
          const float x0 = l.left + (pen + g.x0) * scale + dx, x1 = l.left + (pen + g.x1) * scale + dx;
          const float y0 = l.baseY - g.y1 * scale + dy, y1 = l.baseY - g.y0 * scale + dy;  // the layout runs top down
          quad({x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, color, g.s0, g.t1, g.s1, g.t0);
        }
        pen += g.advance;
      }
    }
  }

  // Draws a text's lines: a drop shadow, the outline its text asks for (its
  // width in pixels here), then the letters. `onScene` texts have no panel
  // behind them and get a darker shadow.
  void textLines(const std::vector<TextLine>& lines, float scale, const Text& text, float outlinePx, bool onScene,
                 const Mat4& ortho) {
    const Color color = text.color;
    const float off = std::max(1.0f, 2 * scale);
    const Color shadow{0.05f, 0.08f, 0.15f, (onScene ? 0.8f : 0.55f) * color.a};
    const float grow = std::min(outlinePx / scale, kMaxOutline);
    if (grow < 0.25f || text.outlineColor.a <= 0) {
      glyphQuads(lines, scale, shadow, off, -off);
    } else {
      // Both grown by the outline, in their own batch: the shadow of the
      // outlined letters, and the outline.
      flushTexts(ortho);
      Color ring = text.outlineColor;
      ring.a *= color.a;
      glyphQuads(lines, scale, {shadow.r, shadow.g, shadow.b, shadow.a * 0.6f}, off, -off);
      glyphQuads(lines, scale, ring, 0, 0);
      glUseProgram(flat);
      glUniform1f(glGetUniformLocation(flat, "uOutline"), grow * kFieldPx / kLayoutPx);
      glBindTexture(GL_TEXTURE_2D, font);
      flush(ortho, 5);
    }
    glyphQuads(lines, scale, color, 0, 0);
  }

  // Lays a text out and queues its glyphs (an outlined one draws its outline
  // at once).
  void text(const Text* text, int w, bool onScene, const Mat4& ortho) {
    if (!fontReady || text->text.empty()) return;
    {
      auto* layout = text->getComponent<RectLayout>();
      Canvas* canvas = layout ? layout->canvas() : nullptr;
      if (!layout || !canvas) {
        // Placed by its position, in 540 x 960 units.
        const float ui = static_cast<float>(w) / 540.0f;
        Vec3 at = text->transform().position();
        float scale = text->fontSize / kLayoutPx * ui * 0.6f;
        textLines({{text->text, at.x * ui - advance(text->text) * scale / 2, at.y * ui}}, scale, *text,
                  text->outlineWidth * ui * 0.6f, onScene, ortho);
        return;
      }
      const Rect r = layout->screenRect();
      // A scale tween on the text or an element above it sizes its letters too,
      // as it sizes the rectangles (the smaller of the two axes, so that a
      // one-axis squeeze never spills the text out of its box).
      float tweened = 1;
      for (const Transform* t = &text->transform(); t && t->gameObject().getComponent<RectLayout>(); t = t->parent())
        tweened *= std::min(t->localScale().x, t->localScale().y);
      const float scale = text->fontSize * canvas->scaleFactor() / kLayoutPx * std::max(tweened, 0.0f);
      if (scale <= 0.01f) return;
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
      const float lineH = kLayoutPx * scale * 1.15f;
      float baseY = r.y + r.h / 2 + lineH * static_cast<float>(lines.size()) / 2 - lineH * 0.78f;
      std::vector<TextLine> placed;
      for (const std::string& l : lines) {
        float width = advance(l) * scale;
        float left = text->alignment == TextAlign::Left    ? r.x
                     : text->alignment == TextAlign::Right ? r.x + r.w - width
                                                           : r.x + (r.w - width) / 2;
        placed.push_back({l, left, baseY});
        baseY -= lineH;
      }
      textLines(placed, scale, *text, text->outlineWidth * canvas->scaleFactor() * std::max(tweened, 0.0f), onScene,
                ortho);
    }
  }

  void flushTexts(const Mat4& ortho) {
    if (batch.empty()) return;
    glBindTexture(GL_TEXTURE_2D, font);
    flush(ortho, 2);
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

  static constexpr int kPage = 1024;    // texels a side of a whole atlas page, at full paint scale
  static constexpr int kPageStep = 64;  // a later page's height is a multiple of this
  static constexpr int kPad = 8;      // around each sprite, copied from its edge: mip levels stay apart
  static constexpr int kMipLevels = 3;

  const AtlasEntry& atlasEntry(const Sprite& sprite, float scale) {
    auto it = sprites.find(&sprite);
    if (it != sprites.end()) return it->second;
    AtlasEntry e;
    const auto* model = dynamic_cast<const ModelSprite*>(&sprite);
    const SpritePaintScale scaled(scale);
    SpriteImage img = model ? picture(*model) : drawSprite(sprite);
    if (img.width > 0 && img.width + 2 * kPad <= kPage && img.height + 2 * kPad <= kPage) place(img, e);
    return sprites.emplace(&sprite, e).first->second;
  }

  // An image's sprite, painted for it if it is not in the atlas yet.
  const AtlasEntry& atlasEntryFor(const Image& img) {
    auto it = sprites.find(img.sprite.get());
    return it != sprites.end() ? it->second : atlasEntry(*img.sprite, scaleFor(img));
  }

  // Sprites are painted about as large as the interface shows them: at the
  // largest canvas's scale (its screen against its reference size), rounded
  // up to eighths, at most their native size and at least a quarter of it.
  // The pages shrink alike, so that a page holds the same sprites at any
  // scale. The scale only grows: when the screen grows past it (a window
  // made larger), the atlas is let go and painted again; a smaller screen
  // keeps the sharper sprites (a browser's render scale moves up and down
  // under load, and must not repaint).
  float paintScale() const { return paintScale_ > 0 ? paintScale_ : 1.0f; }
  // A scale as sprites are painted at: up to eighths, from a quarter to 1.
  static float paintStep(float scale) { return std::clamp(std::ceil(scale * 8) / 8, 0.25f, 1.0f); }
  // The scale a sprite is painted at for an image: the paint scale, or more
  // where the image shows it larger than its native size (a star of 128
  // units shown at 210), so that no sprite is shown magnified.
  float scaleFor(const Image& img) const {
    float scale = paintScale();
    Vec2 native;
    const auto* layout = img.getComponent<RectLayout>();
    if (layout && img.sprite && spriteNativeSize(*img.sprite, native) && native.x > 0 && native.y > 0) {
      const Rect r = layout->screenRect();
      const float shown = std::min(r.w / native.x, r.h / native.y);
      if (shown > scale) scale = shown;
    }
    return paintStep(scale);
  }
  int pageSide() const {
    const int side = static_cast<int>(std::ceil(static_cast<float>(kPage) * paintScale()));
    return std::clamp((side + kPageStep - 1) / kPageStep * kPageStep, 256, kPage);
  }
  void choosePaintScale() {
    float wanted = 0;
    for (const Canvas* canvas : Canvas::allEnabled()) wanted = std::max(wanted, canvas->scaleFactor());
    if (!(wanted > 0)) return;  // no canvas yet: nothing tells
    wanted = paintStep(wanted);
    if (wanted <= paintScale_) return;
    if (paintScale_ > 0 || !sprites.empty()) dropAtlas();
    paintScale_ = wanted;
  }
  // Every sprite is painted again as it is next drawn, and the scene's
  // others ahead of their showing.
  void dropAtlas() {
    for (auto& page : pages) glDeleteTextures(1, &page.texture);
    pages.clear();
    sprites.clear();
    ahead.clear();
    aheadOfLoad = -1;
  }

  // After a scene load, queues the sprites of every image in it, shown or not.
  // Pictures of models wait for their first showing: the garage's thirteen
  // fill three atlas pages (25 MB) that a level never needs.
  void queueAhead() {
    const Engine& engine = Engine::current();
    if (engine.sceneLoads() == aheadOfLoad) return;
    aheadOfLoad = engine.sceneLoads();
    ahead.clear();
    auto visit = [&](auto& self, const GameObject& go) -> void {
      for (const auto& c : go.components())
        if (const auto* img = dynamic_cast<const Image*>(c.get());
            img && img->sprite && !sprites.count(img->sprite.get()) && !dynamic_cast<const ModelSprite*>(img->sprite.get())) {
          // A sprite several images show is painted for the largest.
          const float scale = scaleFor(*img);
          auto same = std::find_if(ahead.begin(), ahead.end(), [&](const Ahead& a) { return a.sprite == img->sprite; });
          if (same == ahead.end())
            ahead.push_back({img->sprite, scale});
          else
            same->scale = std::max(same->scale, scale);
        }
      for (const auto& child : go.children()) self(self, *child);
    };
    for (const auto& root : engine.sceneRoots()) visit(visit, *root);
    for (const auto& root : engine.survivingRoots()) visit(visit, *root);
    std::reverse(ahead.begin(), ahead.end());  // taken from the back: in the order of the hierarchy
  }

  // Paints queued sprites for up to a few milliseconds (at least one), after
  // the frame is drawn: a page then opens with its sprites in the atlas.
  void paintAhead() {
    queueAhead();
    const auto start = std::chrono::steady_clock::now();
    while (!ahead.empty()) {
      const Ahead next = std::move(ahead.back());
      ahead.pop_back();
      if (sprites.count(next.sprite.get())) continue;
      atlasEntry(*next.sprite, next.scale);
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(4)) break;
    }
    // The scene's documents, its building and the sprites painted for it are
    // freed by now, but the allocator keeps their pages: they go back once.
    if (ahead.empty() && trimmedLoad != aheadOfLoad) {
      trimmedLoad = aheadOfLoad;
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
    }
  }

  // Before the first frame: the font and the sprites of the images shown now,
  // for up to `budget` milliseconds (at least one sprite). True when nothing
  // shown is left to paint.
  bool paintShown(double budget) {
    if (!fontTried) {
      fontTried = true;
      loadFont(Engine::current());
    }
    choosePaintScale();
    const auto start = std::chrono::steady_clock::now();
    bool done = true;
    auto visit = [&](auto& self, const GameObject& go) -> bool {
      if (!go.activeInHierarchy()) return true;
      for (const auto& c : go.components())
        if (const auto* img = dynamic_cast<const Image*>(c.get());
            img && img->isActiveAndEnabled() && img->sprite && !sprites.count(img->sprite.get())) {
          if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() > budget &&
              !sprites.empty()) {
            done = false;
            return false;
          }
          atlasEntryFor(*img);
        }
      for (const auto& child : go.children())
        if (!self(self, *child)) return false;
      return true;
    };
    const Engine& engine = Engine::current();
    for (const auto& root : engine.sceneRoots())
      if (!visit(visit, *root)) return false;
    for (const auto& root : engine.survivingRoots())
      if (!visit(visit, *root)) return false;
    return done;
  }

  // ---- pictures of models ----

  static constexpr int kPictureMax = 512;  // texels a side of a picture in the atlas
  static constexpr int kPictureSamples = 3;  // drawn this many times larger a side, then averaged
  static constexpr int kPictureBandRows = 32;  // texel rows of a picture drawn at once

  // Draws a mesh from the front right, above, into a framebuffer of its own
  // with an orthographic camera that fits the model (and a soft shadow under
  // it) to the picture, then reads the pixels back as a sprite's. Whatever GL
  // state the interface pass was in is restored.
  SpriteImage picture(const ModelSprite& sprite) {
    SpriteImage img;
    if (!sprite.mesh) return img;
    const float scale = spritePaintScale();
    const int w = std::clamp(static_cast<int>(std::lround(sprite.size.x * scale)), 8, kPictureMax);
    const int h = std::clamp(static_cast<int>(std::lround(sprite.size.y * scale)), 8, kPictureMax);
    const int fw = w * kPictureSamples, fh = h * kPictureSamples;
    GpuMesh& g = gpu(*sprite.mesh);
    if (g.count == 0) return img;

    // The camera: looking at the model from front right and above.
    const float yaw = kModelSpriteYaw * kDeg2Rad, pitch = kModelSpritePitch * kDeg2Rad;
    const Vec3 towardEye{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const Quat look = Quat::lookRotation(-towardEye);
    const Quat inv = look.inverse();
    // What must fit: the model's box and its shadow on the ground below it.
    const Vec3 size = g.max - g.min;
    const float spread = 0.1f * std::max(size.x, size.z);
    std::vector<Vec3> corners;
    for (int i = 0; i < 8; ++i)
      corners.push_back({i & 1 ? g.max.x : g.min.x, i & 2 ? g.max.y : g.min.y, i & 4 ? g.max.z : g.min.z});
    for (int i = 0; i < 4; ++i)
      corners.push_back({i & 1 ? g.max.x + spread : g.min.x - spread, g.min.y, i & 2 ? g.max.z + spread : g.min.z - spread});
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (Vec3 c : corners) {
      const Vec3 v = inv * c;
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const float margin = 1.02f;
    float halfH = std::max((hi.y - lo.y) / 2, (hi.x - lo.x) / 2 / aspect) * margin;
    halfH = std::max(halfH, 1e-3f);
    const float halfW = halfH * aspect;
    const Vec3 mid = (lo + hi) * 0.5f;
    const float depth = std::max(hi.z - lo.z, 1e-3f) / 2 + 1;
    Mat4 proj;  // view space to clip space, orthographic
    proj.at(0, 0) = 1 / halfW;
    proj.at(1, 1) = 1 / halfH;
    proj.at(2, 2) = 1 / depth;
    proj.at(0, 3) = -mid.x / halfW;
    proj.at(1, 3) = -mid.y / halfH;
    proj.at(2, 3) = -mid.z / depth;
    const Mat4 viewProj = proj * Mat4::trs(Vec3{}, inv, Vec3::one());
    const Vec3 eye = look * Vec3{mid.x, mid.y, mid.z - depth};

    // Where the interface pass was.
    GLint drawFbo = 0, readFbo = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<FlatVertex> pending;
    pending.swap(batch);

    // Drawn in bands of texel rows, each through a framebuffer only as tall
    // as a band (the viewport set below it), and averaged band by band: a
    // whole 512-texel picture drawn three times larger would hold 28 MB of
    // colour, depth and pixels read back at once.
    const int bandRows = std::min(h, kPictureBandRows);
    const int bandH = bandRows * kPictureSamples;
    GLuint fbo = 0, colour = 0, depthRb = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, fw, bandH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, fw, bandH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    const bool drawn = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (drawn) {
      img.width = w;
      img.height = h;
      img.fit = SpriteFit::Contain;
      img.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
      std::vector<unsigned char> pixels(static_cast<std::size_t>(fw) * static_cast<std::size_t>(bandH) * 4);
      const Vec3 mid3 = (g.min + g.max) * 0.5f;
      const float shadowX = size.x / 2 + spread, shadowZ = size.z / 2 + spread, floorY = g.min.y + 0.01f;
      for (int top = 0; top < h; top += bandRows) {  // texel rows from the top
        const int rows = std::min(bandRows, h - top);
        const int below = fh - (top + rows) * kPictureSamples;  // sample rows of the picture under the band
        glViewport(0, -below, fw, fh);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Coverage adds up as alpha over the clear background, so the pixels
        // come out premultiplied, as the atlas keeps them.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // The shadow first, without depth, so the model covers it.
        glDepthMask(GL_FALSE);
        quad({mid3.x - shadowX, floorY, mid3.z - shadowZ}, {mid3.x + shadowX, floorY, mid3.z - shadowZ},
             {mid3.x + shadowX, floorY, mid3.z + shadowZ}, {mid3.x - shadowX, floorY, mid3.z + shadowZ},
             {0.05f, 0.07f, 0.12f, 0.55f});
        flush(viewProj, 1);
        glDepthMask(GL_TRUE);
        glUseProgram(lit);
        glUniformMatrix4fv(glGetUniformLocation(lit, "uViewProj"), 1, GL_FALSE, viewProj.m);
        const Vec3 sun = Vec3{0.45f, 0.8f, 0.55f}.normalized();  // over the viewer's shoulder
        glUniform3f(glGetUniformLocation(lit, "uSun"), sun.x, sun.y, sun.z);
        setSky({0.78f, 0.86f, 0.96f, 1});
        glUniform3f(glGetUniformLocation(lit, "uCamera"), eye.x, eye.y, eye.z);
        const Mat4 model;
        glUniformMatrix4fv(glGetUniformLocation(lit, "uModel"), 1, GL_FALSE, model.m);
        const auto& mats = sprite.materials;
        const Color m0 = !mats.empty() && mats[0] ? mats[0]->color : Color::white();
        const Color m1 = mats.size() > 1 && mats[1] ? mats[1]->color : m0;
        glUniform4f(glGetUniformLocation(lit, "uMat0"), m0.r, m0.g, m0.b, m0.a);
        glUniform4f(glGetUniformLocation(lit, "uMat1"), m1.r, m1.g, m1.b, m1.a);
        const float emission = !mats.empty() && mats[0] ? mats[0]->getFloat(material_float::kEmission) : 0.0f;
        glUniform1f(glGetUniformLocation(lit, "uEmission"), std::clamp(emission, 0.0f, 1.0f));
        glBindVertexArray(g.vao);
        glDrawArrays(GL_TRIANGLES, 0, g.count);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, fw, rows * kPictureSamples, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Each texel averages its samples; rows top first, colour at half strength.
        constexpr int n = kPictureSamples * kPictureSamples;
        for (int y = top; y < top + rows; ++y)
          for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < kPictureSamples; ++sy)
              for (int sx = 0; sx < kPictureSamples; ++sx) {
                const int row = (h - 1 - y) * kPictureSamples + sy - below;
                const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(fw) +
                                        static_cast<std::size_t>(x * kPictureSamples + sx)) * 4;
                for (int k = 0; k < 4; ++k) sum[k] += pixels[at + static_cast<std::size_t>(k)];
              }
            unsigned char* px = &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>((sum[k] + n) / (2 * n));
            px[3] = static_cast<unsigned char>((sum[3] + n / 2) / n);
          }
      }
    } else {
      Log::error("no framebuffer for a model picture here; it is not drawn");
    }
    glDeleteRenderbuffers(1, &depthRb);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    batch.swap(pending);
    return img;
  }

  // Every level of a new page starts clear (placing a sprite then fills its
  // own block of each): cleared as a framebuffer, rather than uploaded from
  // 4 MB of zeros. The caller's framebuffer stays bound.
  void clearPage(GLuint texture) {
    GLint drawFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    if (!pageFbo) glGenFramebuffers(1, &pageFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pageFbo);
    const GLfloat none[4] = {0, 0, 0, 0};
    for (int level = 0; level <= kMipLevels; ++level) {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
      glClearBufferfv(GL_COLOR, 0, none);
    }
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    glBindTexture(GL_TEXTURE_2D, texture);
  }

  // How large a new page is, in steps of kPageStep texels (which keeps every
  // smaller level whole). The first is whole (pageSide() a side): the scene's
  // sprites, painted ahead, fill most of it. A later page is as wide and
  // starts as tall as its first sprite needs (often the one banner that no
  // longer fitted), and each page after a short one is twice as tall, so that
  // a run of late sprites takes a few pages rather than many; a whole page at
  // full scale holds 5.6 MB with its smaller levels. A sprite larger than a
  // whole page at this scale (one shown larger than its native size) has a
  // page as large as it needs.
  std::pair<int, int> nextPageSize(int pw, int ph) const {
    auto step = [](int v) { return (v + kPageStep - 1) / kPageStep * kPageStep; };
    const int side = pageSide();
    int h = side;
    if (!pages.empty()) {
      h = step(ph);
      if (pages.back().packer.height() < side) h = std::max(h, 2 * pages.back().packer.height());
      h = std::min(h, side);
    }
    return {std::min(kPage, std::max(side, step(pw))), std::min(kPage, std::max(h, step(ph)))};
  }

  // On the first page with room for the sprite's block, or a new page.
  void place(const SpriteImage& img, AtlasEntry& e) {
    auto round8 = [](int v) { return (v + 7) / 8 * 8; };
    const int pw = round8(img.width + 2 * kPad), ph = round8(img.height + 2 * kPad);
    AtlasPage* page = nullptr;
    std::optional<AtlasPacker::Spot> spot;
    for (AtlasPage& p : pages)
      if ((spot = p.packer.take(pw, ph))) {
        page = &p;
        break;
      }
    if (!page) {
      const auto [w, h] = nextPageSize(pw, ph);
      AtlasPage fresh{0, AtlasPacker(w, h)};
      glGenTextures(1, &fresh.texture);
      glBindTexture(GL_TEXTURE_2D, fresh.texture);
      for (int level = 0; level <= kMipLevels; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, fresh.packer.width() >> level, fresh.packer.height() >> level, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kMipLevels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      clearPage(fresh.texture);
      pages.push_back(fresh);
      page = &pages.back();
      spot = page->packer.take(pw, ph);  // a new page is at least as tall and wide as the block
    }
    e.page = static_cast<int>(page - pages.data());
    e.x = spot->x + kPad;
    e.y = spot->y + kPad;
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
    glTexSubImage2D(GL_TEXTURE_2D, 0, spot->x, spot->y, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
    // Only this block's smaller levels change: each texel the mean of the four
    // below it. Blocks lie on multiples of 8 texels, so each level's block is
    // whole and apart from its neighbours (mipmapping the whole page for every
    // sprite was most of a first frame).
    int bw = pw, bh = ph;
    for (int level = 1; level <= kMipLevels; ++level) {
      const int nw = bw / 2, nh = bh / 2;
      std::vector<unsigned char> half(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh) * 4);
      for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
          for (int k = 0; k < 4; ++k) {
            auto at = [&](int sx, int sy) { return static_cast<int>(block[(static_cast<std::size_t>(sy) * bw + sx) * 4 + k]); };
            const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
            half[(static_cast<std::size_t>(y) * nw + x) * 4 + k] = static_cast<unsigned char>((sum + 2) / 4);
          }
      glTexSubImage2D(GL_TEXTURE_2D, level, spot->x >> level, spot->y >> level, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE,
                      half.data());
      block.swap(half);
      bw = nw;
      bh = nh;
    }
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
    if (e.fit == SpriteFit::Contain) {
      const float k = std::min(r.w / w, r.h / h);
      const float x = r.x + (r.w - w * k) / 2, y = r.y + (r.h - h * k) / 2;
      return {{x, y, x + w * k, y + h * k, 0, 0, w, h}};
    }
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

  void sprite(const std::vector<Vec2>& shape, const Rect& r, const AtlasEntry& e, Color c, const std::vector<Turn>& turns) {
    std::vector<Cell> cells = cellsOf(r, e);
    const bool shaded = e.shadeBottom != 1 && r.h > 0;
    if (shaded) cells = banded(cells, r, 16);
    auto shade = [&](float y) {
      if (!shaded) return 1.0f;
      const float t = std::clamp((r.y + r.h - y) / r.h, 0.0f, 1.0f);  // 0 at the top
      return 1 - (1 - e.shadeBottom) * t * t * (3 - 2 * t);
    };
    const AtlasPage& page = pages[static_cast<std::size_t>(e.page)];
    const float pageW = static_cast<float>(page.packer.width()), pageH = static_cast<float>(page.packer.height());
    for (std::size_t i = 1; i + 1 < shape.size(); ++i)
      for (const Cell& cell : cells) {
        const std::vector<Vec2> part = clip({shape[0], shape[i], shape[i + 1]}, cell.x0, cell.y0, cell.x1, cell.y1);
        auto vertex = [&](Vec2 q) {
          const float fx = cell.x1 > cell.x0 ? (q.x - cell.x0) / (cell.x1 - cell.x0) : 0;
          const float fy = cell.y1 > cell.y0 ? (q.y - cell.y0) / (cell.y1 - cell.y0) : 0;
          const float u = (static_cast<float>(e.x) + cell.u0 + (cell.u1 - cell.u0) * fx) / pageW;
          const float v = (static_cast<float>(e.y) + cell.v0 + (cell.v1 - cell.v0) * fy) / pageH;
          const float k = shade(q.y);
          const Vec2 at = turns.empty() ? q : applyTurns(turns, q);
          return FlatVertex{at.x, at.y, 0, u, v, c.r * k, c.g * k, c.b * k, c.a};
        };
        for (std::size_t k = 1; k + 1 < part.size(); ++k)
          batch.insert(batch.end(), {vertex(part[0]), vertex(part[k]), vertex(part[k + 1])});
      }
  }

  // What an image's material asks for, in screen pixels (see kEffectFragment).
  struct Effects {
    float blur = 0, shift = 0, split = 0, slice = 1, glow = 0, halo = 0;
    bool any() const { return blur > 0 || shift > 0 || glow > 0; }
    // How far the effects reach beyond the image.
    float marginX() const { return blur + shift + split + halo + 2; }
    float marginY() const { return halo + 2; }
  };

  // Lengths are in canvas units, so that the effects look alike on any screen:
  // a blur of 2 smears 60 units to each side, a glitch of 10 jumps slices up
  // to 60 units, a glow of 3 reaches 36 units past the image.
  static Effects effectsOf(const Image& img, const Canvas& canvas) {
    Effects fx;
    if (!img.material) return fx;
    auto positive = [&](const char* name) {
      const float v = img.material->getFloat(name);
      return v > 0 ? v : 0.0f;  // and never NaN
    };
    const float unit = canvas.scaleFactor();
    fx.blur = positive(material_float::kMotionBlurDist) * 30 * unit;
    const float glitch = positive(material_float::kGlitchAmount);
    fx.shift = glitch * 6 * unit;
    fx.split = glitch * 2 * unit;
    fx.slice = std::max(24 * unit, 2.0f);
    fx.glow = positive(material_float::kGlow);
    fx.halo = fx.glow * 12 * unit;
    return fx;
  }

  // Draws one image at once: from the sprite atlas, or a plain rectangle.
  void image(const Image* img, const Mat4& ortho) {
    auto* layout = img->getComponent<RectLayout>();
    if (!layout || !layout->canvas()) return;
    const Rect r = layout->screenRect();
    Color c = img->color;
    c.a *= img->displayedOpacity();
    if (c.a <= 0.003f) return;
    const AtlasEntry* e = img->sprite ? &atlasEntryFor(*img) : nullptr;
    if (e && e->page < 0) e = nullptr;
    std::vector<Vec2> shape = img->filled ? fillShape(r, img->fillMethod, img->fillAmount)
                                          : std::vector<Vec2>{{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    // An animated turn of the element or of one above it.
    const std::vector<Turn> turns = interfaceTurns(img->gameObject());
    const Effects fx = effectsOf(*img, *layout->canvas());
    if (!e) {
      for (std::size_t i = 1; i + 1 < shape.size(); ++i)
        for (Vec2 q : {shape[0], shape[i], shape[i + 1]}) {
          const Vec2 at = turns.empty() ? q : applyTurns(turns, q);
          batch.push_back({at.x, at.y, 0, 0, 0, c.r, c.g, c.b, c.a});
        }
      if (fx.any()) withEffects(fx, 0, 0, ortho);
      else flush(ortho, 0);
      return;
    }
    sprite(shape, r, *e, c, turns);
    const GLuint page = pages[static_cast<std::size_t>(e->page)].texture;
    if (fx.any()) {
      withEffects(fx, 3, page, ortho);
      return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, page);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the atlas holds premultiplied colour
    flush(ortho, 3);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  // The effects' program, made when an image first asks for one: the game's
  // own scenes ask for none, and the driver holds about 1.5 MB for a program.
  GLuint effectProgram() {
    if (!effect) {
      const GLuint vertex = compile(GL_VERTEX_SHADER, kFlatVertex);  // the same vertices as the flat pass
      const GLuint fragment = compile(GL_FRAGMENT_SHADER, kEffectFragment);
      effect = program(vertex, fragment);
      glDeleteShader(vertex);
      glDeleteShader(fragment);
    }
    return effect;
  }

  // Draws the queued image into the effect texture as it would be drawn on the
  // screen (premultiplied), then that over the screen through the effects.
  // Only images whose material asks for an effect come here.
  void withEffects(const Effects& fx, int mode, GLuint page, const Mat4& ortho) {
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (const FlatVertex& v : batch) {
      lo[0] = std::min(lo[0], v.x);
      lo[1] = std::min(lo[1], v.y);
      hi[0] = std::max(hi[0], v.x);
      hi[1] = std::max(hi[1], v.y);
    }
    // Whole pixels, so that the texture's texels are the screen's; nothing
    // beyond the screen shows.
    const int x0 = std::max(0, static_cast<int>(std::floor(lo[0] - fx.marginX())));
    const int y0 = std::max(0, static_cast<int>(std::floor(lo[1] - fx.marginY())));
    const int x1 = std::min(screenW, static_cast<int>(std::ceil(hi[0] + fx.marginX())));
    const int y1 = std::min(screenH, static_cast<int>(std::ceil(hi[1] + fx.marginY())));
    const bool seen = x1 > x0 && y1 > y0;
    if (!seen || !effects.begin(x1 - x0, y1 - y0)) {
      // Nothing on screen, or no texture to draw through: the plain image.
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      glViewport(0, 0, screenW, screenH);
      if (seen) plain(mode, page, ortho);
      batch.clear();
      return;
    }
    const float rw = static_cast<float>(x1 - x0), rh = static_cast<float>(y1 - y0);
    Mat4 local;  // screen pixels of the region to the effect texture
    local.at(0, 0) = 2.0f / rw;
    local.at(1, 1) = 2.0f / rh;
    local.at(0, 3) = -1 - 2.0f * static_cast<float>(x0) / rw;
    local.at(1, 3) = -1 - 2.0f * static_cast<float>(y0) / rh;
    if (mode == 3) {
      plain(mode, page, local);
    } else {
      // Coverage adds up as alpha over the clear texture: premultiplied.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      flush(local, mode);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, screenW, screenH);

    const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0), fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const Color none{0, 0, 0, 0};
    quad({fx0, fy0, 0}, {fx1, fy0, 0}, {fx1, fy1, 0}, {fx0, fy1, 0}, none, 0, 0, rw, rh);
    glUseProgram(effectProgram());
    glUniformMatrix4fv(glGetUniformLocation(effect, "uViewProj"), 1, GL_FALSE, ortho.m);
    glUniform1i(glGetUniformLocation(effect, "uSource"), 0);
    glUniform2f(glGetUniformLocation(effect, "uTexel"), 1.0f / static_cast<float>(effects.width()),
                1.0f / static_cast<float>(effects.height()));
    glUniform2f(glGetUniformLocation(effect, "uSize"), rw, rh);
    glUniform1f(glGetUniformLocation(effect, "uBlur"), fx.blur);
    glUniform1f(glGetUniformLocation(effect, "uShift"), fx.shift);
    glUniform1f(glGetUniformLocation(effect, "uSplit"), fx.split);
    glUniform1f(glGetUniformLocation(effect, "uSlice"), fx.slice);
    // The slices jump twenty times a second of game time: the same moment of
    // a run looks the same in every picture of it.
    const double now = Engine::current().time();
    glUniform1i(glGetUniformLocation(effect, "uSeed"), static_cast<GLint>(static_cast<long long>(std::floor(now * 20)) % 1000000007));
    glUniform1f(glGetUniformLocation(effect, "uGlow"), fx.glow);
    glUniform1f(glGetUniformLocation(effect, "uHalo"), fx.halo);
    glActiveTexture(GL_TEXTURE0);
    effects.bindForEffects(fx.glow > 0);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draw();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, 0);  // the next image may draw into it
  }

  // The queued image as the plain path draws it, through `viewProj`.
  void plain(int mode, GLuint page, const Mat4& viewProj) {
    if (mode != 3) {
      flush(viewProj, mode);
      return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, page);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    flush(viewProj, 3);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  // The sorting orders of the active canvases at or below `go`.
  static void collectOrders(const GameObject& go, std::vector<int>& orders) {
    if (!go.activeInHierarchy()) return;
    if (const auto* canvas = go.getComponent<Canvas>(); canvas && canvas->enabled())
      if (std::find(orders.begin(), orders.end(), canvas->sortingOrder) == orders.end()) orders.push_back(canvas->sortingOrder);
    for (const auto& child : go.children()) collectOrders(*child, orders);
  }

  // The interface in the order of the hierarchy, images and texts alike:
  // parents before children, siblings in order, the running scene before what
  // survives scene loads. A page's dimming image therefore covers every
  // element before it, texts included. Canvases of a higher sorting order
  // are drawn in a later pass, over everything of the lower ones; what lies
  // outside any canvas goes with order 0.
  void interface(int w, int h) {
    if (!fontTried) {
      fontTried = true;
      loadFont(Engine::current());
    }
    const Mat4 ortho = screenOrtho(w, h);
    auto visit = [&](auto& self, const GameObject& go, bool onPanel, int order, int pass) -> void {
      if (!go.activeInHierarchy()) return;
      if (const auto* canvas = go.getComponent<Canvas>(); canvas && canvas->enabled()) order = canvas->sortingOrder;
      for (const auto& c : go.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (const auto* img = dynamic_cast<const Image*>(c.get())) {
          if (order == pass) {
            flushTexts(ortho);
            image(img, ortho);
          }
          onPanel = true;
        } else if (const auto* t = dynamic_cast<const Text*>(c.get())) {
          if (order == pass) text(t, w, !onPanel, ortho);
        }
      }
      for (const auto& child : go.children()) self(self, *child, onPanel, order, pass);
    };
    const Engine& engine = Engine::current();
    std::vector<int> orders{0};
    for (const auto& root : engine.sceneRoots()) collectOrders(*root, orders);
    for (const auto& root : engine.survivingRoots()) collectOrders(*root, orders);
    std::sort(orders.begin(), orders.end());
    for (int pass : orders) {
      for (const auto& root : engine.sceneRoots()) visit(visit, *root, false, 0, pass);
      for (const auto& root : engine.survivingRoots()) visit(visit, *root, false, 0, pass);
      flushTexts(ortho);
    }
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

void GlRenderer::render() {
  Impl& m = *impl_;
  const int w = Screen::width(), h = Screen::height();
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  Camera* cam = Camera::main();
  Color bg = cam ? cam->backgroundColor : Color{0.2f, 0.2f, 0.25f, 1};
  glViewport(0, 0, w, h);
  if (!cam) {
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  m.scene.begin(w, h);
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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
  const Quat r = cam->transform().rotation();
  m.lines(viewProj, *cam, m.scene.smoothLines());
  m.particles(r * Vec3::right(), r * Vec3::up());
  m.flush(viewProj, 1);
  glDepthMask(GL_TRUE);
  m.scene.resolve(static_cast<GLuint>(target));
  glDisable(GL_DEPTH_TEST);
  m.target = static_cast<GLuint>(target);
  m.screenW = w;
  m.screenH = h;
  m.choosePaintScale();
  m.interface(w, h);
  m.paintAhead();
}

bool GlRenderer::paintShown(double milliseconds) { return impl_->paintShown(milliseconds); }

const char* GlRenderer::antiAliasing() const {
  switch (impl_->scene.mode()) {
    case AntiAlias::Off: return "off";
    case AntiAlias::Edges: return "edges";
    case AntiAlias::Multisample: return "msaa";
  }
  return "off";
}

}  // namespace bl
