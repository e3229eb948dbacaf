#pragma once
// Starts the entrances or the exits of every animated element of a page at
// once. The list is taken when the page is first created, from the elements
// active then, and is not refreshed.
#include <vector>

#include "anim/tween_handler.hpp"
#include "platform/core/engine.hpp"

class PageAnimHandler : public bl::Component {
  BL_COMPONENT(PageAnimHandler)
 public:
  std::vector<bl::Ref<TweenHandler>> Tween_Objs;

  void awake() override;
  void onEnable() override;
  void Call_TweenIn();
  void Call_TweenOut();

 private:
  bool mb_FstTime = false;
};
