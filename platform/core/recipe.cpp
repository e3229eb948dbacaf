/*
 * Keeps one program-wide table of recipes and turns an asset's JSON parameters into the recipe's
 * own struct. decodeRecipe starts from a default struct, looks up each JSON key in the recipe's
 * table and lets readParam write to the member by its codec kind. Problems go to an optional list,
 * and a bad key does not stop the later ones. decodeRecipeText adds the lookup and the parsing for
 * callers that hold text, so a recipe must be registered before its text can be decoded.
 */
#include "platform/core/recipe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/json_view.hpp"

namespace bl {

namespace {

// Built on the first call, so recipes can be registered during static initialisation whatever the
// order of the source files.
std::map<std::string, RecipeInfo, std::less<>>& book() {
  static std::map<std::string, RecipeInfo, std::less<>> b;
  return b;
}

// The kind is part of the key, so "mesh:car" and "sprite:car" are separate recipes.
std::string key(std::string_view kind, std::string_view name) {
  return std::string(kind) + ":" + std::string(name);
}

// Six significant digits are kept: 500 prints as 500, but the Int bound 2147483647 as 2.14748e+09.
std::string num(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// The range of a parameter: its own, or what any field takes.
void rangeOf(const RecipeParam& p, double& lo, double& hi) {
  if (p.limits.set) {
    lo = p.limits.lo;
    hi = p.limits.hi;
  } else if (p.codec->kind == FieldKind::Int) {
    // Without limits an Int is held to the 32-bit range, which keeps readParam's cast from double
    // to int defined.
    lo = -2147483648.0;
    hi = 2147483647.0;
  } else {
    lo = -kMaxFieldValue;
    hi = kMaxFieldValue;
  }
}

}  // namespace

bool RecipeParams::given(std::string_view name) const {
  return std::find(givenNames.begin(), givenNames.end(), name) != givenNames.end();
}

std::string RecipeParam::describe() const {
  double lo = 0, hi = 0;
  rangeOf(*this, lo, hi);
  const std::string range = num(lo) + ".." + num(hi);
  switch (codec->kind) {
    case FieldKind::Float: return "a number in " + range;
    case FieldKind::Int: return "a whole number in " + range;
    case FieldKind::Vec2: return "[x, y] with each in " + range;
    case FieldKind::Vec3: return "[x, y, z] with each in " + range;
    case FieldKind::Color: return "[r, g, b] or [r, g, b, a] with each in " + range;
    case FieldKind::Enum: return "one of " + join(*codec->enumNames);
    case FieldKind::Bool: return "true or false";
    case FieldKind::String: return "a string";
    default: return "a " + codec->typeName;
  }
}

// The result points into params, so it holds only while that vector is unchanged.
const RecipeParam* RecipeInfo::find(std::string_view n) const {
  for (auto& p : params)
    if (p.name == n) return &p;
  return nullptr;
}

void RecipeBook::add(RecipeInfo info) {
  // The key is built first because the move below empties info.
  std::string k = key(info.kind, info.name);
  // Replacing assigns in place: RecipeInfo pointers from find stay valid, while RecipeParam
  // pointers into the old params do not.
  book()[k] = std::move(info);
}

const RecipeInfo* RecipeBook::find(std::string_view kind, std::string_view name) {
  auto it = book().find(key(kind, name));
  return it == book().end() ? nullptr : &it->second;
}

// Names come out sorted, since the map orders its keys and one kind shares one prefix.
std::vector<std::string> RecipeBook::names(std::string_view kind) {
  std::vector<std::string> out;
  for (auto& [k, info] : book())
    if (info.kind == kind) out.push_back(info.name);
  return out;
}

// ---- decoding ----

namespace {

// Text over 40 characters is cut to 37 plus three dots, so a large value cannot flood a message.
std::string shown(const JsonView& v) {
  std::string s = v.dump();
  return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

// One component: a finite number (a whole one for Int). `out` takes it brought
// inside the range; the result says whether it was inside already.
bool component(const RecipeParam& p, const JsonView& v, double& out, bool& usable) {
  usable = false;
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  // Infinity and NaN must go before the clamp, which cannot bring NaN into a range. For Int, 2.5
  // is refused, not rounded.
  if (!std::isfinite(d) || (p.codec->kind == FieldKind::Int && std::floor(d) != d)) return false;
  double lo = 0, hi = 0;
  rangeOf(p, lo, hi);
  // From here the caller may store out even if the result is false: 700 against 0.01..500 gives
  // 500, usable but not ok.
  usable = true;
  out = std::clamp(d, lo, hi);
  return d >= lo && d <= hi;
}

// Reads one value into `dst` by its codec. A wrong type leaves the default; a
// number out of range is stored brought inside it. False when the file's
// value is not what the parameter takes.
bool readParam(const RecipeParam& p, const JsonView& j, void* dst) {
  const FieldCodec& c = *p.codec;
  switch (c.kind) {
    case FieldKind::Float:
    case FieldKind::Int: {
      double d = 0;
      bool usable = false;
      const bool ok = component(p, j, d, usable);
      if (usable) {
        if (c.kind == FieldKind::Int) *static_cast<int*>(dst) = static_cast<int>(d);
        else *static_cast<float*>(dst) = static_cast<float>(d);
      }
      return ok;
    }
    case FieldKind::Vec2:
    case FieldKind::Vec3:
    case FieldKind::Color: {
      // Vec2 takes exactly two numbers, Vec3 exactly three, Color three or four.
      const std::size_t lo = c.kind == FieldKind::Vec2 ? 2 : 3, hi = c.kind == FieldKind::Color ? 4 : lo;
      if (!j.is_array() || j.size() < lo || j.size() > hi) return false;
      // The last entry is the alpha of a colour given as three numbers.
      float f[4] = {0, 0, 0, 1};
      for (std::size_t i = 0; i < j.size(); ++i) {
        double d = 0;
        bool usable = false;
        // dst is written only after the loop, so one unusable component leaves the whole default
        // in place.
        if (!component(p, j[i], d, usable)) return false;
        f[i] = static_cast<float>(d);
      }
      if (c.kind == FieldKind::Vec2) *static_cast<Vec2*>(dst) = {f[0], f[1]};
      else if (c.kind == FieldKind::Vec3) *static_cast<Vec3*>(dst) = {f[0], f[1], f[2]};
      else *static_cast<Color*>(dst) = {f[0], f[1], f[2], f[3]};
      return true;
    }
    case FieldKind::Enum: {
      if (!j.is_string()) return false;
      const auto& names = *c.enumNames;
      auto it = std::find(names.begin(), names.end(), j.get<std::string>());
      if (it == names.end()) return false;
      // setEnum receives the position in enumNames, so the order of the names matters.
      c.setEnum(dst, static_cast<int>(it - names.begin()));
      return true;
    }
    case FieldKind::Bool:
      if (!j.is_boolean()) return false;
      *static_cast<bool*>(dst) = j.get<bool>();
      return true;
    case FieldKind::String:
      if (!j.is_string()) return false;
      *static_cast<std::string*>(dst) = j.get<std::string>();
      return true;
    default:
      return false;  // references and assets have no place in a recipe
  }
}

}  // namespace

std::shared_ptr<const RecipeParams> decodeRecipe(const RecipeInfo& info, const JsonView& params,
                                                 std::vector<RecipeProblem>* problems) {
  std::shared_ptr<RecipeParams> out = info.create();
  auto fail = [&](const std::string& path, std::string message) {
    if (problems) problems->push_back({path, std::move(message)});
  };
  // Null means the asset gave no parameters, which is no problem; any other non-object is reported
  // below.
  if (params.is_null()) return out;
  if (!params.is_object()) {
    fail("$.params", "expected an object of recipe parameters");
    return out;
  }
  for (auto it = params.begin(); it != params.end(); ++it) {
    const std::string path = "$.params." + it.key();
    const RecipeParam* p = info.find(it.keyView());
    if (!p) {
      std::vector<std::string> names;
      for (auto& q : info.params) names.push_back(q.name);
      fail(path, "the " + info.kind + " recipe '" + info.name + "' has no parameter '" + it.key() + "'" +
                     (names.empty() ? " (it takes none)" : "; it takes: " + join(names)));
      continue;
    }
    const JsonView j = it.value();
    if (readParam(*p, j, p->member(*out))) {
      // Should a key come up twice, the later value overwrites the earlier one but the name is
      // listed once.
      if (!out->given(p->name)) out->givenNames.push_back(p->name);
    } else {
      fail(path, "expected " + p->describe() + ", found " + shown(j));
    }
  }
  return out;
}

std::shared_ptr<const RecipeParams> decodeRecipeText(std::string_view kind, std::string_view recipe,
                                                     const std::string& paramsJson) {
  const RecipeInfo* info = RecipeBook::find(kind, recipe);
  if (!info) return nullptr;
  rapidjson::Document doc;
  // The iterative parser keeps deeply nested text from exhausting the call stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(paramsJson.data(), paramsJson.size());
  return decodeRecipe(*info, doc.HasParseError() ? JsonView() : JsonView(&doc), nullptr);
}

std::shared_ptr<const RecipeParams> RecipeAsset::decoded(std::string_view kind) const {
  // The decoded result is not stored, so an asset without params parses its text again on each
  // call.
  if (params) return params;
  return decodeRecipeText(kind, recipe, paramsJson);
}

}  // namespace bl
