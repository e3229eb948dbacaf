#pragma once
// Level 1 of the gameplay scene with the advertisement overlay made from its
// prefab, the simulated network held in the window's policy (the player
// closes what is shown) and its events let out, and a finger that taps
// interface elements by name as the runner's scripts do.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/ad_overlay.hpp"
#include "app/interface.hpp"
#include "platform/ads/ads.hpp"
#include "platform/ads/simulated.hpp"
#include "tests/support/game.hpp"

namespace test {

struct Overlaid {
  Game g{1};

  explicit Overlaid(bool playerCloses = true) {
    std::vector<bl::LoadError> errors;
    bl::GameObject* overlay = g.engine.assets().prefab("prefabs/ads/ad_overlay", errors);
    EXPECT_TRUE(overlay && errors.empty()) << (errors.empty() ? "" : errors[0].format());
    if (overlay) bl::instantiate(*overlay);
    if (playerCloses) net().setShowPolicy({false, std::nullopt});
    // The card is what is tested here: every show goes through, unpaced.
    net().setPacing({0, 0});
    bl::ads::AdsSdk::deliverEventsOnMainThread(true);
    g.script.setResolver(&bayline::findElement);
    g.run(0.1);
  }
  ~Overlaid() { bl::ads::setMode(bl::ads::Mode::Fill); }

  bl::ads::SimulatedNetwork& net() const { return *g.engine.system<bl::ads::AdsServices>()->simulated(); }
  AdOverlay& overlay() const { return *AdOverlay::_instance; }
  bool cardUp() const { return overlay().card->activeInHierarchy(); }

  // From now on the finger follows `actions` (a JSON array), their times
  // counted from now; taps find elements by name.
  void play(const std::string& actions) {
    bl::InputScript s;
    std::vector<bl::LoadError> errors;
    EXPECT_TRUE(bl::InputScript::parse("{\"actions\": " + actions + "}", "script", s, errors))
        << (errors.empty() ? "" : errors[0].format());
    s.setResolver(&bayline::findElement);
    g.script = std::move(s);
    base_ = g.now();
  }
  double at(double seconds) const { return base_ + seconds; }
  // Taps the element of that name now; false when no active element has it.
  bool tap(const std::string& name) {
    play("[{\"at\": " + std::to_string(g.now() + 0.02) + ", \"tap\": \"" + name + "\"}]");
    g.run(0.1);
    return g.script.failures() == 0;
  }

  // What the player sees now, by element name: its text ("" when it has none); none when not seen.
  std::optional<std::string> seen(const std::string& name) const {
    for (const bayline::ShownElement& e : bayline::shownElements())
      if (e.name == name) return e.text;
    return std::nullopt;
  }
  bool shows(const std::string& text) const {
    for (const bayline::ShownElement& e : bayline::shownElements())
      if (e.hasText && e.text == text) return true;
    return false;
  }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const bl::ads::EventRecord& e : net().recentEvents()) out.push_back(e.text);
    return out;
  }

 private:
  double base_ = 0;
};

// A full-screen ad of `format` loaded with unit "unit", with counts of what
// it reported; shown once loaded when `show` is called.
struct Watched {
  bl::ads::Format format;
  std::shared_ptr<bl::ads::FullScreenAd> ad;
  int opened = 0, closed = 0, clicked = 0, rewards = 0;

  explicit Watched(bl::ads::Format f) : format(f) {
    const bl::ads::AdRequest request;
    auto keep = [this](auto loaded, const auto&) {
      ad = loaded;
      if (!ad) return;
      ad->onOpened += [this] { ++opened; };
      ad->onClosed += [this] { ++closed; };
      ad->onClicked += [this] { ++clicked; };
    };
    switch (f) {
      case bl::ads::Format::Interstitial: bl::ads::InterstitialAd::load("unit", request, keep); break;
      case bl::ads::Format::Rewarded: bl::ads::RewardedAd::load("unit", request, keep); break;
      case bl::ads::Format::RewardedInterstitial: bl::ads::RewardedInterstitialAd::load("unit", request, keep); break;
      case bl::ads::Format::AppOpen:
        bl::ads::AppOpenAd::load("unit", bl::ads::Orientation::Portrait, request, keep);
        break;
      case bl::ads::Format::Banner: break;
    }
  }
  void show() {
    ASSERT_TRUE(ad) << "not loaded";
    auto earned = [this](const bl::ads::Reward&) { ++rewards; };
    if (auto* a = dynamic_cast<bl::ads::InterstitialAd*>(ad.get())) a->show();
    if (auto* a = dynamic_cast<bl::ads::RewardedAd*>(ad.get())) a->show(earned);
    if (auto* a = dynamic_cast<bl::ads::RewardedInterstitialAd*>(ad.get())) a->show(earned);
    if (auto* a = dynamic_cast<bl::ads::AppOpenAd*>(ad.get())) a->show();
  }
};

}  // namespace test
