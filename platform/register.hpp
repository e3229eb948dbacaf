#pragma once
// What the engine layer offers, made known to an engine and to data files.
// The core (platform/core/) creates no systems and knows no asset kinds of its
// own: front ends call these, and a new system or asset kind is added here.
namespace bl {

class Engine;

// Makes the engine's own component classes and asset kinds (materials, mesh,
// sprite and sound recipes) known to data files.
void registerPlatformTypes();

// The systems every game session runs, in their order within each moment of
// the frame: physics, pointer, interface (after the pointer: it may take the
// press), value tweens, transform tweens, sound (silent until a front end gives it a
// backend), device services (a recorder until a front end gives another), ads
// services (the simulated network, in the mode of bl::ads::setMode; its events
// come out at the tweening moment, after the tweens).
// Rendering is added by the front ends that draw.
void addStandardSystems(Engine& engine);

}  // namespace bl
