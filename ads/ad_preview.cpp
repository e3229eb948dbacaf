/*
 * Puts ads on screen from a few designer fields. start prepares the ads SDK, asks for at most one
 * full-screen ad, whose load callback keeps it and may show it, then creates the banner views and
 * opens the inspector. The ad and the views are held in members, so this component keeps its share
 * of them for as long as it lives.
 */
#include "ads/ad_preview.hpp"

#include "platform/ads/simulated.hpp"

namespace ads = bl::ads;

namespace {
// These names must match the comparisons in start: one accepted here but not handled there would
// load nothing.
bool knownFormat(const std::string& f) {
  return f.empty() || f == "interstitial" || f == "rewarded" || f == "rewarded interstitial" || f == "app open";
}
}  // namespace

const bl::TypeInfo& AdPreview::typeInfo() {
  static const bl::TypeInfo info =
      bl::TypeBuilder<AdPreview>("AdPreview")
          .field("format", &AdPreview::format)
          .field("unitId", &AdPreview::unitId)
          .field("show", &AdPreview::show)
          .field("banners", &AdPreview::banners).range(0, 6)
          .field("rectangles", &AdPreview::rectangles).range(0, 6)
          .field("inspector", &AdPreview::inspector)
          .field("holdOpen", &AdPreview::holdOpen)
          .check([](AdPreview& p, bl::Validation& v) {
            if (!knownFormat(p.format))
              v.fail("format", "expected \"interstitial\", \"rewarded\", \"rewarded interstitial\", \"app open\" or "
                               "\"\", not \"" + p.format + "\"");
          })
          .build();
  return info;
}

void AdPreview::start() {
  auto* services = bl::Engine::current().system<ads::AdsServices>();
  // Set before any load, so the policy is in place by the time an ad can show. It applies only
  // when the simulated network is running.
  if (holdOpen && services && services->simulated()) services->simulated()->setShowPolicy({false, std::nullopt});
  // Asked for before the first load, because the callbacks below write to this component.
  ads::AdsSdk::deliverEventsOnMainThread(true);
  ads::AdsSdk::initialize(nullptr);
  const ads::AdRequest request;
  const std::string& unit = unitId;
  // The callbacks capture this handle instead of a bare pointer, as a load may answer after the
  // component is destroyed.
  bl::Ref<AdPreview> self = this;
  // Each show waits for its load; a preview that is gone by then shows nothing.
  if (format == "interstitial")
    ads::InterstitialAd::load(unit, request, [self](auto ad, const auto&) {
      if (!self || !ad) return;
      self->ad_ = ad;
      if (self->show) ad->show();
    });
  else if (format == "rewarded")
    ads::RewardedAd::load(unit, request, [self](auto ad, const auto&) {
      if (!self || !ad) return;
      self->ad_ = ad;
      if (self->show) ad->show(nullptr);
    });
  else if (format == "rewarded interstitial")
    ads::RewardedInterstitialAd::load(unit, request, [self](auto ad, const auto&) {
      if (!self || !ad) return;
      self->ad_ = ad;
      if (self->show) ad->show(nullptr);
    });
  else if (format == "app open")
    ads::AppOpenAd::load(unit, ads::Orientation::Portrait, request, [self](auto ad, const auto&) {
      if (!self || !ad) return;
      self->ad_ = ad;
      if (self->show) ad->show();
    });
  // The cast itself checks nothing; it relies on the 0 to 6 range declared in typeInfo.
  auto banner = [&](ads::AdSize size, int position) {
    auto view = ads::BannerView::create(unit, size, static_cast<ads::BannerPosition>(position));
    view->loadAd(request);
    views_.push_back(view);
  };
  for (int p : banners) banner(ads::AdSize::banner(), p);
  for (int p : rectangles) banner(ads::AdSize::rectangle(), p);
  if (inspector) ads::AdsSdk::openInspector(nullptr);
}
