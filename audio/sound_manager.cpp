/*
 * Starts, stops and scales the game's sounds through two independent players. SoundManager::awake
 * gathers the child sources and the music tracks' designed volumes, and the later stops and volume
 * changes work from those two lists. Level music moves between two states: playLevelMusic sets it
 * to full gain, stopAllButMusic lowers it under a page, and the next playLevelMusic raises it
 * again. AudioManager instead layers clips on one source and keeps its own clock of when the last
 * of them ends.
 */
#include "audio/sound_manager.hpp"

#include "progress/static_variables.hpp"

#include <algorithm>

#include "platform/audio/audio.hpp"

bl::Ref<SoundManager> SoundManager::_instance;
bl::Ref<AudioManager> AudioManager::instance;

// ---- SoundManager ----

const bl::TypeInfo& SoundManager::typeInfo() {
  // Sound_Pick, Sound_Draw, Sound_Purchase and Music_Themes are not marked required: play and
  // playOver skip a source that is not set, and trackOf falls back when a theme has no track.
  static const bl::TypeInfo info = bl::TypeBuilder<SoundManager>("SoundManager")
                                       .field("Sound_LC", &SoundManager::Sound_LC).required()
                                       .field("Sound_LC_Claps", &SoundManager::Sound_LC_Claps).required()
                                       .field("Sound_LF", &SoundManager::Sound_LF).required()
                                       .field("Sound_Coin", &SoundManager::Sound_Coin).required()
                                       .field("Sound_Crash", &SoundManager::Sound_Crash).required()
                                       .field("Sound_Button", &SoundManager::Sound_Button).required()
                                       .field("Sound_Pick", &SoundManager::Sound_Pick)
                                       .field("Sound_Draw", &SoundManager::Sound_Draw)
                                       .field("Sound_Purchase", &SoundManager::Sound_Purchase)
                                       .field("Sound_Parked", &SoundManager::Sound_Parked).required()
                                       .field("Sound_MagicCardsEntry", &SoundManager::Sound_MagicCardsEntry).required()
                                       .field("Sound_PlayBG", &SoundManager::Sound_PlayBG).required()
                                       .field("Sound_MagicPageBG", &SoundManager::Sound_MagicPageBG).required()
                                       .field("Sound_GiftOpen", &SoundManager::Sound_GiftOpen).required()
                                       .field("Audio_Fail", &SoundManager::Audio_Fail).required()
                                       .field("Audio_Crash", &SoundManager::Audio_Crash).required()
                                       .field("Audio_Parked", &SoundManager::Audio_Parked).required()
                                       .field("Music_Themes", &SoundManager::Music_Themes)
                                       .op("Play_CrashSound", &SoundManager::Play_CrashSound)
                                       .op("Play_FailSound", &SoundManager::Play_FailSound)
                                       .op("Play_ParkedSound", &SoundManager::Play_ParkedSound)
                                       .op("StopAllSounds", &SoundManager::StopAllSounds)
                                       .build();
  return info;
}

void SoundManager::awake() {
  const bool first = bl::keepFirstInstance(_instance, this);
  bl::dontDestroyOnLoad(gameObject());  // a later player too, though nothing plays through it
  // Looks at direct children only, and a child without an AudioSource adds no entry. A source
  // placed deeper would not be reached by StopAllSounds or stopAllButMusic.
  for (std::size_t k = 0; k < transform().childCount(); ++k)
    if (auto* source = transform().child(k)->gameObject().getComponent<bl::AudioSource>())
      mlist_Sounds.emplace_back(source);
  // Before any track plays (its source wakes after this player).
  for (bl::AudioSource* track : {Sound_PlayBG.get(), Sound_MagicPageBG.get()})
    if (track) music_.push_back({track, track->volume});
  // Must follow the loop above, which records the unscaled volumes. Recording them after this call
  // would build the music level into the designed volume and apply it twice.
  applyMusicLevel();
  if (!first) return;
  // Made ahead, once there is a sound device: the track of the level the
  // player goes to (its first frame would otherwise make it), then every
  // effect. Other themes' tracks are made when a level before them starts.
  std::vector<std::shared_ptr<bl::AudioClip>> ahead{
      trackOf(static_cast<int>(StaticVariables::themeOf(StaticVariables::_iSelectedLevel())))};
  // Sound_PlayBG is left out because trackOf has already chosen the clip it will play for the
  // selected level.
  for (auto& source : mlist_Sounds)
    if (source && source != Sound_PlayBG) ahead.push_back(source->clip);
  // These clips are put on their sources only when playRandom picks them, so the loop over the
  // sources would miss them.
  for (const auto* list : {&Audio_Fail, &Audio_Crash, &Audio_Parked}) ahead.insert(ahead.end(), list->begin(), list->end());
  if (auto* audio = bl::Engine::current().system<bl::AudioSystem>()) audio->synthesizeAhead(ahead);
}

std::shared_ptr<bl::AudioClip> SoundManager::trackOf(int theme) const {
  // With four entries, theme 2 gives Music_Themes[2]; -1, 4 or an empty entry gives the clip on
  // Sound_PlayBG, or null if that source is not set.
  if (theme >= 0 && static_cast<std::size_t>(theme) < Music_Themes.size() && Music_Themes[static_cast<std::size_t>(theme)])
    return Music_Themes[static_cast<std::size_t>(theme)];
  return Sound_PlayBG ? Sound_PlayBG->clip : nullptr;
}

void SoundManager::makeTrackAhead(int theme) {
  if (SoundManager* player = live())
    if (auto* audio = bl::Engine::current().system<bl::AudioSystem>(); audio && player->trackOf(theme))
      audio->synthesizeAhead({player->trackOf(theme)});
}

// Computes each volume from the designed one, not from the current one, so repeated calls do not
// compound. A level track designed at 0.8 with the music level at 0.5 plays at 0.4, and under a
// page at 0.8 * 0.5 * 0.35 = 0.14; the other track takes no page gain.
void SoundManager::applyMusicLevel() {
  const float level = StaticVariables::_fMusicStatus();
  for (Music& m : music_)
    if (m.source)  // a track playing now too
      m.source->setVolume(m.designed * level * (m.source == Sound_PlayBG ? levelTrackGain_ : 1.0f));
}

void SoundManager::playLevelMusic(int theme) {
  SoundManager* player = live();
  bl::AudioSource* track = player ? player->Sound_PlayBG.get() : nullptr;
  if (!track) return;
  const std::shared_ptr<bl::AudioClip> clip = player->trackOf(theme);
  // Decided before anything is stopped or assigned: StopAllSounds would end the playback tested
  // here, and setting the clip first would make the comparison true for every theme.
  const bool goesOn = track->clip == clip && track->isPlaying();
  if (goesOn) {
    player->stopAllButMusic();
  } else {
    player->StopAllSounds();
    track->clip = clip;
  }
  // Undoes the page gain, which stopAllButMusic has just set if the track goes on, or which may
  // remain from an earlier page. It comes before play, so a new track starts at its full level.
  player->levelTrackGain_ = 1;
  player->applyMusicLevel();
  if (!goesOn) track->play();
}

void SoundManager::stopAllButMusic() {
  for (auto& source : mlist_Sounds)
    if (source && source != Sound_PlayBG) source->stop();
  // A second page opened over the first finds the gain already lowered and leaves the volumes
  // alone.
  if (levelTrackGain_ != kUnderPage) {
    levelTrackGain_ = kUnderPage;
    applyMusicLevel();
  }
}

// The index must stay below the list's size, so this relies on range leaving out its upper bound:
// three clips give 0, 1 or 2. The chosen clip stays on the source afterwards.
void SoundManager::playRandom(bl::AudioSource* source, const std::vector<std::shared_ptr<bl::AudioClip>>& clips) {
  if (!source) return;
  // The same clip may come twice in a row. Without clips the source keeps its own.
  if (!clips.empty())
    source->clip = clips[static_cast<std::size_t>(bl::Engine::current().random().range(0, static_cast<int>(clips.size())))];
  source->play();
}

void SoundManager::Play_CrashSound() { playRandom(Sound_Crash.get(), Audio_Crash); }
void SoundManager::Play_FailSound() { playRandom(Sound_LF.get(), Audio_Fail); }
void SoundManager::Play_ParkedSound() { playRandom(Sound_Parked.get(), Audio_Parked); }

void SoundManager::StopAllSounds() {
  for (auto& source : mlist_Sounds)
    if (source) source->stop();
}

// Taking a pointer to member lets a caller name a source without holding a player, as in
// play(&SoundManager::Sound_Coin); the instance is looked up here.
void SoundManager::play(bl::Ref<bl::AudioSource> SoundManager::*source) {
  if (SoundManager* player = live())
    if (bl::AudioSource* s = (player->*source).get()) s->play();
}

void SoundManager::playOver(bl::Ref<bl::AudioSource> SoundManager::*source) {
  if (SoundManager* player = live())
    if (bl::AudioSource* s = (player->*source).get(); s && s->clip) s->playOneShot(s->clip);
}

// ---- AudioManager ----

const bl::TypeInfo& AudioManager::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<AudioManager>("AudioManager")
                                       .field("audioSource", &AudioManager::audioSource).required()
                                       .field("rotationSound", &AudioManager::rotationSound).required()
                                       .field("levelComplete", &AudioManager::levelComplete).required()
                                       .field("levelFail", &AudioManager::levelFail).required()
                                       .field("Coinn", &AudioManager::Coinn).required()
                                       .op("PlayRotationSound", &AudioManager::PlayRotationSound)
                                       .op("PlayLevelComplete", &AudioManager::PlayLevelComplete)
                                       .op("PlayLevelFail", &AudioManager::PlayLevelFail)
                                       .op("CoinSOUND", &AudioManager::CoinSOUND)
                                       .build();
  return info;
}

void AudioManager::awake() { bl::keepOnlyInstance(instance, this); }

// Remembers each length under the clip's pointer, so clipLength runs once per clip. The stored
// shared_ptr keeps the clip alive, so its address cannot pass to another clip and match a stale
// length. The clip must not be null; oneShot checks that first.
double AudioManager::seconds(const std::shared_ptr<bl::AudioClip>& clip) {
  for (auto& [c, s] : lengths_)
    if (c == clip) return s;
  const double s = bl::clipLength(*clip);
  lengths_.emplace_back(clip, s);
  return s;
}

void AudioManager::oneShot(const std::shared_ptr<bl::AudioClip>& clip) {
  if (!audioSource || !clip) return;
  audioSource->playOneShot(clip);
  const double now = bl::Engine::current().realTime();
  // Keeps the later end when clips overlap: a 2 s clip started at 10 ends at 12, and a 0.5 s clip
  // started at 11 leaves it at 12.
  oneShotsEnd_ = std::max(oneShotsEnd_, now + seconds(clip));
}

void AudioManager::PlayRotationSound() {
  if (!audioSource) return;
  // A call made while something sounds is dropped, not queued. With a 0.3 s clip started at 5.0, a
  // call at 5.2 does nothing and one at 5.4 plays.
  if (audioSource->isPlaying() || bl::Engine::current().realTime() < oneShotsEnd_) return;
  oneShot(rotationSound);
}
// Unlike the rotation sound, this one and the two below do not wait for silence; they overlap what
// is playing and hold the rotation sound back until they end.
void AudioManager::PlayLevelComplete() { oneShot(levelComplete); }
void AudioManager::PlayLevelFail() { oneShot(levelFail); }
void AudioManager::CoinSOUND() { oneShot(Coinn); }
