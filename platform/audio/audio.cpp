#include "platform/audio/audio.hpp"

#include <algorithm>
#include <cmath>
#include <map>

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

void Synth::ensure(double seconds) { room(0, static_cast<std::size_t>(seconds * rate)); }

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

void addSoundRecipe(const RecipeInfo& info, std::function<Pcm(const RecipeParams&)> make) {
  generators().add(info, std::move(make));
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
}

namespace {
// Synthesis takes a millisecond or two a clip; a recipe always makes the same sound.
const Pcm& synthesized(const AudioClip& clip) {
  static std::map<std::string, Pcm> cache;
  const std::string key = clip.recipe + clip.paramsJson;
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, synthesize(clip)).first;
  return it->second;
}
}  // namespace

int AudioSystem::bufferFor(const AudioClip& clip) {
  auto it = buffers_.find(&clip);
  if (it != buffers_.end()) return it->second.first;
  // With no backend nothing is heard: the clip's length is all the game needs.
  if (!backend_) {
    buffers_[&clip] = {-1, clipLength(clip)};
    return -1;
  }
  const Pcm& pcm = synthesized(clip);
  const int id = backend_->createBuffer(pcm);
  buffers_[&clip] = {id, pcm.seconds()};
  return id;
}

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
  if (started_.size() == kMaxStartsKept) started_.pop_front();
  started_.push_back({Engine::current().frameCount(), clip.path.empty() ? clip.recipe : clip.path,
                      s.gameObject().name(), oneShot});
}

void AudioSystem::play(AudioSource& s) {
  if (!s.clip) return;
  recordStart(s, *s.clip, false);
  const int buffer = bufferFor(*s.clip);
  Voice& v = voiceFor(s, true);
  v.loop = s.loop;
  v.endsAt = Engine::current().realTime() + buffers_[s.clip.get()].second;
  if (backend_) backend_->play(v.id, buffer, s.volume, s.loop);
}

void AudioSystem::playOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return;
  recordStart(s, *clip, true);
  const int buffer = bufferFor(*clip);
  Voice& v = voiceFor(s, false);
  v.loop = false;
  v.endsAt = Engine::current().realTime() + buffers_[clip.get()].second;
  if (backend_) backend_->play(v.id, buffer, s.volume, false);
}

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
      if (backend_) backend_->stop(v.id);
      v.owner = nullptr;
      v.endsAt = 0;
      v.loop = false;
    }
}

}  // namespace bl
