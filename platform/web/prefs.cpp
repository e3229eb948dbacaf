// The preference store in the browser's localStorage: one entry holds every
// key with its type, {"app": "bayline", "format": 1, "values": {"Key": {"i": 3}}}
// ("i" int, "f" float, "s" string). localStorage writes are synchronous: the
// change is kept once setItem returns, and one entry is replaced whole, so a
// store is never half written.
#include <emscripten.h>

#include <climits>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/web/page.hpp"

namespace bl::web {

namespace {

constexpr int kFormat = 1;
constexpr const char* kApp = "bayline";

// clang-format off
// -1: no entry; -2: the storage cannot be used; otherwise the entry's length in bytes.
EM_JS(int, js_storage_get, (const char* key, char* out, int capacity), {
  try {
    const v = window.localStorage.getItem(UTF8ToString(key));
    if (v === null) return -1;
    const n = lengthBytesUTF8(v);
    if (n < capacity) stringToUTF8(v, out, capacity);
    return n;
  } catch (e) { return -2; }
});
EM_JS(int, js_storage_set, (const char* key, const char* value), {
  try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; } catch (e) { return 0; }
});
EM_JS(int, js_storage_remove, (const char* key), {
  try { window.localStorage.removeItem(UTF8ToString(key)); return 1; } catch (e) { return 0; }
});
EM_JS(double, js_now_ms, (), { return Date.now(); });
// clang-format on

// The entry's text: absent, unusable storage, or the text.
struct Read {
  enum class State { Absent, NoStorage, Text } state;
  std::string text;
};

Read readEntry(const std::string& key) {
  std::vector<char> buf(4096);
  int n = js_storage_get(key.c_str(), buf.data(), static_cast<int>(buf.size()));
  if (n == -1) return {Read::State::Absent, {}};
  if (n < 0) return {Read::State::NoStorage, {}};
  if (n >= static_cast<int>(buf.size())) {
    buf.resize(static_cast<std::size_t>(n) + 1);
    n = js_storage_get(key.c_str(), buf.data(), static_cast<int>(buf.size()));
    if (n < 0 || n >= static_cast<int>(buf.size())) return {Read::State::NoStorage, {}};
  }
  return {Read::State::Text, std::string(buf.data(), static_cast<std::size_t>(n))};
}

using json = nlohmann::json;

// The values of a stored entry, or an empty `why` is filled with what is wrong.
bool decode(const std::string& text, std::map<std::string, PrefValue, std::less<>>& out, std::string& why) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return why = "not JSON", false;
  if (!doc.is_object() || !doc.contains("app") || doc["app"] != kApp)
    return why = "not this game's store ($.app is not \"bayline\")", false;
  if (!doc.contains("format") || !doc["format"].is_number_integer() || doc["format"].get<long long>() != kFormat)
    return why = "$.format is not " + std::to_string(kFormat), false;
  if (!doc.contains("values") || !doc["values"].is_object()) return why = "$.values is not an object", false;
  for (const auto& [key, v] : doc["values"].items()) {
    const std::string at = "$.values." + key;
    if (!v.is_object() || v.size() != 1) return why = at + " is not one typed value", false;
    if (v.contains("i")) {
      const json& i = v["i"];
      if (!i.is_number_integer()) return why = at + ".i is not a whole number", false;
      const long long n = i.is_number_unsigned() ? (i.get<unsigned long long>() > LLONG_MAX ? LLONG_MAX : static_cast<long long>(i.get<unsigned long long>()))
                                                 : i.get<long long>();
      if (n < INT_MIN || n > INT_MAX) return why = at + ".i is out of the range of an int", false;
      out[key] = static_cast<int>(n);
    } else if (v.contains("f")) {
      const json& f = v["f"];
      if (f.is_number()) {
        out[key] = static_cast<float>(f.get<double>());
      } else if (f.is_string() && (f == "nan" || f == "inf" || f == "-inf")) {
        const std::string s = f.get<std::string>();
        out[key] = s == "nan" ? NAN : s == "inf" ? INFINITY : -INFINITY;
      } else {
        return why = at + ".f is not a number", false;
      }
    } else if (v.contains("s")) {
      if (!v["s"].is_string()) return why = at + ".s is not a string", false;
      out[key] = v["s"].get<std::string>();
    } else {
      return why = at + " has none of i, f, s", false;
    }
  }
  return true;
}

std::string encode(const std::map<std::string, PrefValue, std::less<>>& values) {
  json doc = json::object();
  doc["app"] = kApp;
  doc["format"] = kFormat;
  json& out = doc["values"] = json::object();
  for (const auto& [key, v] : values) {
    if (const int* i = std::get_if<int>(&v)) {
      out[key] = {{"i", *i}};
    } else if (const float* f = std::get_if<float>(&v)) {
      // JSON has no NaN or infinity.
      if (std::isfinite(*f))
        out[key] = {{"f", static_cast<double>(*f)}};
      else
        out[key] = {{"f", std::isnan(*f) ? "nan" : *f > 0 ? "inf" : "-inf"}};
    } else {
      out[key] = {{"s", std::get<std::string>(v)}};
    }
  }
  // Replaced, not thrown: a string that is not UTF-8 must not abort the game.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

class BrowserPrefs : public PrefBackend {
 public:
  explicit BrowserPrefs(std::string entry) : entry_(std::move(entry)), name_("preference store localStorage:" + entry_) {
    const Read r = readEntry(entry_);
    if (r.state == Read::State::NoStorage) {
      stop("cannot be read (the browser's storage is off or refused)", "the browser's storage is off");
      return;
    }
    if (r.state == Read::State::Absent) return;
    std::string why;
    if (decode(r.text, values_, why)) return;
    values_.clear();
    // Kept beside it under a new name, as a damaged store file is.
    const std::string kept = entry_ + ".damaged-" + std::to_string(static_cast<long long>(js_now_ms()));
    const bool copied = js_storage_set(kept.c_str(), r.text.c_str()) == 1;
    js_storage_remove(entry_.c_str());
    Log::error(name_ + " could not be read (" + why + "); " + (copied ? "kept it as " + kept : "could not keep a copy") +
               " and started from defaults");
  }

  std::optional<PrefValue> get(std::string_view key) override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  bool set(std::string_view key, const PrefValue& value) override {
    auto it = values_.find(key);
    if (it == values_.end())
      values_.emplace(std::string(key), value);
    else
      it->second = value;
    return changed();
  }
  bool remove(std::string_view key) override {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    return changed();
  }
  bool clear() override {
    values_.clear();
    return changed();
  }
  std::vector<std::string> keys() override {
    std::vector<std::string> out;
    for (const auto& [k, v] : values_) out.push_back(k);
    return out;
  }
  std::string error() const override { return error_; }

  PrefsStatus status() const override {
    PrefsStatus s;
    s.stops = stops_;
    s.unsaved = unsaved_;
    if (failing_) {
      s.saving = PrefsStatus::Saving::Failing;
      s.reason = reason_;
      s.line = line_;
    }
    return s;
  }
  // A refused write is tried again every so many frames, never in the call that made the change.
  void retry() override {
    if (unsaved_ == 0 || ++frames_ % kRetryFrames != 0) return;
    save();
  }
  bool sync() override {
    if (unsaved_ == 0 || save()) return true;
    error_ = name_ + ": " + std::to_string(unsaved_) + " change" + (unsaved_ == 1 ? "" : "s") +
             " of this run could not be saved (" + reason_ + ")";
    return false;
  }

 private:
  static constexpr int kRetryFrames = 60;

  bool changed() {
    ++unsaved_;
    return save();
  }

  // The whole store in one write. A refused write keeps the change in memory
  // (it reads back), is said once, and is tried again in later frames and at
  // the next change.
  bool save() {
    error_.clear();
    if (js_storage_set(entry_.c_str(), encode(values_).c_str()) == 1) {
      if (failing_) Log::info(name_ + " takes changes again; every change of this run is stored");
      failing_ = false;
      unsaved_ = 0;
      frames_ = 0;
      return true;
    }
    stop("cannot be written (the browser's storage is full or refused)", "the browser's storage is full or refused");
    error_ = line_;
    return false;
  }

  void stop(const std::string& what, const std::string& reason) {
    line_ = name_ + " " + what;
    reason_ = reason;
    if (!failing_) {
      ++stops_;
      Log::error(line_ + "; changes will not be saved until it can: the game plays on with them in memory and keeps "
                         "trying");
    }
    failing_ = true;
  }

  std::string entry_, name_;
  std::map<std::string, PrefValue, std::less<>> values_;
  bool failing_ = false;
  unsigned stops_ = 0;
  std::size_t unsaved_ = 0;  // changes since the last write that worked
  int frames_ = 0;
  std::string line_, reason_, error_;
};

}  // namespace

std::unique_ptr<PrefBackend> openBrowserPrefs(const std::string& entry) { return std::make_unique<BrowserPrefs>(entry); }

}  // namespace bl::web
