/*
 * Holds the behaviour behind the drawable components: width curves, line points, per-renderer
 * material copies and the particle clock. No drawing happens here; the components only keep state.
 * Particle playback is not stepped each frame but worked out from the engine time stored by
 * play(). The typeInfo() functions at the end bind field names to members.
 */
#include "platform/render/renderers.hpp"

#include <algorithm>

namespace bl {

void AnimationCurve::addKey(float time, float value) {
  // Inserting before the first later key keeps the keys sorted, as evaluate() needs; a key with an
  // equal time goes after those already there.
  auto at = std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return k.time > time; });
  keys.insert(at, {time, value});
}

float AnimationCurve::evaluate(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      // The first key at or after t closes the segment. Keys (0,2) and (1,4) at t = 0.25 give 2 +
      // 2 * 0.25 = 2.5. Outside the keys the end values hold.
      const Keyframe &a = keys[i - 1], &b = keys[i];
      float span = b.time - a.time;
      return span <= 0 ? b.value : a.value + (b.value - a.value) * (t - a.time) / span;
    }
  return keys.back().value;
}

void LineRenderer::setPosition(int i, Vec3 p) {
  if (i >= 0 && i < positionCount()) positions[static_cast<std::size_t>(i)] = p;
}

Vec3 LineRenderer::getPosition(int i) const {
  return i >= 0 && i < positionCount() ? positions[static_cast<std::size_t>(i)] : Vec3{};
}

// Replaces the whole curve with a straight one, so keys in between are lost; only the other end's
// width is kept.
void LineRenderer::setStartWidth(float w) { width_ = AnimationCurve{{{0, w}, {1, endWidth()}}}; }
void LineRenderer::setEndWidth(float w) { width_ = AnimationCurve{{{0, startWidth()}, {1, w}}}; }

std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
  if (!ownCopies_) {
    // The clones replace the entries in this renderer's own list, and null slots stay null. This
    // happens once, so a material put in the list later is not cloned.
    for (auto& m : sharedMaterials)
      if (m) m = m->clone();
    ownCopies_ = true;
  }
  return sharedMaterials;
}

void ParticleSystem::play() {
  // Calling this while the effect runs restarts its clock and counts as another play.
  startedAt_ = Engine::current().time();
  ++played_;
}

// Any negative start means stopped, since 0 is a valid start time.
void ParticleSystem::stop() { startedAt_ = -1; }

bool ParticleSystem::isPlaying() const {
  if (startedAt_ < 0 || !const_cast<ParticleSystem*>(this)->isActiveAndEnabled()) return false;
  // The end is exclusive: started at 2 with a duration of 1, it plays until just before 3. Looping
  // ignores the duration.
  return looping || Engine::current().time() - startedAt_ < duration;
}

const TypeInfo& LineRenderer::typeInfo() {
  static const TypeInfo info = TypeBuilder<LineRenderer>("LineRenderer")
                                   .field("material", &LineRenderer::material)
                                   .field("positions", &LineRenderer::positions)
                                   .field("alignment", &LineRenderer::alignment)
                                   .build();
  return info;
}

const TypeInfo& MeshFilter::typeInfo() {
  static const TypeInfo info = TypeBuilder<MeshFilter>("MeshFilter").field("mesh", &MeshFilter::mesh).build();
  return info;
}

const TypeInfo& MeshRenderer::typeInfo() {
  // The field is called "materials" but fills the shared list, so loading makes no copies.
  static const TypeInfo info =
      TypeBuilder<MeshRenderer>("MeshRenderer").field("materials", &MeshRenderer::sharedMaterials).build();
  return info;
}

const TypeInfo& ParticleSystem::typeInfo() {
  static const TypeInfo info = TypeBuilder<ParticleSystem>("ParticleSystem")
                                   .field("effect", &ParticleSystem::effect)
                                   .field("color", &ParticleSystem::color)
                                   .field("playOnAwake", &ParticleSystem::playOnAwake)
                                   .field("looping", &ParticleSystem::looping)
                                   .field("duration", &ParticleSystem::duration)
                                   .build();
  return info;
}

}  // namespace bl
