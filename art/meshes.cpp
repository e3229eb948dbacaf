// The low-poly meshes of the game: cars, the truck, bays, coins, keys,
// obstacles and scenery. A new kind is a params struct, a function that
// builds it, and one line in registerMeshes.
#include <algorithm>
#include <cmath>

#include "art/art.hpp"
#include "platform/render/mesh_builder.hpp"

namespace bayline {
namespace {

using bl::MeshBuilder;
using bl::MeshData;
using bl::Paint;
using bl::Vec3;

constexpr Paint kTint{1, 1, 1, 1};    // the first material
constexpr Paint kSecond{1, 1, 1, 2};  // the second material
// This paint and those below have 0 in the last field: they belong to neither material and bring
// their own colour.
constexpr Paint kGlass{0.16f, 0.22f, 0.30f, 0};
constexpr Paint kTyre{0.09f, 0.09f, 0.10f, 0};
constexpr Paint kRim{0.75f, 0.76f, 0.78f, 0};
constexpr Paint kLamp{1.0f, 0.93f, 0.60f, 0};
constexpr Paint kTail{0.85f, 0.12f, 0.10f, 0};
constexpr Paint kTrunk{0.45f, 0.30f, 0.18f, 0};
constexpr Paint kDark{0.12f, 0.12f, 0.14f, 0};
constexpr Paint kWhite{0.96f, 0.96f, 0.96f, 0};

// Sizes in world units: the largest real mesh is the 70-unit ground; a few
// hundred leaves room and keeps a mesh from filling the GPU.
constexpr double kMinSize = 0.01, kMaxSize = 500;
// Segments of a round shape: 256 is smooth at any size on screen.
constexpr int kMaxSegments = 256;

struct Sized : bl::RecipeParams {
  Vec3 size{1, 1, 1};
};
struct Car : bl::RecipeParams {
  int model = 1;
  Vec3 size{2, 1, 4};
};
struct Truck : bl::RecipeParams {
  Vec3 size{2.4f, 1.4f, 6};
};
struct Bay : bl::RecipeParams {
  Vec3 size{3.4f, 0.06f, 5};
};
enum class Axis { Y, Z };
struct Cylinder : bl::RecipeParams {
  float radius = 0.5f, height = 1;
  int segments = 16;
  Axis axis = Axis::Y;
};
struct Cone : bl::RecipeParams {
  float radius = 0.6f, height = 1.4f;
};
struct Key : bl::RecipeParams {
  Vec3 size{1, 1, 0.3f};
};
// The recipes that take only a height, each with its own default.
template <int Default>
struct Tall : bl::RecipeParams {
  // Default is an int, so the starting heights are whole numbers. Two aliases with the same number
  // would be one and the same type.
  float height = Default;
};
using Tree = Tall<4>;
using Pine = Tall<5>;
using Cactus = Tall<3>;
struct Building : bl::RecipeParams {
  Vec3 size{6, 10, 6};
};
struct Rock : bl::RecipeParams {
  float radius = 1.5f;
};

}  // namespace
}  // namespace bayline

// The names stand in the order of the enumerators, "y" for Axis::Y and "z" for Axis::Z; a new axis
// needs its name in the same place.
BL_ENUM(bayline::Axis, "y", "z")

namespace bayline {
namespace {

// Takes half the width and half the length, not the full sizes. Wheel centres sit at height r, so
// the tyres touch y = 0. A car 2 wide and 4 long has them at x = ±1 and z = ±1.24.
void wheels(MeshBuilder& b, float halfW, float halfL, float r) {
  for (float x : {-halfW, halfW})
    for (float z : {-halfL * 0.62f, halfL * 0.62f}) {
      b.cylinder({x, r, z}, r, 0.34f, 0, 10, kTyre);
      // The tyre is 0.34 wide, so its outer face is 0.17 from its centre. The rim, 0.02 thick and
      // centred 0.18 out, starts just there and stays visible.
      b.cylinder({x + (x < 0 ? -0.18f : 0.18f), r, z}, r * 0.55f, 0.02f, 0, 8, kRim);
    }
}

MeshData box(const Sized& p) {
  MeshBuilder b;
  b.box({}, p.size, kTint);
  return b.finish();
}

std::vector<Vec3> boxHull(const Sized& p) {
  const Vec3 half = p.size * 0.5f;
  std::vector<Vec3> out;
  // Bits 0, 1 and 2 of i pick the sign of x, y and z, which gives each corner once: i = 5 is (+x,
  // -y, +z).
  for (int i = 0; i < 8; ++i) out.push_back({i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z});
  return out;
}

// Thirteen cars from one recipe: the model number picks the body's shape.
MeshData car(const Car& p) {
  MeshBuilder b;
  const float w = p.size.x, l = p.size.z;
  const float wheel = 0.32f;
  struct Shape {
    // bodyH and cabinH are world units; cabinL and cabinZ are fractions of the car's length and
    // cabinW of its width.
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
  // Model 1 reads row 0 and model 13 row 12. A new car needs a row, and the array size, this clamp
  // and the "model" limit in registerMeshes raised together.
  const Shape& sh = shapes[std::clamp(p.model, 1, 13) - 1];
  // The underside of the body, 0.288 up and just below the wheel centres at 0.32. Model 1 then has
  // its body top at 0.738 and its roof at 1.138.
  const float base = wheel * 0.9f;
  b.box({0, base + sh.bodyH / 2, 0}, {w, sh.bodyH, l}, kTint);
  const float cabinLen = l * sh.cabinL;
  // The front is +z, where the lamps go, so a negative cabinZ sets the cabin back. At length 4,
  // model 1 has a cabin 2 long centred at z = -0.2.
  const float cz = l * sh.cabinZ;
  const float cy = base + sh.bodyH;
  b.box({0, cy + sh.cabinH / 2, cz}, {w * sh.cabinW, sh.cabinH, cabinLen}, kTint);
  // Windows on every side of the cabin.
  b.box({0, cy + sh.cabinH * 0.55f, cz}, {w * sh.cabinW + 0.02f, sh.cabinH * 0.6f, cabinLen * 0.86f}, kGlass);
  // The glass above is wider than the cabin but shorter, so it shows at the sides; this one is
  // longer but narrower, so it shows at front and back. Each stands out by 0.01, without which the
  // cabin would hide it.
  b.box({0, cy + sh.cabinH * 0.55f, cz}, {w * sh.cabinW * 0.9f, sh.cabinH * 0.6f, cabinLen + 0.02f}, kGlass);
  if (sh.spoiler) b.box({0, cy + 0.22f, -l * 0.46f}, {w * 0.9f, 0.06f, 0.3f}, kDark);
  if (sh.roofBar) b.box({0, cy + sh.cabinH + 0.05f, cz}, {w * 0.7f, 0.06f, cabinLen * 0.7f}, kDark);
  // A dark plate lying on the body's top, from 0.10 to 0.46 of the length behind the middle. Model
  // 7 has its cabin set forward by 0.18 to leave room for it.
  if (sh.pickup) b.box({0, cy + 0.02f, -l * 0.28f}, {w * 0.84f, 0.04f, l * 0.36f}, kDark);
  for (float x : {-w * 0.32f, w * 0.32f}) {
    b.box({x, base + sh.bodyH * 0.6f, l / 2}, {0.36f, 0.16f, 0.04f}, kLamp);
    b.box({x, base + sh.bodyH * 0.6f, -l / 2}, {0.36f, 0.14f, 0.04f}, kTail);
  }
  wheels(b, w / 2, l / 2, wheel);
  return b.finish();
}

MeshData truck(const Truck& p) {
  MeshBuilder b;
  const float w = p.size.x, l = p.size.z, wheel = 0.42f;
  const float base = wheel * 0.9f;
  b.box({0, base + 0.35f, 0}, {w * 0.9f, 0.3f, l}, kDark);                   // chassis
  b.box({0, base + 0.95f, l * 0.36f}, {w, 1.0f, l * 0.26f}, kTint);          // cab
  b.box({0, base + 1.2f, l * 0.36f + 0.02f}, {w * 0.92f, 0.4f, l * 0.25f}, kGlass);
  b.box({0, base + 1.05f, -l * 0.14f}, {w, 1.2f, l * 0.68f}, kWhite);         // box
  // Wider than the box by 0.01 on each side but shorter, so the stripe shows on the long sides
  // only.
  b.box({0, base + 1.05f, -l * 0.14f}, {w + 0.02f, 0.16f, l * 0.6f}, kTint);  // stripe
  wheels(b, w / 2, l / 2, wheel);
  // A third axle of bare tyres between the two pairs that wheels() places at ±0.31 of the length.
  b.cylinder({-w / 2, wheel, -l * 0.1f}, wheel, 0.34f, 0, 10, kTyre);
  b.cylinder({w / 2, wheel, -l * 0.1f}, wheel, 0.34f, 0, 10, kTyre);
  return b.finish();
}

// A bay: the surface in the second material, framed in the first (the car's colour).
MeshData bay(const Bay& p) {
  MeshBuilder b;
  const float w = p.size.x, l = p.size.z, t = 0.22f, y = p.size.y;
  // The surface top is at y and the frame's at y + 0.01, so where the two overlap the frame covers
  // the surface instead of sharing a plane with it.
  b.box({0, y / 2, 0}, {w - 2 * t, y, l - t}, kSecond);
  b.box({-w / 2 + t / 2, y / 2 + 0.005f, 0}, {t, y + 0.01f, l}, kTint);
  b.box({w / 2 - t / 2, y / 2 + 0.005f, 0}, {t, y + 0.01f, l}, kTint);
  // The frame has a strip at the +z end only; the -z end stays open.
  b.box({0, y / 2 + 0.005f, l / 2 - t / 2}, {w, y + 0.01f, t}, kTint);
  // A P on the floor.
  b.box({-0.25f, y + 0.005f, 0.2f}, {0.16f, 0.01f, 1.2f}, kTint);
  // The strokes have fixed sizes and do not grow with the bay. The stem runs from z = -0.4 to 0.8
  // with the top of the letter towards +z, and the two bars and the right stroke close the bowl
  // between z = 0.14 and 0.8.
  b.box({0.05f, y + 0.005f, 0.72f}, {0.6f, 0.01f, 0.16f}, kTint);
  b.box({0.05f, y + 0.005f, 0.22f}, {0.6f, 0.01f, 0.16f}, kTint);
  b.box({0.35f, y + 0.005f, 0.47f}, {0.16f, 0.01f, 0.5f}, kTint);
  return b.finish();
}

// Along y a post or a disc lying flat; along z a coin standing on its rim,
// with a raised face.
MeshData cylinder(const Cylinder& p) {
  MeshBuilder b;
  const bool z = p.axis == Axis::Z;
  // The builder numbers its axes 0, 1, 2 for x, y, z.
  b.cylinder({}, p.radius, p.height, z ? 2 : 1, p.segments, kTint);
  // Longer than the coin by 0.04, so the face rises 0.02 on both sides. It stays in the first
  // material, with a warmer tint.
  if (z) b.cylinder({}, p.radius * 0.7f, p.height + 0.04f, 2, p.segments, {1.1f, 1.05f, 0.8f, 1});
  return b.finish();
}

std::vector<Vec3> cylinderHull(const Cylinder& p) {
  // The hull has its own segment count: a cylinder drawn with 3 segments gets 6, or 12 points, and
  // one drawn with 256 gets 64, or 128 points. This bounds the hull's size whatever the mesh looks
  // like.
  const int n = std::clamp(p.segments, 6, 64);
  const bool alongZ = p.axis == Axis::Z;
  std::vector<Vec3> out;
  for (int i = 0; i < n; ++i) {
    float a = 2 * bl::kPi * static_cast<float>(i) / static_cast<float>(n);
    float u = p.radius * std::cos(a), v = p.radius * std::sin(a);
    // One point on each end for every angle, centred on the origin like the drawn cylinder.
    for (float w : {-p.height / 2, p.height / 2}) out.push_back(alongZ ? Vec3{u, v, w} : Vec3{u, w, v});
  }
  return out;
}

MeshData cone(const Cone& p) {
  MeshBuilder b;
  const float r = p.radius, h = p.height;
  b.box({0, 0.05f, 0}, {r * 2.2f, 0.1f, r * 2.2f}, kTint);
  // The last number narrows the top almost to a point; the white band leaves it out and keeps
  // straight sides.
  b.cylinder({0, h / 2, 0}, r, h, 1, 14, kTint, 0.08f);
  b.cylinder({0, h * 0.55f, 0}, r * 0.52f, h * 0.14f, 1, 14, kWhite);
  return b.finish();
}

MeshData key(const Key& p) {
  MeshBuilder b;
  b.cylinder({0, 0.35f, 0}, 0.3f, 0.12f, 2, 12, kTint);
  b.box({0, -0.1f, 0}, {0.12f, 0.7f, 0.1f}, kTint);
  b.box({0.12f, -0.3f, 0}, {0.18f, 0.1f, 0.1f}, kTint);
  b.box({0.12f, -0.15f, 0}, {0.14f, 0.08f, 0.1f}, kTint);
  // Drawn at the default size [1, 1, 0.3]; another size stretches it.
  b.scale({p.size.x, p.size.y, p.size.z / 0.3f});
  return b.finish();
}

MeshData tree(const Tree& p) {
  MeshBuilder b;
  const float h = p.height;
  // Heights follow h but the radii are fixed, so a taller tree is slimmer. The trunk ends at 0.4 h
  // inside the lower crown, which starts at 0.32 h. The upper crown reaches 1.075 h, so a tree of
  // height 4 is 4.3 tall.
  b.cylinder({0, h * 0.2f, 0}, 0.25f, h * 0.4f, 1, 8, kTrunk);
  b.cylinder({0, h * 0.62f, 0}, 1.3f, h * 0.6f, 1, 9, kTint, 0.55f);
  b.cylinder({0, h * 0.95f, 0}, 0.9f, h * 0.25f, 1, 9, kTint, 0.2f);
  return b.finish();
}

MeshData pine(const Pine& p) {
  MeshBuilder b;
  const float h = p.height;
  b.cylinder({0, h * 0.12f, 0}, 0.22f, h * 0.24f, 1, 8, kTrunk);
  // Three tiers centred at 0.35, 0.57 and 0.79 h with radii 1.4, 1.05 and 0.7. Each is 0.3 h high
  // but only 0.22 h above the last, so they overlap by 0.08 h and leave no gap. A fifth tier would
  // have radius 0.
  for (int i = 0; i < 3; ++i)
    b.cylinder({0, h * (0.35f + 0.22f * static_cast<float>(i)), 0}, 1.4f - 0.35f * static_cast<float>(i), h * 0.3f, 1, 9,
               {0.18f, 0.42f, 0.30f, 0}, 0.15f);
  b.cylinder({0, h * 0.9f, 0}, 0.5f, h * 0.12f, 1, 9, kWhite, 0.1f);
  return b.finish();
}

MeshData building(const Building& p) {
  MeshBuilder b;
  const Vec3 s = p.size;
  // The bands below mark the floors, 1.6 apart and 0.02 proud of each wall. A height of 10 gives
  // 10 / 1.6 = 6.25, cut to 6, so five bands from 1.6 to 8; a building lower than 3.2 gets none.
  b.box({0, s.y / 2, 0}, s, kTint);
  // At most a few hundred floors: the height is bounded by the recipe's table.
  for (int floor = 1; floor < static_cast<int>(s.y / 1.6f); ++floor)
    b.box({0, 1.6f * static_cast<float>(floor), 0}, {s.x + 0.04f, 0.5f, s.z + 0.04f}, {0.55f, 0.72f, 0.85f, 0});
  b.box({0, s.y + 0.15f, 0}, {s.x * 0.8f, 0.3f, s.z * 0.8f}, kDark);
  return b.finish();
}

MeshData rock(const Rock& p) {
  MeshBuilder b;
  const float r = p.radius;
  b.cylinder({0, r * 0.35f, 0}, r, r * 0.7f, 1, 7, kTint, 0.6f);
  return b.finish();
}

MeshData cactus(const Cactus& p) {
  MeshBuilder b;
  const float h = p.height;
  const Paint green{0.30f, 0.58f, 0.32f, 0};
  b.cylinder({0, h / 2, 0}, 0.3f, h, 1, 8, green, 0.9f);
  // Each arm is an upright post joined to the trunk by a box that starts inside the trunk and ends
  // at about the post's centre. Only the heights follow h; the arms' reach is fixed.
  b.cylinder({0.55f, h * 0.55f, 0}, 0.2f, h * 0.35f, 1, 8, green);
  b.box({0.3f, h * 0.4f, 0}, {0.5f, 0.3f, 0.3f}, green);
  b.cylinder({-0.5f, h * 0.65f, 0}, 0.18f, h * 0.3f, 1, 8, green);
  b.box({-0.28f, h * 0.52f, 0}, {0.45f, 0.26f, 0.28f}, green);
  return b.finish();
}

template <class P>
bl::RecipeTable<P> mesh(const char* name) {
  // Ties the table to the mesh asset kind; P must be the struct that the recipe's builder takes.
  return bl::RecipeTable<P>(bl::Mesh::kAssetKind, name);
}

template <class P>
bl::RecipeTable<P> tall(const char* name) {
  return mesh<P>(name).param("height", &P::height, kMinSize, kMaxSize);
}

}  // namespace

void registerMeshes() {
  using bl::addMeshRecipe;
  // Box and cylinder also pass a hull function; the other recipes pass only their builder. A
  // change to either shape must be made in its hull as well.
  addMeshRecipe(mesh<Sized>("box").param("size", &Sized::size, kMinSize, kMaxSize), &box, &boxHull);
  addMeshRecipe(mesh<Car>("car").param("model", &Car::model, 1, 13).param("size", &Car::size, kMinSize, kMaxSize), &car);
  addMeshRecipe(mesh<Truck>("truck").param("size", &Truck::size, kMinSize, kMaxSize), &truck);
  addMeshRecipe(mesh<Bay>("bay").param("size", &Bay::size, kMinSize, kMaxSize), &bay);
  addMeshRecipe(mesh<Cylinder>("cylinder")
                    .param("radius", &Cylinder::radius, kMinSize, kMaxSize)
                    .param("height", &Cylinder::height, kMinSize, kMaxSize)
                    .param("segments", &Cylinder::segments, 3, kMaxSegments)
                    .param("axis", &Cylinder::axis),
                &cylinder, &cylinderHull);
  addMeshRecipe(mesh<Cone>("cone").param("radius", &Cone::radius, kMinSize, kMaxSize).param("height", &Cone::height, kMinSize, kMaxSize),
                &cone);
  addMeshRecipe(mesh<Key>("key").param("size", &Key::size, kMinSize, kMaxSize), &key);
  addMeshRecipe(tall<Tree>("tree"), &tree);
  addMeshRecipe(tall<Pine>("pine"), &pine);
  addMeshRecipe(mesh<Building>("building").param("size", &Building::size, kMinSize, kMaxSize), &building);
  addMeshRecipe(mesh<Rock>("rock").param("radius", &Rock::radius, kMinSize, kMaxSize), &rock);
  addMeshRecipe(tall<Cactus>("cactus"), &cactus);
}

}  // namespace bayline
