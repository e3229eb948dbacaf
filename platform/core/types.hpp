#pragma once
// Field tables and operation tables: one explicit table per component class.
// The field table lists the designer-set fields (name, member pointer) and
// serves JSON loading, prefab copies and debug dumps; the operation table lists
// the operations reachable by name (scheduled calls, tween callbacks, buttons,
// sliders and designer-bound event lists).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace bl {

class Component;
class TypeInfo;
class GameObject;
class Transform;
class Asset;

// Argument of an operation reached by name.
using Arg = std::variant<std::monostate, bool, int, float, std::string, Vec2>;
enum class ArgKind { None, Bool, Int, Float, String, Vec2 };
const char* argKindName(ArgKind k);
ArgKind argKindOf(const Arg& a);

enum class FieldKind {
  Bool, Int, Float, String, Vec2, Vec3, Color, Enum,
  ObjectRef, TransformRef, ComponentRef, Asset, Events, List
};

// How one C++ value type is read, written and copied by the loader.
struct FieldCodec {
  FieldKind kind = FieldKind::Bool;
  std::string typeName;  // shown in error messages
  void (*copy)(void* dst, const void* src) = nullptr;
  // Enum
  const std::vector<std::string>* enumNames = nullptr;
  int (*getEnum)(const void*) = nullptr;
  void (*setEnum)(void*, int) = nullptr;
  // ComponentRef: the component of the referenced type on an object, or null;
  // the type is asked for lazily, since a class may refer to its own kind
  Component* (*pick)(GameObject&) = nullptr;
  const TypeInfo& (*refType)() = nullptr;
  // Asset
  std::string assetKind;
  void (*setAsset)(void*, const std::shared_ptr<Asset>&) = nullptr;
  std::shared_ptr<Asset> (*getAsset)(const void*) = nullptr;
  bool (*acceptsAsset)(const Asset&) = nullptr;
  // List
  const FieldCodec* element = nullptr;
  std::size_t (*size)(const void*) = nullptr;
  void (*resize)(void*, std::size_t) = nullptr;
  void* (*at)(void*, std::size_t) = nullptr;
};

template <class T, class = void>
struct CodecOf;  // specialised below and for enums through BL_ENUM

template <class T>
const FieldCodec& codecOf() {
  return CodecOf<T>::get();
}

// Every float a data file gives (fields, transforms) is finite and within this
// bound: beyond it positions overflow the physics and read back as null.
constexpr double kMaxFieldValue = 1e6;

// The range of a number field (each component of a vector or colour, each
// element of a list). Without one: floats within +-kMaxFieldValue, ints 32-bit.
struct FieldLimits {
  bool set = false;
  double lo = 0, hi = 0;
  bool loOpen = false;  // lo itself is not allowed (sizes > 0)
};

// Problems a per-type check finds in a loaded component; `field` empty for
// the component as a whole.
class Validation {
 public:
  virtual ~Validation() = default;
  virtual void fail(std::string_view field, std::string message) = 0;
};

struct Field {
  std::string name;
  const FieldCodec* codec;
  std::function<void*(Component&)> access;
  // A data file must set it (a reference that is not none, a list that is not
  // empty): the game has no way on without it.
  bool required = false;
  FieldLimits limits = {};
  // An object reference (or a list of them) whose every object must carry a
  // component of this type: the code that uses it reaches for that component.
  // By name, for code that cannot see the type (a lower folder naming a
  // higher one's component); or also by type, which takes derived classes.
  std::string needs = {};
  bool (*needsIs)(const Component&) = nullptr;
  void* ptr(Component& c) const { return access(c); }
  const void* ptr(const Component& c) const { return access(const_cast<Component&>(c)); }
};

struct Operation {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const Arg&)> call;
};

class TypeInfo {
 public:
  std::string name;
  std::unique_ptr<Component> (*create)() = nullptr;
  std::vector<Field> fields;
  std::vector<Operation> ops;
  // Checks across fields, run once every field of the file is set.
  std::vector<std::function<void(Component&, Validation&)>> checks;

  const Field* findField(std::string_view n) const;
  const Operation* findOp(std::string_view n) const;
};

// The component classes known by name to data files.
class TypeRegistry {
 public:
  static void add(const TypeInfo& t);
  static const TypeInfo* find(std::string_view name);
  static std::vector<const TypeInfo*> all();
};

template <class T>
void registerType() {
  TypeRegistry::add(T::typeInfo());
}

template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(std::string name) {
    info_.name = std::move(name);
    info_.create = []() -> std::unique_ptr<Component> { return std::make_unique<C>(); };
  }
  // Takes the fields and operations of a base class's table.
  TypeBuilder& inherit(const TypeInfo& base) {
    info_.fields.insert(info_.fields.end(), base.fields.begin(), base.fields.end());
    info_.ops.insert(info_.ops.end(), base.ops.begin(), base.ops.end());
    info_.checks.insert(info_.checks.end(), base.checks.begin(), base.checks.end());
    return *this;
  }
  template <class M, class Owner>
  TypeBuilder& field(std::string name, M Owner::*member) {
    static_assert(std::is_base_of_v<Owner, C>);
    info_.fields.push_back({std::move(name), &codecOf<M>(), [member](Component& c) -> void* {
                              return &(static_cast<C&>(c).*member);
                            }});
    return *this;
  }
  // The field added last must be set by every data file that has the component.
  TypeBuilder& required() {
    info_.fields.back().required = true;
    return *this;
  }
  // The field added last (a number, vector, colour or list of them) takes
  // values in lo..hi.
  TypeBuilder& range(double lo, double hi) {
    info_.fields.back().limits = {true, lo, hi, false};
    return *this;
  }
  // ... in (0, hi]: sizes and radii.
  TypeBuilder& positive(double hi) {
    info_.fields.back().limits = {true, 0, hi, true};
    return *this;
  }
  // The object reference (or list) added last must carry a T.
  template <class T>
  TypeBuilder& needs() {
    info_.fields.back().needs = T::typeInfo().name;
    info_.fields.back().needsIs = [](const Component& x) { return dynamic_cast<const T*>(&x) != nullptr; };
    return *this;
  }
  // The same for a component class known by its registered name only.
  TypeBuilder& needs(std::string typeName) {
    info_.fields.back().needs = std::move(typeName);
    info_.fields.back().needsIs = nullptr;
    return *this;
  }
  // A check of the loaded component as a whole (fields that go together, the
  // components beside it on its object).
  TypeBuilder& check(std::function<void(C&, Validation&)> fn) {
    info_.checks.push_back([fn](Component& c, Validation& v) { fn(static_cast<C&>(c), v); });
    return *this;
  }
  template <class Owner>
  TypeBuilder& op(std::string name, void (Owner::*fn)()) {
    info_.ops.push_back({std::move(name), ArgKind::None,
                         [fn](Component& c, const Arg&) { (static_cast<C&>(c).*fn)(); }});
    return *this;
  }
  template <class Owner, class A>
  TypeBuilder& op(std::string name, void (Owner::*fn)(A)) {
    using V = std::decay_t<A>;
    ArgKind k = std::is_same_v<V, bool>          ? ArgKind::Bool
                : std::is_same_v<V, int>         ? ArgKind::Int
                : std::is_same_v<V, float>       ? ArgKind::Float
                : std::is_same_v<V, std::string> ? ArgKind::String
                                                 : ArgKind::Vec2;
    static_assert(std::is_same_v<V, bool> || std::is_same_v<V, int> || std::is_same_v<V, float> ||
                      std::is_same_v<V, std::string> || std::is_same_v<V, Vec2>,
                  "operations take none, bool, int, float, string or Vec2");
    info_.ops.push_back({std::move(name), k, [fn](Component& c, const Arg& a) {
                           (static_cast<C&>(c).*fn)(std::get<V>(a));
                         }});
    return *this;
  }
  TypeInfo build() { return std::move(info_); }

 private:
  TypeInfo info_;
};

// Declares the table accessor of a component class.
#define BL_COMPONENT(Class)                                   \
 public:                                                      \
  static const ::bl::TypeInfo& typeInfo();                    \
  const ::bl::TypeInfo& type() const override { return typeInfo(); }

// ---- codecs of the supported value types ----

namespace detail {
template <class T>
void copyValue(void* d, const void* s) {
  *static_cast<T*>(d) = *static_cast<const T*>(s);
}
template <class T>
FieldCodec plainCodec(FieldKind k, const char* name) {
  FieldCodec c;
  c.kind = k;
  c.typeName = name;
  c.copy = &copyValue<T>;
  return c;
}
}  // namespace detail

#define BL_PLAIN_CODEC(T, K, N)                                  \
  template <>                                                    \
  struct CodecOf<T> {                                            \
    static const FieldCodec& get() {                             \
      static const FieldCodec c = detail::plainCodec<T>(K, N);   \
      return c;                                                  \
    }                                                            \
  };
BL_PLAIN_CODEC(bool, FieldKind::Bool, "bool")
BL_PLAIN_CODEC(int, FieldKind::Int, "int")
BL_PLAIN_CODEC(float, FieldKind::Float, "float")
BL_PLAIN_CODEC(std::string, FieldKind::String, "string")
BL_PLAIN_CODEC(Vec2, FieldKind::Vec2, "2D vector [x, y]")
BL_PLAIN_CODEC(Vec3, FieldKind::Vec3, "3D vector [x, y, z]")
BL_PLAIN_CODEC(Color, FieldKind::Color, "colour [r, g, b] or [r, g, b, a]")
#undef BL_PLAIN_CODEC

template <>
struct CodecOf<Ref<GameObject>> {
  static const FieldCodec& get() {
    static const FieldCodec c =
        detail::plainCodec<Ref<GameObject>>(FieldKind::ObjectRef, "object reference");
    return c;
  }
};

template <>
struct CodecOf<Ref<Transform>> {
  static const FieldCodec& get() {
    static const FieldCodec c =
        detail::plainCodec<Ref<Transform>>(FieldKind::TransformRef, "transform reference");
    return c;
  }
};

Component* pickByType(GameObject& go, bool (*is)(const Component&));

template <class T>
struct CodecOf<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T> &&
                                        !std::is_same_v<T, Transform>>> {
  static const FieldCodec& get() {
    static const FieldCodec c = [] {
      FieldCodec f = detail::plainCodec<Ref<T>>(FieldKind::ComponentRef, "component reference");
      f.refType = &T::typeInfo;
      f.pick = [](GameObject& go) -> Component* {
        return pickByType(go, [](const Component& x) { return dynamic_cast<const T*>(&x) != nullptr; });
      };
      return f;
    }();
    return c;
  }
};

template <class T>
struct CodecOf<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static const FieldCodec& get() {
    static const FieldCodec c = [] {
      FieldCodec f = detail::plainCodec<std::shared_ptr<T>>(FieldKind::Asset, "");
      f.assetKind = T::kAssetKind;
      f.typeName = std::string(T::kAssetKind) + " asset path";
      f.setAsset = [](void* p, const std::shared_ptr<Asset>& a) {
        *static_cast<std::shared_ptr<T>*>(p) = std::dynamic_pointer_cast<T>(a);
      };
      f.getAsset = [](const void* p) -> std::shared_ptr<Asset> {
        return *static_cast<const std::shared_ptr<T>*>(p);
      };
      f.acceptsAsset = [](const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; };
      return f;
    }();
    return c;
  }
};

template <class T>
struct CodecOf<std::vector<T>> {
  static const FieldCodec& get() {
    static const FieldCodec c = [] {
      FieldCodec f = detail::plainCodec<std::vector<T>>(FieldKind::List, "");
      f.element = &codecOf<T>();
      f.typeName = "list of " + f.element->typeName;
      f.size = [](const void* p) { return static_cast<const std::vector<T>*>(p)->size(); };
      f.resize = [](void* p, std::size_t n) { static_cast<std::vector<T>*>(p)->resize(n); };
      f.at = [](void* p, std::size_t i) -> void* { return &(*static_cast<std::vector<T>*>(p))[i]; };
      return f;
    }();
    return c;
  }
};

// Names of an enum's values in ordinal order; see BL_ENUM.
template <class E>
struct EnumNames;

template <class E>
struct CodecOf<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const FieldCodec& get() {
    static const std::vector<std::string> names = EnumNames<E>::names();
    static const FieldCodec c = [] {
      FieldCodec f = detail::plainCodec<E>(FieldKind::Enum, "");
      f.typeName = std::string(EnumNames<E>::typeName) + " (a name or an ordinal)";
      f.enumNames = &names;
      f.getEnum = [](const void* p) { return static_cast<int>(*static_cast<const E*>(p)); };
      f.setEnum = [](void* p, int v) { *static_cast<E*>(p) = static_cast<E>(v); };
      return f;
    }();
    return c;
  }
};

// Gives an enum its value names for data files, in ordinal order from 0.
// Use at global scope: BL_ENUM(GameManager::e_GameState, "GamePlay", "Pause", "LC", "LF")
#define BL_ENUM(E, ...)                                                  \
  template <>                                                            \
  struct bl::EnumNames<E> {                                              \
    static constexpr const char* typeName = #E;                          \
    static std::vector<std::string> names() { return {__VA_ARGS__}; }    \
  };

}  // namespace bl
