// A page of animated elements loaded from its prefab (tests/data): every
// effect's hidden start state, its entrance and its exit; the page's calls;
// button feedback through the real pointer; the screen fade.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "anim/button_feedback.hpp"
#include "anim/fade_in_out.hpp"
#include "anim/page_anim_handler.hpp"
#include "anim/tween_handler.hpp"
#include "app/commands.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "platform/render/camera.hpp"
#include "platform/tween/value_tweens.hpp"
#include "platform/ui/text.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Shared fixture for the page, button and fade tests. Each test builds its own engine and loads
// the prefab afresh, so no test sees elements moved by another. `canvas` and `page` are plain
// pointers into the tree the engine owns.
struct AnimPage : ::testing::Test {
  AnimPage() {
    bayline::registerAllTypes();
    // Emptied before the load, so errorLines() counts errors from loading the prefab as well as
    // from the test body.
    bl::Log::clear();
    bl::Screen::setSize(540, 960);
    std::vector<bl::LoadError> errors;
    auto root = bl::loadPrefabFile(BAYLINE_TEST_DATA "/assets/prefabs/anim_page.json", engine.assets(), errors);
    for (auto& e : errors) ADD_FAILURE() << e.format();
    // ADD_FAILURE only records a failure and carries on. Throwing here keeps the test body from
    // running with `canvas` and `page` still null.
    if (!root) throw std::runtime_error("the page prefab did not load");
    // Glow and blur live on the element's material.
    shared = std::make_shared<bl::Material>();
    // Both images get the same material before the engine adopts the tree. The glow test relies on
    // this: it checks that each handler's `mat` differs from `shared` and that nothing was written
    // to `shared`.
    for (const char* name : {"Spread", "Glitch"})
      root->transform().find(std::string("Page/") + name)->gameObject().getComponent<bl::Image>()->material = shared;
    canvas = &engine.adopt(std::move(root));
    page = &canvas->transform().find("Page")->gameObject();
  }
  // Dereferences the result of find() unchecked, so the name must be a child of the page in the
  // prefab.
  bl::GameObject& el(const std::string& name) const { return page->transform().find(name)->gameObject(); }
  TweenHandler& th(const std::string& name) const { return *el(name).getComponent<TweenHandler>(); }
  PageAnimHandler& pager() const { return *page->getComponent<PageAnimHandler>(); }
  // Runs whole frames at 60 to the second: 0.25 gives 15 frames, 0.05 gives 3. Rounding instead of
  // truncating keeps a product that falls just under a whole number from losing a frame.
  void seconds(double s) { frames(engine, static_cast<int>(std::lround(s * 60))); }
  int errorLines() const {
    int n = 0;
    for (auto& e : bl::Log::entries()) n += e.level == bl::LogLevel::Error;
    return n;
  }

  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  std::shared_ptr<bl::Material> shared;
  bl::GameObject* canvas = nullptr;
  bl::GameObject* page = nullptr;
};

// These probes share one signature so that a table row can hold any of them as its `measure`. They
// dereference the component unchecked, so a row must name an element that has it.
float anchoredX(bl::GameObject& g) { return g.getComponent<bl::RectLayout>()->anchoredPosition.x; }
float scaleX(bl::GameObject& g) { return g.transform().localScale().x; }
float scaleY(bl::GameObject& g) { return g.transform().localScale().y; }
float depth(bl::GameObject& g) { return g.transform().localPosition().z; }
float imageAlpha(bl::GameObject& g) { return g.getComponent<bl::Image>()->color.a; }
float textAlpha(bl::GameObject& g) { return g.getComponent<bl::Text>()->color.a; }
float fill(bl::GameObject& g) { return g.getComponent<bl::Image>()->fillAmount; }
float imageOn(bl::GameObject& g) { return g.getComponent<bl::Image>()->enabled() ? 1.0f : 0.0f; }

// One row is one measured value of one element at three moments. An effect without an exit has
// `afterExit` equal to `shown`. `measure` is a plain function pointer, so a lambda used in a row
// must not capture anything.
struct Effect {
  const char* label;
  const char* element;
  float (*measure)(bl::GameObject&);
  float hidden, shown, afterExit;
  bool betweenAtQuarterSecond;  // strictly between hidden and shown 0.25 s into the entrance
};
// GoogleTest finds this by argument-dependent lookup and prints the label in failures instead of
// the bytes of the struct.
void PrintTo(const Effect& e, std::ostream* os) { *os << e.label; }
// AnimPage is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Effects : public AnimPage, public ::testing::WithParamInterface<Effect> {};

TEST_P(Effects, StartHiddenEnterToShownAndExit) {
  const Effect e = GetParam();
  bl::GameObject& g = el(e.element);
  EXPECT_NEAR(e.measure(g), e.hidden, 1e-4) << "the start state, written when the page was enabled";
  pager().Call_TweenIn();
  seconds(0.25);
  const float mid = e.measure(g);
  // The flag is false where no value can lie strictly between, as when hidden equals shown or the
  // value is an on/off switch, and for Dim's alpha, whose fade has not begun at 0.25 s. The min
  // and max are needed because some effects run downwards: Punch goes from 2 to 1, so its midpoint
  // must lie between 1.001 and 1.999.
  if (e.betweenAtQuarterSecond) {
    EXPECT_GT(mid, std::min(e.hidden, e.shown) + 1e-3);
    EXPECT_LT(mid, std::max(e.hidden, e.shown) - 1e-3);
  }
  // Together with the 0.25 s above this makes 2 s, long enough for the delayed effects to finish
  // before the exit is called.
  seconds(1.75);
  EXPECT_NEAR(e.measure(g), e.shown, 1e-4) << "at the end of the entrance";
  pager().Call_TweenOut();
  seconds(2);
  EXPECT_NEAR(e.measure(g), e.afterExit, 1e-4) << "at the end of the exit";
  // The count covers every object, so it also requires that the retry button's pulse, which loops
  // after an entrance, is gone once the exit is over.
  EXPECT_EQ(bl::valueTweens().activeCount(), 0) << "nothing loops on this page";
  EXPECT_EQ(errorLines(), 0);
}

// An element may have several rows, each watching another value: Scale's x goes back to 0 on exit
// while its z stays at 1. The labels become test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NineEffects, Effects,
    ::testing::Values(Effect{"SlideFromLeft", "Slide", anchoredX, -1500, 120, -1500, true},
                      Effect{"SlideNoneStaysPut", "Still", anchoredX, -400, -400, -400, false},
                      Effect{"Scale", "Scale", scaleX, 0, 1, 0, true},
                      Effect{"ScaleExitKeepsDepthScale", "Scale", [](bl::GameObject& g) { return g.transform().localScale().z; }, 0, 1, 1, true},
                      Effect{"AlphaFadeImage", "Fade", imageAlpha, 0, 0.8f, 0, true},
                      Effect{"AlphaFadeText", "Caption", textAlpha, 0, 1, 0, true},
                      Effect{"ImageFillEmptiesThenRunsFromFillVal", "Fill", fill, 1, 0.01f, 0, true},
                      Effect{"ScaleX", "ScaleX", scaleX, 0, 1, 0, true},
                      Effect{"ScaleXKeepsY", "ScaleX", scaleY, 1, 1, 1, false},
                      Effect{"ScaleY", "ScaleY", scaleY, 0, 1, 0, true},
                      Effect{"PunchScaleNoExit", "Punch", scaleX, 2, 1, 1, true},
                      Effect{"PunchDepthNoExit", "Punch", depth, 1000, 0, 0, true},
                      Effect{"SpreadFlashNoExit", "Spread", anchoredX, 0, 250, 250, true},
                      Effect{"GlitchGlowNoExit", "Glitch", scaleX, 2, 1, 1, true},
                      Effect{"BackgroundImageSwitch", "Dim", imageOn, 0, 1, 0, false},
                      Effect{"BackgroundCompanionFade", "Dim", imageAlpha, 0, 0.6f, 0, false}),
    [](const auto& c) { return std::string(c.param.label); });

// The expected list follows sibling order, so adding, moving or deactivating an element in the
// prefab means changing it here too.
TEST_F(AnimPage, ThePageListsItsActiveElementsInHierarchyOrder) {
  std::vector<std::string> names;
  for (auto& r : pager().Tween_Objs) names.push_back(r->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Dim", "Slide", "Scale", "Fade", "Caption", "Fill", "ScaleX", "ScaleY",
                                             "Punch", "Spread", "Glitch", "Still", "Retry"}));
  // An element inactive when the page was created is never animated by it.
  el("Later").setActive(true);
  pager().Call_TweenIn();
  seconds(2);
  EXPECT_EQ(el("Later").transform().localScale(), (bl::Vec3{0, 0, 0}));
}

TEST_F(AnimPage, ADestroyedElementIsSkippedAndTheRestStillEnter) {
  engine.destroy(el("Slide"));
  // Frames run between the destruction and the entrance, so the page's list, built earlier, is
  // walked when the slide is already gone.
  seconds(0.1);
  pager().Call_TweenIn();
  seconds(2);
  EXPECT_EQ(scaleX(el("Scale")), 1);
  EXPECT_EQ(anchoredX(el("Spread")), 250);
  EXPECT_EQ(errorLines(), 0);
  bl::GameObject& bare = engine.createObject("Bare");
  auto* empty = bare.addComponent<PageAnimHandler>();
  EXPECT_TRUE(empty->Tween_Objs.empty());
  // The total includes tweens of the loaded page, so the empty handler is compared with this
  // baseline and not with zero.
  const int running = bl::valueTweens().activeCount();  // the retry button's pulse
  empty->Call_TweenIn();
  empty->Call_TweenOut();
  EXPECT_EQ(bl::valueTweens().activeCount(), running);
}

TEST_F(AnimPage, OpeningTwiceIssuesTheEntranceAgainAndEndsTheSame) {
  pager().Call_TweenIn();
  pager().Call_TweenIn();
  // At 0.35 s the blur's 0.25 s wait and Dim's 0.3 s wait are both over. A first tween left
  // running beside its replacement would show as an extra in the counts below, such as 2 on Slide.
  seconds(0.35);  // past the delayed ones too: the second of each pair has taken over
  bl::ValueTweens& tw = bl::valueTweens();
  EXPECT_EQ(tw.activeCount(el("Slide")), 1);
  EXPECT_EQ(tw.activeCount(el("Punch")), 2) << "its scale and its depth";
  EXPECT_EQ(tw.activeCount(el("Dim")), 1);
  EXPECT_EQ(tw.activeCount(el("Spread")), 3) << "blur, move and one flash";
  seconds(1.65);
  EXPECT_EQ(anchoredX(el("Slide")), 120);
  EXPECT_FLOAT_EQ(imageAlpha(el("Fade")), 0.8f);
}

TEST_F(AnimPage, ClosingAPageAlreadySwitchedOffRunsNothing) {
  pager().Call_TweenIn();
  seconds(2);
  // Switching off leaves the slide where it stands, at 120; the start state is written again only
  // when the page is enabled.
  page->setActive(false);
  pager().Call_TweenOut();
  seconds(0.5);
  EXPECT_EQ(bl::valueTweens().activeCount(), 0);
  EXPECT_EQ(anchoredX(el("Slide")), 120) << "the elements of an inactive page do not move";
  EXPECT_EQ(errorLines(), 0);
}

// Wherever its own slide was cut off, a reopened slide starts off screen and
// comes back to the rest its file gives it (x 120).
struct Cut {
  const char* label;
  double intoEntrance;
  double intoExit;  // below 0: no exit
};
void PrintTo(const Cut& c, std::ostream* os) { *os << c.label; }
class Reopening : public AnimPage, public ::testing::WithParamInterface<Cut> {};

// Repeats the cut and reopening three times, because a rest recorded from a cut position would be
// carried into the next round and drift further each time.
TEST_P(Reopening, ASlideCutShortComesBackToItsDesignedRest) {
  const Cut c = GetParam();
  bl::GameObject& slide = el("Slide");
  for (int round = 0; round < 3; ++round) {
    pager().Call_TweenIn();
    seconds(c.intoEntrance);
    if (c.intoExit >= 0) {
      pager().Call_TweenOut();
      seconds(c.intoExit);
    }
    if (round == 0) {
      // Guards the table itself: a row whose cut left the slide at 120 would pass without testing
      // anything.
      EXPECT_NE(anchoredX(slide), 120) << "cut away from its rest";
    }
    // No frame runs between off, on and the checks, so both the remembered rest and the start
    // position must be in place as soon as enabling returns.
    page->setActive(false);
    page->setActive(true);
    EXPECT_EQ(th("Slide").mv_PosVec.x, 120);
    EXPECT_EQ(anchoredX(slide), -1500);
  }
  pager().Call_TweenIn();
  seconds(2);
  // The slide moves along x only, so y must still be the 300 it rests at.
  EXPECT_EQ(bl::elementLocalPosition(slide), (bl::Vec3{120, 300, 0}));
}

// EntranceCutByAnExit runs 12 frames of the entrance and then 3 of the exit, so the exit begins
// from a position that is neither the start nor the rest.
INSTANTIATE_TEST_SUITE_P(Table, Reopening,
                         ::testing::Values(Cut{"MidEntrance", 0.25, -1}, Cut{"EntranceCutByAnExit", 0.2, 0.05},
                                           Cut{"MidExit", 2, 0.05}, Cut{"AfterAWholeExit", 2, 1}),
                         [](const auto& c) { return std::string(c.param.label); });

// Counterpart of the reopening table: a position written while the page is off replaces the
// remembered rest. The handler therefore has to tell a slide that was placed from one merely left
// midway by a cut entrance.
TEST_F(AnimPage, ASlidePlacedWhileItsPageIsClosedRestsWhereItWasPlaced) {
  pager().Call_TweenIn();
  seconds(0.25);
  page->setActive(false);
  el("Slide").getComponent<bl::RectLayout>()->anchoredPosition = {60, 200};
  page->setActive(true);
  pager().Call_TweenIn();
  seconds(2);
  EXPECT_EQ(bl::elementLocalPosition(el("Slide")), (bl::Vec3{60, 200, 0}));
}

TEST_F(AnimPage, AFadeReopenedAfterItsExitStillEndsAtItsAlpha) {
  pager().Call_TweenIn();
  seconds(2);
  pager().Call_TweenOut();
  seconds(2);
  page->setActive(false);
  page->setActive(true);
  // An entrance that took its target from this recorded colour would end at alpha 0. The 0.8 below
  // shows that the target comes from elsewhere.
  EXPECT_EQ(th("Fade").mc_Originalcolor.a, 0) << "the colour recorded at enable is the faded one";
  pager().Call_TweenIn();
  seconds(2);
  EXPECT_FLOAT_EQ(imageAlpha(el("Fade")), 0.8f) << "the completion callback writes mf_AlphaVal";
}

TEST_F(AnimPage, ABackgroundSwitchesAtTheCallsNotAtItsDelay) {
  bl::GameObject& dim = el("Dim");
  pager().Call_TweenIn();
  // Read before any frame has run, so the image must be enabled inside the call itself. The exit
  // check at the end works the same way.
  EXPECT_EQ(imageOn(dim), 1) << "on at once, though its fade waits 0.3 s";
  seconds(0.25);
  EXPECT_EQ(imageAlpha(dim), 0);
  seconds(1);
  pager().Call_TweenOut();
  EXPECT_EQ(imageOn(dim), 0) << "off before any exit tween has run";
}

TEST_F(AnimPage, ATextFadesOutOverItsTimeAnImageInATenthOfASecond) {
  pager().Call_TweenIn();
  seconds(2);
  pager().Call_TweenOut();
  // Nine frames, past the image's 0.1 s but early enough that the text is still more than half
  // opaque.
  seconds(0.15);
  EXPECT_EQ(imageAlpha(el("Fade")), 0);
  EXPECT_GT(textAlpha(el("Caption")), 0.5f);
}

TEST_F(AnimPage, GlowAndBlurRunOnEachElementsOwnMaterial) {
  TweenHandler& spread = th("Spread");
  TweenHandler& glitch = th("Glitch");
  ASSERT_TRUE(spread.mat && glitch.mat);
  EXPECT_NE(spread.mat, shared);
  EXPECT_NE(spread.mat, glitch.mat);
  pager().Call_TweenIn();
  // 0.3 s is 0.05 s after the blur starts and 0.1 s after the spread's flash is called, but well
  // before the glitch's flash at 0.75 s.
  seconds(0.3);  // the blur waits 0.25 s; the flash is called 0.2 s after the entrance
  // The -1 passed to getFloat is the fallback for a property not yet set, which tells "never
  // written" from a written 0. A linear run of 0.5 s would give 2 - 2 * 0.1 = 1.8 here.
  EXPECT_NEAR(spread.mat->getFloat("_MotionBlurDist", -1), 1.8f, 1e-4) << "0.05 s into its run from 2 to 0";
  EXPECT_GT(spread.mat->getFloat("_Glow", -1), 0);
  EXPECT_EQ(glitch.mat->getFloat("_Glow", -1), -1) << "the glitch's flash comes 0.75 s after the call";
  EXPECT_GT(glitch.mat->getFloat("_GlitchAmount", -1), 0);
  seconds(1.7);
  for (TweenHandler* h : {&spread, &glitch}) EXPECT_EQ(h->mat->getFloat("_Glow", -1), 0);
  EXPECT_EQ(spread.mat->getFloat("_MotionBlurDist", -1), 0);
  EXPECT_EQ(glitch.mat->getFloat("_GlitchAmount", -1), 0);
  EXPECT_TRUE(shared->floats.empty());
}

// ---- buttons ----

struct Buttons : AnimPage {
  // Makes a bare button under the canvas, outside the page, so the page can be switched off
  // without it. Each test adds the feedback component it is about, after the scale is set.
  bl::GameObject& button(const std::string& name, bl::Vec3 scale) {
    bl::GameObject& b = engine.createObject(name, &canvas->transform());
    auto* r = b.addComponent<bl::RectLayout>();
    r->anchoredPosition = {0, -400};
    r->sizeDelta = {300, 120};
    b.addComponent<bl::Image>();
    b.transform().setLocalScale(scale);
    return b;
  }
  // Aims at the centre of the laid-out rectangle, so a frame must have run since the button was
  // created. With `release` false the pointer stays down until the test releases it.
  void press(bl::GameObject& b, bool release) {
    auto* p = engine.system<bl::PointerSystem>();
    p->press(b.getComponent<bl::RectLayout>()->screenRect().centre());
    engine.frame(kFrame);
    if (release) {
      p->release();
      engine.frame(kFrame);
    }
  }
};

TEST_F(Buttons, APressSqueezesAndTheReleaseSettlesAtExactlyOne) {
  page->setActive(false);
  // A scale other than 1 separates the two targets: the squeeze returns to 1.2, the release ends
  // at 1. Starting from 1 would hide the difference.
  bl::GameObject& b = button("Big", {1.2f, 1.2f, 1.2f});
  b.addComponent<UIButtonClickAnimation>();
  engine.frame(kFrame);  // laid out
  press(b, false);
  EXPECT_LT(scaleX(b), 1.2f);
  seconds(0.2);
  EXPECT_NEAR(scaleX(b), 1.2f, 1e-4) << "the squeeze springs back to the scale before the press";
  engine.system<bl::PointerSystem>()->release();
  seconds(0.35);
  EXPECT_EQ(b.transform().localScale(), (bl::Vec3{1, 1, 1}));
  // Switched off in the middle of a squeeze: the scale recorded at enable comes back.
  b.transform().setLocalScale({1.2f, 1.2f, 1.2f});
  // Off and on again makes the handler record 1.2 as the scale to restore. The press then runs a
  // single frame, so the next switch-off lands inside the squeeze.
  b.setActive(false);
  b.setActive(true);
  press(b, false);
  b.setActive(false);
  EXPECT_EQ(b.transform().localScale(), (bl::Vec3{1.2f, 1.2f, 1.2f}));
  EXPECT_EQ(bl::valueTweens().activeCount(b), 0);
}

// The button sits at y -400, so a push to the parent's origin moves it by 400, and the release
// must bring back exactly that offset.
TEST_F(Buttons, APushMovesToTheParentsOriginAndBack) {
  page->setActive(false);
  bl::GameObject& b = button("Push", {1, 1, 1});
  b.addComponent<ControlBtnAnim>();
  engine.frame(kFrame);
  press(b, false);
  seconds(0.1);
  EXPECT_EQ(bl::elementLocalPosition(b), (bl::Vec3{0, 0, 0}));
  engine.system<bl::PointerSystem>()->release();
  seconds(0.1);
  EXPECT_EQ(bl::elementLocalPosition(b), (bl::Vec3{0, -400, 0}));
}

TEST_F(Buttons, APulseStartsOnlyOnceTheScaleIsOne) {
  // The page's retry button scales in over 0.4 s after 0.4 s, then pulses.
  bl::GameObject& retry = el("Retry");
  auto* pulse = retry.getComponent<ButtonHighLightScript>();
  seconds(1);
  EXPECT_FALSE(pulse->canAnimate()) << "a button at scale 0 waits";
  pager().Call_TweenIn();
  // 0.5 s is 0.1 s into the scaling, which runs from 0.4 s to 0.8 s after the call. The 90 frames
  // below reach 2 s and so cover the pulse as well.
  seconds(0.5);
  EXPECT_FALSE(pulse->canAnimate()) << "still scaling in";
  float widest = 0;
  for (int f = 0; f < 90; ++f) {
    engine.frame(kFrame);
    // The pulse swings back and forth, so the largest value over all frames is kept; one reading
    // at the end might catch it near 1.
    widest = std::max(widest, scaleX(retry));
  }
  EXPECT_TRUE(pulse->canAnimate());
  EXPECT_GT(widest, 1.05f) << "it pulses";
  seconds(5);
  EXPECT_EQ(bl::valueTweens().activeCount(retry), 1) << "for ever, as one looping tween";

  // Only 0.0001 away from 1, so the test for "scale is one" must not be loosened to a tolerance
  // that wide.
  bl::GameObject& near = button("Near", {1.0001f, 1, 1});
  auto* never = near.addComponent<ButtonHighLightScript>();
  seconds(2);
  EXPECT_FALSE(never->canAnimate()) << "a scale that never comes to 1 never pulses";
}

// ---- the screen fade ----

TEST_F(AnimPage, TheFadeBlinksAndHoldsOpaqueInAPause) {
  FadeInOut& fade = *FadeInOut::_instance;
  auto* img = fade.FadeImage->getComponent<bl::Image>();
  img->crossFadeAlpha(0, 0);
  // Timeline from this call: still clear at 0.45 s, opaque at 0.7 s, partly clear at 0.8 s and
  // clear at 0.9 s, which is 0.5 s of delay plus two fades of 0.2 s.
  ASSERT_TRUE(fade.call("Call_Fade", 0.5f));
  seconds(0.45);
  EXPECT_EQ(img->displayedOpacity(), 0);
  seconds(0.25);
  EXPECT_EQ(img->displayedOpacity(), 1) << "0.2 s after the delay";
  seconds(0.1);
  EXPECT_GT(img->displayedOpacity(), 0);
  EXPECT_LT(img->displayedOpacity(), 1);
  seconds(0.1);
  EXPECT_EQ(img->displayedOpacity(), 0) << "the blink takes the delay and 0.4 s";
  EXPECT_EQ(img->color.a, 1) << "the fade leaves the colour alone";

  // With the time scale at 0 the fade to opaque still completes, but the wait before the way back
  // does not, so the screen stays covered until the scale is restored.
  engine.setTimeScale(0);
  fade.startRoutine(fade.Call_Fade(0));
  seconds(2);
  EXPECT_EQ(img->displayedOpacity(), 1) << "paused: the started fade ends, the turn back waits";
  engine.setTimeScale(1);
  seconds(0.5);
  EXPECT_EQ(img->displayedOpacity(), 0);
}

}  // namespace

namespace {

// A page written wrong is refused with the place and what was expected.
struct BadPage {
  const char* name;
  // JSON text pasted in as the element's "components" value. `path` and `message` need only be
  // parts of the reported error, so a row may give just a field name.
  const char* element;  // components of the one element
  const char* path;
  const char* message;
};
void PrintTo(const BadPage& c, std::ostream* os) { *os << c.name; }
class BadPages : public ::testing::TestWithParam<BadPage> {};

TEST_P(BadPages, AreRefusedWithThePlaceAndWhatWasExpected) {
  bayline::registerAllTypes();
  const BadPage c = GetParam();
  // The process id keeps test processes running at the same time from writing over each other's
  // file.
  const auto file = std::filesystem::temp_directory_path() / ("bayline-bad-page-" + std::to_string(::getpid()) + ".json");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the loader opens it.
  std::ofstream(file) << R"({"kind": "prefab", "root": {"name": "Page", "components": [{"type": "PageAnimHandler"}],
                              "children": [{"name": "El", "components": )" << c.element << "}]}}";
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  std::vector<bl::LoadError> errors;
  EXPECT_EQ(bl::loadPrefabFile(file.string(), store, errors), nullptr);
  ASSERT_FALSE(errors.empty());
  // Only the first error is examined, so the fault a row is about must be the first one reported.
  EXPECT_EQ(errors[0].file, file.string());
  EXPECT_NE(errors[0].path.find(c.path), std::string::npos) << errors[0].format();
  EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].format();
  std::filesystem::remove(file);
}

// The last row uses the pasting to add a sibling: its text closes El, opens an object with id "x"
// and stops after an empty component list, leaving the template's closing brackets to end that
// object. The reference then resolves to an object that has no Image.
INSTANTIATE_TEST_SUITE_P(
    Table, BadPages,
    ::testing::Values(
        BadPage{"FadeWithoutImage", R"([{"type": "TweenHandler", "fields": {"m_EffectType": "AlphaFade"}}])",
                "$.root.children[0].components[0]", "needs an Image"},
        BadPage{"TextFadeWithoutText", R"([{"type": "Image"}, {"type": "TweenHandler", "fields": {"m_EffectType": "AlphaFade", "mb_IsText": true}}])",
                "mb_IsText", "needs a Text"},
        BadPage{"SlideWithoutLayout", R"([{"type": "TweenHandler", "fields": {"m_SlideFrom": "Left"}}])", "m_SlideFrom",
                "needs a RectLayout"},
        BadPage{"EaseOutsideTheTable", R"([{"type": "TweenHandler", "fields": {"effectType": 33}}])", "effectType", "32"},
        BadPage{"UnknownEffect", R"([{"type": "TweenHandler", "fields": {"m_EffectType": "Wobble"}}])", "m_EffectType",
                "SpreadFlash"},
        BadPage{"FadeImageWithoutImage", R"([{"type": "FadeInOut", "fields": {"FadeImage": {"ref": "x"}}}]}, {"id": "x", "name": "X", "components": [])",
                "FadeImage", "Image"}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
