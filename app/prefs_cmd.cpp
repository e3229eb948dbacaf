// `bayline prefs`: reads and changes a preference store from the shell.
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/commands.hpp"
#include "app/store.hpp"
#include "platform/core/log.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

namespace {

std::string show(const bl::PrefValue& v) {
  if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v)) return nlohmann::json(*f).dump();
  return std::get<std::string>(v);
}

bool parseValue(const PrefKey& k, const std::string& text, bl::PrefValue& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  switch (k.type) {
    case PrefKey::Type::Int: {
      int i = 0;
      auto r = std::from_chars(b, e, i);
      if (text.empty() || r.ec != std::errc() || r.ptr != e) return false;
      out = i;
      return true;
    }
    case PrefKey::Type::Float: {
      try {
        std::size_t used = 0;
        float f = std::stof(text, &used);
        if (used != text.size() || !std::isfinite(f)) return false;
        out = f;
        return true;
      } catch (...) {
        return false;
      }
    }
    case PrefKey::Type::String: out = text; return true;
    case PrefKey::Type::DeleteOnly: return false;
  }
  return false;
}

const char* typeName(PrefKey::Type t) {
  switch (t) {
    case PrefKey::Type::Int: return "int";
    case PrefKey::Type::Float: return "float";
    case PrefKey::Type::String: return "string";
    case PrefKey::Type::DeleteOnly: return "none";
  }
  return "";
}

}  // namespace

int prefsCommand(const PrefsOptions& o, std::ostream& out, std::ostream& err) {
  const PrefKey* key = nullptr;
  if (o.action == "get" || o.action == "set") {
    key = findPrefKey(o.key);
    if (!key) {
      err << "bayline prefs: unknown key '" << o.key << "' (see `bayline prefs list`)\n";
      return 2;
    }
  }
  bl::PrefValue value;
  if (o.action == "set" && !parseValue(*key, o.value, value)) {
    err << "bayline prefs: '" << o.key << "' takes " << (key->type == PrefKey::Type::DeleteOnly ? "no value: it is only ever deleted" : std::string("a ") + typeName(key->type) + " value") << ", not '" << o.value << "'\n";
    return 2;
  }
  if (o.action != "list" && o.action != "get" && o.action != "set" && o.action != "reset") {
    err << "bayline prefs: unknown action '" << o.action << "'; expected list, get, set or reset\n";
    return 2;
  }
  // Whatever the store logs (a damaged file kept aside, say) goes to stderr.
  bl::Log::setEcho(true);
  bl::Log::setCapture(false);
  std::string error;
  const bool writes = o.action == "set" || o.action == "reset";
  std::unique_ptr<bl::PrefBackend> store = openStore(o.store, writes ? StoreUse::Write : StoreUse::Read, error);
  int code = 0;
  auto failed = [&](const std::string& why) {
    err << "bayline prefs: " << why << "\n";
    code = 1;
  };
  if (!store) {
    failed(error);
  } else if (o.action == "list") {
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (const PrefKey& k : allPrefKeys()) {
      std::optional<bl::PrefValue> v = store->get(k.key);
      if (!store->error().empty()) break;
      nlohmann::ordered_json entry;
      entry["type"] = typeName(k.type);
      std::visit([&](auto&& x) { entry["value"] = x; }, v ? *v : k.defaultValue);
      entry["set"] = v.has_value();
      all[k.key] = entry;
    }
    if (store->error().empty())
      out << all.dump(2) << "\n";
    else
      failed(store->error());
  } else if (o.action == "get") {
    std::optional<bl::PrefValue> v = store->get(key->key);
    if (store->error().empty())
      out << show(v ? *v : key->defaultValue) << "\n";
    else
      failed(store->error());
  } else if (o.action == "set") {
    if (!store->set(key->key, value)) failed(store->error());
  } else if (o.action == "reset") {
    if (!store->clear()) failed(store->error());
  }
  store.reset();
  bl::Log::setEcho(false);
  bl::Log::setCapture(true);
  return code;
}

}  // namespace bayline
