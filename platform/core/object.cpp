/*
 * Ties each object to a lazily made anchor that Refs share; destruction clears it, so they read
 * none.
 */
#include "platform/core/object.hpp"

namespace bl {

Object::~Object() {
  if (anchor_) anchor_->object = nullptr;
}

const std::shared_ptr<Anchor>& Object::anchor() const {
  if (!anchor_) anchor_ = std::make_shared<Anchor>(Anchor{const_cast<Object*>(this)});
  return anchor_;
}

std::uint64_t Object::nextId() {
  static std::uint64_t next = 1;
  return next++;
}

}  // namespace bl
