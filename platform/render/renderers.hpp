#pragma once
// What the renderer draws, as data the game sets: line renderers, meshes with
// their materials, and particle systems. The window player draws them; headless
// runs only keep the data.
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/recipe.hpp"
#include "platform/render/material.hpp"

namespace bl {

struct Keyframe {
  float time = 0;
  float value = 0;
};

// A curve of keys, evaluated linearly between them.
struct AnimationCurve {
  std::vector<Keyframe> keys;
  void addKey(float time, float value);
  float evaluate(float t) const;
};

// Ground: the line lies flat on the ground (y = 0), as path lines seen from
// above do. View: it is drawn through its points facing the camera, for a
// line seen from the side.
enum class LineAlignment { Ground, View };

class LineRenderer : public Component {
  BL_COMPONENT(LineRenderer)
 public:
  std::shared_ptr<Material> material;
  std::vector<Vec3> positions;  // world space
  LineAlignment alignment = LineAlignment::Ground;

  int positionCount() const { return static_cast<int>(positions.size()); }
  void setPositionCount(int n) { positions.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }
  void setPosition(int i, Vec3 p);
  Vec3 getPosition(int i) const;

  // The width along the line (0 at its start, 1 at its end).
  const AnimationCurve& widthCurve() const { return width_; }
  void setWidthCurve(const AnimationCurve& c) { width_ = c; }
  float startWidth() const { return width_.evaluate(0); }
  float endWidth() const { return width_.evaluate(1); }
  void setStartWidth(float w);
  void setEndWidth(float w);

 private:
  AnimationCurve width_{{{0, 1}, {1, 1}}};
};

class MeshFilter : public Component {
  BL_COMPONENT(MeshFilter)
 public:
  std::shared_ptr<Mesh> mesh;
};

class MeshRenderer : public Component {
  BL_COMPONENT(MeshRenderer)
 public:
  std::vector<std::shared_ptr<Material>> sharedMaterials;
  // This renderer's own copies of its materials, made on first use: changing
  // one changes no other renderer.
  std::vector<std::shared_ptr<Material>>& materials();
  Material* material() { return materials().empty() ? nullptr : materials()[0].get(); }

 private:
  bool ownCopies_ = false;
};

class ParticleSystem : public Component {
  BL_COMPONENT(ParticleSystem)
 public:
  std::string effect = "burst";  // which of the renderer's effects it shows
  Color color = Color::white();
  bool playOnAwake = true;
  bool looping = false;
  float duration = 1;

  void play();
  void stop();
  bool isPlaying() const;
  int timesPlayed() const { return played_; }
  double startedAtTime() const { return startedAt_; }
  void onEnable() override {
    if (playOnAwake) play();
  }

 private:
  double startedAt_ = -1;
  int played_ = 0;
};

}  // namespace bl

BL_ENUM(bl::LineAlignment, "Ground", "View")
