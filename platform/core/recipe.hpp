#pragma once
// Art and sound are made by our code from recipes in data files:
// {"kind": "mesh", "recipe": "car", "params": {...}}.
//
// Each generator module (meshes, sprites, sounds) registers its recipes here
// with a typed parameter table: name, type, default and range. The loader
// checks a recipe asset against its table, so that a bad file is an error
// naming the parameter; the generators read typed values through the same
// table, which never throws and always gives a value inside the range, so a
// generator cannot be made to build gigabytes or to read a string as a number.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/math.hpp"

namespace bl {

class JsonView;

enum class ParamType { Number, Int, Vec2, Vec3, Choice };

struct RecipeParam {
  std::string name;
  ParamType type = ParamType::Number;
  double def[3] = {0, 0, 0};  // the default (every component of a vector)
  double min = 0, max = 0;    // for every component; Choice: unused
  std::vector<std::string> choices;  // Choice: the allowed strings, the first is the default

  static RecipeParam number(std::string n, double def, double lo, double hi);
  static RecipeParam integer(std::string n, int def, int lo, int hi);
  static RecipeParam vec2(std::string n, Vec2 def, double lo, double hi);
  static RecipeParam vec3(std::string n, Vec3 def, double lo, double hi);
  static RecipeParam choice(std::string n, std::vector<std::string> values);
  std::string describe() const;  // "a number in 0.001..500", "one of y, z", ...
};

struct RecipeInfo {
  std::string kind;  // "mesh", "sprite", "audio"
  std::string name;
  std::vector<RecipeParam> params;
  const RecipeParam* find(std::string_view n) const;
};

// The recipes every generator module knows, by asset kind and recipe name.
class RecipeBook {
 public:
  // Registering a recipe again replaces it (registration runs once per test).
  static void add(RecipeInfo info);
  static const RecipeInfo* find(std::string_view kind, std::string_view name);
  static std::vector<std::string> names(std::string_view kind);
};

// Typed parameter values of one recipe asset: every parameter of its table,
// the file's value or the default.
class RecipeValues {
 public:
  double number(std::string_view n) const;
  int integer(std::string_view n) const;
  Vec2 vec2(std::string_view n) const;
  Vec3 vec3(std::string_view n) const;
  const std::string& choice(std::string_view n) const;
  // Whether the file gave the parameter (some readers keep a default of their own).
  bool given(std::string_view n) const;

  struct Value {
    double v[3] = {0, 0, 0};
    std::string s;
    bool given = false;
  };
  std::map<std::string, Value, std::less<>> values;
};

struct RecipeProblem {
  std::string path;  // "$.params.segments"
  std::string message;
};

// Reads `params` (an object, or null for none) against `info`. Every problem is
// reported; the value read for a bad parameter is its default, and numbers out
// of range are brought inside it, so the result is always usable.
RecipeValues readRecipeValues(const RecipeInfo& info, const JsonView& params,
                              std::vector<RecipeProblem>* problems);
// For generators: the values of a recipe given as JSON text. An unknown recipe
// or unreadable text gives empty values (every reader then sees defaults of 0,
// so generators look a recipe up first).
RecipeValues recipeValues(std::string_view kind, std::string_view recipe, const std::string& paramsJson);

class RecipeAsset : public Asset {
 public:
  std::string recipe;      // which generator makes it
  std::string paramsJson;  // its parameters, as JSON text (checked against the recipe's table)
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

}  // namespace bl
