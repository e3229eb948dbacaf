// `bayline prefs`: reads and changes a preference store from the shell.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/commands.hpp"
#include "app/store.hpp"
#include "platform/core/log.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

namespace {

// A string as it can go into a line of text: bytes that are not UTF-8
// (and control characters) as \xNN.
std::string escaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    // One character at a time: the shortest run of bytes from i that is text.
    std::size_t n = 1;
    while (n <= 4 && i + n <= s.size() && !isText(std::string_view(s).substr(i, n))) ++n;
    const auto c = static_cast<unsigned char>(s[i]);
    if (n > 4 || i + n > s.size() || c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string show(const bl::PrefValue& v) {
  if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v)) return std::isfinite(*f) ? nlohmann::json(*f).dump() : fmt::format("{}", *f);
  return escaped(std::get<std::string>(v));
}

const char* typeName(PrefKey::Type t);

const char* typeOf(const bl::PrefValue& v) {
  return std::holds_alternative<int>(v) ? "int" : std::holds_alternative<float>(v) ? "float" : "string";
}

// Whether a stored value is one the game reads: of the key's type, and for
// a float a finite one, for a string text. The game reads the default in
// place of any other.
bool readable(const PrefKey& k, const bl::PrefValue& v) {
  switch (k.type) {
    case PrefKey::Type::Int: return std::holds_alternative<int>(v);
    case PrefKey::Type::Float: return std::holds_alternative<float>(v) && std::isfinite(std::get<float>(v));
    case PrefKey::Type::String: return std::holds_alternative<std::string>(v) && isText(std::get<std::string>(v));
    case PrefKey::Type::DeleteOnly: return false;
  }
  return false;
}

// One line for stderr about a value the game cannot read, when there is one.
void warnIfMistyped(const PrefKey& k, const std::optional<bl::PrefValue>& v, std::ostream& err) {
  if (!v || readable(k, *v) || k.type == PrefKey::Type::DeleteOnly) return;
  err << "bayline prefs: '" << k.key << "' ";
  if (std::holds_alternative<float>(*v) && k.type == PrefKey::Type::Float)
    err << "holds a float that is not finite (" << show(*v) << ")";
  else if (std::holds_alternative<std::string>(*v) && k.type == PrefKey::Type::String)
    err << "holds a string that is not UTF-8 text (" << show(*v) << ")";
  else
    err << "is stored as " << (std::holds_alternative<int>(*v) ? "an " : "a ") << typeOf(*v) << " (" << show(*v)
        << "), not " << (k.type == PrefKey::Type::Int ? "an " : "a ") << typeName(k.type);
  err << "; the game reads the default " << show(k.defaultValue) << "\n";
}

// "from 0 to 1": the range of a key as a person reads it.
std::string rangeText(double min, double max) {
  auto num = [](double x) {
    return x == std::floor(x) ? std::to_string(static_cast<long long>(x)) : nlohmann::json(x).dump();
  };
  return "from " + num(min) + " to " + num(max);
}

// Reads a value for `k` from the command line, in its type and its range;
// 0 when it is fine, else the exit code after one line on `err` (or the
// data's errors, when the range depends on the level list and it is damaged).
int parseValue(const PrefKey& k, const std::string& text, int levels, bl::PrefValue& out, std::ostream& err) {
  const char* b = text.data();
  const char* e = b + text.size();
  auto refuse = [&](const std::string& expected) {
    err << "bayline prefs: '" << k.key << "' takes " << expected << ", not '" << escaped(text) << "'\n";
    return 2;
  };
  const std::string typed = k.type == PrefKey::Type::DeleteOnly ? "no value: it is only ever deleted"
                                                                 : std::string(k.type == PrefKey::Type::Int ? "an " : "a ") + typeName(k.type) + " value";
  double value = 0;
  switch (k.type) {
    case PrefKey::Type::Int: {
      int i = 0;
      auto r = std::from_chars(b, e, i);
      if (r.ec == std::errc::result_out_of_range && r.ptr == e) {
        value = text[0] == '-' ? -1e300 : 1e300;  // refused below, with the range
        break;
      }
      if (text.empty() || r.ec != std::errc() || r.ptr != e) return refuse(typed);
      out = i;
      value = i;
      break;
    }
    case PrefKey::Type::Float: {
      // strtof skips leading blanks and reads hex, "inf" and "nan": only plain decimals get here.
      const bool plain = !text.empty() && text.find_first_not_of("0123456789.-+eE") == std::string::npos;
      char* end = nullptr;
      const float f = plain ? std::strtof(text.c_str(), &end) : 0;
      if (!plain || end != e || !std::isfinite(f)) return refuse(typed);
      out = f == 0 ? 0.0f : f;  // no -0 in the store
      value = f;
      break;
    }
    case PrefKey::Type::String:
      if (k.key == "UnlockedCars" && !isUnlockedCarsText(text))
        return refuse(std::to_string(carCount()) + " characters, each '0' (locked) or '1' (unlocked), the first '1'");
      out = text;
      return 0;
    case PrefKey::Type::DeleteOnly: return refuse(typed);
  }
  double max = k.type == PrefKey::Type::Int ? std::min<double>(k.max, std::numeric_limits<int>::max()) : k.max;
  if (k.maxFrom == PrefKey::Max::LevelCount) max = levels;
  if (!(value >= k.min && value <= max)) {
    const bool whole = k.type == PrefKey::Type::Int;
    return refuse(std::string(whole ? "a whole number " : "a number ") + rangeText(k.min, max));
  }
  return 0;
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
  // The best-stars keys follow the level list.
  const int levels = levelCount(err);
  if (levels < 0) return 1;
  const std::vector<PrefKey> keys = allPrefKeys(levels);
  const PrefKey* key = nullptr;
  if (o.action == "get" || o.action == "set") {
    for (const PrefKey& k : keys)
      if (k.key == o.key) key = &k;
    if (!key) {
      err << "bayline prefs: unknown key '" << o.key << "' (see `bayline prefs list`)\n";
      return 2;
    }
  }
  bl::PrefValue value;
  if (o.action == "set")
    if (int code = parseValue(*key, o.value, levels, value, err)) return code;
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
    for (const PrefKey& k : keys) {
      std::optional<bl::PrefValue> v = store->get(k.key);
      if (!store->error().empty()) break;
      nlohmann::ordered_json entry;
      entry["type"] = typeName(k.type);
      // What the game reads: the default in place of a value of another type;
      // a key that is only ever deleted has no value at all.
      if (k.type == PrefKey::Type::DeleteOnly)
        entry["value"] = nullptr;
      else
        std::visit([&](auto&& x) { entry["value"] = x; }, v && readable(k, *v) ? *v : k.defaultValue);
      entry["set"] = v.has_value();
      warnIfMistyped(k, v, err);
      all[k.key] = entry;
    }
    if (store->error().empty())
      out << all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    else
      failed(store->error());
  } else if (o.action == "get") {
    std::optional<bl::PrefValue> v = store->get(key->key);
    if (!store->error().empty()) {
      failed(store->error());
    } else if (key->type == PrefKey::Type::DeleteOnly) {
      err << "bayline prefs: '" << key->key << "' has no value: the game only ever deletes it"
          << (v ? " (the store holds one, which nothing reads)" : "") << "\n";
    } else {
      warnIfMistyped(*key, v, err);
      out << show(v && readable(*key, *v) ? *v : key->defaultValue) << "\n";
    }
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
