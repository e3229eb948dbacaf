#pragma once
// A glyph's signed distance field, for texts drawn sharp at any size from one
// small atlas: each pixel holds its distance to the glyph's outline, 128 on
// the outline, rising inside and falling outside by 128 / pad a pixel (so 0
// at pad pixels out). The same layout as stb_truetype's own field, made from
// the outline flattened into short lines, each seen only by the pixels within
// pad of it: about an eighth of the time for a whole font (bench/).
#include <stb/stb_truetype.h>

#include <vector>

namespace bl {

struct GlyphField {
  std::vector<unsigned char> pixels;  // w x h, rows from the top
  int w = 0, h = 0;
  int xoff = 0, yoff = 0;  // the top left pixel's corner from the pen on the baseline, y down
};

// The field of a codepoint at `scale` (font units to pixels) with `pad`
// pixels (at least 1) around the glyph's box; empty (w = h = 0) for a glyph
// with no outline, such as a space.
GlyphField glyphField(const stbtt_fontinfo& font, int codepoint, float scale, int pad);

}  // namespace bl
