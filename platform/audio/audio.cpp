#include "platform/audio/audio.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio/audio_source.hpp"
#include "platform/core/random.hpp"
#include "platform/core/recipe.hpp"

namespace bl {

// ---- synthesis ----

namespace {
constexpr double kPiD = 3.14159265358979323846;  // M_PI is not standard C++

Generators<Pcm>& generators() {
  static Generators<Pcm> g;
  return g;
}
thread_local bool t_lengthOnly = false;
}  // namespace

Synth::Synth() : lengthOnly(t_lengthOnly) {}

void Pcm::pack() {
  device.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) device[i] = deviceSample(samples[i]);
  frames = std::max(frames, samples.size());
  // Assigning {} would empty the floats but keep their memory.
  std::vector<float>().swap(samples);
}

void Synth::ensure(double seconds) { room(0, static_cast<std::size_t>(seconds * rate)); }

void Synth::reserve(double seconds) {
  if (!lengthOnly) out.reserve(static_cast<std::size_t>(std::max(seconds, 0.0) * rate));
}

void Synth::resize(std::size_t n) {
  frames_ = n;
  if (!lengthOnly) out.resize(n, 0);
}

// Room for `n` samples from `start`, however the seconds round.
void Synth::room(std::size_t start, std::size_t n) {
  if (lengthOnly) {
    frames_ = std::max(frames_, start + n);
  } else if (out.size() < start + n) {
    out.resize(start + n, 0);
  }
}

void Synth::note(double at, double freq, double len, float gain, double bend, bool square) {
  const auto start = static_cast<std::size_t>(at * rate);
  const auto n = static_cast<std::size_t>(len * rate);
  room(start, n);
  if (lengthOnly) return;
  if (bend == 0) {
    // A steady pitch: the wave turns by the same angle every sample and the
    // envelope falls by the same factor, so both are carried from sample to
    // sample instead of worked out again (a level track has hundreds of notes).
    const double turn = 2 * kPiD * freq / rate;
    const double cosTurn = std::cos(turn), sinTurn = std::sin(turn);
    const double fall = std::exp(-4.0 / (len * rate));
    double c = std::cos(turn), si = std::sin(turn);  // the phase after the first step, as below
    double decay = 1;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double env = std::min(1.0, t / 0.005) * decay;
      const double s = square ? (si > 0 ? 0.6 : -0.6) : si + 0.25 * (2 * si * c);
      out[start + i] += static_cast<float>(gain * env * s);
      const double nc = c * cosTurn - si * sinTurn;
      si = si * cosTurn + c * sinTurn;
      c = nc;
      decay *= fall;
      if ((i & 1023) == 1023) {  // keep the turning pair on the unit circle
        const double r = 1 / std::sqrt(c * c + si * si);
        c *= r;
        si *= r;
      }
    }
    return;
  }
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    double f = freq * (1 + bend * t / len);
    phase += 2 * kPiD * f / rate;
    double env = std::min(1.0, t / 0.005) * std::exp(-4.0 * t / len);
    double s = square ? (std::sin(phase) > 0 ? 0.6 : -0.6) : std::sin(phase) + 0.25 * std::sin(2 * phase);
    out[start + i] += static_cast<float>(gain * env * s);
  }
}

void Synth::noise(double at, double len, float gain, std::uint64_t seed, double lowpass) {
  Random rnd(seed);
  const auto start = static_cast<std::size_t>(at * rate);
  const auto n = static_cast<std::size_t>(len * rate);
  room(start, n);
  if (lengthOnly) return;
  float y = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    float x = rnd.range(-1.0f, 1.0f);
    y += static_cast<float>(lowpass) * (x - y);
    out[start + i] += static_cast<float>(gain * std::exp(-5.0 * t / len)) * y;
  }
}

namespace {
void settleAhead();
}  // namespace

void addSoundRecipe(const RecipeInfo& info, std::function<Pcm(const RecipeParams&)> make) {
  // The generators first: made before the worker's store, they outlive it.
  Generators<Pcm>& g = generators();
  settleAhead();  // no worker runs a recipe while the recipes change
  g.add(info, std::move(make));
}

Pcm synthesize(const AudioClip& clip) {
  // Typed values inside their ranges, whatever the text says (the loader has
  // told the file's author about anything out of range).
  const auto params = clip.decoded(AudioClip::kAssetKind);
  const auto* make = generators().find(clip.recipe);
  Pcm pcm;
  float volume = 1;
  if (make && params) {
    pcm = (*make)(*params);
    if (auto* p = dynamic_cast<const SoundParams*>(params.get())) volume = p->volume;
  } else {
    Synth s;
    s.note(0, 440, 0.2, 0.3f);
    pcm = s.pcm();
  }
  if (pcm.rate <= 0) pcm.rate = 44100;
  const auto most = static_cast<std::size_t>(kMaxSoundSeconds * pcm.rate);
  if (pcm.samples.size() > most) pcm.samples.resize(most);
  pcm.frames = std::min(std::max(pcm.frames, pcm.samples.size()), most);
  for (float& v : pcm.samples) v = std::clamp(v * volume, -1.0f, 1.0f);
  return pcm;
}

double clipLength(const AudioClip& clip) {
  // A recipe always makes the same sound, so the same length.
  static std::map<std::string, double> cache;
  const std::string key = clip.recipe + clip.paramsJson;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const bool was = t_lengthOnly;
  t_lengthOnly = true;
  const double seconds = synthesize(clip).seconds();
  t_lengthOnly = was;
  cache.emplace(key, seconds);
  return seconds;
}

// ---- the system ----

void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
  for (auto& v : voices_)
    if (backend_ && v.id >= 0) backend_->stop(v.id);
  voices_.clear();
  buffers_.clear();
  backend_ = std::move(backend);
  startAhead();
}

namespace {
// Sounds made so far, and those to be made ahead of their first play on a
// worker thread: a level track takes tens of milliseconds, which its first
// frame would otherwise spend. A recipe always makes the same sound, so the
// key is the recipe and its parameters. A sound is kept until its buffer is
// made (the backend holds it then), so a track never played costs nothing
// once it is made.
class SoundStore {
 public:
  ~SoundStore() { settle(); }

  // What waits is dropped (it is made when asked for) and the worker ends.
  void settle() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.clear();
    }
    if (worker_.joinable()) worker_.join();
  }

  static std::string keyOf(const AudioClip& clip) { return clip.recipe + clip.paramsJson; }

  // The clip's sound: made already, waited for while the worker makes it, or
  // made here (taken from the queue if it waits there).
  std::shared_ptr<const Pcm> get(const AudioClip& clip) {
    const std::string key = keyOf(clip);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (auto it = made_.find(key); it != made_.end()) return it->second;
      if (working_ != key) break;
      done_.wait(lock);
    }
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.key == key; }),
                 queue_.end());
    lock.unlock();
    auto pcm = std::make_shared<const Pcm>(made(clip));
    lock.lock();
    return made_.emplace(key, std::move(pcm)).first->second;
  }

  void forget(const AudioClip& clip) {
    std::lock_guard<std::mutex> lock(mutex_);
    made_.erase(keyOf(clip));
  }

  // Queues clips to be made on the worker, which starts if it is not running.
  void ahead(const std::vector<std::shared_ptr<const AudioClip>>& clips) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& clip : clips) {
      const std::string key = keyOf(*clip);
      const bool known = made_.count(key) || working_ == key ||
                         std::any_of(queue_.begin(), queue_.end(), [&](const Job& j) { return j.key == key; });
      if (!known) queue_.push_back({key, clip});
    }
    if (running_ || queue_.empty()) return;
    if (worker_.joinable()) worker_.join();  // it has let go of the lock and is ending
    running_ = true;
    worker_ = std::thread([this] { work(); });
  }

 private:
  struct Job {
    std::string key;
    std::shared_ptr<const AudioClip> clip;
  };

  // Kept as the sound card takes it: a track made ahead for a later level
  // waits in half the memory.
  static Pcm made(const AudioClip& clip) {
    Pcm pcm = synthesize(clip);
    pcm.pack();
    return pcm;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      if (made_.count(job.key)) continue;
      working_ = job.key;
      lock.unlock();
      auto pcm = std::make_shared<const Pcm>(made(*job.clip));
      lock.lock();
      made_.emplace(job.key, std::move(pcm));
      working_.clear();
      done_.notify_all();
    }
    running_ = false;
    // Making a track grows its samples many times over, in this thread's own
    // part of the heap, which keeps the freed pages: they go back now.
    lock.unlock();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::map<std::string, std::shared_ptr<const Pcm>> made_;
  std::deque<Job> queue_;
  std::string working_;  // what the worker makes now
  bool running_ = false;
  std::thread worker_;
};

SoundStore& sounds() {
  static SoundStore store;
  return store;
}

void settleAhead() { sounds().settle(); }
}  // namespace

void AudioSystem::synthesizeAhead(const std::vector<std::shared_ptr<AudioClip>>& clips) {
  for (const auto& clip : clips)
    if (clip && std::find(ahead_.begin(), ahead_.end(), clip) == ahead_.end()) ahead_.push_back(clip);
  startAhead();
}

void AudioSystem::startAhead() {
  // Without a backend nothing is heard, so nothing is made; the web build has
  // no threads and makes each sound when it first plays.
#ifndef __EMSCRIPTEN__
  if (!backend_ || ahead_.empty()) return;
  std::vector<std::shared_ptr<const AudioClip>> clips;
  for (const auto& clip : ahead_)
    if (!buffers_.count(clip.get())) clips.push_back(clip);
  sounds().ahead(clips);
#endif
  ahead_.clear();
}

int AudioSystem::bufferFor(const AudioClip& clip) {
  auto it = buffers_.find(&clip);
  if (it != buffers_.end()) return it->second.first;
  // With no backend nothing is heard: the clip's length is all the game needs.
  if (!backend_) {
    buffers_[&clip] = {-1, clipLength(clip)};
    return -1;
  }
  const std::shared_ptr<const Pcm> pcm = sounds().get(clip);
  const int id = backend_->createBuffer(*pcm);
  buffers_[&clip] = {id, pcm->seconds()};
  sounds().forget(clip);
  return id;
}

// A source has at most one main voice, which each play() restarts, while one-shots may overlap on
// several. The returned reference holds only until the next voice is added.
AudioSystem::Voice& AudioSystem::voiceFor(AudioSource& s, bool main) {
  if (main)
    for (auto& v : voices_)
      if (v.main && v.owner.get() == &s) return v;
  // A voice whose source is gone serves anyone, a finished one-shot voice any
  // one-shot: a run of scene reloads keeps the same few voices.
  for (auto& v : voices_) {
    const bool finishedOneShot =
        !v.main && !v.loop && (backend_ ? !backend_->playing(v.id) : v.endsAt <= Engine::current().realTime());
    if (!v.owner || (!main && finishedOneShot)) {
      v.owner = &s;
      v.main = main;
      return v;
    }
  }
  Voice v;
  v.owner = &s;
  v.main = main;
  v.id = backend_ ? backend_->createVoice() : -1;
  voices_.push_back(v);
  return voices_.back();
}

void AudioSystem::recordStart(const AudioSource& s, const AudioClip& clip, bool oneShot) {
  ++startCount_;
  // Dropping the oldest first keeps the list at its limit.
  if (started_.size() == kMaxStartsKept) started_.pop_front();
  started_.push_back({Engine::current().frameCount(), clip.path.empty() ? clip.recipe : clip.path,
                      s.gameObject().name(), oneShot});
}

void AudioSystem::start(Voice& v, const AudioClip& clip, int buffer, float volume, bool loop) {
  const AudioClip* before = v.clip;
  v.clip = &clip;
  v.loop = loop;
  v.endsAt = Engine::current().realTime() + buffers_[&clip].second;
  if (backend_) backend_->play(v.id, buffer, volume, loop);
  if (before != &clip) releaseIfLong(before);  // a theme's track when the next theme's starts
}

void AudioSystem::releaseIfLong(const AudioClip* clip) {
  auto it = buffers_.find(clip);
  if (!backend_ || it == buffers_.end() || it->second.first < 0 || it->second.second < kReleasedSeconds) return;
  for (const auto& v : voices_)
    if (v.clip == clip) return;
  backend_->deleteBuffer(it->second.first);
  buffers_.erase(it);
}

std::size_t AudioSystem::bufferCount() const {
  return static_cast<std::size_t>(
      std::count_if(buffers_.begin(), buffers_.end(), [](const auto& b) { return b.second.first >= 0; }));
}

void AudioSystem::play(AudioSource& s) {
  if (!s.clip) return;
  recordStart(s, *s.clip, false);
  const int buffer = bufferFor(*s.clip);
  start(voiceFor(s, true), *s.clip, buffer, s.volume, s.loop);
}

void AudioSystem::playOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return;
  recordStart(s, *clip, true);
  const int buffer = bufferFor(*clip);
  start(voiceFor(s, false), *clip, buffer, s.volume, false);
}

// Silences the source's one-shots as well as its main voice. The cleared end time and loop flag
// make this hold without a backend too.
void AudioSystem::stop(AudioSource& s) {
  for (auto& v : voices_)
    if (v.owner.get() == &s) {
      if (backend_) backend_->stop(v.id);
      v.endsAt = 0;
      v.loop = false;
    }
}

void AudioSystem::volumeChanged(const AudioSource& s) {
  if (!backend_) return;
  for (auto& v : voices_)
    if (v.owner.get() == &s) backend_->setVolume(v.id, s.volume);
}

bool AudioSystem::isPlaying(const AudioSource& s) const {
  // Only the main voice counts; a source with just one-shots sounding is not playing.
  for (auto& v : voices_)
    if (v.main && v.owner.get() == &s)
      return backend_ ? backend_->playing(v.id) : v.loop || v.endsAt > Engine::current().realTime();
  return false;
}

void AudioSystem::setListenerVolume(float v) {
  if (backend_) backend_->setListenerVolume(v);
}

void AudioSystem::objectFreed(GameObject& go) {
  for (auto& v : voices_)
    if (v.owner && &v.owner->gameObject() == &go) {
      // Stopped before it loses its owner, or a loop would sound on with no source to stop it.
      if (backend_) backend_->stop(v.id);
      v.owner = nullptr;
      v.endsAt = 0;
      v.loop = false;
    }
}

}  // namespace bl
