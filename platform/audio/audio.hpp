#pragma once
// Sound: clips are synthesised by our code from their recipes; sources play
// them through a backend (the sound card through OpenAL Soft, OpenAL's
// loopback for tests, or none for headless runs, which still keep time).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/recipe.hpp"

namespace bl {

class AudioSource;

// A sample as the sound card takes it, 16 bits.
inline std::int16_t deviceSample(float v) { return static_cast<std::int16_t>(v * 32767.0f); }

struct Pcm {
  int rate = 44100;
  std::vector<float> samples;  // mono, -1..1; none when only the length was made
  std::size_t frames = 0;      // its length in samples
  // Or the same as the sound card takes them, 16 bits a sample (samples is
  // then empty): half the memory of a sound kept until it first plays.
  std::vector<std::int16_t> device;
  double seconds() const { return static_cast<double>(std::max({frames, samples.size(), device.size()})) / rate; }
  // Turns samples into device samples, letting go of the floats.
  void pack();
};

// What every sound recipe takes: its loudness (addSoundRecipe adds it to every
// table; the engine applies it and keeps the samples within -1..1).
struct SoundParams : RecipeParams {
  float volume = 1;
};
// The longest sound a recipe makes: a clip is synthesised whole, in memory.
constexpr double kMaxSoundSeconds = 30;

// Notes and noise mixed into a growing buffer, for the sound recipes.
// While clipLength() asks (a game with no sound device still keeps time by
// its clips), notes and noise only take their room: `out` stays empty and
// size() says how long the sound is.
struct Synth {
  Synth();
  int rate = 44100;
  std::vector<float> out;
  bool lengthOnly;
  std::size_t size() const { return std::max(frames_, out.size()); }
  // At least `seconds` long.
  void ensure(double seconds);
  // Exactly `n` samples long.
  void resize(std::size_t n);
  // Room made ahead for a sound about `seconds` long, its length unchanged: a
  // long one then grows in place rather than through copies of itself.
  void reserve(double seconds);
  // A note with a soft attack and an exponential fall; `bend` glides the
  // pitch by that share over the note, `square` gives a hollow tone.
  void note(double at, double freq, double len, float gain, double bend = 0, bool square = false);
  // Filtered noise (the same for the same seed) that falls away.
  void noise(double at, double len, float gain, std::uint64_t seed, double lowpass);
  Pcm pcm() {
    Pcm made;
    made.rate = rate;
    made.frames = size();
    made.samples = std::move(out);
    return made;
  }

 private:
  void room(std::size_t start, std::size_t n);
  std::size_t frames_ = 0;
};

void addSoundRecipe(const RecipeInfo& info, std::function<Pcm(const RecipeParams&)> make);
template <class P>
void addSoundRecipe(RecipeTable<P> table, Pcm (*make)(const P&)) {
  static_assert(std::is_base_of_v<SoundParams, P>, "sound parameters derive from SoundParams");
  addSoundRecipe(table.param("volume", &SoundParams::volume, 0, 4).info(), typedMaker(make));
}

// Makes a clip's sound from its recipe; a recipe nobody registered is a short
// beep. At most kMaxSoundSeconds long.
Pcm synthesize(const AudioClip& clip);
// How long the clip's sound is, in seconds, without making its samples.
double clipLength(const AudioClip& clip);

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int createBuffer(const Pcm& pcm) = 0;
  // Lets go of a buffer (a voice that holds it falls silent first).
  virtual void deleteBuffer(int buffer) { (void)buffer; }
  virtual int createVoice() = 0;
  virtual void play(int voice, int buffer, float volume, bool loop) = 0;
  virtual void stop(int voice) = 0;
  virtual bool playing(int voice) = 0;
  virtual void setVolume(int voice, float volume) = 0;
  virtual void setListenerVolume(float volume) = 0;
};

// The sound card, or null when there is none.
std::unique_ptr<AudioBackend> openDeviceAudio();

// Renders what would be heard into memory, for tests.
class LoopbackAudio : public AudioBackend {
 public:
  static std::unique_ptr<LoopbackAudio> open(int rate = 44100);
  virtual std::vector<float> render(int frames) = 0;  // interleaved stereo
};

// One clip started by a source, as the headless report lists it.
struct StartedClip {
  std::uint64_t frame = 0;  // the engine's frame count when it started
  std::string clip;         // its asset path (its recipe name for a clip made in code)
  std::string source;       // the name of the object whose source played it
  bool oneShot = false;
};

class AudioSystem : public EngineSystem {
 public:
  void setBackend(std::unique_ptr<AudioBackend> backend);
  // Clips to make ahead of their first play, on a worker thread, once there
  // is a backend (now or when one is set; never without one). A clip asked
  // for before it is made is waited for, or made at once if not begun.
  void synthesizeAhead(const std::vector<std::shared_ptr<AudioClip>>& clips);
  AudioBackend* backend() const { return backend_.get(); }

  // Every start through play() and playOneShot(), with or without a backend
  // and at any listener volume: the last kMaxStartsKept, oldest first.
  static constexpr std::size_t kMaxStartsKept = 10000;
  const std::deque<StartedClip>& started() const { return started_; }
  // How many starts there were in all, those no longer kept included.
  std::uint64_t startCount() const { return startCount_; }

  void play(AudioSource& s);
  void playOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip);
  void stop(AudioSource& s);
  // The source's voices take its volume now.
  void volumeChanged(const AudioSource& s);
  bool isPlaying(const AudioSource& s) const;
  void setListenerVolume(float v);

  void objectFreed(GameObject& go) override;
  // Backend voices made so far; reused once their source is gone or their one-shot ended.
  std::size_t voiceCount() const { return voices_.size(); }
  // Sounds the backend holds now. A sound at least kReleasedSeconds long (a
  // music track, megabytes of samples) is let go once no voice holds it any
  // more, and made again if it plays again.
  static constexpr double kReleasedSeconds = 8;
  std::size_t bufferCount() const;

 private:
  struct Voice {
    Ref<AudioSource> owner;
    int id = -1;
    double endsAt = 0;  // real time; for the count kept without a backend
    bool loop = false;
    bool main = false;
    const AudioClip* clip = nullptr;  // what it plays or played last
  };
  int bufferFor(const AudioClip& clip);
  void start(Voice& v, const AudioClip& clip, int buffer, float volume, bool loop);
  void releaseIfLong(const AudioClip* clip);
  void startAhead();
  Voice& voiceFor(AudioSource& s, bool main);
  void recordStart(const AudioSource& s, const AudioClip& clip, bool oneShot);
  std::unique_ptr<AudioBackend> backend_;
  std::deque<StartedClip> started_;
  std::uint64_t startCount_ = 0;
  std::map<const AudioClip*, std::pair<int, double>> buffers_;  // buffer id, seconds
  std::vector<std::shared_ptr<AudioClip>> ahead_;  // to make once there is a backend
  std::vector<Voice> voices_;
};

}  // namespace bl
