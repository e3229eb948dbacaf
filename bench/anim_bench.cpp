// Cost of interface animation: a frame of a page of 50 tweened elements that
// enters and leaves again and again, against the same page at rest and against
// the page without tween components. Target: animating costs under 50 us per
// frame on one core; a page at rest costs nothing more than its plain images.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "anim/page_anim_handler.hpp"
#include "anim/tween_handler.hpp"
#include "platform/core/engine.hpp"
#include "platform/register.hpp"
#include "platform/render/camera.hpp"
#include "platform/tween/value_tweens.hpp"
#include "platform/ui/ui.hpp"

namespace {

using E = TweenHandler::e_EffectType;

constexpr int kElements = 50;
constexpr float kFrame = 1.0f / 60;
constexpr int kCycle = 120;  // frames: in at 0, out at 60

enum Mode { Plain = 0, AtRest = 1, Animating = 2, PlainWithEmpty = 3 };

struct Page {
  explicit Page(Mode mode) : engine(".") {
    bl::addStandardSystems(engine);
    bl::Screen::setSize(540, 960);
    bl::GameObject& canvas = engine.createObject("Canvas");
    canvas.addComponent<bl::Canvas>();
    bl::GameObject& root = engine.createObject("Page", &canvas.transform());
    root.setActive(false);  // built switched off, then opened as a controller opens a page
    root.addComponent<bl::RectLayout>();
    // Every effect that moves the element, some with the companion fade.
    const E effects[] = {E::Slide, E::Scale, E::AlphaFade, E::ImageFill, E::Scale_X, E::Scale_Y, E::Punch};
    for (int i = 0; i < kElements; ++i) {
      bl::GameObject& el = engine.createObject("El" + std::to_string(i), &root.transform());
      auto* r = el.addComponent<bl::RectLayout>();
      r->anchoredPosition = {static_cast<float>((i % 5) * 200 - 400), static_cast<float>((i / 5) * 180 - 800)};
      r->sizeDelta = {160, 120};
      el.addComponent<bl::Image>();
      if (mode == PlainWithEmpty) el.addComponent<bl::Animator>();  // a component with no moments
      if (mode == Plain || mode == PlainWithEmpty) continue;
      auto* t = el.addComponent<TweenHandler>();
      t->m_EffectType = effects[i % 7];
      t->m_SlideFrom = static_cast<TweenHandler::e_SlideFrom>(1 + i % 4);
      t->mb_WithAlphaFade = i % 3 == 0;
      t->effectType = 27;  // back ease-out
      t->mf_Time = 0.4f;
      t->mf_Delay = 0.01f * static_cast<float>(i % 10);
    }
    root.addComponent<PageAnimHandler>();
    root.setActive(true);
    page = &root;
    handler = root.getComponent<PageAnimHandler>();
    if (mode == AtRest || mode == Animating) handler->Call_TweenIn();
    for (int f = 0; f < kCycle; ++f) engine.frame(kFrame);  // settled, shown
  }
  bl::Engine engine;
  bl::GameObject* page = nullptr;
  PageAnimHandler* handler = nullptr;
};

void BM_PageFrame(benchmark::State& state) {
  const Mode mode = static_cast<Mode>(state.range(0));
  Page p(mode);
  int frame = 0, maxTweens = 0;
  for (auto _ : state) {
    if (mode == Animating) {
      if (frame % kCycle == 0) p.handler->Call_TweenIn();
      if (frame % kCycle == kCycle / 2) p.handler->Call_TweenOut();
    }
    p.engine.frame(kFrame);
    ++frame;
    maxTweens = std::max(maxTweens, bl::valueTweens().activeCount());
  }
  state.counters["tweens_at_most"] = maxTweens;
  const char* labels[] = {"50 plain images", "50 tweened elements at rest", "50 tweened elements in and out",
                          "50 plain images with an empty component each"};
  state.SetLabel(labels[mode]);
}
BENCHMARK(BM_PageFrame)->Arg(Plain)->Arg(PlainWithEmpty)->Arg(AtRest)->Arg(Animating)->Unit(benchmark::kMicrosecond);

// The heaviest frame of the cycle: the page's 50 entrances are asked for and
// take their first step.
void BM_OpeningFrame(benchmark::State& state) {
  Page p(AtRest);
  for (auto _ : state) {
    state.PauseTiming();
    p.page->setActive(false);
    p.page->setActive(true);  // every element back in its start state
    state.ResumeTiming();
    p.handler->Call_TweenIn();
    p.engine.frame(kFrame);
    state.PauseTiming();
    bl::valueTweens().cancelAll();
    p.engine.frame(kFrame);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpeningFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
