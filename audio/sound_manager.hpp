#pragma once
// The game's two sound players. Both survive scene loads, so that a sound
// started on one screen goes on across the reload of the gameplay scene.
// Every source plays at the volume its scene gives it times the listener's
// (the settings' sound level); the music tracks are scaled by the settings'
// music level as well, on their own volume.
//
// SoundManager owns one source per effect or music track, each on its own
// direct child. Crash, fail and parked sounds take a random clip of their list
// on every play; new music or a page sound follows StopAllSounds, so that at
// most one track runs. The first one created is the instance for the whole
// run; a later one survives loads too but nothing plays through it.
//
// AudioManager plays short clips over one another on a single source (the
// cars' pickup sound). It keeps exactly one instance: a later one removes its
// whole object as soon as it is created.
#include <memory>
#include <vector>

#include "platform/audio/audio_source.hpp"
#include "platform/core/engine.hpp"

class SoundManager : public bl::Component {
  BL_COMPONENT(SoundManager)
 public:
  static bl::Ref<SoundManager> _instance;

  // Designer-set.
  bl::Ref<bl::AudioSource> Sound_LC;
  bl::Ref<bl::AudioSource> Sound_LC_Claps;
  bl::Ref<bl::AudioSource> Sound_LF;
  bl::Ref<bl::AudioSource> Sound_Coin;
  bl::Ref<bl::AudioSource> Sound_Crash;
  bl::Ref<bl::AudioSource> Sound_Button;
  bl::Ref<bl::AudioSource> Sound_Pick;  // a car picked up by the finger
  bl::Ref<bl::AudioSource> Sound_Draw;  // a stretch of path drawn
  bl::Ref<bl::AudioSource> Sound_Parked;
  bl::Ref<bl::AudioSource> Sound_MagicCardsEntry;
  bl::Ref<bl::AudioSource> Sound_PlayBG;
  bl::Ref<bl::AudioSource> Sound_MagicPageBG;
  bl::Ref<bl::AudioSource> Sound_GiftOpen;
  bl::Ref<bl::AudioSource> Sound_Purchase;  // a car bought in the garage
  std::vector<std::shared_ptr<bl::AudioClip>> Audio_Fail;
  std::vector<std::shared_ptr<bl::AudioClip>> Audio_Crash;
  std::vector<std::shared_ptr<bl::AudioClip>> Audio_Parked;
  // The level track of each theme, in theme order (forest, snow, city,
  // desert); a theme without one plays Sound_PlayBG's own clip.
  std::vector<std::shared_ptr<bl::AudioClip>> Music_Themes;

  // The source of each direct child, in child order: what StopAllSounds stops.
  std::vector<bl::Ref<bl::AudioSource>> mlist_Sounds;

  void awake() override;

  void Play_CrashSound();
  void Play_FailSound();
  void Play_ParkedSound();
  void StopAllSounds();

  // The music tracks at their designed volume times the stored music level.
  void applyMusicLevel();

  // The level's track for `theme` (an index of Music_Themes; -1 for none).
  // The same track already playing goes on where it is, so a retry does not
  // start it over; another stops every sound and starts from the top.
  static void playLevelMusic(int theme);
  // Has the track for `theme` made ahead of its first play (with a sound device).
  static void makeTrackAhead(int theme);
  // Every sound stops but the level's track, which goes on quietly under a
  // page until the level plays again.
  void stopAllButMusic();

  // The live instance, or null: every caller skips its sound without one.
  static SoundManager* live() { return _instance.get(); }
  // The level track for `theme`, as playLevelMusic plays it.
  std::shared_ptr<bl::AudioClip> trackOf(int theme) const;
  // Plays one of the sources that callers start themselves, if there is a
  // player and the source is set.
  static void play(bl::Ref<bl::AudioSource> SoundManager::*source);
  // The same clip again over itself, for a sound that repeats quickly.
  static void playOver(bl::Ref<bl::AudioSource> SoundManager::*source);

 private:
  static void playRandom(bl::AudioSource* source, const std::vector<std::shared_ptr<bl::AudioClip>>& clips);
  // Each music track with the volume its scene gave it, read once at creation:
  // its source's own volume is scaled from then on.
  struct Music {
    bl::Ref<bl::AudioSource> source;
    float designed = 1;
  };
  std::vector<Music> music_;
  float levelTrackGain_ = 1;  // under a page the level track is quieter
  static constexpr float kUnderPage = 0.35f;
};

class AudioManager : public bl::Component {
  BL_COMPONENT(AudioManager)
 public:
  static bl::Ref<AudioManager> instance;

  // Designer-set.
  bl::Ref<bl::AudioSource> audioSource;
  std::shared_ptr<bl::AudioClip> rotationSound;
  std::shared_ptr<bl::AudioClip> levelComplete;
  std::shared_ptr<bl::AudioClip> levelFail;
  std::shared_ptr<bl::AudioClip> Coinn;

  void awake() override;

  // Only when nothing, not even a one-shot, is playing on the source.
  void PlayRotationSound();
  void PlayLevelComplete();
  void PlayLevelFail();
  void CoinSOUND();

  static AudioManager* live() { return instance.get(); }

 private:
  void oneShot(const std::shared_ptr<bl::AudioClip>& clip);
  double seconds(const std::shared_ptr<bl::AudioClip>& clip);
  // The source reports only its own clip as playing; the one-shots are timed
  // here, on the clock the audio system times them with.
  double oneShotsEnd_ = 0;
  std::vector<std::pair<std::shared_ptr<bl::AudioClip>, double>> lengths_;
};
