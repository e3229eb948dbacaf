#include "platform/render/mesh_builder.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/recipe.hpp"

namespace bl {
namespace {

struct Paint {
  float r, g, b, slot;
};
constexpr Paint kTint{1, 1, 1, 1};       // the first material
constexpr Paint kSecond{1, 1, 1, 2};     // the second material
constexpr Paint kGlass{0.16f, 0.22f, 0.30f, 0};
constexpr Paint kTyre{0.09f, 0.09f, 0.10f, 0};
constexpr Paint kRim{0.75f, 0.76f, 0.78f, 0};
constexpr Paint kLamp{1.0f, 0.93f, 0.60f, 0};
constexpr Paint kTail{0.85f, 0.12f, 0.10f, 0};
constexpr Paint kTrunk{0.45f, 0.30f, 0.18f, 0};
constexpr Paint kDark{0.12f, 0.12f, 0.14f, 0};
constexpr Paint kWhite{0.96f, 0.96f, 0.96f, 0};

class Builder {
 public:
  // Faces point away from the centre of the shape being built, whatever the
  // order of their corners.
  void tri(Vec3 a, Vec3 b, Vec3 c, Paint p) {
    Vec3 n = cross(b - a, c - a).normalized();
    if (dot(n, (a + b + c) / 3 - centre_) < 0) {
      std::swap(b, c);
      n = -n;
    }
    for (Vec3 v : {a, b, c}) out.vertices.push_back({v, n, p.r, p.g, p.b, p.slot});
  }
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Paint p) {
    tri(a, b, c, p);
    tri(a, c, d, p);
  }
  // An axis-aligned box from its centre and size.
  void box(Vec3 c, Vec3 s, Paint p) {
    centre_ = c;
    Vec3 h = s * 0.5f;
    Vec3 v[8];
    for (int i = 0; i < 8; ++i) v[i] = c + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
    quad(v[0], v[2], v[3], v[1], p);  // bottom faces down
    quad(v[4], v[5], v[7], v[6], p);  // top... order below keeps every face outward
    quad(v[0], v[1], v[5], v[4], p);
    quad(v[2], v[6], v[7], v[3], p);
    quad(v[0], v[4], v[6], v[2], p);
    quad(v[1], v[3], v[7], v[5], p);
  }
  // A prism of `n` sides around an axis (0 x, 1 y, 2 z), from `a` to `b` along it.
  void cylinder(Vec3 centre, float r, float len, int axis, int n, Paint p, float topScale = 1) {
    auto at = [&](float ang, float along, float rad) {
      float u = std::cos(ang) * rad, w = std::sin(ang) * rad;
      Vec3 off = axis == 0 ? Vec3{along, u, w} : axis == 1 ? Vec3{u, along, w} : Vec3{u, w, along};
      return centre + off;
    };
    const float h = len / 2;
    centre_ = centre;
    for (int i = 0; i < n; ++i) {
      float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
      float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
      Vec3 b0 = at(a0, -h, r), b1 = at(a1, -h, r), t0 = at(a0, h, r * topScale), t1 = at(a1, h, r * topScale);
      if (axis == 1) {
        quad(b0, t0, t1, b1, p);
        tri(at(0, h, 0), t1, t0, p);
        tri(at(0, -h, 0), b0, b1, p);
      } else {
        quad(b0, b1, t1, t0, p);
        tri(at(0, h, 0), t0, t1, p);
        tri(at(0, -h, 0), b1, b0, p);
      }
    }
  }
  void finish() {
    if (out.vertices.empty()) return;
    out.min = out.max = out.vertices[0].position;
    for (auto& v : out.vertices) {
      out.min = {std::min(out.min.x, v.position.x), std::min(out.min.y, v.position.y), std::min(out.min.z, v.position.z)};
      out.max = {std::max(out.max.x, v.position.x), std::max(out.max.y, v.position.y), std::max(out.max.z, v.position.z)};
    }
  }
  MeshData out;

 private:
  Vec3 centre_{};
};

void wheels(Builder& b, float halfW, float halfL, float r) {
  for (float x : {-halfW, halfW})
    for (float z : {-halfL * 0.62f, halfL * 0.62f}) {
      b.cylinder({x, r, z}, r, 0.34f, 0, 10, kTyre);
      b.cylinder({x + (x < 0 ? -0.18f : 0.18f), r, z}, r * 0.55f, 0.02f, 0, 8, kRim);
    }
}

// Thirteen cars from one recipe: the model number picks the body's shape.
void car(Builder& b, int model, Vec3 s) {
  const float w = s.x, l = s.z;
  const float wheel = 0.32f;
  struct Shape {
    float bodyH, cabinH, cabinL, cabinZ, cabinW;
    bool spoiler, roofBar, pickup;
  };
  static const Shape shapes[13] = {
      {0.45f, 0.40f, 0.50f, -0.05f, 0.86f, false, false, false},  // hatch
      {0.40f, 0.32f, 0.42f, -0.10f, 0.84f, true, false, false},   // sports
      {0.50f, 0.45f, 0.62f, -0.10f, 0.88f, false, true, false},   // estate
      {0.55f, 0.50f, 0.45f, -0.02f, 0.90f, false, false, false},  // city
      {0.38f, 0.28f, 0.36f, -0.16f, 0.80f, true, false, false},   // racer
      {0.50f, 0.55f, 0.72f, 0.00f, 0.92f, false, true, false},    // van
      {0.48f, 0.40f, 0.40f, 0.18f, 0.88f, false, false, true},    // pickup
      {0.44f, 0.36f, 0.52f, -0.04f, 0.86f, false, false, false},  // saloon
      {0.60f, 0.45f, 0.55f, -0.06f, 0.92f, false, true, false},   // jeep
      {0.42f, 0.30f, 0.44f, -0.12f, 0.82f, true, true, false},    // coupe
      {0.52f, 0.48f, 0.40f, 0.05f, 0.90f, false, false, false},   // mini
      {0.46f, 0.38f, 0.58f, -0.08f, 0.86f, false, false, false},  // limo
      {0.50f, 0.42f, 0.46f, 0.10f, 0.88f, true, false, true},     // rally truck
  };
  const Shape& sh = shapes[std::clamp(model, 1, 13) - 1];
  const float base = wheel * 0.9f;
  b.box({0, base + sh.bodyH / 2, 0}, {w, sh.bodyH, l}, kTint);
  const float cabinLen = l * sh.cabinL;
  const float cz = l * sh.cabinZ;
  const float cy = base + sh.bodyH;
  b.box({0, cy + sh.cabinH / 2, cz}, {w * sh.cabinW, sh.cabinH, cabinLen}, kTint);
  // Windows on every side of the cabin.
  b.box({0, cy + sh.cabinH * 0.55f, cz}, {w * sh.cabinW + 0.02f, sh.cabinH * 0.6f, cabinLen * 0.86f}, kGlass);
  b.box({0, cy + sh.cabinH * 0.55f, cz}, {w * sh.cabinW * 0.9f, sh.cabinH * 0.6f, cabinLen + 0.02f}, kGlass);
  if (sh.spoiler) b.box({0, cy + 0.22f, -l * 0.46f}, {w * 0.9f, 0.06f, 0.3f}, kDark);
  if (sh.roofBar) b.box({0, cy + sh.cabinH + 0.05f, cz}, {w * 0.7f, 0.06f, cabinLen * 0.7f}, kDark);
  if (sh.pickup) b.box({0, cy + 0.02f, -l * 0.28f}, {w * 0.84f, 0.04f, l * 0.36f}, kDark);
  for (float x : {-w * 0.32f, w * 0.32f}) {
    b.box({x, base + sh.bodyH * 0.6f, l / 2}, {0.36f, 0.16f, 0.04f}, kLamp);
    b.box({x, base + sh.bodyH * 0.6f, -l / 2}, {0.36f, 0.14f, 0.04f}, kTail);
  }
  wheels(b, w / 2, l / 2, wheel);
}

void truck(Builder& b, Vec3 s) {
  const float w = s.x, l = s.z, wheel = 0.42f;
  const float base = wheel * 0.9f;
  b.box({0, base + 0.35f, 0}, {w * 0.9f, 0.3f, l}, kDark);                        // chassis
  b.box({0, base + 0.95f, l * 0.36f}, {w, 1.0f, l * 0.26f}, kTint);               // cab
  b.box({0, base + 1.2f, l * 0.36f + 0.02f}, {w * 0.92f, 0.4f, l * 0.25f}, kGlass);
  b.box({0, base + 1.05f, -l * 0.14f}, {w, 1.2f, l * 0.68f}, kWhite);              // box
  b.box({0, base + 1.05f, -l * 0.14f}, {w + 0.02f, 0.16f, l * 0.6f}, kTint);       // stripe
  wheels(b, w / 2, l / 2, wheel);
  b.cylinder({-w / 2, wheel, -l * 0.1f}, wheel, 0.34f, 0, 10, kTyre);
  b.cylinder({w / 2, wheel, -l * 0.1f}, wheel, 0.34f, 0, 10, kTyre);
}

// A bay: the surface in the second material, framed in the first (the car's colour).
void bay(Builder& b, Vec3 s) {
  const float w = s.x, l = s.z, t = 0.22f, y = s.y;
  b.box({0, y / 2, 0}, {w - 2 * t, y, l - t}, kSecond);
  b.box({-w / 2 + t / 2, y / 2 + 0.005f, 0}, {t, y + 0.01f, l}, kTint);
  b.box({w / 2 - t / 2, y / 2 + 0.005f, 0}, {t, y + 0.01f, l}, kTint);
  b.box({0, y / 2 + 0.005f, l / 2 - t / 2}, {w, y + 0.01f, t}, kTint);
  // A P on the floor.
  b.box({-0.25f, y + 0.005f, 0.2f}, {0.16f, 0.01f, 1.2f}, kTint);
  b.box({0.05f, y + 0.005f, 0.72f}, {0.6f, 0.01f, 0.16f}, kTint);
  b.box({0.05f, y + 0.005f, 0.22f}, {0.6f, 0.01f, 0.16f}, kTint);
  b.box({0.35f, y + 0.005f, 0.47f}, {0.16f, 0.01f, 0.5f}, kTint);
}

}  // namespace

namespace {
// Sizes in world units: the largest real mesh is the 70-unit ground; a few
// hundred leaves room and keeps a mesh from filling the GPU.
constexpr double kMinSize = 0.01, kMaxSize = 500;
// Segments of a round shape: 256 is smooth at any size on screen.
constexpr int kMaxSegments = 256;

RecipeInfo meshRecipe(std::string name, std::vector<RecipeParam> params) {
  return {Mesh::kAssetKind, std::move(name), std::move(params)};
}
}  // namespace

void registerMeshRecipes() {
  using P = RecipeParam;
  auto size = [](Vec3 def) { return P::vec3("size", def, kMinSize, kMaxSize); };
  auto length = [](const char* n, double def) { return P::number(n, def, kMinSize, kMaxSize); };
  for (RecipeInfo r : {
           meshRecipe("box", {size({1, 1, 1})}),
           meshRecipe("car", {P::integer("model", 1, 1, 13), size({2, 1, 4})}),
           meshRecipe("truck", {size({2.4f, 1.4f, 6})}),
           meshRecipe("bay", {size({3.4f, 0.06f, 5})}),
           meshRecipe("cylinder", {length("radius", 0.5), length("height", 1), P::integer("segments", 16, 3, kMaxSegments),
                                   P::choice("axis", {"y", "z"})}),
           meshRecipe("cone", {length("radius", 0.6), length("height", 1.4)}),
           meshRecipe("key", {size({1, 1, 0.3f})}),
           meshRecipe("tree", {length("height", 4)}),
           meshRecipe("pine", {length("height", 5)}),
           meshRecipe("building", {size({6, 10, 6})}),
           meshRecipe("rock", {length("radius", 1.5)}),
           meshRecipe("cactus", {length("height", 3)}),
       })
    RecipeBook::add(std::move(r));
}

MeshData buildMesh(const std::string& recipe, const std::string& paramsJson) {
  static const bool registered = (registerMeshRecipes(), true);
  (void)registered;
  // Typed values inside their ranges, whatever the text says; a recipe the
  // book does not know (only code can make one) is a unit box.
  const bool known = RecipeBook::find(Mesh::kAssetKind, recipe) != nullptr;
  const RecipeValues p = recipeValues(Mesh::kAssetKind, known ? recipe : "box", paramsJson);
  auto f = [&](const char* n) { return static_cast<float>(p.number(n)); };
  Builder b;
  if (recipe == "car") {
    car(b, p.integer("model"), p.vec3("size"));
  } else if (recipe == "truck") {
    truck(b, p.vec3("size"));
  } else if (recipe == "bay") {
    bay(b, p.vec3("size"));
  } else if (recipe == "cylinder") {
    const bool z = p.choice("axis") == "z";
    const int n = p.integer("segments");
    b.cylinder({}, f("radius"), f("height"), z ? 2 : 1, n, kTint);
    if (z) b.cylinder({}, f("radius") * 0.7f, f("height") + 0.04f, 2, n, {1.1f, 1.05f, 0.8f, 1});
  } else if (recipe == "cone") {
    const float r = f("radius"), h = f("height");
    b.box({0, 0.05f, 0}, {r * 2.2f, 0.1f, r * 2.2f}, kTint);
    b.cylinder({0, h / 2, 0}, r, h, 1, 14, kTint, 0.08f);
    b.cylinder({0, h * 0.55f, 0}, r * 0.52f, h * 0.14f, 1, 14, kWhite);
  } else if (recipe == "key") {
    b.cylinder({0, 0.35f, 0}, 0.3f, 0.12f, 2, 12, kTint);
    b.box({0, -0.1f, 0}, {0.12f, 0.7f, 0.1f}, kTint);
    b.box({0.12f, -0.3f, 0}, {0.18f, 0.1f, 0.1f}, kTint);
    b.box({0.12f, -0.15f, 0}, {0.14f, 0.08f, 0.1f}, kTint);
    // Drawn at the default size [1, 1, 0.3]; another size stretches it.
    const Vec3 s = p.vec3("size");
    const Vec3 k{s.x, s.y, s.z / 0.3f};
    for (auto& v : b.out.vertices) {
      v.position = {v.position.x * k.x, v.position.y * k.y, v.position.z * k.z};
      v.normal = Vec3{v.normal.x / k.x, v.normal.y / k.y, v.normal.z / k.z}.normalized();
    }
  } else if (recipe == "tree") {
    const float h = f("height");
    b.cylinder({0, h * 0.2f, 0}, 0.25f, h * 0.4f, 1, 8, kTrunk);
    b.cylinder({0, h * 0.62f, 0}, 1.3f, h * 0.6f, 1, 9, kTint, 0.55f);
    b.cylinder({0, h * 0.95f, 0}, 0.9f, h * 0.25f, 1, 9, kTint, 0.2f);
  } else if (recipe == "pine") {
    const float h = f("height");
    b.cylinder({0, h * 0.12f, 0}, 0.22f, h * 0.24f, 1, 8, kTrunk);
    for (int i = 0; i < 3; ++i)
      b.cylinder({0, h * (0.35f + 0.22f * static_cast<float>(i)), 0}, 1.4f - 0.35f * static_cast<float>(i), h * 0.3f, 1, 9,
                 {0.18f, 0.42f, 0.30f, 0}, 0.15f);
    b.cylinder({0, h * 0.9f, 0}, 0.5f, h * 0.12f, 1, 9, kWhite, 0.1f);
  } else if (recipe == "building") {
    Vec3 s = p.vec3("size");
    b.box({0, s.y / 2, 0}, s, kTint);
    // At most a few hundred floors: the height is bounded by the recipe's table.
    for (int floor = 1; floor < static_cast<int>(s.y / 1.6f); ++floor)
      b.box({0, 1.6f * static_cast<float>(floor), 0}, {s.x + 0.04f, 0.5f, s.z + 0.04f}, {0.55f, 0.72f, 0.85f, 0});
    b.box({0, s.y + 0.15f, 0}, {s.x * 0.8f, 0.3f, s.z * 0.8f}, kDark);
  } else if (recipe == "rock") {
    const float r = f("radius");
    b.cylinder({0, r * 0.35f, 0}, r, r * 0.7f, 1, 7, kTint, 0.6f);
  } else if (recipe == "cactus") {
    const float h = f("height");
    Paint green{0.30f, 0.58f, 0.32f, 0};
    b.cylinder({0, h / 2, 0}, 0.3f, h, 1, 8, green, 0.9f);
    b.cylinder({0.55f, h * 0.55f, 0}, 0.2f, h * 0.35f, 1, 8, green);
    b.box({0.3f, h * 0.4f, 0}, {0.5f, 0.3f, 0.3f}, green);
    b.cylinder({-0.5f, h * 0.65f, 0}, 0.18f, h * 0.3f, 1, 8, green);
    b.box({-0.28f, h * 0.52f, 0}, {0.45f, 0.26f, 0.28f}, green);
  } else {  // "box", and what only code can make
    b.box({}, p.vec3("size"), kTint);
  }
  b.finish();
  return b.out;
}

}  // namespace bl
