/*
 * Connects the platform classes to the core through two separate calls. The first takes no engine:
 * it lists component classes by type and pairs each asset kind's key with the function that reads
 * it. The second builds systems and moves them into the engine it is given, which owns them from
 * then on.
 */
#include "platform/register.hpp"

#include "platform/ads/ads.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/recipe.hpp"
#include "platform/device/device.hpp"
#include "platform/input/pointer.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/material.hpp"
#include "platform/render/model_sprite.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "platform/tween/value_tweens.hpp"

namespace bl {
void registerPlatformTypes() {
  // Classes are passed by type alone; Camera, for one, describes its data fields in
  // Camera::typeInfo().
  registerType<Camera>();
  registerType<Rigidbody>();
  registerType<BoxCollider>();
  registerType<SphereCollider>();
  registerType<CapsuleCollider>();
  registerType<MeshCollider>();
  registerType<PolygonCollider2D>();
  registerType<LineRenderer>();
  registerType<MeshFilter>();
  registerType<MeshRenderer>();
  registerType<ParticleSystem>();
  registerType<Text>();
  registerType<Canvas>();
  registerType<RectLayout>();
  registerType<Image>();
  registerType<Button>();
  registerType<EventTrigger>();
  registerType<Slider>();
  registerType<Animator>();
  registerType<AudioSource>();
  // Asset kinds, in the order `bayline check` names them.
  AssetStore::addKind(Material::kAssetKind, &readMaterialAsset);
  AssetStore::addKind(Mesh::kAssetKind, &readMeshAsset);
  AssetStore::addKind(Sprite::kAssetKind, &readSpriteFile);
  AssetStore::addKind(AudioClip::kAssetKind, &readSoundAsset);
}

// Every call constructs a new set, so calling it twice on one engine hands that engine two of each
// system.
void addStandardSystems(Engine& engine) {
  engine.addSystem(std::make_unique<PhysicsWorld>());
  engine.addSystem(std::make_unique<PointerSystem>());
  engine.addSystem(std::make_unique<UiSystem>());
  engine.addSystem(std::make_unique<ValueTweens>());
  engine.addSystem(std::make_unique<TransformTweens>());
  engine.addSystem(std::make_unique<AudioSystem>());
  engine.addSystem(std::make_unique<DeviceServices>());
  // The only system here that is given the engine when built; the reference points back at its
  // owner.
  engine.addSystem(std::make_unique<ads::AdsServices>(engine));
}

}  // namespace bl
