#pragma once
// Sound: clips are synthesised by our code from their recipes; sources play
// them through a backend (the sound card through OpenAL Soft, OpenAL's
// loopback for tests, or none for headless runs, which still keep time).
#include <map>
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/recipe.hpp"

namespace bl {

class AudioSource;

struct Pcm {
  int rate = 44100;
  std::vector<float> samples;  // mono, -1..1
  double seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// Makes a clip's sound from its recipe: "tone", "engine", "crash", "fail",
// "parked", "coin", "button", "star", "fanfare", "chest", "gift", "music".
Pcm synthesize(const AudioClip& clip);
// Registers the sound recipes and their parameter tables with the RecipeBook.
void registerSoundRecipes();

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int createBuffer(const Pcm& pcm) = 0;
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

class AudioSystem : public EngineSystem {
 public:
  void setBackend(std::unique_ptr<AudioBackend> backend);
  AudioBackend* backend() const { return backend_.get(); }

  void play(AudioSource& s);
  void playOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip);
  void stop(AudioSource& s);
  bool isPlaying(const AudioSource& s) const;
  void setListenerVolume(float v);

  void objectFreed(GameObject& go) override;

 private:
  struct Voice {
    Ref<AudioSource> owner;
    int id = -1;
    double endsAt = 0;  // real time; for the count kept without a backend
    bool loop = false;
    bool main = false;
  };
  int bufferFor(const AudioClip& clip);
  Voice& voiceFor(AudioSource& s, bool main);
  std::unique_ptr<AudioBackend> backend_;
  std::map<const AudioClip*, std::pair<int, double>> buffers_;  // buffer id, seconds
  std::vector<Voice> voices_;
};

}  // namespace bl
