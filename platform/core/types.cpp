/*
 * Finds types, fields, operations and components by name or test, and fires events through those
 * names. An event list resolves its target and component afresh on each invoke, so a target that
 * has gone is skipped and the remaining calls still run.
 */
#include "platform/core/types.hpp"

#include <map>

#include "platform/core/events.hpp"
#include "platform/core/gameobject.hpp"
#include "platform/core/log.hpp"

namespace bl {

const char* argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::Bool: return "bool";
    case ArgKind::Int: return "int";
    case ArgKind::Float: return "float";
    case ArgKind::String: return "string";
    case ArgKind::Vec2: return "2D vector";
  }
  return "?";
}

// The cast relies on ArgKind listing its values in the same order as the alternatives of Arg.
ArgKind argKindOf(const Arg& a) { return static_cast<ArgKind>(a.index()); }

const Field* TypeInfo::findField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const Operation* TypeInfo::findOp(std::string_view n) const {
  for (auto& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}

namespace {
std::map<std::string, const TypeInfo*, std::less<>>& registry() {
  static std::map<std::string, const TypeInfo*, std::less<>> r;
  return r;
}
}  // namespace

// Only the address is kept, so t must outlive its use through the registry; a repeated name
// replaces the earlier entry.
void TypeRegistry::add(const TypeInfo& t) { registry()[t.name] = &t; }

const TypeInfo* TypeRegistry::find(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : registry()) out.push_back(t);
  return out;
}

// With several matches the first in component order wins.
Component* pickByType(GameObject& go, bool (*is)(const Component&)) {
  for (auto& c : go.components())
    if (is(*c)) return c.get();
  return nullptr;
}

void EventList::invoke(const Arg& dynamicArg) const {
  for (const EventCall& e : calls) {
    GameObject* go = e.target.get();
    if (!go) continue;  // target gone with its scene
    Component* c = go->getComponent(e.component);
    if (!c) {
      Log::error("event target '" + go->name() + "' has no " + e.component + " component");
      continue;
    }
    // An argument passed to invoke overrides the one stored with the call; an empty one lets the
    // stored one through.
    c->call(e.op, std::holds_alternative<std::monostate>(dynamicArg) ? e.arg : dynamicArg);
  }
}

}  // namespace bl
