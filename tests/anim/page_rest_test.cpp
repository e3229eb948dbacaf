// Pages of the real gameplay scene opened and closed again before their
// entrance has ended: every element comes back to where the page file puts
// it, and the close button stays on screen and closes the page.
#include <gtest/gtest.h>

#include <map>

#include "anim/tween_handler.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

struct Page {
  const char* name;
  void (IngameUi::*open)(bool);
  bl::Ref<bl::GameObject> IngameUi::*page;
};
void PrintTo(const Page& p, std::ostream* os) { *os << p.name; }
class PageRest : public ::testing::TestWithParam<Page> {};

// The anchored position of every laid-out element of the page, as loaded.
void positions(const bl::GameObject& go, std::map<const bl::GameObject*, bl::Vec2>& out) {
  if (auto* r = go.getComponent<bl::RectLayout>()) out[&go] = r->anchoredPosition;
  for (const auto& ch : go.children()) positions(*ch, out);
}

bl::GameObject* child(const bl::GameObject& go, const std::string& path) {
  bl::Transform* t = go.transform().find(path);
  return t ? &t->gameObject() : nullptr;
}

TEST_P(PageRest, ClosedMidEntranceAgainAndAgainItOpensAtItsDesignedPlace) {
  const Page& p = GetParam();
  test::Game g(2);
  g.run(0.3);
  IngameUi& ui = g.ui();
  bl::GameObject& page = *(ui.*p.page);
  ASSERT_FALSE(page.activeSelf());
  std::map<const bl::GameObject*, bl::Vec2> designed;
  positions(page, designed);
  bl::GameObject* card = child(page, "Card");
  ASSERT_TRUE(card && card->getComponent<TweenHandler>()) << "the page's card slides in";

  // Cut at different moments of the card's 0.35 s slide, which overshoots
  // its rest on the way: early, past the overshoot, near the end; reopened
  // a frame later or in the same frame.
  struct Cut {
    double open, closed;
  };
  bool movedAway = false;
  for (Cut cut : {Cut{0.25, 1.0 / 60}, Cut{0.25, 0}, Cut{0.3, 1.0 / 60}, Cut{0.1, 0}, Cut{0.2, 0.5}}) {
    (ui.*p.open)(true);
    g.run(cut.open);
    movedAway = movedAway || card->getComponent<bl::RectLayout>()->anchoredPosition != designed[card];
    (ui.*p.open)(false);
    g.run(cut.closed);
  }
  EXPECT_TRUE(movedAway) << "the cuts came before the card was at rest";

  (ui.*p.open)(true);
  g.run(1.5);
  for (const auto& [go, at] : designed) {
    const bl::Vec2 now = go->getComponent<bl::RectLayout>()->anchoredPosition;
    EXPECT_TRUE(now == at) << go->name() << " at (" << now.x << ", " << now.y << "), designed at (" << at.x << ", "
                           << at.y << ")";
  }
  bl::GameObject* close = child(*card, "CloseButton");
  ASSERT_TRUE(close);
  const bl::Rect r = close->getComponent<bl::RectLayout>()->screenRect();
  EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 540 && r.y + r.h <= 960)
      << "the close button on screen: [" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "]";
  g.follow(R"([{"at": )" + std::to_string(g.now()) + R"(, "tap": "CloseButton"}])");
  g.run(0.2);
  EXPECT_FALSE(page.activeSelf()) << "a tap on the close button closes the page";
}

INSTANTIATE_TEST_SUITE_P(Table, PageRest,
                         ::testing::Values(Page{"Garage", &IngameUi::Call_Garage, &IngameUi::Obj_Garage},
                                           Page{"Settings", &IngameUi::Call_Settings, &IngameUi::Obj_Settings},
                                           Page{"LevelSelect", &IngameUi::Call_LevelSelect, &IngameUi::Obj_LevelSelect}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
