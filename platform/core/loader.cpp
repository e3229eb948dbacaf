/*
 * Turns JSON data files into object trees, assets and a build list, and gathers what is wrong as
 * LoadErrors with a file and a JSON path. A scene or prefab is read in two passes that share a
 * Ctx: buildObject makes the objects, records ids and queues component fields, then resolveFields
 * fills those fields, so a reference may name an object further down the file. Component checks
 * and checkCopies follow, and a new error empties the whole result. AssetStore caches prefabs and
 * assets by path and calls these loaders, which call it back when a file names another.
 */
#include "platform/core/loader.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/core/files.hpp"
#include "platform/core/json_view.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/events.hpp"
#include "platform/core/gameobject.hpp"
#include "platform/core/recipe.hpp"
#include "platform/render/material.hpp"

namespace bl {

using json = JsonView;

namespace {

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

std::string kindOf(const json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  // Tested before is_number, which is true for integers too: 3 is "an integer", 3.5 "a number". A
  // missing key reads as null and is called that.
  if (v.is_number_integer()) return "an integer";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  return "an object";
}

std::string shown(const json& v) {
  // Keeps a message short: a dump over 40 bytes is cut to 37 and three dots, 40 in all.
  std::string s = v.dump();
  return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

std::string num(double d) {
  // %g keeps six significant digits, so 0.25 stays "0.25" and 1000000 becomes "1e+06"; the longest
  // such text fits well within 32 bytes.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

bool readText(const std::string& file, std::string& text, std::vector<LoadError>& errors) {
  std::string why;
  if (!readFileLimited(file, kMaxDataFileBytes, text, why)) {
    // The path "$" means the document as a whole: nothing in it has been parsed yet.
    errors.push_back({file, "$", why});
    return false;
  }
  return true;
}

// Counts nesting while RapidJSON reads (iteratively), and stops it at the limit.
struct DepthCheck : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthCheck> {
  int depth = 0;
  bool tooDeep = false;
  // Returning false makes the reader stop at this bracket with a termination error; tooDeep lets
  // parseJson tell that apart from malformed text. Exactly kJsonDepth levels pass and the next one
  // is refused.
  bool enter() {
    if (++depth <= limits::kJsonDepth) return true;
    tooDeep = true;
    return false;
  }
  bool StartObject() { return enter(); }
  // The comma gives true after the count is lowered, so closing a container never stops the parse.
  bool EndObject(rapidjson::SizeType) { return --depth, true; }
  bool StartArray() { return enter(); }
  bool EndArray(rapidjson::SizeType) { return --depth, true; }
};

// The iterative parser keeps its stack on the heap instead of recursing, so deep nesting reaches
// DepthCheck rather than the end of the call stack; the second flag refuses invalid UTF-8. Both
// parses in parseJson use the same flags and so accept the same text.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// The same key twice in one object: RapidJSON keeps both, and which one a
// reader sees depends on how it looks. Depth is bounded by the parse.
void findDuplicateKeys(const rapidjson::Value& v, std::string& path, const std::string& file,
                       std::vector<LoadError>& errors, std::size_t start) {
  // Counts from `start`, the size of the shared list when the walk began, so errors of other files
  // do not use up the allowance.
  if (errors.size() - start >= limits::kErrorsPerFile) return;
  // One string serves the whole walk: each step appends its key or index and cuts back to `mark`
  // before the next sibling. Without the cut, the path of the second member would still hold the
  // first.
  const std::size_t mark = path.size();
  if (v.IsObject()) {
    // A new set for each object, so {"a": 1, "b": {"a": 2}} passes while {"a": 1, "a": 2} is
    // reported at $.a. The views point at strings owned by the document, which outlives the walk.
    std::set<std::string_view> seen;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
      std::string_view k(it->name.GetString(), it->name.GetStringLength());
      path += ".";
      path += k;
      if (!seen.insert(k).second)
        errors.push_back({file, path, "the key '" + std::string(k) + "' is given twice in this object"});
      findDuplicateKeys(it->value, path, file, errors, start);
      path.resize(mark);
    }
  } else if (v.IsArray()) {
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      // Plain values hold no keys, so a long array of numbers costs no path building.
      if (!v[i].IsObject() && !v[i].IsArray()) continue;
      path += "[" + std::to_string(i) + "]";
      findDuplicateKeys(v[i], path, file, errors, start);
      path.resize(mark);
    }
  }
}

std::string lineAndColumn(const std::string& text, std::size_t offset) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Parses `text` into `doc`; the views into it live as long as `doc`.
bool parseJson(const std::string& file, const std::string& text, rapidjson::Document& doc, json& out,
               std::vector<LoadError>& errors) {
  {
    // A first pass that builds nothing: it bounds the nesting before a document exists, which
    // findDuplicateKeys relies on because it recurses. Other syntax errors are left to the second
    // pass, which meets them again and words them.
    DepthCheck depth;
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(text.data(), text.size());
    rapidjson::ParseResult r = reader.Parse<kParseFlags>(ms, depth);
    if (depth.tooDeep) {
      errors.push_back({file, "$", "arrays and objects nest deeper than " + std::to_string(limits::kJsonDepth) +
                                       " levels at " + lineAndColumn(text, r.Offset())});
      return false;
    }
  }
  // The text is not parsed in place: the strings are copied into `doc`, so `text` may go once this
  // returns, as it does in loadRoot.
  doc.Parse<kParseFlags>(text.data(), text.size());
  if (doc.HasParseError()) {
    errors.push_back({file, "$", "not valid JSON at " + lineAndColumn(text, doc.GetErrorOffset()) + ": " +
                                     rapidjson::GetParseError_En(doc.GetParseError())});
    return false;
  }
  const std::size_t before = errors.size();
  std::string path = "$";
  findDuplicateKeys(doc, path, file, errors, before);
  if (errors.size() != before) return false;
  // `out` points at `doc`, so the caller must keep `doc` in place while `out` or a view taken from
  // it is used.
  out = json(&doc);
  return true;
}

}  // namespace

// Accepts names such as "prefabs/coin" and otherwise sets `why` to words that follow "it", as
// Ctx::assetPath uses them. Since '.' is refused, no segment can be "..", and a leading '/' is
// refused too, so the spelling of a path cannot lead out of the asset folder. `why` is not touched
// on success.
bool isAssetPath(std::string_view p, std::string& why) {
  if (p.empty()) {
    why = "is empty";
    return false;
  }
  if (p.size() > limits::kAssetPathLength) {
    why = "is longer than " + std::to_string(limits::kAssetPathLength) + " characters";
    return false;
  }
  if (p.front() == '/') {
    why = "is absolute; give it relative to the asset folder";
    return false;
  }
  if (p.back() == '/') {
    why = "ends with '/'";
    return false;
  }
  if (p.find("//") != std::string_view::npos) {
    why = "has an empty segment ('//')";
    return false;
  }
  for (char c : p) {
    // Plain ASCII ranges, so the answer does not depend on the locale; each byte of a non-ASCII
    // letter is refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '/';
    if (!ok) {
      why = c == '\0' ? "holds a NUL byte"
            : c == '.' ? "holds a '.'; name the file without \".json\", with no '.' or '..' segments"
                       : "holds the character '" + std::string(1, c) +
                             "'; use letters, digits, '_', '-' and '/' only";
      return false;
    }
  }
  return true;
}

namespace {

bool regularFile(const std::string& f) {
  // With an error code the query does not throw: a missing file or a path that cannot be examined
  // simply reads as false.
  std::error_code ec;
  return std::filesystem::is_regular_file(f, ec);
}

// A path for an error message: control characters shown as \xNN.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 80)) {
    // char may be signed: without the cast, the bytes of non-ASCII letters would be negative and
    // be escaped as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  // Only the first 80 bytes are shown, and the dots say that there were more.
  return s.size() > 80 ? out + "..." : out;
}

// Names for a message, at most 20 of them.
std::string someNames(const std::vector<std::string>& names) {
  if (names.size() <= 20) return join(names);
  // For 23 names this gives the first 20 and then "and 3 more".
  return join(std::vector<std::string>(names.begin(), names.begin() + 20)) + " and " +
         std::to_string(names.size() - 20) + " more";
}

std::string childNames(const GameObject& go) {
  std::vector<std::string> names;
  for (auto& ch : go.children()) names.push_back("'" + printable(ch->name()) + "'");
  // Worded to follow a semicolon in the errors of findByPath.
  return names.empty() ? "it has none" : "its children are: " + someNames(names);
}

// The object that `path` ("Card/Retry": child names joined by '/') names
// below `from`; null with the reason in `why`. A name two siblings share
// cannot be reached: which one is meant would depend on their order.
GameObject* findByPath(GameObject& from, std::string_view path, std::string& why) {
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos) {
    why = "'" + printable(path) + "' is not a path of child names such as \"Card/Retry\"";
    return nullptr;
  }
  GameObject* at = &from;
  std::size_t start = 0;
  // Takes one segment a turn. For "Card/Retry", 10 characters long, the first turn ends at 4 and
  // the next starts at 5; the second finds no slash, ends at 10 and moves `start` to 11, which
  // ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    GameObject* next = nullptr;
    int found = 0;
    // Goes through all the children instead of stopping at the first match, so that a shared name
    // is noticed. Transform::find differs: it takes the first.
    for (auto& ch : at->children())
      if (ch->name() == segment) {
        next = ch.get();
        ++found;
      }
    if (found != 1) {
      why = found == 0 ? "'" + printable(at->name()) + "' has no child '" + printable(segment) + "' (in the path '" +
                             printable(path) + "'); " + childNames(*at)
                       : "'" + printable(at->name()) + "' has " + std::to_string(found) + " children named '" +
                             printable(segment) + "'; give them distinct names to reach one by path";
      return nullptr;
    }
    at = next;
    start = end + 1;
  }
  return at;
}

// One file being loaded.
struct Ctx {
  std::string file;
  AssetStore* store;  // null for assets, which refer to nothing
  std::vector<LoadError>& errors;
  // Ids of this file only, each leading to its object; the objects belong to the tree being built,
  // so the pointers hold while that tree does.
  std::map<std::string, GameObject*, std::less<>> ids;
  // Ids of objects refused by a check: never built, so nothing may reach them.
  std::set<std::string, std::less<>> refused;
  // Fields waiting for the second pass. `component` is owned by the tree being built and `fields`
  // is a view into the parsed document, so both must still exist when resolveFields runs.
  struct Pending {
    Component* component;
    json fields;
    std::string path;
  };
  std::vector<Pending> pending;
  // Copies that took overrides, with their JSON paths: the checks of every
  // component in them run again, since an override of one component (or of
  // a child) can break a rule that another checks.
  std::vector<std::pair<GameObject*, std::string>> overridden;
  // `errors` is shared with the files loaded on the way, so a count of errors starts from its size
  // at the beginning of this file.
  std::size_t errorsAtStart;
  std::size_t objects = 0;  // built so far, copies included
  bool full = false;        // too many errors or objects: stop reading

  Ctx(std::string f, AssetStore* s, std::vector<LoadError>& e)
      : file(std::move(f)), store(s), errors(e), errorsAtStart(e.size()) {}
  // Stores up to kErrorsPerFile errors, puts one closing note in place of the next and sets
  // `full`, which the reading loops test to stop early. After that, messages are dropped.
  void fail(const std::string& path, std::string message) {
    const std::size_t mine = errors.size() - errorsAtStart;
    if (mine > limits::kErrorsPerFile) return;
    if (mine == limits::kErrorsPerFile) {
      errors.push_back({file, "$", "more than " + std::to_string(limits::kErrorsPerFile) +
                                       " errors; the rest of the file was not read"});
      full = true;
      return;
    }
    errors.push_back({file, path, std::move(message)});
  }
  // Errors that a referenced prefab or asset added to the shared list count too, so a file that
  // leans on a broken one fails with it.
  bool failed() const { return errors.size() != errorsAtStart; }

  // Reports each unknown key with the accepted ones. A caller may ignore the result and go on, as
  // buildObject does, to find more errors in one run; readEvents skips the call. A value that is
  // not an object has no members here and passes, so its kind must be tested separately.
  bool checkKeys(const json& obj, const std::string& path, std::initializer_list<std::string_view> allowed) {
    bool ok = true;
    for (auto it = obj.begin(); it != obj.end() && !full; ++it)
      if (std::find(allowed.begin(), allowed.end(), it.keyView()) == allowed.end()) {
        fail(path + "." + it.key(), "unknown key '" + it.key() + "'; expected one of: " +
                                        join(std::vector<std::string>(allowed.begin(), allowed.end())));
        ok = false;
      }
    return ok;
  }

  // A finite number within [lo, hi] (or (lo, hi] when `loOpen`).
  bool number(const json& v, const std::string& path, double& out, double lo, double hi, bool loOpen = false) {
    if (!v.is_number()) {
      fail(path, "expected a number, found " + kindOf(v) + " " + shown(v));
      return false;
    }
    const double d = v.get<double>();
    // isfinite is asked because NaN compares false with both bounds and would pass the range test.
    // With `loOpen` and the range 0 to 1, 0 is refused and 1 accepted; `out` is written only on
    // success.
    if (!std::isfinite(d) || d > hi || (loOpen ? d <= lo : d < lo)) {
      fail(path, "expected a number in " + std::string(loOpen ? "(" : "[") + num(lo) + ", " + num(hi) + "], found " +
                     shown(v));
      return false;
    }
    out = d;
    return true;
  }
  bool number(const json& v, const std::string& path, float& out) {
    double d = 0;
    if (!number(v, path, d, -limits::kPositionBound, limits::kPositionBound)) return false;
    out = static_cast<float>(d);
    return true;
  }

  // `out` needs room for maxN floats. It is filled as the elements pass, so a bad third element
  // leaves two already written; callers read into a local array and copy it over only on true.
  bool vector(const json& v, const std::string& path, float* out, std::size_t minN, std::size_t maxN,
              const char* what, double lo = -kMaxFieldValue, double hi = kMaxFieldValue, bool loOpen = false) {
    if (!v.is_array() || v.size() < minN || v.size() > maxN) {
      fail(path, std::string("expected ") + what + ", found " + shown(v));
      return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      double d = 0;
      if (!number(v[i], path + "[" + std::to_string(i) + "]", d, lo, hi, loOpen)) return false;
      out[i] = static_cast<float>(d);
    }
    return true;
  }

  GameObject* lookup(const json& v, const std::string& path) {
    // With two keys, one must be "path" and, by the test below, the other "ref", so a third or
    // misspelt key is refused.
    const bool withPath = v.is_object() && v.size() == 2 && v.contains("path");
    if (!v.is_object() || (v.size() != 1 && !withPath) || !v.contains("ref") || !v["ref"].is_string() ||
        (withPath && !v["path"].is_string())) {
      fail(path, "expected a reference {\"ref\": \"ID\"} or {\"ref\": \"ID\", \"path\": \"Child/Grandchild\"} "
                 "or null, found " + shown(v));
      return nullptr;
    }
    const std::string id = v["ref"].get<std::string>();
    auto it = ids.find(id);
    if (it == ids.end()) {
      // A refused object gets its own wording, which sends the reader to the first cause rather
      // than to a spelling mistake in the id.
      fail(path, refused.count(id) ? "the object with id '" + printable(id) + "' was refused (see its error), so "
                                     "nothing can refer to it"
                                   : "no object with id '" + printable(id) + "' in this file");
      return nullptr;
    }
    if (!withPath) return it->second;
    std::string why;
    // For component fields this runs in the second pass, after `inside` entries have renamed
    // objects, so the path goes by the new names, whereas the keys of `inside` go by the prefab's.
    GameObject* inner = findByPath(*it->second, v["path"].get<std::string>(), why);
    if (!inner) fail(path + ".path", why);
    return inner;
  }

  bool assetPath(const std::string& p, const std::string& path) {
    std::string why;
    if (isAssetPath(p, why)) return true;
    fail(path, "'" + printable(p) + "' is not an asset path: it " + why);
    return false;
  }

  // Returns the shared template, owned by the store, not a copy: buildObject clones it, while a
  // reference field points straight at it. The spelling is checked before the path is made into a
  // file name, and the self-reference before the store is asked to load, so that the error lands
  // on the reference.
  GameObject* prefab(const std::string& p, const std::string& path) {
    if (!assetPath(p, path)) return nullptr;
    if (!regularFile(store->fileFor(p))) {
      fail(path, "no prefab file " + store->fileFor(p));
      return nullptr;
    }
    if (store->isLoadingPrefab(p)) {
      // If a is loading, it needs b, and b names a, the text is "a -> b -> a".
      std::string chain;
      for (const std::string& q : store->prefabsLoading()) chain += q + " -> ";
      fail(path, "the prefab '" + p + "' holds itself (" + chain + p +
                     "); a prefab cannot copy or refer to itself, directly or through another");
      return nullptr;
    }
    if (store->prefabsLoading().size() >= limits::kPrefabNesting) {
      fail(path, "prefabs copy one another more than " + std::to_string(limits::kPrefabNesting) + " files deep");
      return nullptr;
    }
    // The prefab's own errors are added when it is first read; a later reference to the same
    // failed prefab gets only the error below.
    GameObject* root = store->prefab(p, errors);
    if (!root) fail(path, "prefab '" + p + "' could not be loaded (see its own errors)");
    return root;
  }
};

// How a number field may be set: the field's own range, or the defaults.
struct Limits {
  double lo, hi;
  bool loOpen;
};
Limits limitsOf(const Field* f, FieldKind k) {
  // A field's own range wins. Otherwise an Int may take the full 32-bit range and other numbers up
  // to kMaxFieldValue either way; values read without a field, such as a material's colour, get
  // these defaults.
  if (f && f->limits.set) return {f->limits.lo, f->limits.hi, f->limits.loOpen};
  if (k == FieldKind::Int) return {-2147483648.0, 2147483647.0, false};
  return {-kMaxFieldValue, kMaxFieldValue, false};
}

std::string rangeText(const Limits& l) {
  return std::string(l.loOpen ? "(" : "[") + num(l.lo) + ", " + num(l.hi) + "]";
}

// `field` is the field being read (null for values outside a field table),
// `element` whether the value is one element of a list.
void readValue(const FieldCodec& codec, void* dst, const json& v, const std::string& path, Ctx& ctx,
               const Field* field = nullptr, bool element = false);

void readEvents(EventList& list, const json& v, const std::string& path, Ctx& ctx) {
  if (!v.is_array()) {
    ctx.fail(path, "expected an event list (an array), found " + kindOf(v));
    return;
  }
  if (v.size() > limits::kListLength) {
    ctx.fail(path, "an event list holds at most " + std::to_string(limits::kListLength) + " calls; found " +
                       std::to_string(v.size()));
    return;
  }
  // The list is replaced as a whole, so calls that a prefab set do not linger when a copy
  // overrides the field.
  list.calls.clear();
  for (std::size_t i = 0; i < v.size() && !ctx.full; ++i) {
    std::string p = path + "[" + std::to_string(i) + "]";
    const json& e = v[i];
    if (!e.is_object()) {
      ctx.fail(p, "expected {\"target\", \"component\", \"op\", \"arg\"}, found " + kindOf(e));
      continue;
    }
    if (!ctx.checkKeys(e, p, {"target", "component", "op", "arg"})) continue;
    if (!e.contains("target") || !e.contains("component") || !e.contains("op") ||
        !e["component"].is_string() || !e["op"].is_string()) {
      ctx.fail(p, "an event needs \"target\" ({\"ref\": ID}), \"component\" and \"op\" (strings)");
      continue;
    }
    EventCall call;
    // A failed lookup leaves a null target and the checks go on, so a wrong component or operation
    // in the same call is reported in the same run.
    call.target = ctx.lookup(e["target"], p + ".target");
    call.component = e["component"].get<std::string>();
    call.op = e["op"].get<std::string>();
    const TypeInfo* t = TypeRegistry::find(call.component);
    if (!t) {
      ctx.fail(p + ".component", "unknown component type '" + printable(call.component) + "'");
      continue;
    }
    if (call.target && !call.target->getComponent(call.component))
      ctx.fail(p + ".target", "object '" + call.target->name() + "' has no " + call.component);
    const Operation* op = t->findOp(call.op);
    if (!op) {
      std::vector<std::string> names;
      for (auto& o : t->ops) names.push_back(o.name);
      ctx.fail(p + ".op", call.component + " has no operation '" + printable(call.op) + "'" +
                              (names.empty() ? "" : "; it has: " + join(names)));
      continue;
    }
    if (e.contains("arg")) {
      const json& a = e["arg"];
      bool ok = true;
      auto finite = [](const json& x) {
        return x.is_number() && std::isfinite(x.get<double>()) && std::fabs(x.get<double>()) <= kMaxFieldValue;
      };
      // Held to the operation's kind more strictly than in Component::call, which drops an
      // argument the operation does not take: here one is an error. Each case tests the kind of
      // the JSON value before reading it, as get() may only be called on a matching one.
      switch (op->arg) {
        case ArgKind::None: ok = false; break;
        case ArgKind::Bool: ok = a.is_boolean(); if (ok) call.arg = a.get<bool>(); break;
        // Tested as a double, so 3.0 counts as 3, while 3.5 and 3000000000 are refused.
        case ArgKind::Int:
          ok = a.is_number() && std::floor(a.get<double>()) == a.get<double>() && a.get<double>() >= -2147483648.0 &&
               a.get<double>() <= 2147483647.0;
          if (ok) call.arg = a.get<int>();
          break;
        case ArgKind::Float: ok = finite(a); if (ok) call.arg = a.get<float>(); break;
        case ArgKind::String: ok = a.is_string(); if (ok) call.arg = a.get<std::string>(); break;
        case ArgKind::Vec2:
          ok = a.is_array() && a.size() == 2 && finite(a[0]) && finite(a[1]);
          if (ok) call.arg = Vec2{a[0].get<float>(), a[1].get<float>()};
          break;
      }
      if (!ok)
        ctx.fail(p + ".arg", call.component + "." + call.op + " takes " + argKindName(op->arg) +
                                 ", found " + shown(a));
    } else if (op->arg != ArgKind::None) {
      // Required even where the caller of the list passes a value of its own that replaces this
      // one.
      ctx.fail(p, call.component + "." + call.op + " needs an \"arg\" (" + argKindName(op->arg) + ")");
    }
    list.calls.push_back(std::move(call));
  }
}

// An object that a field needs to carry a component of some type.
void checkNeeds(const Field* field, GameObject* go, const std::string& path, Ctx& ctx) {
  // A null object is passed over, since lookup or prefab has reported it already.
  if (!field || field->needs.empty() || !go) return;
  bool found = false;
  // A field with a needsIs test uses it on each component; without one, the type name must match
  // exactly.
  for (auto& c : go->components())
    found = found || (field->needsIs ? field->needsIs(*c) : c->type().name == field->needs);
  if (!found)
    ctx.fail(path, "expected an object with a " + field->needs + " component; '" + go->name() +
                       "' has none");
}

void readValue(const FieldCodec& codec, void* dst, const json& v, const std::string& path, Ctx& ctx,
               const Field* field, bool element) {
  // `field` also comes in for the elements of a list, so its range holds for each element; the
  // same range applies to each number of a vector or colour.
  const Limits lim = limitsOf(field, codec.kind);
  switch (codec.kind) {
    case FieldKind::Bool:
      if (v.is_boolean())
        *static_cast<bool*>(dst) = v.get<bool>();
      else
        ctx.fail(path, "expected true or false, found " + shown(v));
      return;
    case FieldKind::Int: {
      // Checked on the wide value: a 64-bit number must not be read as its low bits.
      double d = v.is_number() ? v.get<double>() : 0.5;
      // Two steps, so the message names the real trouble: 2.5 or 3000000000 is no 32-bit whole
      // number, while 7 for a field limited to 0 to 5 gets the range. On an error the field keeps
      // the value it had.
      if (!v.is_number() || std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0)
        ctx.fail(path, "expected a whole number (32-bit), found " + shown(v));
      else if (d > lim.hi || (lim.loOpen ? d <= lim.lo : d < lim.lo))
        ctx.fail(path, "expected a whole number in " + rangeText(lim) + ", found " + shown(v));
      else
        *static_cast<int*>(dst) = static_cast<int>(d);
      return;
    }
    case FieldKind::Float: {
      double d = 0;
      if (ctx.number(v, path, d, lim.lo, lim.hi, lim.loOpen)) *static_cast<float*>(dst) = static_cast<float>(d);
      return;
    }
    case FieldKind::String:
      if (v.is_string())
        *static_cast<std::string*>(dst) = v.get<std::string>();
      else
        ctx.fail(path, "expected a string, found " + kindOf(v) + " " + shown(v));
      return;
    case FieldKind::Vec2: {
      float f[2];
      if (ctx.vector(v, path, f, 2, 2, "a 2D vector [x, y]", lim.lo, lim.hi, lim.loOpen))
        *static_cast<Vec2*>(dst) = {f[0], f[1]};
      return;
    }
    case FieldKind::Vec3: {
      float f[3];
      if (ctx.vector(v, path, f, 3, 3, "a 3D vector [x, y, z]", lim.lo, lim.hi, lim.loOpen))
        *static_cast<Vec3*>(dst) = {f[0], f[1], f[2]};
      return;
    }
    case FieldKind::Color: {
      // Alpha starts at 1, so a colour of three numbers is opaque.
      float f[4] = {0, 0, 0, 1};
      if (ctx.vector(v, path, f, 3, 4, "a colour [r, g, b] or [r, g, b, a]", lim.lo, lim.hi, lim.loOpen))
        *static_cast<Color*>(dst) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case FieldKind::Enum: {
      const auto& names = *codec.enumNames;
      if (v.is_string()) {
        // The position in the name list is the ordinal. With three names, 0 to 2 are taken as
        // numbers, 3 and 1.5 are refused, and the string "1" is looked up as a name.
        auto it = std::find(names.begin(), names.end(), v.get<std::string>());
        if (it != names.end()) {
          codec.setEnum(dst, static_cast<int>(it - names.begin()));
          return;
        }
      } else if (v.is_number()) {
        // The range is checked on the double: 2^32 is not ordinal 0.
        const double d = v.get<double>();
        if (std::floor(d) == d && d >= 0 && d < static_cast<double>(names.size())) {
          codec.setEnum(dst, static_cast<int>(d));
          return;
        }
      }
      ctx.fail(path, "expected one of " + join(names) + " (or its ordinal 0.." +
                         std::to_string(names.size() - 1) + "), found " + shown(v));
      return;
    }
    case FieldKind::ObjectRef: {
      auto& ref = *static_cast<RefBase*>(dst);
      if (v.is_null()) {
        ref.reset();
        // A null element of a list is refused at once if the field needs a component. A single
        // null field passes here; if it is required, resolveFields reports it.
        if (element && field && !field->needs.empty())
          ctx.fail(path, "expected an object with a " + field->needs + " component, found null");
        return;
      }
      // A string names a prefab file and gives its template; an object names something in this
      // file by id.
      GameObject* go = v.is_string() ? ctx.prefab(v.get<std::string>(), path) : ctx.lookup(v, path);
      ref.reset(go);
      checkNeeds(field, go, path, ctx);
      return;
    }
    case FieldKind::TransformRef: {
      // Takes only references within this file: a string is not a prefab path here and fails in
      // lookup.
      auto& ref = *static_cast<RefBase*>(dst);
      if (v.is_null()) {
        ref.reset();
      } else if (GameObject* go = ctx.lookup(v, path)) {
        ref.reset(&go->transform());
      }
      return;
    }
    case FieldKind::ComponentRef: {
      auto& ref = *static_cast<RefBase*>(dst);
      if (v.is_null()) {
        ref.reset();
        return;
      }
      GameObject* go = v.is_string() ? ctx.prefab(v.get<std::string>(), path) : ctx.lookup(v, path);
      if (!go) return;
      // The file names only the object; the codec picks the component of the wanted type on it.
      Component* c = codec.pick(*go);
      if (!c)
        ctx.fail(path, "object '" + go->name() + "' has no " + codec.refType().name + " component");
      ref.reset(c);
      return;
    }
    case FieldKind::Asset: {
      if (v.is_null()) {
        codec.setAsset(dst, nullptr);
        if (element && field && field->required)
          ctx.fail(path, "expected a " + codec.typeName + " such as \"" + codec.assetKind + "s/name\", found null");
        return;
      }
      if (!v.is_string()) {
        ctx.fail(path, "expected a " + codec.typeName + " such as \"" + codec.assetKind +
                           "s/name\", found " + shown(v));
        return;
      }
      std::string p = v.get<std::string>();
      // From here the order matters: the spelling is checked before the path becomes a file name,
      // the store must exist before it is asked, and a missing file is reported at this field
      // rather than as an error of the asset.
      if (!ctx.assetPath(p, path)) return;
      if (!ctx.store) {
        ctx.fail(path, "this file is read without an asset folder, so it cannot refer to '" + p + "'");
        return;
      }
      if (!regularFile(ctx.store->fileFor(p))) {
        ctx.fail(path, "no " + codec.assetKind + " file " + ctx.store->fileFor(p));
        return;
      }
      // Loading may read further files and add their errors to the shared list. The store keeps
      // the result, so later fields naming the same asset share one object.
      std::shared_ptr<Asset> a = ctx.store->asset(codec.assetKind, p, ctx.errors);
      if (!a)
        ctx.fail(path, codec.assetKind + " '" + p + "' could not be loaded (see its own errors)");
      else if (!codec.acceptsAsset(*a))
        ctx.fail(path, "'" + p + "' is not a " + codec.assetKind);
      else
        codec.setAsset(dst, a);
      return;
    }
    case FieldKind::Events:
      readEvents(*static_cast<EventList*>(dst), v, path, ctx);
      return;
    case FieldKind::List: {
      if (!v.is_array()) {
        ctx.fail(path, "expected a " + codec.typeName + " (an array), found " + kindOf(v));
        return;
      }
      if (v.size() > limits::kListLength) {
        ctx.fail(path, "a list holds at most " + std::to_string(limits::kListLength) + " values; found " +
                           std::to_string(v.size()));
        return;
      }
      // Sized first so that each element has a place to be read into; the list takes the file's
      // length, so a shorter override also shortens the prefab's list.
      codec.resize(dst, v.size());
      // Passes the list's own field on with `element` set, which applies its range and needs to
      // each value and turns on the tests for null elements.
      for (std::size_t i = 0; i < v.size() && !ctx.full; ++i)
        readValue(*codec.element, codec.at(dst, i), v[i], path + "[" + std::to_string(i) + "]", ctx, field, true);
      return;
    }
  }
}

void readTransform(GameObject& go, const json& j, const std::string& path, Ctx& ctx) {
  float f[3];
  const double b = limits::kPositionBound;
  // A missing key reads as null and is skipped, so a new object keeps its defaults and a copy the
  // prefab's values. These are local values, relative to the parent.
  if (json v = j["position"]; !v.is_null() && ctx.vector(v, path + ".position", f, 3, 3, "[x, y, z]", -b, b))
    go.transform().setLocalPosition({f[0], f[1], f[2]});
  if (json v = j["euler"]; !v.is_null() && ctx.vector(v, path + ".euler", f, 3, 3, "[x, y, z] in degrees", -b, b))
    go.transform().setLocalEulerAngles({f[0], f[1], f[2]});
  // A scale of zero or below turns the physics' shapes inside out.
  if (json v = j["scale"]; !v.is_null() &&
                           ctx.vector(v, path + ".scale", f, 3, 3, "[x, y, z] of positive factors",
                                      limits::kScaleMin, limits::kScaleMax))
    go.transform().setLocalScale({f[0], f[1], f[2]});
}

// The deepest chain of children below `go` (0 for an object with none), and
// the number of objects in its tree; both bounded by the limits of its file.
int treeDepth(const GameObject& go) {
  int d = 0;
  // For A holding B holding C, C gives 0, B gives 1 and A gives 2.
  for (auto& ch : go.children()) d = std::max(d, 1 + treeDepth(*ch));
  return d;
}
std::size_t treeSize(const GameObject& go) {
  // Counts `go` itself, so A holding B holding C gives 3.
  std::size_t n = 1;
  for (auto& ch : go.children()) n += treeSize(*ch);
  return n;
}

// Declared ahead because it and addChildren call each other.
std::unique_ptr<GameObject> buildObject(const json& j, const std::string& path, Ctx& ctx, int depth);

// `fields` of a copy: component type (its n-th of that type as "Type[n]",
// from 0) to the field values that replace the prefab's. They are read with
// the rest of the file in the second pass, so they may refer to its ids.
void overrideFields(GameObject& go, const json& fields, const std::string& path, Ctx& ctx) {
  if (!fields.is_object()) {
    ctx.fail(path, "expected an object of component types to field values, such as {\"Image\": {\"color\": [1, 0, 0]}}");
    return;
  }
  for (auto it = fields.begin(); it != fields.end() && !ctx.full; ++it) {
    const std::string key = it.key();
    const std::string p = path + "." + key;
    std::string type = key;
    std::size_t nth = 0;
    // "Image" means the same as "Image[0]". For "Image[1]" the bracket is at 5 and the key is 8
    // long, so one digit is taken from position 6.
    if (const std::size_t open = key.find('['); open != std::string::npos) {
      const std::string digits = key.substr(open + 1, key.size() - open - 2);
      // One or two characters, all of them 0 to 9, so stoi below can neither throw nor overflow.
      const bool ok = open > 0 && key.back() == ']' && !digits.empty() && digits.size() <= 2 &&
                      digits.find_first_not_of("0123456789") == std::string::npos;
      if (!ok) {
        ctx.fail(p, "expected a component type such as \"Image\", or \"Image[1]\" for the second Image; found '" +
                        printable(key) + "'");
        continue;
      }
      type = key.substr(0, open);
      nth = static_cast<std::size_t>(std::stoi(digits));
    }
    Component* target = nullptr;
    std::size_t seen = 0;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < go.components().size(); ++i) {  // 0 is the transform
      Component& c = *go.components()[i];
      names.push_back(c.type().name);
      // `seen` counts the components of the type so far. With two Images, "Image[1]" takes the
      // second, and "Image[2]" finds nothing but leaves `seen` at 2 for the message "2 Image
      // components, not 3".
      if (c.type().name == type && seen++ == nth && !target) target = &c;
    }
    if (!target) {
      const std::string what = seen == 0 ? "no " + printable(type) + " component"
                                         : std::to_string(seen) + " " + printable(type) + " component" +
                                               (seen == 1 ? "" : "s") + ", not " + std::to_string(nth + 1);
      ctx.fail(p, "'" + printable(go.name()) + "' has " + what + "; " +
                      (names.empty() ? "it has none" : "its components are: " + someNames(names)));
      continue;
    }
    if (!it.value().is_object()) {
      ctx.fail(p, "expected an object of " + type + " field values, found " + kindOf(it.value()));
      continue;
    }
    // Only queued: the values are read in resolveFields, once the ids of the whole file are known.
    ctx.pending.push_back({target, it.value(), p});
  }
}

// Children added to a copy come after the prefab's own, in file order.
void addChildren(GameObject& go, const json& kids, const std::string& path, Ctx& ctx, int depth) {
  if (!kids.is_array()) {
    ctx.fail(path, "expected an array of objects");
    return;
  }
  // A child that cannot be built is left out and its siblings are still read, to report their
  // errors too; the depth grows by one for each level.
  for (std::size_t i = 0; i < kids.size() && !ctx.full; ++i)
    if (auto child = buildObject(kids[i], path + "[" + std::to_string(i) + "]", ctx, depth + 1))
      go.adoptChild(std::move(child));
}

void readActive(GameObject& go, const json& j, const std::string& path, Ctx& ctx) {
  // Without the key a new object stays active and a copy keeps the prefab's state. setActive
  // carries the state down to children already there, and adoptChild does so for those added
  // later.
  if (!j.contains("active")) return;
  if (j["active"].is_boolean()) go.setActive(j["active"].get<bool>());
  else ctx.fail(path + ".active", "expected true or false");
}

void readNameAndTag(GameObject& go, const json& j, const std::string& path, Ctx& ctx) {
  // Absent keys change nothing, so a copy keeps the prefab's name and tag, and a new object the
  // defaults of GameObject.
  if (j.contains("name")) {
    if (j["name"].is_string()) go.setName(j["name"].get<std::string>());
    else ctx.fail(path + ".name", "expected a string");
  }
  if (j.contains("tag")) {
    if (j["tag"].is_string()) go.setTag(j["tag"].get<std::string>());
    else ctx.fail(path + ".tag", "expected a string");
  }
}

// "Card/Retry" gives 2: for a copy at depth 1, Retry sits at depth 3, and addChildren puts a child
// of it at 4.
int pathLength(std::string_view p) { return static_cast<int>(std::count(p.begin(), p.end(), '/')) + 1; }

// `inside` of a copy: a path of child names ("Card/Retry") to the overrides
// of that object of the copy. Every path is found before any override is
// applied, so a path names the objects as the prefab names them, whatever
// another entry renames.
void overrideInside(GameObject& root, const json& inside, const std::string& path, Ctx& ctx, int depth) {
  if (!inside.is_object()) {
    ctx.fail(path, "expected an object of child paths to overrides, such as {\"Card/Retry\": {\"active\": false}}");
    return;
  }
  // One pointer for each entry, null where the path failed. They stay good while entries add
  // children, since an object is held by unique_ptr and does not move when the list around it
  // grows.
  std::vector<GameObject*> targets;
  for (auto it = inside.begin(); it != inside.end(); ++it) {
    std::string why;
    targets.push_back(findByPath(root, it.keyView(), why));
    if (!targets.back()) ctx.fail(path + "." + it.key(), why);
  }
  std::size_t i = 0;
  for (auto it = inside.begin(); it != inside.end() && !ctx.full; ++it) {
    // Advanced before the null test, so that `i` stays in step with the members.
    GameObject* target = targets[i++];
    if (!target) continue;
    const std::string p = path + "." + it.key();
    const json& o = it.value();
    if (!o.is_object()) {
      ctx.fail(p, "expected an object of overrides {\"name\", \"tag\", \"active\", \"position\", \"euler\", "
                  "\"scale\", \"fields\", \"children\"}, found " + kindOf(o));
      continue;
    }
    ctx.checkKeys(o, p, {"name", "tag", "active", "position", "euler", "scale", "fields", "children"});
    readNameAndTag(*target, o, p, ctx);
    readTransform(*target, o, p, ctx);
    if (o.contains("fields")) overrideFields(*target, o["fields"], p + ".fields", ctx);
    if (o.contains("children")) addChildren(*target, o["children"], p + ".children", ctx, depth + pathLength(it.keyView()));
    readActive(*target, o, p, ctx);
  }
}

// Checks and counts first, then makes or clones the object, gives it name, pose and id, and goes
// on to its components or overrides and its children. Null is returned only before the object
// exists: once pointers to it may sit in ids, pending or overridden, it is handed to the caller,
// so those pointers do not dangle.
std::unique_ptr<GameObject> buildObject(const json& j, const std::string& path, Ctx& ctx, int depth) {
  if (ctx.full) return nullptr;
  if (!j.is_object()) {
    ctx.fail(path, "expected an object {\"name\", \"components\", ...}, found " + kindOf(j));
    return nullptr;
  }
  if (depth > limits::kObjectDepth) {
    ctx.fail(path, "objects nest deeper than " + std::to_string(limits::kObjectDepth) +
                       " levels (children of children, prefab copies included)");
    return nullptr;
  }
  auto countObjects = [&](std::size_t n) {
    // The count is raised before anything is built, and by the whole tree of a copy: ten copies of
    // a prefab of 3 objects add 30. Going over sets `full` at once, so the file is not read
    // further.
    ctx.objects += n;
    if (ctx.objects <= limits::kObjectsPerFile) return true;
    ctx.fail(path, "the file builds more than " + std::to_string(limits::kObjectsPerFile) +
                       " objects (prefab copies included); split it or use fewer copies");
    ctx.full = true;
    return false;
  };
  const bool isCopy = j.contains("prefab");
  if (isCopy)
    ctx.checkKeys(j, path, {"prefab", "id", "name", "tag", "active", "position", "euler", "scale", "fields",
                            "inside", "children"});
  else
    ctx.checkKeys(j, path, {"id", "name", "tag", "active", "position", "euler", "scale", "components",
                            "children"});

  // Refused before anything is built or named: an id of an object that is
  // not built must never be found by a reference.
  if (!isCopy && j.contains("components") && j["components"].size() > limits::kComponentsPerObject) {
    ctx.fail(path + ".components", "an object has at most " + std::to_string(limits::kComponentsPerObject) +
                                       " components; found " + std::to_string(j["components"].size()));
    // Remembered so that lookup can say the object was refused instead of unknown.
    if (j.contains("id") && j["id"].is_string()) ctx.refused.insert(j["id"].get<std::string>());
    return nullptr;
  }

  std::unique_ptr<GameObject> go;
  if (isCopy) {
    if (!j["prefab"].is_string()) {
      ctx.fail(path + ".prefab", "expected a prefab path such as \"prefabs/coin\"");
      return nullptr;
    }
    GameObject* tmpl = ctx.prefab(j["prefab"].get<std::string>(), path + ".prefab");
    if (!tmpl) return nullptr;
    // A copy at depth 3 of a prefab whose deepest chain is 2 reaches depth 5. Tested, like the
    // count, before cloning, so that a copy over the limit is never made.
    if (depth + treeDepth(*tmpl) > limits::kObjectDepth) {
      ctx.fail(path + ".prefab", "with this copy, objects nest deeper than " + std::to_string(limits::kObjectDepth) +
                                     " levels (children of children, prefab copies included)");
      return nullptr;
    }
    if (!countObjects(treeSize(*tmpl))) return nullptr;
    go = cloneObjectTree(*tmpl);
  } else {
    if (!countObjects(1)) return nullptr;
    go = std::make_unique<GameObject>();
  }

  // For a copy these run after the clone, so values from this file replace the prefab's.
  readNameAndTag(*go, j, path, ctx);
  readTransform(*go, j, path, ctx);
  // Only this object gets the id; ids inside the prefab's own file are not carried over, and its
  // inner objects are reached with "path". On a duplicate, emplace keeps the first object.
  if (j.contains("id")) {
    if (!j["id"].is_string()) {
      ctx.fail(path + ".id", "expected a string");
    } else if (!ctx.ids.emplace(j["id"].get<std::string>(), go.get()).second) {
      ctx.fail(path + ".id", "the id '" + printable(j["id"].get<std::string>()) + "' is used twice in this file");
    }
  }

  if (isCopy) {
    // A copy without these keys needs no second check of its components, as they were checked when
    // the prefab was loaded.
    if (j.contains("fields") || j.contains("inside") || j.contains("children")) ctx.overridden.emplace_back(go.get(), path);
    if (j.contains("fields")) overrideFields(*go, j["fields"], path + ".fields", ctx);
    if (j.contains("inside")) overrideInside(*go, j["inside"], path + ".inside", ctx, depth);
    if (j.contains("children")) addChildren(*go, j["children"], path + ".children", ctx, depth);
    readActive(*go, j, path, ctx);
    return go;
  }

  if (j.contains("components")) {
    const json& comps = j["components"];
    if (!comps.is_array()) ctx.fail(path + ".components", "expected an array of components");
    for (std::size_t i = 0; comps.is_array() && i < comps.size() && !ctx.full; ++i) {
      std::string p = path + ".components[" + std::to_string(i) + "]";
      const json& c = comps[i];
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
        ctx.fail(p, "expected {\"type\": \"ComponentName\", \"fields\": {...}}");
        continue;
      }
      ctx.checkKeys(c, p, {"type", "enabled", "fields"});
      std::string typeName = c["type"].get<std::string>();
      // The constructor of GameObject has already made the one transform, at index 0.
      if (typeName == "Transform") {
        ctx.fail(p + ".type", "the transform is set with \"position\", \"euler\" and \"scale\" on the object");
        continue;
      }
      const TypeInfo* t = TypeRegistry::find(typeName);
      if (!t) {
        ctx.fail(p + ".type", "unknown component type '" + printable(typeName) + "'");
        continue;
      }
      std::unique_ptr<Component> comp = t->create();
      if (c.contains("enabled")) {
        // Set before addComponent gives the component an owner, so only the flag changes.
        if (c["enabled"].is_boolean()) comp->setEnabled(c["enabled"].get<bool>());
        else ctx.fail(p + ".enabled", "expected true or false");
      }
      if (c.contains("fields") && !c["fields"].is_object()) ctx.fail(p + ".fields", "expected an object of field values");
      // Queued even without "fields", which then reads as null with no members: the required
      // fields and the checks of the component must still be looked at.
      ctx.pending.push_back({comp.get(), c["fields"], p + ".fields"});
      go->addComponent(std::move(comp));
    }
  }
  if (j.contains("children")) addChildren(*go, j["children"], path + ".children", ctx, depth);
  readActive(*go, j, path, ctx);
  return go;
}

// Tells whether a required field holds something: a reference, an asset, or a list or event list
// with entries. Numbers, text and the other plain kinds always hold a value and count as set.
bool isSet(const Field& f, Component& c) {
  const void* v = f.ptr(c);
  switch (f.codec->kind) {
    case FieldKind::ObjectRef:
    case FieldKind::TransformRef:
    case FieldKind::ComponentRef: return static_cast<const RefBase*>(v)->object() != nullptr;
    case FieldKind::Asset: return f.codec->getAsset(v) != nullptr;
    case FieldKind::List: return f.codec->size(v) > 0;
    case FieldKind::Events: return !static_cast<const EventList*>(v)->empty();
    default: return true;
  }
}

// A component's checks report against its fields' JSON paths.
class CtxValidation : public Validation {
 public:
  // Keeps `path` by reference, so the string must outlive this object, as p.path in resolveFields
  // and the local in recheckTree do.
  CtxValidation(Ctx& ctx, const std::string& path) : ctx_(ctx), path_(path) {}
  // A check may give an empty field name to report against the component as a whole.
  void fail(std::string_view field, std::string message) override {
    ctx_.fail(field.empty() ? path_ : path_ + "." + std::string(field), std::move(message));
  }

 private:
  Ctx& ctx_;
  const std::string& path_;
};

// The checks of the components of an overridden copy that no override
// named, reported where an override of them would go.
void recheckTree(GameObject& go, const std::string& copyPath, const std::string& below, Ctx& ctx,
                 std::set<const Component*>& checked) {
  for (std::size_t i = 1; i < go.components().size() && !ctx.full; ++i) {
    Component& c = *go.components()[i];
    // insert() adds nothing for a component already checked, either through its own queued fields
    // or in another overridden copy that holds it.
    if (c.type().checks.empty() || !checked.insert(&c).second) continue;
    // For a Button on Card/Retry in the copy $.objects[2] this gives
    // $.objects[2].inside.Card/Retry.fields.Button, the place where an override would be written.
    const std::string path =
        copyPath + (below.empty() ? "" : ".inside." + below) + ".fields." + c.type().name;
    CtxValidation v(ctx, path);
    for (auto& check : c.type().checks) check(c, v);
  }
  for (auto& ch : go.children())
    recheckTree(*ch, copyPath, below.empty() ? ch->name() : below + "/" + ch->name(), ctx, checked);
}

// The second pass, in three steps: fill the queued fields and see that the required ones are set,
// run the checks of the queued components, then the checks of the rest of the overridden copies.
// The last two wait for all fields, since a check may look at another component.
void resolveFields(Ctx& ctx) {
  for (auto& p : ctx.pending) {
    if (ctx.full) return;
    const TypeInfo& t = p.component->type();
    for (auto it = p.fields.begin(); it != p.fields.end() && !ctx.full; ++it) {
      std::string fp = p.path + "." + it.key();
      const Field* f = t.findField(it.key());
      if (!f) {
        std::vector<std::string> names;
        for (auto& fl : t.fields) names.push_back(fl.name);
        ctx.fail(fp, t.name + " has no field '" + printable(it.key()) + "'" +
                         (names.empty() ? " (it has none)" : "; its fields are: " + join(names)));
        continue;
      }
      readValue(*f->codec, f->ptr(*p.component), it.value(), fp, ctx, f);
    }
    // Asked after the component's fields are read, so a value from the prefab counts as well and a
    // copy need not repeat it.
    for (const Field& f : t.fields)
      if (f.required && !isSet(f, *p.component))
        ctx.fail(p.path, t.name + " needs '" + f.name + "' (" + f.codec->typeName + "); the game cannot go on without it");
  }
  // Checks across fields and components, once everything is set.
  std::set<const Component*> checked;
  for (auto& p : ctx.pending) {
    if (ctx.full) return;
    checked.insert(p.component);
    CtxValidation v(ctx, p.path);
    for (auto& check : p.component->type().checks) check(*p.component, v);
  }
  for (auto& [copy, copyPath] : ctx.overridden) recheckTree(*copy, copyPath, "", ctx, checked);
}

// ---- copies that make copies ----

std::map<std::string, CopiesMade, std::less<>>& copyMakers() {
  // A local static is made on first use, so a type may register itself during static
  // initialisation, whatever the order of the source files.
  static std::map<std::string, CopiesMade, std::less<>> makers;
  return makers;
}

// Templates copying one another as they come to life would never stop: a
// walk over what each template copies, with the templates on the way so far.
class CopyWalk {
 public:
  CopyWalk(Ctx& ctx, const std::vector<const GameObject*>& roots) : ctx_(ctx), roots_(roots) {
    // Components missing from this table came from a prefab without being overridden, so their
    // fields have no place in this file.
    for (const Ctx::Pending& p : ctx.pending) paths_.emplace(p.component, p.path);
  }

  void run() {
    // Roots are walked without going on onTheWay_, as nothing has copied them yet; one that is
    // copied joins it through follow.
    for (const GameObject* root : roots_) walkTree(*root, *root);
  }

 private:
  struct Step {
    const GameObject* tmpl;  // the template being walked
    const Component* copier;
    MadeCopy copy;
  };

  // Every component in `go` (any object below `top`, active or not: it may be switched on later).
  void walkTree(const GameObject& top, const GameObject& go) {
    for (std::size_t i = 1; i < go.components().size() && !ctx_.full && !found_; ++i) {
      const Component& c = *go.components()[i];
      auto maker = copyMakers().find(c.type().name);
      if (maker == copyMakers().end()) continue;
      std::vector<MadeCopy> made;
      // The registered function lists what this component would copy, with the component and field
      // that hold each reference. An empty reference is skipped in the loop.
      maker->second(c, roots_, made);
      for (MadeCopy& m : made) {
        if (!m.made || found_) continue;
        // steps_ mirrors the calls in progress: the step is pushed before its template is followed
        // and taken off after, so when a cycle is found it holds the whole way there.
        steps_.push_back({&top, &c, m});
        follow(m.made);
        steps_.pop_back();
      }
    }
    for (auto& ch : go.children())
      if (!found_) walkTree(top, *ch);
  }

  void follow(const GameObject* tmpl) {
    // Meeting a template that is still being walked closes a cycle, which starts at its place in
    // onTheWay_.
    for (std::size_t i = 0; i < onTheWay_.size(); ++i)
      if (onTheWay_[i] == tmpl) return report(i);
    // A template walked to the end without a cycle need not be walked again, which keeps the work
    // small when many templates share one.
    if (done_.count(tmpl)) return;
    onTheWay_.push_back(tmpl);
    walkTree(*tmpl, *tmpl);
    onTheWay_.pop_back();
    done_.insert(tmpl);
  }

  std::string nameOf(const GameObject* tmpl) const {
    // A prefab is named by its path in the store; an object of the scene has none and goes by its
    // name.
    const std::string path = ctx_.store ? ctx_.store->pathOf(tmpl) : "";
    return path.empty() ? "'" + printable(tmpl->name()) + "'" : path;
  }

  // Where a component sits in its template, as child names from the top.
  static std::string placeOf(const Component& c) {
    std::string place;
    // Goes up from the object and puts each name in front: Retry, Card/Retry, Root/Card/Retry.
    for (const Transform* t = &c.gameObject().transform(); t; t = t->parent())
      place = printable(t->gameObject().name()) + (place.empty() ? "" : "/" + place);
    return place;
  }

  // The cycle runs from the template onTheWay_[from] back to itself; the
  // steps that made it are the last ones on the way.
  void report(std::size_t from) {
    found_ = true;
    // steps_ is one longer than onTheWay_, since the closing step leads to a template already
    // there. If root R copies A, A copies B and B copies A, there are 3 steps, A and B are on the
    // way, and `first` is 3 - (2 - 0) = 1: the step from R is left out of the chain.
    const std::size_t first = steps_.size() - (onTheWay_.size() - from);
    std::string chain, path;
    for (std::size_t k = first; k < steps_.size(); ++k) {
      const Step& s = steps_[k];
      chain += (k == first ? "" : ", which ") + nameOf(s.tmpl) + " holds a " +
               s.copier->type().name + " (at '" + placeOf(*s.copier) + "') that copies " + nameOf(s.copy.made) + " (" +
               (s.copy.holder == s.copier ? "its " + s.copy.field
                                          : "the " + s.copy.holder->type().name + "'s " + s.copy.field) +
               ")";
      // The error goes to the first step of the cycle whose holding component was read from this
      // file, as that is a place this file can change.
      if (path.empty())
        if (auto it = paths_.find(s.copy.holder); it != paths_.end()) path = it->second + "." + s.copy.field;
    }
    // A field of this file that takes part, or else the first one on the way into the cycle.
    for (std::size_t k = 0; k < first && path.empty(); ++k)
      if (auto it = paths_.find(steps_[k].copy.holder); it != paths_.end()) path = it->second + "." + steps_[k].copy.field;
    // With no field of this file on the way, only the document as a whole can be named.
    ctx_.fail(path.empty() ? "$" : path,
              "copies would make copies without end: " + chain +
                  "; a template may not hold what copies it again, directly or through other templates");
  }

  Ctx& ctx_;
  const std::vector<const GameObject*>& roots_;
  std::map<const Component*, std::string> paths_;  // the fields of this file's components
  std::vector<const GameObject*> onTheWay_;
  std::vector<Step> steps_;
  std::set<const GameObject*> done_;
  bool found_ = false;
};

void checkCopies(Ctx& ctx, const std::vector<const GameObject*>& roots) {
  // After an error fields may be half read, so a walk over them would mislead; with no copy makers
  // registered there is nothing to find.
  if (ctx.failed() || copyMakers().empty()) return;
  CopyWalk(ctx, roots).run();
}

bool loadRoot(const std::string& file, rapidjson::Document& doc, json& root, const std::string& kind,
              std::vector<LoadError>& errors) {
  std::string text;
  // `text` ends with this function, but `doc` belongs to the caller, which keeps `root` readable.
  if (!readText(file, text, errors) || !parseJson(file, text, doc, root, errors)) return false;
  if (!root.is_object() || !root.contains("kind") || root["kind"] != kind) {
    errors.push_back({file, "$.kind", "expected \"kind\": \"" + kind + "\""});
    return false;
  }
  return true;
}

// ---- assets ----

std::shared_ptr<Asset> loadMaterial(const json& j, Ctx& ctx) {
  ctx.checkKeys(j, "$", {"kind", "color", "floats"});
  // Starts from the defaults of Material, so an absent key keeps them. It is returned even after
  // an error, as loadAssetFile drops it when the Ctx has failed.
  auto m = std::make_shared<Material>();
  if (j.contains("color")) readValue(codecOf<Color>(), &m->color, j["color"], "$.color", ctx);
  if (j.contains("floats")) {
    if (!j["floats"].is_object()) ctx.fail("$.floats", "expected an object of named numbers");
    if (j["floats"].size() > 64) {
      ctx.fail("$.floats", "a material has at most 64 named numbers; found " + std::to_string(j["floats"].size()));
      return m;
    }
    // The entry is made under its name before number() fills it; for anything but an object the
    // loop does not run.
    for (auto it = j["floats"].begin(); j["floats"].is_object() && it != j["floats"].end(); ++it)
      ctx.number(it.value(), "$.floats." + it.key(), m->floats[it.key()]);
  }
  return m;
}

// A recipe asset is checked against the table its generator registered:
// the recipe must exist, and every parameter must be known, of its type and
// inside its range.
template <class T>
std::shared_ptr<Asset> loadRecipe(const json& j, Ctx& ctx) {
  ctx.checkKeys(j, "$", {"kind", "recipe", "params"});
  auto a = std::make_shared<T>();
  const std::string kind = T::kAssetKind;
  if (!j.contains("recipe") || !j["recipe"].is_string()) {
    ctx.fail("$.recipe", "expected the name of the recipe that makes this " + kind);
    return a;
  }
  a->recipe = j["recipe"].get<std::string>();
  const RecipeInfo* info = RecipeBook::find(kind, a->recipe);
  if (!info) {
    std::vector<std::string> known = RecipeBook::names(kind);
    ctx.fail("$.recipe", "unknown " + kind + " recipe '" + printable(a->recipe) + "'" +
                             (known.empty() ? "; no " + kind + " recipes are registered" : "; known: " + join(known)));
    return a;
  }
  // Decoded once, here: the generators and every reader use the decoded struct.
  std::vector<RecipeProblem> problems;
  // Problems come back as a list with their own JSON paths and are passed on unchanged; without
  // "params" the decoder gets a null view.
  a->params = decodeRecipe(*info, j["params"], &problems);
  for (auto& p : problems) ctx.fail(p.path, std::move(p.message));
  // Written as {} when absent, since the dump of a missing key would be "null".
  a->paramsJson = j.contains("params") ? j["params"].dump() : "{}";
  return a;
}

// ---- asset kinds: registered from outside the loader, read through an AssetReader ----

class CtxReader final : public AssetReader {
 public:
  // Forwards each call to the Ctx of the file being read. `ctx` is public so that withCtx can hand
  // it to the platform's own loaders.
  explicit CtxReader(Ctx& c) : ctx(c) {}
  const std::string& file() const override { return ctx.file; }
  void fail(const std::string& path, std::string message) override { ctx.fail(path, std::move(message)); }
  bool checkKeys(const json& obj, const std::string& path,
                 std::initializer_list<std::string_view> allowed) override {
    return ctx.checkKeys(obj, path, allowed);
  }
  bool number(const json& v, const std::string& path, double& out, double lo, double hi) override {
    return ctx.number(v, path, out, lo, hi);
  }
  void read(const FieldCodec& codec, void* dst, const json& v, const std::string& path) override {
    // Read without a Field, so the default range of limitsOf applies and nothing is asked about
    // needed components.
    readValue(codec, dst, v, path, ctx);
  }
  Ctx& ctx;
};

struct AssetKind {
  std::string name;
  AssetKindLoader load;
};
// A vector keeps the order of registration, in which fileKinds and AssetStore::kinds list the
// names.
std::vector<AssetKind>& assetKinds() {
  static std::vector<AssetKind> kinds;
  return kinds;
}
// The pointer goes into that vector, so it is good only until a new kind is added.
const AssetKind* findAssetKind(std::string_view kind) {
  for (const AssetKind& k : assetKinds())
    if (k.name == kind) return &k;
  return nullptr;
}
std::string fileKinds() {
  // These three are handled by name in checkFile; the registered asset kinds follow.
  std::string out = "scene, prefab, build";
  for (const AssetKind& k : assetKinds()) out += ", " + k.name;
  return out;
}

// An asset may refer to assets of other kinds (a picture of a mesh), found
// through `store`.
std::shared_ptr<Asset> loadAssetFile(const std::string& file, std::string_view kind, AssetStore* store,
                                     std::vector<LoadError>& errors) {
  const AssetKind* k = findAssetKind(kind);
  if (!k) {
    errors.push_back({file, "$", "no asset kind '" + printable(kind) + "' is registered; known: " + fileKinds()});
    return nullptr;
  }
  rapidjson::Document doc;
  json root;
  if (!loadRoot(file, doc, root, std::string(kind), errors)) return nullptr;
  Ctx ctx(file, store, errors);
  CtxReader reader(ctx);
  std::shared_ptr<Asset> a = k->load(root, reader);
  // A loader that returns null without a reason gets one here, so a null result comes with an
  // error.
  if (!a && !ctx.failed()) ctx.fail("$", "the " + std::string(kind) + " could not be made");
  // Even a finished asset is dropped if an error was noted, including one from an asset it refers
  // to.
  return ctx.failed() ? nullptr : a;
}

// The platform's own kinds keep their readers here, next to the field reading they share.
template <std::shared_ptr<Asset> (*Load)(const json&, Ctx&)>
std::shared_ptr<Asset> withCtx(const json& root, AssetReader& reader) {
  // Load needs the Ctx itself, which only a CtxReader has; another AssetReader is turned down with
  // an error.
  auto* r = dynamic_cast<CtxReader*>(&reader);
  if (!r) {
    reader.fail("$", "this asset kind is read only by the asset store");
    return nullptr;
  }
  return Load(root, r->ctx);
}

}  // namespace

// Registering a name again replaces its loader in place, so a kind appears once in the lists.
void AssetStore::addKind(std::string kind, AssetKindLoader load) {
  for (AssetKind& k : assetKinds())
    if (k.name == kind) {
      k.load = std::move(load);
      return;
    }
  assetKinds().push_back({std::move(kind), std::move(load)});
}

bool AssetStore::hasKind(std::string_view kind) { return findAssetKind(kind) != nullptr; }

std::vector<std::string> AssetStore::kinds() {
  std::vector<std::string> out;
  for (const AssetKind& k : assetKinds()) out.push_back(k.name);
  return out;
}

// These give the loaders of the unnamed namespace names that other source files can use; withCtx
// supplies the common signature.
std::shared_ptr<Asset> readMaterialAsset(const json& root, AssetReader& r) { return withCtx<&loadMaterial>(root, r); }
std::shared_ptr<Asset> readMeshAsset(const json& root, AssetReader& r) { return withCtx<&loadRecipe<Mesh>>(root, r); }
std::shared_ptr<Asset> readSpriteAsset(const json& root, AssetReader& r) { return withCtx<&loadRecipe<Sprite>>(root, r); }
std::shared_ptr<Asset> readSoundAsset(const json& root, AssetReader& r) {
  return withCtx<&loadRecipe<AudioClip>>(root, r);
}

namespace {

// Tests the shape of the list and then each entry: its keys, a name not used before, a valid path,
// and a file that is there and is a scene. An entry with an error does not stop the next one from
// being checked.
void checkBuildList(const json& root, Ctx& ctx) {
  ctx.checkKeys(root, "$", {"kind", "scenes"});
  if (!root.contains("scenes") || !root["scenes"].is_array() || root["scenes"].empty()) {
    ctx.fail("$.scenes", "expected a non-empty array of {\"name\", \"file\"}");
    return;
  }
  if (root["scenes"].size() > limits::kListLength) {
    ctx.fail("$.scenes", "the build list holds at most " + std::to_string(limits::kListLength) + " scenes");
    return;
  }
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < root["scenes"].size() && !ctx.full; ++i) {
    const json& s = root["scenes"][i];
    std::string p = "$.scenes[" + std::to_string(i) + "]";
    if (!s.is_object() || !s.contains("name") || !s.contains("file") || !s["name"].is_string() ||
        !s["file"].is_string()) {
      ctx.fail(p, "expected {\"name\": \"gameplay\", \"file\": \"scenes/gameplay\"}");
      continue;
    }
    ctx.checkKeys(s, p, {"name", "file"});
    std::string name = s["name"].get<std::string>();
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      ctx.fail(p + ".name", "the scene name '" + name + "' is used twice");
    seen.push_back(name);
    std::string f = s["file"].get<std::string>();
    if (!ctx.assetPath(f, p + ".file")) continue;
    const std::string file = ctx.store->fileFor(f);
    if (!regularFile(file)) {
      ctx.fail(p + ".file", "no scene file '" + f + "' in the asset folder");
      continue;
    }
    // Only a scene can be loaded as one: a prefab or an asset here fails at the first load.
    std::vector<LoadError> peek;
    std::string text;
    rapidjson::Document doc;
    json sceneRoot;
    // `peek` keeps the scene's own errors out of the result: the first becomes part of one message
    // at this entry, and it exists because both functions add an error when they return false. The
    // scene is parsed but its objects are not built.
    if (!readText(file, text, peek) || !parseJson(file, text, doc, sceneRoot, peek))
      ctx.fail(p + ".file", "'" + f + "' cannot be read: " + peek.front().message);
    else if (sceneRoot["kind"] != "scene")
      ctx.fail(p + ".file", "'" + f + "' is not a scene (its \"kind\" is " + shown(sceneRoot["kind"]) +
                                "); the build list names scene files only");
  }
}

}  // namespace

// ---- public entry points ----

std::vector<std::unique_ptr<GameObject>> loadSceneFile(const std::string& file, AssetStore& store,
                                                       std::vector<LoadError>& errors) {
  std::vector<std::unique_ptr<GameObject>> roots;
  rapidjson::Document doc;
  json root;
  // Taken before loadRoot so that the test at the end sees what this call added, not what the
  // caller's list already held.
  std::size_t before = errors.size();
  if (!loadRoot(file, doc, root, "scene", errors)) return roots;
  Ctx ctx(file, &store, errors);
  ctx.checkKeys(root, "$", {"kind", "objects"});
  if (!root.contains("objects") || !root["objects"].is_array()) {
    ctx.fail("$.objects", "expected an array of objects");
    return roots;
  }
  // Top objects are at depth 1. One that fails is left out while the others are read on, for their
  // errors.
  for (std::size_t i = 0; i < root["objects"].size() && !ctx.full; ++i)
    if (auto go = buildObject(root["objects"][i], "$.objects[" + std::to_string(i) + "]", ctx, 1))
      roots.push_back(std::move(go));
  // Must follow the loop: a field of the first object may refer to the last one by id.
  resolveFields(ctx);
  std::vector<const GameObject*> built;
  for (auto& r : roots) built.push_back(r.get());
  checkCopies(ctx, built);
  // All or nothing: an error in the file, or one added by a prefab or asset it needs, gives no
  // objects.
  if (errors.size() != before) roots.clear();
  return roots;
}

std::unique_ptr<GameObject> loadPrefabFile(const std::string& file, AssetStore& store,
                                           std::vector<LoadError>& errors) {
  rapidjson::Document doc;
  json root;
  std::size_t before = errors.size();
  if (!loadRoot(file, doc, root, "prefab", errors)) return nullptr;
  Ctx ctx(file, &store, errors);
  ctx.checkKeys(root, "$", {"kind", "root"});
  if (!root.contains("root")) {
    ctx.fail("$.root", "expected the prefab's top object under \"root\"");
    return nullptr;
  }
  // If this fails nothing was queued, so resolveFields has nothing to do and only checkCopies
  // needs the test for null.
  std::unique_ptr<GameObject> go = buildObject(root["root"], "$.root", ctx, 1);
  resolveFields(ctx);
  // The list is a temporary that lives until checkCopies returns, which is as long as CopyWalk
  // refers to it.
  if (go) checkCopies(ctx, {go.get()});
  if (errors.size() != before) return nullptr;
  return go;
}

// Parses the file once to learn its kind and then has the loader of that kind read it again from
// disk; the objects made are thrown away and only the errors are kept. A build list is checked on
// the document already parsed.
std::vector<LoadError> checkFile(const std::string& file, AssetStore& store) {
  std::vector<LoadError> errors;
  std::string text;
  rapidjson::Document doc;
  json root;
  if (!readText(file, text, errors) || !parseJson(file, text, doc, root, errors)) return errors;
  if (!root.is_object() || !root.contains("kind") || !root["kind"].is_string()) {
    errors.push_back({file, "$.kind", "expected \"kind\": one of " + fileKinds()});
    return errors;
  }
  std::string kind = root["kind"].get<std::string>();
  if (kind == "scene") {
    loadSceneFile(file, store, errors);
  } else if (kind == "prefab") {
    // Called directly rather than through the store, so this prefab is not on the loading list:
    // one that refers to itself is caught a level further in, when the store loads it.
    loadPrefabFile(file, store, errors);
  } else if (kind == "build") {
    Ctx ctx(file, &store, errors);
    checkBuildList(root, ctx);
  } else if (findAssetKind(kind)) {
    loadAssetFile(file, kind, &store, errors);
  } else {
    errors.push_back({file, "$.kind", "unknown kind '" + kind + "'; expected one of " + fileKinds()});
  }
  return errors;
}

std::vector<SceneEntry> parseBuildList(const std::string& text) {
  // Checked before, but read as if not: the file may have changed since.
  std::vector<SceneEntry> out;
  rapidjson::Document doc;
  std::vector<LoadError> errors;
  json root;
  if (!parseJson("build", text, doc, root, errors)) return out;
  json scenes = root["scenes"];
  // A missing "scenes" has size 0 and gives an empty list.
  for (std::size_t i = 0; i < scenes.size() && i < limits::kListLength; ++i) {
    json name = scenes[i]["name"], file = scenes[i]["file"];
    std::string why;
    // One bad entry empties the whole list instead of being skipped, so a scene's index is always
    // its place in the file.
    if (!name.is_string() || !file.is_string() || !isAssetPath(file.get<std::string>(), why)) return {};
    out.push_back({static_cast<int>(i), name.get<std::string>(), file.get<std::string>()});
  }
  return out;
}

// ---- the asset store ----

AssetStore::AssetStore(std::string dir) : dir_(std::move(dir)) {}
AssetStore::~AssetStore() = default;

std::string AssetStore::fileFor(std::string_view path) const {
  // With the folder "assets", "prefabs/coin" gives "assets/prefabs/coin.json". The path is not
  // checked here; the loader puts paths it reads from files through isAssetPath first.
  return dir_ + "/" + std::string(path) + ".json";
}

bool AssetStore::isLoadingPrefab(std::string_view path) const {
  return std::find(loadingPrefabs_.begin(), loadingPrefabs_.end(), path) != loadingPrefabs_.end();
}

GameObject* AssetStore::prefab(std::string_view path, std::vector<LoadError>& errors) {
  // A known path returns at once, with null for a prefab that failed before. The store owns the
  // template, so the pointer is good only while the store is there.
  if (auto it = prefabs_.find(path); it != prefabs_.end()) return it->second.get();
  std::string key(path);
  if (isLoadingPrefab(key)) {
    // The loader reports this at the reference; this guards other callers.
    errors.push_back({fileFor(path), "$", "the prefab holds a copy of, or a reference to, itself"});
    return nullptr;
  }
  // The list works as a stack around the load, which may come back here for the prefabs this one
  // uses. The result is stored by key afterwards, as those calls may have added entries of their
  // own.
  loadingPrefabs_.push_back(key);
  std::unique_ptr<GameObject> go = loadPrefabFile(fileFor(path), *this, errors);
  loadingPrefabs_.pop_back();
  GameObject* raw = go.get();
  prefabs_[key] = std::move(go);  // a failure is remembered too: its errors are told once
  return raw;
}

std::string AssetStore::pathOf(const GameObject* tmpl) const {
  // A failed prefab is kept as null, so `tmpl` must be a real object; null could match such an
  // entry. An object that is not the top of a stored prefab gives an empty path.
  for (const auto& [path, go] : prefabs_)
    if (go.get() == tmpl) return path;
  return {};
}

std::vector<GameObject*> AssetStore::prefabsIn(std::string_view folder, std::vector<LoadError>& errors) {
  // Every prefab file of the folder (not below it), in the order of their names,
  // so that a seeded pick takes the same template on every machine.
  std::vector<std::string> names;
  // The calls that take `ec` do not throw: a missing folder gives an empty list.
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(dir_) / std::string(folder);
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".json") names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  std::vector<GameObject*> out;
  // Names are without ".json", as prefab() adds it through fileFor. A prefab that fails is left
  // out of the result.
  for (const std::string& n : names)
    if (GameObject* go = prefab(std::string(folder) + "/" + n, errors)) out.push_back(go);
  return out;
}

std::shared_ptr<Asset> AssetStore::asset(std::string_view kind, std::string_view path,
                                         std::vector<LoadError>& errors) {
  // The kind is part of the key, as in "mesh:meshes/rock", so one path asked for as two kinds has
  // two entries, and the wrong one fails by the "kind" in the file.
  std::string key = std::string(kind) + ":" + std::string(path);
  if (auto it = assets_.find(key); it != assets_.end()) return it->second;
  std::shared_ptr<Asset> a = loadAssetFile(fileFor(path), kind, this, errors);
  // Set by the store, not the loader; writeValue shows an asset by this path.
  if (a) a->path = std::string(path);
  // A failure is kept as null as well, so the file is read once and its errors are added once.
  assets_[key] = a;
  return a;
}

// ---- copies made as objects come to life ----

void addCopyMaker(std::string type, CopiesMade copies) { copyMakers()[std::move(type)] = std::move(copies); }

CopiesMade copiesOfFields(std::vector<std::string> fields) {
  // `fields` is captured by value because the function outlives this call.
  return [fields](const Component& c, const std::vector<const GameObject*>&, std::vector<MadeCopy>& out) {
    for (const std::string& name : fields) {
      const Field* f = c.type().findField(name);
      // A name the type does not have is passed over, as is a field of another kind than an object
      // reference or a list of them.
      if (!f) continue;
      const void* v = f->ptr(c);
      // An empty reference gives null, which CopyWalk skips.
      auto objectOf = [](const void* ref) { return dynamic_cast<const GameObject*>(static_cast<const RefBase*>(ref)->object()); };
      if (f->codec->kind == FieldKind::ObjectRef) {
        out.push_back({objectOf(v), &c, name});
      } else if (f->codec->kind == FieldKind::List && f->codec->element->kind == FieldKind::ObjectRef) {
        // Each element gets its index in the name, such as "items[2]", so an error can point at
        // it.
        for (std::size_t i = 0; i < f->codec->size(v); ++i)
          out.push_back({objectOf(f->codec->at(const_cast<void*>(v), i)), &c, name + "[" + std::to_string(i) + "]"});
      }
    }
  };
}

// ---- debug dumps ----

namespace {
using Out = nlohmann::ordered_json;
Out writeValue(const FieldCodec& codec, const void* v) {
  switch (codec.kind) {
    case FieldKind::Bool: return *static_cast<const bool*>(v);
    case FieldKind::Int: return *static_cast<const int*>(v);
    case FieldKind::Float: return *static_cast<const float*>(v);
    case FieldKind::String: return *static_cast<const std::string*>(v);
    case FieldKind::Vec2: {
      auto& x = *static_cast<const Vec2*>(v);
      // A braced list of numbers becomes a JSON array.
      return {x.x, x.y};
    }
    case FieldKind::Vec3: {
      auto& x = *static_cast<const Vec3*>(v);
      return {x.x, x.y, x.z};
    }
    case FieldKind::Color: {
      auto& x = *static_cast<const Color*>(v);
      return {x.r, x.g, x.b, x.a};
    }
    case FieldKind::Enum: return (*codec.enumNames)[static_cast<std::size_t>(codec.getEnum(v))];
    case FieldKind::ObjectRef:
    case FieldKind::TransformRef:
    case FieldKind::ComponentRef: {
      // Only the name is written, not the object, so objects that refer to each other do not make
      // the dump endless. What is not a GameObject is a component here, transforms included.
      Object* o = static_cast<const RefBase*>(v)->object();
      if (!o) return nullptr;
      if (auto* go = dynamic_cast<GameObject*>(o)) return go->name();
      return static_cast<Component*>(o)->name();
    }
    case FieldKind::Asset: {
      auto a = codec.getAsset(v);
      return a ? Out(a->path) : Out(nullptr);
    }
    case FieldKind::Events: {
      // Entries carry target, component and operation; the argument is not part of the dump.
      Out out = Out::array();
      for (auto& e : static_cast<const EventList*>(v)->calls)
        out.push_back({{"target", e.target ? e.target->name() : ""}, {"component", e.component}, {"op", e.op}});
      return out;
    }
    case FieldKind::List: {
      Out out = Out::array();
      std::size_t n = codec.size(v);
      // at() is given a pointer without const, hence the cast; the elements are only read.
      for (std::size_t i = 0; i < n; ++i)
        out.push_back(writeValue(*codec.element, codec.at(const_cast<void*>(v), i)));
      return out;
    }
  }
  return nullptr;
}
}  // namespace

std::string dumpFields(const Component& c) {
  // ordered_json keeps the keys in the order of the type's field table.
  Out out = Out::object();
  for (const Field& f : c.type().fields) out[f.name] = writeValue(*f.codec, f.ptr(c));
  return out.dump();
}

}  // namespace bl
