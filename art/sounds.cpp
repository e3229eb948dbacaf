// The game's sounds, synthesised when a clip is first played. A new kind is a
// params struct, a function that makes it, and one line in registerSounds;
// every sound takes "volume" besides its own parameters.
#include <algorithm>
#include <cmath>

#include "art/art.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/random.hpp"

namespace bayline {
namespace {

using bl::Pcm;
using bl::SoundParams;
using bl::Synth;

constexpr double kPiD = 3.14159265358979323846;

struct Tone : SoundParams {
  float frequency = 440, seconds = 0.5f;
};
// Variants shift pitch and filter; beyond 7 the shifts leave the audible range.
struct Varied : SoundParams {
  int variant = 0;
};
struct Plain : SoundParams {};

Pcm tone(const Tone& p) {
  Synth s;
  s.note(0, p.frequency, p.seconds, 0.5f);
  return s.pcm();
}

// A low hum that loops without a click: whole cycles in one second.
Pcm engine(const Plain&) {
  Synth s;
  s.ensure(1.0);
  for (std::size_t i = 0; i < s.out.size(); ++i) {
    double t = static_cast<double>(i) / s.rate;
    s.out[i] = static_cast<float>(0.18 * std::sin(2 * kPiD * 55 * t) + 0.08 * std::sin(2 * kPiD * 110 * t) +
                                  0.04 * std::sin(2 * kPiD * 165 * t + std::sin(2 * kPiD * 6 * t)));
  }
  return s.pcm();
}

Pcm crash(const Varied& p) {
  Synth s;
  s.noise(0, 0.6, 0.8f, 11 + static_cast<std::uint64_t>(p.variant), 0.25 + 0.1 * p.variant);
  s.note(0, 90 - 10 * p.variant, 0.4, 0.5f, -0.5);
  return s.pcm();
}

Pcm fail(const Varied& p) {
  Synth s;
  const double base = 392 - 30 * p.variant;
  for (int i = 0; i < 3; ++i) s.note(0.22 * i, base * std::pow(0.84, i), 0.35, 0.35f);
  return s.pcm();
}

Pcm parked(const Varied& p) {
  Synth s;
  const double base = 523 + 60 * p.variant;
  s.note(0, base, 0.25, 0.35f);
  s.note(0.1, base * 1.25, 0.25, 0.35f);
  s.note(0.2, base * 1.5, 0.4, 0.35f);
  return s.pcm();
}

Pcm coin(const Plain&) {
  Synth s;
  s.note(0, 988, 0.08, 0.3f, 0, true);
  s.note(0.07, 1319, 0.3, 0.3f, 0, true);
  return s.pcm();
}

// A short bright tick, quiet enough to come several times a second while
// coins are counted.
Pcm coinTick(const Plain&) {
  Synth s;
  s.note(0, 1760, 0.06, 0.18f, 0, true);
  return s.pcm();
}

Pcm button(const Plain&) {
  Synth s;
  s.note(0, 700, 0.06, 0.35f, -0.3);
  return s.pcm();
}

// A car picked up by the finger: two quick rising notes.
Pcm pick(const Plain&) {
  Synth s;
  s.note(0, 660, 0.05, 0.3f, -0.2);
  s.note(0.045, 990, 0.07, 0.25f, -0.3);
  return s.pcm();
}

// The path growing under the finger: a soft scratch, short enough to repeat.
Pcm draw(const Plain&) {
  Synth s;
  s.noise(0, 0.035, 0.25f, 7, 0.6);
  return s.pcm();
}

Pcm star(const Varied& p) {
  Synth s;
  s.note(0, 1047 * std::pow(1.12, p.variant), 0.5, 0.35f);
  return s.pcm();
}

Pcm fanfare(const Plain&) {
  Synth s;
  const double notes[] = {523, 659, 784, 1047};
  for (int i = 0; i < 4; ++i) s.note(0.12 * i, notes[i], i == 3 ? 0.9 : 0.3, 0.3f, 0, i % 2 == 1);
  return s.pcm();
}

// Cuts the sound to a loop of `seconds` and folds what rings on past the end
// back onto the start, so that the seam is as smooth as any other moment.
Pcm loop(Synth& s, double seconds) {
  s.ensure(seconds);
  const auto n = static_cast<std::size_t>(seconds * s.rate);
  for (std::size_t i = n; i < s.out.size(); ++i) s.out[i % n] += s.out[i];
  s.resize(n);
  return s.pcm();
}

// A gentle loop of broken chords, eight beats long.
Pcm chords(double beat) {
  Synth s;
  const double chord[4][3] = {{262, 330, 392}, {220, 262, 330}, {175, 220, 262}, {196, 247, 294}};
  for (int bar = 0; bar < 4; ++bar)
    for (int k = 0; k < 2; ++k)
      for (int n = 0; n < 3; ++n) s.note((bar * 2 + k) * beat + n * beat / 3, chord[bar][n] * (k ? 2 : 1), beat, 0.12f);
  return loop(s, 8 * beat);
}
Pcm chest(const Plain&) { return chords(0.3); }

// A level track: bass, broken chords, a melody and, in the busier themes, a
// light beat, over a progression of its own; as long as the clip limit allows
// so that a level played for minutes does not hear the same bars every few
// seconds. Every note comes from a fixed seed: the same track each time.
struct Track : SoundParams {
  int theme = 0;
};

Pcm music(const Track& p) {
  struct Style {
    double beat;          // seconds a beat
    int bars;             // four beats each
    double root;          // the key's tonic, in Hz
    int scale[7];         // semitones of the mode
    int chords[8];        // scale degree of each bar's chord, repeating
    bool squareBass, beatTicks;
    float melodyGain;
    std::uint64_t seed;
  };
  static const Style styles[4] = {
      // forest: a calm major walk
      {0.45, 16, 261.63, {0, 2, 4, 5, 7, 9, 11}, {0, 5, 3, 4, 0, 3, 4, 4}, false, false, 0.10f, 11},
      // snow: slow minor bells
      {0.55, 13, 220.00, {0, 2, 3, 5, 7, 8, 10}, {0, 5, 2, 6, 0, 3, 4, 0}, false, false, 0.09f, 23},
      // city: quicker, with a plucked bass and a beat
      {0.36, 20, 293.66, {0, 2, 4, 5, 7, 9, 10}, {0, 6, 3, 4, 0, 6, 1, 4}, true, true, 0.08f, 37},
      // desert: a modal line over a drone
      {0.42, 17, 329.63, {0, 1, 4, 5, 7, 8, 10}, {0, 1, 0, 6, 0, 1, 5, 0}, false, true, 0.10f, 41},
  };
  const Style& st = styles[std::clamp(p.theme, 0, 3)];
  auto pitch = [&](int degree, int octave) {
    const int d = ((degree % 7) + 7) % 7;
    const int o = octave + (degree < 0 ? (degree - 6) / 7 : degree / 7);
    return st.root * std::pow(2.0, (st.scale[d] + 12.0 * o) / 12.0);
  };
  Synth s;
  s.reserve((st.bars * 4 + 2) * st.beat);  // the last notes ring a beat past the loop
  bl::Random rnd(st.seed);
  int melody = 4;  // degree of the last melody note
  for (int bar = 0; bar < st.bars; ++bar) {
    const double at = bar * 4 * st.beat;
    const int chord = st.chords[bar % 8];
    // Bass on the first and third beats.
    for (int b : {0, 2}) s.note(at + b * st.beat, pitch(chord, -2), st.beat * 1.8, 0.16f, 0, st.squareBass);
    // The chord broken in eighths.
    for (int e = 0; e < 8; ++e) s.note(at + e * st.beat / 2, pitch(chord + 2 * (e % 3), 0), st.beat, 0.05f);
    // A melody that steps near the chord, with rests, and ends each phrase home.
    double t = 0;
    while (t < 4) {
      const double len = rnd.range(0, 3) == 0 ? 2 : 1;
      if (rnd.range(0, 5) != 0) {
        melody += rnd.range(-2, 3);
        melody = std::clamp(melody, chord, chord + 9);
        if (bar % 4 == 3 && t + len >= 4) melody = chord + 7;
        s.note(at + t * st.beat, pitch(melody, 1), len * st.beat * 1.2, st.melodyGain);
      }
      t += len;
    }
    if (st.beatTicks)
      for (int b = 0; b < 4; ++b) s.noise(at + b * st.beat, 0.05, b % 2 ? 0.06f : 0.1f, 900 + bar * 4 + b, 0.5);
  }
  return loop(s, st.bars * 4 * st.beat);
}

// Scattered hand claps: short bursts of bright noise.
Pcm claps(const Plain&) {
  Synth s;
  bl::Random when(7);
  double at = 0;
  for (std::uint64_t k = 0; k < 14; ++k) {
    s.noise(at, 0.09, 0.45f, 100 + k, 0.7);
    at += when.range(0.07f, 0.16f);
  }
  return s.pcm();
}

// Cards flying in: a fast rising sparkle over a soft swell.
Pcm magic(const Plain&) {
  Synth s;
  s.noise(0, 0.5, 0.15f, 21, 0.08);
  const double steps[] = {659, 784, 988, 1175, 1319, 1568};
  for (int i = 0; i < 6; ++i) s.note(0.06 * i, steps[i], 0.35, 0.22f, 0.05);
  return s.pcm();
}

// A quick turn: two bands of noise, the second brighter.
Pcm whoosh(const Plain&) {
  Synth s;
  s.noise(0, 0.25, 0.35f, 31, 0.05);
  s.noise(0.08, 0.2, 0.25f, 32, 0.2);
  return s.pcm();
}

// A car bought in the garage: coins dropping into the till, then a rising
// chord that rings on, brighter than a chest prize.
Pcm purchase(const Plain&) {
  Synth s;
  for (int i = 0; i < 3; ++i) s.note(0.05 * i, 1568 - 196 * i, 0.07, 0.2f, 0, true);
  const double chord[] = {523, 659, 784, 1047};
  for (int i = 0; i < 4; ++i) s.note(0.18 + 0.05 * i, chord[i], 0.7, 0.22f);
  s.noise(0.18, 0.3, 0.12f, 41, 0.3);
  return s.pcm();
}

Pcm gift(const Plain&) {
  Synth s;
  s.noise(0, 0.25, 0.3f, 5, 0.5);
  s.note(0.1, 880, 0.6, 0.3f, 0.5);
  return s.pcm();
}

template <class P>
bl::RecipeTable<P> sound(const char* name) {
  return bl::RecipeTable<P>(bl::AudioClip::kAssetKind, name);
}
bl::RecipeTable<Varied> varied(const char* name) { return sound<Varied>(name).param("variant", &Varied::variant, 0, 7); }

}  // namespace

void registerSounds() {
  using bl::addSoundRecipe;
  addSoundRecipe(sound<Tone>("tone")
                     .param("frequency", &Tone::frequency, 20, 20000)
                     .param("seconds", &Tone::seconds, 0.01, bl::kMaxSoundSeconds),
                 &tone);
  addSoundRecipe(varied("crash"), &crash);
  addSoundRecipe(varied("fail"), &fail);
  addSoundRecipe(varied("parked"), &parked);
  addSoundRecipe(varied("star"), &star);
  addSoundRecipe(sound<Plain>("engine"), &engine);
  addSoundRecipe(sound<Plain>("coin"), &coin);
  addSoundRecipe(sound<Plain>("coin_tick"), &coinTick);
  addSoundRecipe(sound<Plain>("button"), &button);
  addSoundRecipe(sound<Plain>("pick"), &pick);
  addSoundRecipe(sound<Plain>("draw"), &draw);
  addSoundRecipe(sound<Plain>("fanfare"), &fanfare);
  addSoundRecipe(sound<Plain>("chest"), &chest);
  addSoundRecipe(sound<Track>("music").param("theme", &Track::theme, 0, 3), &music);
  addSoundRecipe(sound<Plain>("gift"), &gift);
  addSoundRecipe(sound<Plain>("purchase"), &purchase);
  addSoundRecipe(sound<Plain>("claps"), &claps);
  addSoundRecipe(sound<Plain>("magic"), &magic);
  addSoundRecipe(sound<Plain>("whoosh"), &whoosh);
}

}  // namespace bayline
