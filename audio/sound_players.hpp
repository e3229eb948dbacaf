#pragma once
// Brings the two sound players into a scene once per run. The gameplay scene
// is loaded again for every attempt; a player placed in it directly would be
// created again each time, and a later SoundManager survives loads as well
// (nothing plays through it), so every retry would leave one more behind.
// This creates each player from its template only while none is alive.
#include "platform/core/engine.hpp"

class SoundPlayers : public bl::Component {
  BL_COMPONENT(SoundPlayers)
 public:
  // Designer-set: the templates of the players.
  bl::Ref<bl::GameObject> _gSoundManager;
  bl::Ref<bl::GameObject> _gAudioManager;

  void awake() override;
};
