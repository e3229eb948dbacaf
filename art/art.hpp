#pragma once
// The game's procedural art and sound: every mesh, sprite and sound recipe the
// asset files name, registered under its name with its parameter table.

namespace bayline {

// Registers every recipe of art/ (meshes, sprites, sounds); called from the
// game's type registration, again and again without harm.
void registerArt();

void registerMeshes();
void registerSprites();
void registerSounds();

}  // namespace bayline
