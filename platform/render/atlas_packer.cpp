#include "platform/render/atlas_packer.hpp"

#include <algorithm>

namespace bl {

AtlasPacker::AtlasPacker(int width, int height) : width_(width), height_(height) { spans_.push_back({0, 0, width}); }

std::optional<AtlasPacker::Spot> AtlasPacker::take(int w, int h) {
  if (w <= 0 || h <= 0 || w > width_ || h > height_) return std::nullopt;
  // The block sits on the highest span under it; of the places it fits, the
  // lowest wins.
  std::size_t best = spans_.size();
  int bestY = height_;
  for (std::size_t i = 0; i < spans_.size() && spans_[i].x + w <= width_; ++i) {
    int y = 0;
    for (std::size_t j = i; j < spans_.size() && spans_[j].x < spans_[i].x + w; ++j) y = std::max(y, spans_[j].y);
    if (y + h <= height_ && y < bestY) {
      best = i;
      bestY = y;
    }
  }
  if (best == spans_.size()) return std::nullopt;
  const Spot spot{spans_[best].x, bestY};

  // The block's top replaces the spans it covers; one it covers in part
  // keeps the rest of its width.
  const int end = spot.x + w;
  std::size_t last = best;
  while (last < spans_.size() && spans_[last].x + spans_[last].w <= end) ++last;
  std::vector<Span> next(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(best));
  next.push_back({spot.x, spot.y + h, w});
  if (last < spans_.size()) {
    Span rest = spans_[last];
    rest.w -= end - rest.x;
    rest.x = end;
    if (rest.w > 0) next.push_back(rest);
    next.insert(next.end(), spans_.begin() + static_cast<std::ptrdiff_t>(last) + 1, spans_.end());
  }
  // Neighbours at one height are one span, so that a wide block sees them
  // as the flat ground they are.
  spans_.clear();
  for (const Span& s : next) {
    if (!spans_.empty() && spans_.back().y == s.y)
      spans_.back().w += s.w;
    else
      spans_.push_back(s);
  }
  return spot;
}

}  // namespace bl
