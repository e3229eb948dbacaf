#include "audio/sound_players.hpp"

#include "audio/sound_manager.hpp"

const bl::TypeInfo& SoundPlayers::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<SoundPlayers>("SoundPlayers")
                                       .field("_gSoundManager", &SoundPlayers::_gSoundManager).required()
                                       .needs<SoundManager>()
                                       .field("_gAudioManager", &SoundPlayers::_gAudioManager).required()
                                       .needs<AudioManager>()
                                       .build();
  return info;
}

// At creation, so that the players are there before any first frame of the
// scene (the first car starts the music in its own).
void SoundPlayers::awake() {
  if (!SoundManager::live() && _gSoundManager) bl::instantiate(*_gSoundManager);
  if (!AudioManager::live() && _gAudioManager) bl::instantiate(*_gAudioManager);
}
