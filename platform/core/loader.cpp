#include "platform/core/loader.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/json_view.hpp"
#include <sstream>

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
  if (v.is_number_integer()) return "an integer";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  return "an object";
}

std::string shown(const json& v) {
  std::string s = v.dump();
  return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

bool readText(const std::string& file, std::string& text, std::vector<LoadError>& errors) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    errors.push_back({file, "$", "cannot open the file"});
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// Parses `text` into `doc`; the views into it live as long as `doc`.
bool parseJson(const std::string& file, const std::string& text, rapidjson::Document& doc, json& out,
               std::vector<LoadError>& errors) {
  doc.Parse(text.data(), text.size());
  if (!doc.HasParseError()) {
    out = json(&doc);
    return true;
  }
  // Turn the byte offset into a line and column a person can find.
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < doc.GetErrorOffset() && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  errors.push_back({file, "$", "not valid JSON at line " + std::to_string(line) + ", column " +
                                   std::to_string(col) + ": " + rapidjson::GetParseError_En(doc.GetParseError())});
  return false;
}

bool validAssetPath(std::string_view p) {
  if (p.empty() || p.front() == '/' || p.find("..") != std::string_view::npos) return false;
  return p.find('\\') == std::string_view::npos;
}

// One file being loaded.
struct Ctx {
  std::string file;
  AssetStore* store;  // null for assets, which refer to nothing
  std::vector<LoadError>& errors;
  std::map<std::string, GameObject*, std::less<>> ids;
  struct Pending {
    Component* component;
    json fields;
    std::string path;
  };
  std::vector<Pending> pending;
  std::size_t errorsAtStart;

  Ctx(std::string f, AssetStore* s, std::vector<LoadError>& e)
      : file(std::move(f)), store(s), errors(e), errorsAtStart(e.size()) {}
  void fail(const std::string& path, std::string message) {
    errors.push_back({file, path, std::move(message)});
  }
  bool failed() const { return errors.size() != errorsAtStart; }

  bool checkKeys(const json& obj, const std::string& path, std::initializer_list<std::string_view> allowed) {
    bool ok = true;
    for (auto it = obj.begin(); it != obj.end(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it.keyView()) == allowed.end()) {
        fail(path + "." + it.key(), "unknown key '" + it.key() + "'; expected one of: " +
                                        join(std::vector<std::string>(allowed.begin(), allowed.end())));
        ok = false;
      }
    return ok;
  }

  bool number(const json& v, const std::string& path, float& out) {
    if (!v.is_number()) {
      fail(path, "expected a number, found " + kindOf(v) + " " + shown(v));
      return false;
    }
    out = v.get<float>();
    return true;
  }

  bool vector(const json& v, const std::string& path, float* out, std::size_t minN, std::size_t maxN,
              const char* what) {
    if (!v.is_array() || v.size() < minN || v.size() > maxN) {
      fail(path, std::string("expected ") + what + ", found " + shown(v));
      return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!number(v[i], path + "[" + std::to_string(i) + "]", out[i])) return false;
    return true;
  }

  GameObject* lookup(const json& v, const std::string& path) {
    if (!v.is_object() || v.size() != 1 || !v.contains("ref") || !v["ref"].is_string()) {
      fail(path, "expected a reference {\"ref\": \"ID\"} or null, found " + shown(v));
      return nullptr;
    }
    const std::string id = v["ref"].get<std::string>();
    auto it = ids.find(id);
    if (it == ids.end()) {
      fail(path, "no object with id '" + id + "' in this file");
      return nullptr;
    }
    return it->second;
  }

  GameObject* prefab(const std::string& p, const std::string& path) {
    if (!validAssetPath(p)) {
      fail(path, "'" + p + "' is not an asset path (relative to the asset folder, no '..')");
      return nullptr;
    }
    if (!std::ifstream(store->fileFor(p))) {
      fail(path, "no prefab file " + store->fileFor(p));
      return nullptr;
    }
    GameObject* root = store->prefab(p, errors);
    if (!root) fail(path, "prefab '" + p + "' could not be loaded (see its own errors)");
    return root;
  }
};

void readValue(const FieldCodec& codec, void* dst, const json& v, const std::string& path, Ctx& ctx);

void readEvents(EventList& list, const json& v, const std::string& path, Ctx& ctx) {
  if (!v.is_array()) {
    ctx.fail(path, "expected an event list (an array), found " + kindOf(v));
    return;
  }
  list.calls.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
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
    call.target = ctx.lookup(e["target"], p + ".target");
    call.component = e["component"].get<std::string>();
    call.op = e["op"].get<std::string>();
    const TypeInfo* t = TypeRegistry::find(call.component);
    if (!t) {
      ctx.fail(p + ".component", "unknown component type '" + call.component + "'");
      continue;
    }
    if (call.target && !call.target->getComponent(call.component))
      ctx.fail(p + ".target", "object '" + call.target->name() + "' has no " + call.component);
    const Operation* op = t->findOp(call.op);
    if (!op) {
      std::vector<std::string> names;
      for (auto& o : t->ops) names.push_back(o.name);
      ctx.fail(p + ".op", call.component + " has no operation '" + call.op + "'" +
                              (names.empty() ? "" : "; it has: " + join(names)));
      continue;
    }
    if (e.contains("arg")) {
      const json& a = e["arg"];
      bool ok = true;
      switch (op->arg) {
        case ArgKind::None: ok = false; break;
        case ArgKind::Bool: ok = a.is_boolean(); if (ok) call.arg = a.get<bool>(); break;
        case ArgKind::Int:
          ok = a.is_number_integer() && a.get<double>() >= -2147483648.0 && a.get<double>() <= 2147483647.0;
          if (ok) call.arg = a.get<int>();
          break;
        case ArgKind::Float: ok = a.is_number(); if (ok) call.arg = a.get<float>(); break;
        case ArgKind::String: ok = a.is_string(); if (ok) call.arg = a.get<std::string>(); break;
        case ArgKind::Vec2:
          ok = a.is_array() && a.size() == 2 && a[0].is_number() && a[1].is_number();
          if (ok) call.arg = Vec2{a[0].get<float>(), a[1].get<float>()};
          break;
      }
      if (!ok)
        ctx.fail(p + ".arg", call.component + "." + call.op + " takes " + argKindName(op->arg) +
                                 ", found " + shown(a));
    } else if (op->arg != ArgKind::None) {
      ctx.fail(p, call.component + "." + call.op + " needs an \"arg\" (" + argKindName(op->arg) + ")");
    }
    list.calls.push_back(std::move(call));
  }
}

void readValue(const FieldCodec& codec, void* dst, const json& v, const std::string& path, Ctx& ctx) {
  switch (codec.kind) {
    case FieldKind::Bool:
      if (v.is_boolean())
        *static_cast<bool*>(dst) = v.get<bool>();
      else
        ctx.fail(path, "expected true or false, found " + shown(v));
      return;
    case FieldKind::Int: {
      double d = v.is_number() ? v.get<double>() : 0.5;
      if (!v.is_number() || std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0)
        ctx.fail(path, "expected a whole number (32-bit), found " + shown(v));
      else
        *static_cast<int*>(dst) = static_cast<int>(d);
      return;
    }
    case FieldKind::Float:
      ctx.number(v, path, *static_cast<float*>(dst));
      return;
    case FieldKind::String:
      if (v.is_string())
        *static_cast<std::string*>(dst) = v.get<std::string>();
      else
        ctx.fail(path, "expected a string, found " + kindOf(v) + " " + shown(v));
      return;
    case FieldKind::Vec2: {
      float f[2];
      if (ctx.vector(v, path, f, 2, 2, "a 2D vector [x, y]")) *static_cast<Vec2*>(dst) = {f[0], f[1]};
      return;
    }
    case FieldKind::Vec3: {
      float f[3];
      if (ctx.vector(v, path, f, 3, 3, "a 3D vector [x, y, z]"))
        *static_cast<Vec3*>(dst) = {f[0], f[1], f[2]};
      return;
    }
    case FieldKind::Color: {
      float f[4] = {0, 0, 0, 1};
      if (ctx.vector(v, path, f, 3, 4, "a colour [r, g, b] or [r, g, b, a]"))
        *static_cast<Color*>(dst) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case FieldKind::Enum: {
      const auto& names = *codec.enumNames;
      if (v.is_string()) {
        auto it = std::find(names.begin(), names.end(), v.get<std::string>());
        if (it != names.end()) {
          codec.setEnum(dst, static_cast<int>(it - names.begin()));
          return;
        }
      } else if (v.is_number_integer()) {
        int i = v.get<int>();
        if (i >= 0 && i < static_cast<int>(names.size())) {
          codec.setEnum(dst, i);
          return;
        }
      }
      ctx.fail(path, "expected one of " + join(names) + " (or its ordinal 0.." +
                         std::to_string(names.size() - 1) + "), found " + shown(v));
      return;
    }
    case FieldKind::ObjectRef: {
      auto& ref = *static_cast<RefBase*>(dst);
      if (v.is_null()) ref.reset();
      else if (v.is_string()) ref.reset(ctx.prefab(v.get<std::string>(), path));
      else ref.reset(ctx.lookup(v, path));
      return;
    }
    case FieldKind::TransformRef: {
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
      Component* c = codec.pick(*go);
      if (!c)
        ctx.fail(path, "object '" + go->name() + "' has no " + codec.refType().name + " component");
      ref.reset(c);
      return;
    }
    case FieldKind::Asset: {
      if (v.is_null()) {
        codec.setAsset(dst, nullptr);
        return;
      }
      if (!v.is_string()) {
        ctx.fail(path, "expected a " + codec.typeName + " such as \"" + codec.assetKind +
                           "s/name\", found " + shown(v));
        return;
      }
      std::string p = v.get<std::string>();
      if (!validAssetPath(p)) {
        ctx.fail(path, "'" + p + "' is not an asset path (relative to the asset folder, no '..')");
        return;
      }
      if (!std::ifstream(ctx.store->fileFor(p))) {
        ctx.fail(path, "no " + codec.assetKind + " file " + ctx.store->fileFor(p));
        return;
      }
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
      codec.resize(dst, v.size());
      for (std::size_t i = 0; i < v.size(); ++i)
        readValue(*codec.element, codec.at(dst, i), v[i], path + "[" + std::to_string(i) + "]", ctx);
      return;
    }
  }
}

void readTransform(GameObject& go, const json& j, const std::string& path, Ctx& ctx) {
  float f[3];
  if (json v = j["position"]; !v.is_null() && ctx.vector(v, path + ".position", f, 3, 3, "[x, y, z]"))
    go.transform().setLocalPosition({f[0], f[1], f[2]});
  if (json v = j["euler"]; !v.is_null() && ctx.vector(v, path + ".euler", f, 3, 3, "Euler angles [x, y, z]"))
    go.transform().setLocalEulerAngles({f[0], f[1], f[2]});
  if (json v = j["scale"]; !v.is_null() && ctx.vector(v, path + ".scale", f, 3, 3, "[x, y, z]"))
    go.transform().setLocalScale({f[0], f[1], f[2]});
}

std::unique_ptr<GameObject> buildObject(const json& j, const std::string& path, Ctx& ctx) {
  if (!j.is_object()) {
    ctx.fail(path, "expected an object {\"name\", \"components\", ...}, found " + kindOf(j));
    return nullptr;
  }
  const bool isCopy = j.contains("prefab");
  if (isCopy)
    ctx.checkKeys(j, path, {"prefab", "id", "name", "tag", "active", "position", "euler", "scale"});
  else
    ctx.checkKeys(j, path, {"id", "name", "tag", "active", "position", "euler", "scale", "components",
                            "children"});

  std::unique_ptr<GameObject> go;
  if (isCopy) {
    if (!j["prefab"].is_string()) {
      ctx.fail(path + ".prefab", "expected a prefab path such as \"prefabs/coin\"");
      return nullptr;
    }
    GameObject* tmpl = ctx.prefab(j["prefab"].get<std::string>(), path + ".prefab");
    if (!tmpl) return nullptr;
    go = cloneObjectTree(*tmpl);
  } else {
    go = std::make_unique<GameObject>();
  }

  if (j.contains("name")) {
    if (j["name"].is_string()) go->setName(j["name"].get<std::string>());
    else ctx.fail(path + ".name", "expected a string");
  }
  if (j.contains("tag")) {
    if (j["tag"].is_string()) go->setTag(j["tag"].get<std::string>());
    else ctx.fail(path + ".tag", "expected a string");
  }
  readTransform(*go, j, path, ctx);
  if (j.contains("id")) {
    if (!j["id"].is_string()) {
      ctx.fail(path + ".id", "expected a string");
    } else if (!ctx.ids.emplace(j["id"].get<std::string>(), go.get()).second) {
      ctx.fail(path + ".id", "the id '" + j["id"].get<std::string>() + "' is used twice in this file");
    }
  }

  if (j.contains("components")) {
    const json& comps = j["components"];
    if (!comps.is_array()) ctx.fail(path + ".components", "expected an array of components");
    for (std::size_t i = 0; comps.is_array() && i < comps.size(); ++i) {
      std::string p = path + ".components[" + std::to_string(i) + "]";
      const json& c = comps[i];
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
        ctx.fail(p, "expected {\"type\": \"ComponentName\", \"fields\": {...}}");
        continue;
      }
      ctx.checkKeys(c, p, {"type", "enabled", "fields"});
      std::string typeName = c["type"].get<std::string>();
      if (typeName == "Transform") {
        ctx.fail(p + ".type", "the transform is set with \"position\", \"euler\" and \"scale\" on the object");
        continue;
      }
      const TypeInfo* t = TypeRegistry::find(typeName);
      if (!t) {
        ctx.fail(p + ".type", "unknown component type '" + typeName + "'");
        continue;
      }
      std::unique_ptr<Component> comp = t->create();
      if (c.contains("enabled")) {
        if (c["enabled"].is_boolean()) comp->setEnabled(c["enabled"].get<bool>());
        else ctx.fail(p + ".enabled", "expected true or false");
      }
      if (c.contains("fields") && !c["fields"].is_object()) ctx.fail(p + ".fields", "expected an object of field values");
      ctx.pending.push_back({comp.get(), c["fields"], p + ".fields"});
      go->addComponent(std::move(comp));
    }
  }
  if (j.contains("children")) {
    const json& kids = j["children"];
    if (!kids.is_array()) ctx.fail(path + ".children", "expected an array of objects");
    for (std::size_t i = 0; kids.is_array() && i < kids.size(); ++i)
      if (auto child = buildObject(kids[i], path + ".children[" + std::to_string(i) + "]", ctx))
        go->adoptChild(std::move(child));
  }
  if (j.contains("active")) {
    if (j["active"].is_boolean()) go->setActive(j["active"].get<bool>());
    else ctx.fail(path + ".active", "expected true or false");
  }
  return go;
}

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

void resolveFields(Ctx& ctx) {
  for (auto& p : ctx.pending) {
    const TypeInfo& t = p.component->type();
    for (auto it = p.fields.begin(); it != p.fields.end(); ++it) {
      std::string fp = p.path + "." + it.key();
      const Field* f = t.findField(it.key());
      if (!f) {
        std::vector<std::string> names;
        for (auto& fl : t.fields) names.push_back(fl.name);
        ctx.fail(fp, t.name + " has no field '" + it.key() + "'" +
                         (names.empty() ? " (it has none)" : "; its fields are: " + join(names)));
        continue;
      }
      readValue(*f->codec, f->ptr(*p.component), it.value(), fp, ctx);
    }
    for (const Field& f : t.fields)
      if (f.required && !isSet(f, *p.component))
        ctx.fail(p.path, t.name + " needs '" + f.name + "' (" + f.codec->typeName + "); the game cannot go on without it");
  }
}

bool loadRoot(const std::string& file, rapidjson::Document& doc, json& root, const std::string& kind,
              std::vector<LoadError>& errors) {
  std::string text;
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
  auto m = std::make_shared<Material>();
  if (j.contains("color")) readValue(codecOf<Color>(), &m->color, j["color"], "$.color", ctx);
  if (j.contains("floats")) {
    if (!j["floats"].is_object()) ctx.fail("$.floats", "expected an object of named numbers");
    for (auto it = j["floats"].begin(); j["floats"].is_object() && it != j["floats"].end(); ++it)
      ctx.number(it.value(), "$.floats." + it.key(), m->floats[it.key()]);
  }
  return m;
}

template <class T>
std::shared_ptr<Asset> loadRecipe(const json& j, Ctx& ctx) {
  ctx.checkKeys(j, "$", {"kind", "recipe", "params"});
  auto a = std::make_shared<T>();
  if (!j.contains("recipe") || !j["recipe"].is_string())
    ctx.fail("$.recipe", "expected the name of the recipe that makes this " + std::string(T::kAssetKind));
  else
    a->recipe = j["recipe"].get<std::string>();
  if (j.contains("params") && !j["params"].is_object())
    ctx.fail("$.params", "expected an object of recipe parameters");
  a->paramsJson = j.contains("params") ? j["params"].dump() : "{}";
  return a;
}

using AssetLoader = std::shared_ptr<Asset> (*)(const json&, Ctx&);
const std::map<std::string, AssetLoader, std::less<>>& assetLoaders() {
  static const std::map<std::string, AssetLoader, std::less<>> loaders = {
      {Material::kAssetKind, &loadMaterial},
      {Mesh::kAssetKind, &loadRecipe<Mesh>},
      {Sprite::kAssetKind, &loadRecipe<Sprite>},
      {AudioClip::kAssetKind, &loadRecipe<AudioClip>},
  };
  return loaders;
}

std::shared_ptr<Asset> loadAssetFile(const std::string& file, std::string_view kind,
                                     std::vector<LoadError>& errors) {
  rapidjson::Document doc;
  json root;
  auto loader = assetLoaders().find(kind);
  if (loader == assetLoaders().end() || !loadRoot(file, doc, root, std::string(kind), errors)) return nullptr;
  Ctx ctx(file, nullptr, errors);
  std::shared_ptr<Asset> a = loader->second(root, ctx);
  return ctx.failed() ? nullptr : a;
}

void checkBuildList(const json& root, Ctx& ctx) {
  ctx.checkKeys(root, "$", {"kind", "scenes"});
  if (!root.contains("scenes") || !root["scenes"].is_array() || root["scenes"].empty()) {
    ctx.fail("$.scenes", "expected a non-empty array of {\"name\", \"file\"}");
    return;
  }
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < root["scenes"].size(); ++i) {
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
    std::ifstream probe(ctx.store->fileFor(f));
    if (!validAssetPath(f) || !probe) ctx.fail(p + ".file", "no scene file '" + f + "' in the asset folder");
  }
}

}  // namespace

// ---- public entry points ----

std::vector<std::unique_ptr<GameObject>> loadSceneFile(const std::string& file, AssetStore& store,
                                                       std::vector<LoadError>& errors) {
  std::vector<std::unique_ptr<GameObject>> roots;
  rapidjson::Document doc;
  json root;
  std::size_t before = errors.size();
  if (!loadRoot(file, doc, root, "scene", errors)) return roots;
  Ctx ctx(file, &store, errors);
  ctx.checkKeys(root, "$", {"kind", "objects"});
  if (!root.contains("objects") || !root["objects"].is_array()) {
    ctx.fail("$.objects", "expected an array of objects");
    return roots;
  }
  for (std::size_t i = 0; i < root["objects"].size(); ++i)
    if (auto go = buildObject(root["objects"][i], "$.objects[" + std::to_string(i) + "]", ctx))
      roots.push_back(std::move(go));
  resolveFields(ctx);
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
  std::unique_ptr<GameObject> go = buildObject(root["root"], "$.root", ctx);
  resolveFields(ctx);
  if (errors.size() != before) return nullptr;
  return go;
}

std::vector<LoadError> checkFile(const std::string& file, AssetStore& store) {
  std::vector<LoadError> errors;
  std::string text;
  rapidjson::Document doc;
  json root;
  if (!readText(file, text, errors) || !parseJson(file, text, doc, root, errors)) return errors;
  if (!root.is_object() || !root.contains("kind") || !root["kind"].is_string()) {
    errors.push_back({file, "$.kind",
                      "expected \"kind\": one of scene, prefab, build, material, mesh, sprite, audio"});
    return errors;
  }
  std::string kind = root["kind"].get<std::string>();
  if (kind == "scene") {
    loadSceneFile(file, store, errors);
  } else if (kind == "prefab") {
    loadPrefabFile(file, store, errors);
  } else if (kind == "build") {
    Ctx ctx(file, &store, errors);
    checkBuildList(root, ctx);
  } else if (assetLoaders().count(kind)) {
    loadAssetFile(file, kind, errors);
  } else {
    errors.push_back({file, "$.kind", "unknown kind '" + kind +
                                          "'; expected one of scene, prefab, build, material, mesh, "
                                          "sprite, audio"});
  }
  return errors;
}

std::vector<SceneEntry> parseBuildList(const std::string& text) {
  std::vector<SceneEntry> out;
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  json scenes = json(&doc)["scenes"];
  for (std::size_t i = 0; i < scenes.size(); ++i)
    out.push_back({static_cast<int>(i), scenes[i]["name"].get<std::string>(), scenes[i]["file"].get<std::string>()});
  return out;
}

// ---- the asset store ----

AssetStore::AssetStore(std::string dir) : dir_(std::move(dir)) {}
AssetStore::~AssetStore() = default;

std::string AssetStore::fileFor(std::string_view path) const {
  return dir_ + "/" + std::string(path) + ".json";
}

GameObject* AssetStore::prefab(std::string_view path, std::vector<LoadError>& errors) {
  if (auto it = prefabs_.find(path); it != prefabs_.end()) return it->second.get();
  std::string key(path);
  if (loadingPrefabs_.count(key)) {
    errors.push_back({fileFor(path), "$", "the prefab contains a copy of itself"});
    return nullptr;
  }
  loadingPrefabs_.insert(key);
  std::unique_ptr<GameObject> go = loadPrefabFile(fileFor(path), *this, errors);
  loadingPrefabs_.erase(key);
  GameObject* raw = go.get();
  prefabs_[key] = std::move(go);  // a failure is remembered too: its errors are told once
  return raw;
}

std::shared_ptr<Asset> AssetStore::asset(std::string_view kind, std::string_view path,
                                         std::vector<LoadError>& errors) {
  std::string key = std::string(kind) + ":" + std::string(path);
  if (auto it = assets_.find(key); it != assets_.end()) return it->second;
  std::shared_ptr<Asset> a = loadAssetFile(fileFor(path), kind, errors);
  if (a) a->path = std::string(path);
  assets_[key] = a;
  return a;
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
      Out out = Out::array();
      for (auto& e : static_cast<const EventList*>(v)->calls)
        out.push_back({{"target", e.target ? e.target->name() : ""}, {"component", e.component}, {"op", e.op}});
      return out;
    }
    case FieldKind::List: {
      Out out = Out::array();
      std::size_t n = codec.size(v);
      for (std::size_t i = 0; i < n; ++i)
        out.push_back(writeValue(*codec.element, codec.at(const_cast<void*>(v), i)));
      return out;
    }
  }
  return nullptr;
}
}  // namespace

std::string dumpFields(const Component& c) {
  Out out = Out::object();
  for (const Field& f : c.type().fields) out[f.name] = writeValue(*f.codec, f.ptr(c));
  return out.dump();
}

}  // namespace bl
