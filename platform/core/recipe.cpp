#include "platform/core/recipe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/json_view.hpp"

namespace bl {

namespace {

std::map<std::string, RecipeInfo, std::less<>>& book() {
  static std::map<std::string, RecipeInfo, std::less<>> b;
  return b;
}

std::string key(std::string_view kind, std::string_view name) {
  return std::string(kind) + ":" + std::string(name);
}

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

const RecipeValues::Value& none() {
  static const RecipeValues::Value v;
  return v;
}

}  // namespace

RecipeParam RecipeParam::number(std::string n, double def, double lo, double hi) {
  RecipeParam p;
  p.name = std::move(n);
  p.type = ParamType::Number;
  p.def[0] = def;
  p.min = lo;
  p.max = hi;
  return p;
}

RecipeParam RecipeParam::integer(std::string n, int def, int lo, int hi) {
  RecipeParam p = number(std::move(n), def, lo, hi);
  p.type = ParamType::Int;
  return p;
}

RecipeParam RecipeParam::vec2(std::string n, Vec2 def, double lo, double hi) {
  RecipeParam p = number(std::move(n), def.x, lo, hi);
  p.type = ParamType::Vec2;
  p.def[1] = def.y;
  return p;
}

RecipeParam RecipeParam::vec3(std::string n, Vec3 def, double lo, double hi) {
  RecipeParam p = number(std::move(n), def.x, lo, hi);
  p.type = ParamType::Vec3;
  p.def[1] = def.y;
  p.def[2] = def.z;
  return p;
}

RecipeParam RecipeParam::choice(std::string n, std::vector<std::string> values) {
  RecipeParam p;
  p.name = std::move(n);
  p.type = ParamType::Choice;
  p.choices = std::move(values);
  return p;
}

std::string RecipeParam::describe() const {
  const std::string range = num(min) + ".." + num(max);
  switch (type) {
    case ParamType::Number: return "a number in " + range;
    case ParamType::Int: return "a whole number in " + range;
    case ParamType::Vec2: return "[x, y] with each in " + range;
    case ParamType::Vec3: return "[x, y, z] with each in " + range;
    case ParamType::Choice: return "one of " + join(choices);
  }
  return "?";
}

const RecipeParam* RecipeInfo::find(std::string_view n) const {
  for (auto& p : params)
    if (p.name == n) return &p;
  return nullptr;
}

void RecipeBook::add(RecipeInfo info) {
  std::string k = key(info.kind, info.name);
  book()[k] = std::move(info);
}

const RecipeInfo* RecipeBook::find(std::string_view kind, std::string_view name) {
  auto it = book().find(key(kind, name));
  return it == book().end() ? nullptr : &it->second;
}

std::vector<std::string> RecipeBook::names(std::string_view kind) {
  std::vector<std::string> out;
  for (auto& [k, info] : book())
    if (info.kind == kind) out.push_back(info.name);
  return out;
}

// ---- values ----

namespace {
const RecipeValues::Value& at(const RecipeValues& r, std::string_view n) {
  auto it = r.values.find(n);
  return it == r.values.end() ? none() : it->second;
}
}  // namespace

double RecipeValues::number(std::string_view n) const { return at(*this, n).v[0]; }
int RecipeValues::integer(std::string_view n) const { return static_cast<int>(at(*this, n).v[0]); }
Vec2 RecipeValues::vec2(std::string_view n) const {
  const Value& v = at(*this, n);
  return {static_cast<float>(v.v[0]), static_cast<float>(v.v[1])};
}
Vec3 RecipeValues::vec3(std::string_view n) const {
  const Value& v = at(*this, n);
  return {static_cast<float>(v.v[0]), static_cast<float>(v.v[1]), static_cast<float>(v.v[2])};
}
const std::string& RecipeValues::choice(std::string_view n) const { return at(*this, n).s; }
bool RecipeValues::given(std::string_view n) const { return at(*this, n).given; }

namespace {

std::string shown(const JsonView& v) {
  std::string s = v.dump();
  return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

// One component: a finite number (a whole one for Int) inside the range.
bool component(const RecipeParam& p, const JsonView& v, double& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d) || (p.type == ParamType::Int && std::floor(d) != d)) return false;
  out = std::clamp(d, p.min, p.max);
  return d >= p.min && d <= p.max;
}

}  // namespace

RecipeValues readRecipeValues(const RecipeInfo& info, const JsonView& params,
                              std::vector<RecipeProblem>* problems) {
  RecipeValues out;
  for (const RecipeParam& p : info.params) {
    RecipeValues::Value v;
    std::copy(std::begin(p.def), std::end(p.def), v.v);
    if (p.type == ParamType::Choice) v.s = p.choices.empty() ? "" : p.choices.front();
    out.values[p.name] = v;
  }
  auto fail = [&](const std::string& path, std::string message) {
    if (problems) problems->push_back({path, std::move(message)});
  };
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
    RecipeValues::Value& v = out.values[p->name];
    const JsonView j = it.value();
    bool ok = true;
    switch (p->type) {
      case ParamType::Number:
      case ParamType::Int: {
        double d = v.v[0];
        ok = component(*p, j, d);
        if (j.is_number() && std::isfinite(j.get<double>()) &&
            (p->type == ParamType::Number || std::floor(j.get<double>()) == j.get<double>()))
          v.v[0] = d;  // out of range: brought inside it
        break;
      }
      case ParamType::Vec2:
      case ParamType::Vec3: {
        const std::size_t n = p->type == ParamType::Vec2 ? 2 : 3;
        ok = j.is_array() && j.size() == n;
        double tmp[3] = {v.v[0], v.v[1], v.v[2]};
        for (std::size_t i = 0; ok && i < n; ++i) ok = component(*p, j[i], tmp[i]);
        if (ok) std::copy(tmp, tmp + 3, v.v);
        break;
      }
      case ParamType::Choice:
        ok = j.is_string() && std::find(p->choices.begin(), p->choices.end(), j.get<std::string>()) != p->choices.end();
        if (ok) v.s = j.get<std::string>();
        break;
    }
    if (ok)
      v.given = true;
    else
      fail(path, "expected " + p->describe() + ", found " + shown(j));
  }
  return out;
}

RecipeValues recipeValues(std::string_view kind, std::string_view recipe, const std::string& paramsJson) {
  const RecipeInfo* info = RecipeBook::find(kind, recipe);
  if (!info) return {};
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(paramsJson.data(), paramsJson.size());
  return readRecipeValues(*info, doc.HasParseError() ? JsonView() : JsonView(&doc), nullptr);
}

}  // namespace bl
