// The glyph fields the text atlas is made of, against stb_truetype's own
// (slow, exact) field of the game's font: the same box and, texel for texel,
// the same distance within a step, for every character the game can draw, at
// the atlas's size and a small one.
#include "platform/render/glyph_field.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Size {
  float px;
  int pad;
};

TEST(GlyphField, MatchesTheExactFieldOfEveryCharacter) {
  std::ifstream in(BAYLINE_GENERATED_ASSETS "/fonts/dejavu-sans-bold.ttf", std::ios::binary);
  ASSERT_TRUE(in) << "the build copies the font from fonts-dejavu-core";
  const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), {});
  stbtt_fontinfo font;
  ASSERT_TRUE(stbtt_InitFont(&font, ttf.data(), 0));
  for (const Size size : {Size{48, 8}, Size{14, 3}}) {
    const float scale = stbtt_ScaleForPixelHeight(&font, size.px);
    for (int c = 32; c < 127; ++c) {
      SCOPED_TRACE(std::string("'") + static_cast<char>(c) + "' at " + std::to_string(size.px) + " px");
      const bl::GlyphField f = bl::glyphField(font, c, scale, size.pad);
      int w = 0, h = 0, xoff = 0, yoff = 0;
      unsigned char* exact =
          stbtt_GetCodepointSDF(&font, scale, c, size.pad, 128, 128.0f / static_cast<float>(size.pad), &w, &h, &xoff, &yoff);
      if (!exact) {
        EXPECT_EQ(f.w * f.h, 0);
        continue;
      }
      ASSERT_EQ(f.w, w);
      ASSERT_EQ(f.h, h);
      EXPECT_EQ(f.xoff, xoff);
      EXPECT_EQ(f.yoff, yoff);
      ASSERT_EQ(f.pixels.size(), static_cast<std::size_t>(w * h));
      // stb_truetype truncates where this rounds (a step), and the curves
      // are flattened to within a fiftieth of a pixel (most of a step where
      // the pad is small and a pixel is many steps).
      int worst = 0;
      for (int i = 0; i < w * h; ++i) worst = std::max(worst, std::abs(f.pixels[i] - exact[i]));
      stbtt_FreeSDF(exact, nullptr);
      EXPECT_LE(worst, 2);
    }
  }
}

}  // namespace
