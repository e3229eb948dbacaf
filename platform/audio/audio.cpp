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

struct Synth {
  int rate = 44100;
  std::vector<float> out;
  void ensure(double seconds) {
    auto n = static_cast<std::size_t>(seconds * rate);
    if (out.size() < n) out.resize(n, 0);
  }
  // A note with a soft attack and an exponential fall.
  // Room for `n` samples from `start`, however the seconds round.
  void room(std::size_t start, std::size_t n) {
    if (out.size() < start + n) out.resize(start + n, 0);
  }
  void note(double at, double freq, double len, float gain, double bend = 0, bool square = false) {
    const auto start = static_cast<std::size_t>(at * rate);
    const auto n = static_cast<std::size_t>(len * rate);
    room(start, n);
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
  void noise(double at, double len, float gain, std::uint64_t seed, double lowpass) {
    Random rnd(seed);
    const auto start = static_cast<std::size_t>(at * rate);
    const auto n = static_cast<std::size_t>(len * rate);
    room(start, n);
    float y = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / rate;
      float x = rnd.range(-1.0f, 1.0f);
      y += static_cast<float>(lowpass) * (x - y);
      out[start + i] += static_cast<float>(gain * std::exp(-5.0 * t / len)) * y;
    }
  }
};

}  // namespace

// The longest sound a recipe makes: a clip is synthesised whole, in memory.
constexpr double kMaxSeconds = 30;

void registerSoundRecipes() {
  using P = RecipeParam;
  const P volume = P::number("volume", 1, 0, 4);
  // Variants shift pitch and filter; beyond 7 the shifts leave the audible range.
  const P variant = P::integer("variant", 0, 0, 7);
  auto add = [](std::string name, std::vector<P> params) {
    RecipeBook::add({AudioClip::kAssetKind, std::move(name), std::move(params)});
  };
  add("tone", {P::number("frequency", 440, 20, 20000), P::number("seconds", 0.5, 0.01, kMaxSeconds), volume});
  for (const char* r : {"crash", "fail", "parked", "star"}) add(r, {variant, volume});
  for (const char* r : {"engine", "coin", "button", "fanfare", "chest", "music", "gift"}) add(r, {volume});
}

Pcm synthesize(const AudioClip& clip) {
  static const bool registered = (registerSoundRecipes(), true);
  (void)registered;
  // Typed values inside their ranges, whatever the text says (the loader has
  // told the file's author about anything out of range).
  const RecipeValues p = recipeValues(AudioClip::kAssetKind, clip.recipe, clip.paramsJson);
  const int variant = p.integer("variant");
  Synth s;
  const std::string& r = clip.recipe;
  if (r == "tone") {
    s.note(0, p.number("frequency"), p.number("seconds"), 0.5f);
  } else if (r == "engine") {
    // A low hum that loops without a click: whole cycles in one second.
    s.ensure(1.0);
    for (std::size_t i = 0; i < s.out.size(); ++i) {
      double t = static_cast<double>(i) / s.rate;
      s.out[i] = static_cast<float>(0.18 * std::sin(2 * kPiD * 55 * t) + 0.08 * std::sin(2 * kPiD * 110 * t) +
                                    0.04 * std::sin(2 * kPiD * 165 * t + std::sin(2 * kPiD * 6 * t)));
    }
  } else if (r == "crash") {
    s.noise(0, 0.6, 0.8f, 11 + static_cast<std::uint64_t>(variant), 0.25 + 0.1 * variant);
    s.note(0, 90 - 10 * variant, 0.4, 0.5f, -0.5);
  } else if (r == "fail") {
    const double base = 392 - 30 * variant;
    for (int i = 0; i < 3; ++i) s.note(0.22 * i, base * std::pow(0.84, i), 0.35, 0.35f);
  } else if (r == "parked") {
    const double base = 523 + 60 * variant;
    s.note(0, base, 0.25, 0.35f);
    s.note(0.1, base * 1.25, 0.25, 0.35f);
    s.note(0.2, base * 1.5, 0.4, 0.35f);
  } else if (r == "coin") {
    s.note(0, 988, 0.08, 0.3f, 0, true);
    s.note(0.07, 1319, 0.3, 0.3f, 0, true);
  } else if (r == "button") {
    s.note(0, 700, 0.06, 0.35f, -0.3);
  } else if (r == "star") {
    s.note(0, 1047 * std::pow(1.12, variant), 0.5, 0.35f);
  } else if (r == "fanfare") {
    const double notes[] = {523, 659, 784, 1047};
    for (int i = 0; i < 4; ++i) s.note(0.12 * i, notes[i], i == 3 ? 0.9 : 0.3, 0.3f, 0, i % 2 == 1);
  } else if (r == "chest" || r == "music") {
    // A gentle loop of broken chords, eight beats long.
    const double chords[4][3] = {{262, 330, 392}, {220, 262, 330}, {175, 220, 262}, {196, 247, 294}};
    const double beat = r == "chest" ? 0.3 : 0.45;
    for (int bar = 0; bar < 4; ++bar)
      for (int k = 0; k < 2; ++k)
        for (int n = 0; n < 3; ++n)
          s.note((bar * 2 + k) * beat + n * beat / 3, chords[bar][n] * (k ? 2 : 1), beat, 0.12f);
    s.ensure(8 * beat);
    s.out.resize(static_cast<std::size_t>(8 * beat * s.rate));
  } else if (r == "gift") {
    s.noise(0, 0.25, 0.3f, 5, 0.5);
    s.note(0.1, 880, 0.6, 0.3f, 0.5);
  } else {
    s.note(0, 440, 0.2, 0.3f);
  }
  const float vol = RecipeBook::find(AudioClip::kAssetKind, r) ? static_cast<float>(p.number("volume")) : 1.0f;
  for (float& v : s.out) v = std::clamp(v * vol, -1.0f, 1.0f);
  return Pcm{s.rate, std::move(s.out)};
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
  const Pcm& pcm = synthesized(clip);
  int id = backend_ ? backend_->createBuffer(pcm) : -1;
  buffers_[&clip] = {id, pcm.seconds()};
  return id;
}

AudioSystem::Voice& AudioSystem::voiceFor(AudioSource& s, bool main) {
  if (main)
    for (auto& v : voices_)
      if (v.main && v.owner.get() == &s) return v;
  // A finished one-shot voice is reused.
  if (!main)
    for (auto& v : voices_)
      if (!v.main && (!v.owner || (!v.loop && (backend_ ? !backend_->playing(v.id) : v.endsAt <= Engine::current().realTime())))) {
        v.owner = &s;
        return v;
      }
  Voice v;
  v.owner = &s;
  v.main = main;
  v.id = backend_ ? backend_->createVoice() : -1;
  voices_.push_back(v);
  return voices_.back();
}

void AudioSystem::play(AudioSource& s) {
  if (!s.clip) return;
  const int buffer = bufferFor(*s.clip);
  Voice& v = voiceFor(s, true);
  v.loop = s.loop;
  v.endsAt = Engine::current().realTime() + buffers_[s.clip.get()].second;
  if (backend_) backend_->play(v.id, buffer, s.volume, s.loop);
}

void AudioSystem::playOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return;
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
