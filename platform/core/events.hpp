#pragma once
// Designer-bound event lists: each entry calls an operation by name on a
// component of a target object, with an optional argument.
#include <string>
#include <vector>

#include "platform/core/types.hpp"

namespace bl {

struct EventCall {
  Ref<GameObject> target;
  std::string component;  // component type on the target
  std::string op;
  Arg arg;
};

class EventList {
 public:
  std::vector<EventCall> calls;
  // Calls every entry in order; `dynamicArg`, when given, replaces each entry's
  // own argument (a slider passes its new value this way).
  void invoke(const Arg& dynamicArg = {}) const;
  bool empty() const { return calls.empty(); }
};

template <>
struct CodecOf<EventList> {
  static const FieldCodec& get() {
    static const FieldCodec c = detail::plainCodec<EventList>(
        FieldKind::Events, "event list [{\"target\", \"component\", \"op\", \"arg\"}]");
    return c;
  }
};

}  // namespace bl
