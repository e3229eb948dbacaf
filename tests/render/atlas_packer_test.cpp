// Where the atlas puts sprite blocks: never two on one texel, never off the
// page, and the room rows of blocks would waste is used.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/render/atlas_packer.hpp"

namespace {

struct Block {
  int x, y, w, h;
};

bool overlap(const Block& a, const Block& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Blocks of mixed sizes, multiples of 8 as the renderer's are, until the page
// refuses ten in a row: every block taken lies on the page and apart from the
// others, and together they cover three quarters of it or more.
TEST(AtlasPacker, MixedBlocksStayApartOnThePageAndFillMostOfIt) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> side(2, 40);  // 16 to 320 texels
  bl::AtlasPacker packer(1024, 1024);
  std::vector<Block> taken;
  long area = 0;
  for (int refused = 0; refused < 10;) {
    const int w = side(random) * 8, h = side(random) * 8;
    const auto spot = packer.take(w, h);
    if (!spot) {
      ++refused;
      continue;
    }
    const Block b{spot->x, spot->y, w, h};
    ASSERT_GE(b.x, 0);
    ASSERT_GE(b.y, 0);
    ASSERT_LE(b.x + w, 1024);
    ASSERT_LE(b.y + h, 1024);
    for (const Block& other : taken) ASSERT_FALSE(overlap(b, other)) << b.x << "," << b.y << " " << w << "x" << h;
    taken.push_back(b);
    area += static_cast<long>(w) * h;
  }
  EXPECT_GE(static_cast<double>(area) / (1024.0 * 1024.0), 0.75);
}

// Level 3's interface sprites in the order the renderer paints them (their
// blocks with padding): rows of blocks took a whole page and a second one
// for the last banner; they fit on the one page.
TEST(AtlasPacker, ALevelsInterfaceFitsOnOnePage) {
  const std::vector<std::pair<int, int>> blocks = {
      {144, 144}, {144, 144}, {144, 144}, {120, 96},  {272, 272}, {144, 144}, {272, 272}, {736, 168}, {144, 144},
      {240, 216}, {144, 144}, {240, 240}, {144, 144}, {144, 144}, {240, 216}, {144, 144}, {736, 168}};
  bl::AtlasPacker packer(1024, 1024);
  for (const auto& [w, h] : blocks) EXPECT_TRUE(packer.take(w, h)) << w << "x" << h;
}

// A tall block leaves room beside it that a later small one takes, below
// the top of the wide one placed after it; a block wider or taller than the
// page, or with no room left, is refused.
TEST(AtlasPacker, ASmallBlockTakesTheGapBesideATallOne) {
  bl::AtlasPacker packer(256, 256);
  ASSERT_TRUE(packer.take(64, 256));
  const auto wide = packer.take(192, 64);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->x, 64);
  EXPECT_EQ(wide->y, 0);
  const auto small = packer.take(128, 64);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->x, 64);
  EXPECT_EQ(small->y, 64);
  EXPECT_FALSE(packer.take(300, 8));
  EXPECT_FALSE(packer.take(8, 300));
  EXPECT_FALSE(packer.take(192, 192));
  EXPECT_TRUE(packer.take(192, 128));
  EXPECT_FALSE(packer.take(8, 8));
}

}  // namespace
