#include "platform/render/glyph_field.hpp"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {

struct Point {
  float x, y;
};

struct Segment {
  Point a, b;
};

// The outline as straight lines in the field's pixels (y down, from the
// field's top left corner). Curves are cut finely enough that no piece strays
// more than a fiftieth of a pixel from its curve.
std::vector<Segment> flatten(const stbtt_vertex* v, int count, float scale, float left, float top) {
  std::vector<Segment> out;
  auto at = [&](float x, float y) { return Point{x * scale - left, -y * scale - top}; };
  Point pen{0, 0}, start{0, 0};
  bool open = false;
  auto close = [&] {
    if (open && (pen.x != start.x || pen.y != start.y)) out.push_back({pen, start});
    open = false;
  };
  auto curve = [&](Point c0, Point c1, Point to, bool cubic) {
    // The control points' second differences bound the curve's second
    // derivative, and so how far a chord of 1 / steps of it parts from it.
    auto second = [](Point p, Point q, Point r) { return std::hypot(p.x - 2 * q.x + r.x, p.y - 2 * q.y + r.y); };
    const float bend = cubic ? 6 * std::max(second(pen, c0, c1), second(c0, c1, to)) : 2 * second(pen, c0, to);
    const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(bend / (8 * 0.02f)))), 1, 64);
    const Point from = pen;
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps), u = 1 - t;
      Point p;
      if (cubic) {
        p = {u * u * u * from.x + 3 * u * u * t * c0.x + 3 * u * t * t * c1.x + t * t * t * to.x,
             u * u * u * from.y + 3 * u * u * t * c0.y + 3 * u * t * t * c1.y + t * t * t * to.y};
      } else {
        p = {u * u * from.x + 2 * u * t * c0.x + t * t * to.x, u * u * from.y + 2 * u * t * c0.y + t * t * to.y};
      }
      out.push_back({pen, p});
      pen = p;
    }
  };
  for (int i = 0; i < count; ++i) {
    const Point to = at(v[i].x, v[i].y);
    switch (v[i].type) {
      case STBTT_vmove:
        close();
        pen = start = to;
        open = true;
        break;
      case STBTT_vline:
        out.push_back({pen, to});
        pen = to;
        break;
      case STBTT_vcurve: {
        curve(at(v[i].cx, v[i].cy), {}, to, false);
        break;
      }
      case STBTT_vcubic:
        curve(at(v[i].cx, v[i].cy), at(v[i].cx1, v[i].cy1), to, true);
        break;
      default:
        break;
    }
  }
  close();
  return out;
}

}  // namespace

GlyphField glyphField(const stbtt_fontinfo& font, int codepoint, float scale, int pad) {
  GlyphField f;
  const int glyph = stbtt_FindGlyphIndex(&font, codepoint);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
  if (x0 >= x1 || y0 >= y1 || scale <= 0) return f;
  pad = std::max(pad, 1);
  f.xoff = x0 - pad;
  f.yoff = y0 - pad;
  f.w = x1 - x0 + 2 * pad;
  f.h = y1 - y0 + 2 * pad;
  stbtt_vertex* vertices = nullptr;
  const int count = stbtt_GetGlyphShape(&font, glyph, &vertices);
  const std::vector<Segment> lines =
      flatten(vertices, count, scale, static_cast<float>(f.xoff), static_cast<float>(f.yoff));
  stbtt_FreeShape(&font, vertices);

  // The nearest piece of outline to each pixel's centre, squared; beyond
  // `pad` the field is flat, so each piece need only be seen within `pad` of it.
  const float reach = static_cast<float>(pad) + 1;
  std::vector<float> nearest(static_cast<std::size_t>(f.w) * static_cast<std::size_t>(f.h), reach * reach);
  for (const Segment& s : lines) {
    const float ex = s.b.x - s.a.x, ey = s.b.y - s.a.y, len2 = ex * ex + ey * ey;
    const int px0 = std::max(0, static_cast<int>(std::floor(std::min(s.a.x, s.b.x) - reach)));
    const int px1 = std::min(f.w - 1, static_cast<int>(std::ceil(std::max(s.a.x, s.b.x) + reach)));
    const int py0 = std::max(0, static_cast<int>(std::floor(std::min(s.a.y, s.b.y) - reach)));
    const int py1 = std::min(f.h - 1, static_cast<int>(std::ceil(std::max(s.a.y, s.b.y) + reach)));
    for (int y = py0; y <= py1; ++y) {
      const float cy = static_cast<float>(y) + 0.5f;
      float* row = nearest.data() + static_cast<std::ptrdiff_t>(y) * f.w;
      for (int x = px0; x <= px1; ++x) {
        const float cx = static_cast<float>(x) + 0.5f;
        float t = len2 > 0 ? ((cx - s.a.x) * ex + (cy - s.a.y) * ey) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        const float dx = s.a.x + t * ex - cx, dy = s.a.y + t * ey - cy;
        row[x] = std::min(row[x], dx * dx + dy * dy);
      }
    }
  }

  // Inside or out, row by row: the outline's crossings of the row through
  // the pixels' centres, wound as the font winds them (inside where the
  // winding is not zero).
  f.pixels.resize(nearest.size());
  const float step = 128.0f / static_cast<float>(pad);
  std::vector<std::pair<float, int>> crossings;
  for (int y = 0; y < f.h; ++y) {
    const float cy = static_cast<float>(y) + 0.5f;
    crossings.clear();
    for (const Segment& s : lines) {
      if ((s.a.y <= cy) == (s.b.y <= cy)) continue;
      const float x = s.a.x + (cy - s.a.y) * (s.b.x - s.a.x) / (s.b.y - s.a.y);
      crossings.emplace_back(x, s.b.y > s.a.y ? 1 : -1);
    }
    std::sort(crossings.begin(), crossings.end());
    std::size_t next = 0;
    int winding = 0;
    for (int x = 0; x < f.w; ++x) {
      const float cx = static_cast<float>(x) + 0.5f;
      while (next < crossings.size() && crossings[next].first < cx) winding += crossings[next++].second;
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(f.w) + static_cast<std::size_t>(x);
      const float d = std::sqrt(nearest[i]) * (winding != 0 ? 1.0f : -1.0f);
      f.pixels[i] = static_cast<unsigned char>(std::clamp(std::lround(128 + d * step), 0L, 255L));
    }
  }
  return f;
}

}  // namespace bl
