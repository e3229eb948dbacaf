#pragma once
// Art and sound are made by code from recipes in data files:
// {"kind": "mesh", "recipe": "car", "params": {...}}.
//
// The engine knows no recipe by name. The game registers each generator with a
// parameter table: a struct of its own (derived from RecipeParams) whose
// members are listed with the same field codecs and ranges as component fields.
// The loader decodes an asset's parameters once, against that table, and keeps
// the decoded struct with the asset; a bad file is an error naming the
// parameter. Decoding never throws and always gives values inside the ranges,
// so a generator cannot be made to build gigabytes or to read a string as a
// number.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/math.hpp"
#include "platform/core/types.hpp"

namespace bl {

class JsonView;

// The decoded parameters of one recipe asset; each recipe derives its own.
class RecipeParams {
 public:
  virtual ~RecipeParams() = default;
  // Whether the file gave the parameter (some readers keep a default of their own).
  bool given(std::string_view name) const;
  std::vector<std::string> givenNames;
};

// One parameter: a member of the recipe's params struct, read by its codec.
struct RecipeParam {
  std::string name;
  const FieldCodec* codec = nullptr;
  std::function<void*(RecipeParams&)> member;
  FieldLimits limits = {};
  std::string describe() const;  // "a number in 0.001..500", "one of y, z", ...
};

struct RecipeInfo {
  std::string kind;  // "mesh", "sprite", "audio"
  std::string name;
  std::vector<RecipeParam> params;
  std::function<std::unique_ptr<RecipeParams>()> create;  // the defaults
  const RecipeParam* find(std::string_view n) const;
};

// Builds the table of a recipe whose parameters are the struct P:
//   RecipeTable<Cylinder>("mesh", "cylinder").param("radius", &Cylinder::radius, 0.01, 500)
template <class P>
class RecipeTable {
  static_assert(std::is_base_of_v<RecipeParams, P>, "recipe parameters derive from RecipeParams");

 public:
  RecipeTable(std::string kind, std::string name) {
    info_.kind = std::move(kind);
    info_.name = std::move(name);
    info_.create = [] { return std::unique_ptr<RecipeParams>(new P()); };
  }
  // A number, a vector or a whole number with each component in lo..hi.
  template <class M, class Owner>
  RecipeTable& param(std::string name, M Owner::*member, double lo, double hi) {
    add(std::move(name), member).limits = {true, lo, hi, false};
    return *this;
  }
  // An enum (one of its names), or a value of a type without a range.
  template <class M, class Owner>
  RecipeTable& param(std::string name, M Owner::*member) {
    add(std::move(name), member);
    return *this;
  }
  const std::string& name() const { return info_.name; }
  RecipeInfo info() const { return info_; }

 private:
  template <class M, class Owner>
  RecipeParam& add(std::string name, M Owner::*member) {
    static_assert(std::is_base_of_v<Owner, P>);
    RecipeParam p;
    p.name = std::move(name);
    p.codec = &codecOf<M>();
    p.member = [member](RecipeParams& r) -> void* { return &(static_cast<P&>(r).*member); };
    info_.params.push_back(std::move(p));
    return info_.params.back();
  }
  RecipeInfo info_;
};

// The recipe tables the game registered, by asset kind and recipe name.
class RecipeBook {
 public:
  // Registering a recipe again replaces it (registration runs once per test).
  static void add(RecipeInfo info);
  static const RecipeInfo* find(std::string_view kind, std::string_view name);
  static std::vector<std::string> names(std::string_view kind);
};

struct RecipeProblem {
  std::string path;  // "$.params.segments"
  std::string message;
};

// Decodes `params` (an object, or null for none) against `info`. Every problem
// is reported; the value of a bad parameter is its default, and numbers out of
// range are brought inside it, so the result is always usable.
std::shared_ptr<const RecipeParams> decodeRecipe(const RecipeInfo& info, const JsonView& params,
                                                 std::vector<RecipeProblem>* problems);
// The same from JSON text, for parameters that never went through the loader;
// null for a recipe nobody registered. Unreadable text gives the defaults.
std::shared_ptr<const RecipeParams> decodeRecipeText(std::string_view kind, std::string_view recipe,
                                                     const std::string& paramsJson);

class RecipeAsset : public Asset {
 public:
  std::string recipe;      // which generator makes it
  std::string paramsJson;  // its parameters as the file gave them (for caches and messages)
  // Decoded once when loaded; null for an asset made in code, whose generator
  // then decodes paramsJson.
  std::shared_ptr<const RecipeParams> params;
  // The decoded parameters, however the asset was made; null for an unknown recipe.
  std::shared_ptr<const RecipeParams> decoded(std::string_view kind) const;
};

class Mesh : public RecipeAsset {
 public:
  static constexpr const char* kAssetKind = "mesh";
};

class Sprite : public RecipeAsset {
 public:
  static constexpr const char* kAssetKind = "sprite";
};

class AudioClip : public RecipeAsset {
 public:
  static constexpr const char* kAssetKind = "audio";
};

// The generators of one asset kind, by recipe name: the engine side of
// "params -> mesh / pixels / sound". `Out` is what a generator makes.
template <class Out>
class Generators {
 public:
  using Make = std::function<Out(const RecipeParams&)>;
  void add(const RecipeInfo& info, Make make) {
    RecipeBook::add(info);
    makers_[info.name] = std::move(make);
  }
  const Make* find(std::string_view name) const {
    auto it = makers_.find(name);
    return it == makers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Make, std::less<>> makers_;
};

// A generator written for its own params struct, called with the decoded
// parameters of its table (the defaults if they came from another table).
template <class P, class Out>
std::function<Out(const RecipeParams&)> typedMaker(Out (*fn)(const P&)) {
  return [fn](const RecipeParams& r) {
    static const P defaults{};
    const P* p = dynamic_cast<const P*>(&r);
    return fn(p ? *p : defaults);
  };
}

}  // namespace bl
