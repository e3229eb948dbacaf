#pragma once
// A crumb of soil left where the finger dug: it falls until it meets the
// terrain under it (and again when what it lies on is cut away), lies there a
// moment, then shrinks away and is removed. One with nothing under it (beside
// the ground) goes the same way after falling for a while.
#include "platform/core/engine.hpp"

class Crumb : public bl::Component {
  BL_COMPONENT(Crumb)
 public:
  // Designer-set.
  float gravity = 9.81f;     // units per second squared
  float restSeconds = 1.0f;  // resting before it shrinks away
  float fadeSeconds = 0.4f;  // shrinking away
  float fallSeconds = 2.0f;  // the longest it falls with no ground under it

  void update() override;
  // It has come to the ground (or fallen its longest): it is going.
  bool resting() const { return resting_; }

 private:
  void rest();

  float speed_ = 0;
  float fallen_ = 0;
  bool resting_ = false;
};
