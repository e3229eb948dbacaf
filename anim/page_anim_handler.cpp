/*
 * Gathers the tween handlers in a page's hierarchy at awake, then plays all their entrances or
 * exits in one pass over that list. The calls are made back to back, so in an entrance only each
 * element's own delay sets it apart from the others.
 */
#include "anim/page_anim_handler.hpp"

const bl::TypeInfo& PageAnimHandler::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<PageAnimHandler>("PageAnimHandler")
                                       .field("Tween_Objs", &PageAnimHandler::Tween_Objs)
                                       .op("Call_TweenIn", &PageAnimHandler::Call_TweenIn)
                                       .op("Call_TweenOut", &PageAnimHandler::Call_TweenOut)
                                       .build();
  return info;
}

namespace {
// Depth first, parents before children, in the order of the hierarchy.
void collect(const bl::GameObject& go, std::vector<bl::Ref<TweenHandler>>& out) {
  // An inactive object ends the walk here, which leaves out its whole subtree.
  if (!go.activeInHierarchy()) return;
  for (const auto& c : go.components())
    if (auto* t = dynamic_cast<TweenHandler*>(c.get()); t && t->isActiveAndEnabled()) out.emplace_back(t);
  for (const auto& ch : go.children()) collect(*ch, out);
}
}  // namespace

void PageAnimHandler::awake() {
  // Whatever was assigned to the field beforehand is replaced by what the walk finds.
  Tween_Objs.clear();
  collect(gameObject(), Tween_Objs);
}

void PageAnimHandler::onEnable() {
  if (!mb_FstTime) mb_FstTime = true;
}

void PageAnimHandler::Call_TweenIn() {
  // Indexing with a fresh size check stays valid if the list changes during a call, where an
  // iterator might not.
  for (std::size_t i = 0; i < Tween_Objs.size(); ++i)  // an element may open or close things
    if (TweenHandler* t = Tween_Objs[i].get(); t && !t->isDestroying()) t->Call_Anim();
}

void PageAnimHandler::Call_TweenOut() {
  // Goes in the same order as the entrance, not in reverse.
  for (std::size_t i = 0; i < Tween_Objs.size(); ++i)
    if (TweenHandler* t = Tween_Objs[i].get(); t && !t->isDestroying()) t->Reverse_Anim();
}
