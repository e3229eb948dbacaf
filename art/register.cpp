/*
 * Registers the game's meshes, then its sprites, then its sounds.
 */
#include "art/art.hpp"

namespace bayline {

void registerArt() {
  registerMeshes();
  registerSprites();
  registerSounds();
}

}  // namespace bayline
