// Sound through OpenAL's loopback device: what a player would hear, as samples.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/audio/audio.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Plays generated clips into a loopback device and judges them by the loudness of the samples it
// renders. The fixture gives that device to the engine's AudioSystem and keeps a raw pointer to
// it, so a test acts on a source or on the listener's volume and then renders the next stretch of
// sound. The Synth tests set no backend: one measures the generated samples themselves, the other
// lets engine frames carry a clip to its end. The last test opens the real device with stderr sent
// to a file, then reads that file and the log.
std::shared_ptr<bl::AudioClip> clip(const std::string& recipe, const std::string& params = "{}") {
  auto c = std::make_shared<bl::AudioClip>();
  c->recipe = recipe;
  c->paramsJson = params;
  return c;
}

// The sum is kept in double so that thousands of small squares do not lose precision, and no
// samples count as silence instead of dividing by zero. Samples 0.5 and -0.5 give 0.5.
float rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

struct Sound : ::testing::Test {
  Sound() {
    registerTestTypes();
    auto lb = bl::LoopbackAudio::open();
    // Taken before the move, which leaves lb empty. It stays null when the device does not open,
    // and the fixture's tests assert on that first.
    loopback = lb.get();
    if (lb) engine.system<bl::AudioSystem>()->setBackend(std::move(lb));
    source = engine.createObject("speaker").addComponent<bl::AudioSource>();
    source->clip = clip("tone", R"({"frequency": 440, "seconds": 2})");
  }
  // The volume is static and outlives the engine, so a test that stops while muted would silence
  // the next one.
  ~Sound() override { bl::AudioListener::setVolume(1); }
  // Rendering moves the mix forward, so two calls measure successive stretches. Needs a non-null
  // loopback.
  float loudness(int frames = 2205) { return rms(loopback->render(frames)); }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  bl::LoopbackAudio* loopback = nullptr;
  bl::AudioSource* source = nullptr;
};

TEST_F(Sound, APlayedClipSoundsAndAStoppedSourceFallsSilent) {
  ASSERT_NE(loopback, nullptr) << "OpenAL Soft's loopback device is needed";
  EXPECT_LT(loudness(), 1e-4f) << "silence before anything plays";
  source->play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_GT(loudness(), 0.05f);
  source->stop();
  EXPECT_FALSE(source->isPlaying());
  loudness(512);  // the mixer's last block
  EXPECT_LT(loudness(), 1e-4f);
}

TEST_F(Sound, OneShotsOverlap) {
  ASSERT_NE(loopback, nullptr);
  auto beep = clip("tone", R"({"frequency": 330, "seconds": 1})");
  source->playOneShot(beep);
  const float one = loudness(1024);
  loopback->render(4096);
  auto fresh = engine.createObject("other").addComponent<bl::AudioSource>();
  fresh->playOneShot(beep);
  fresh->playOneShot(beep);  // two at once, in step
  const float two = loudness(1024);
  // Two equal waves in step double the amplitude and with it the RMS; 1.6 leaves some room below
  // that 2.
  EXPECT_GT(two, one * 1.6f) << "both are heard: one " << one << ", two " << two;
}

TEST_F(Sound, SourcesThatComeAndGoReuseTheirVoices) {
  ASSERT_NE(loopback, nullptr);
  auto beep = clip("tone", R"({"frequency": 330, "seconds": 0.05})");
  // As a scene reload does: its sources are freed and new ones start playing.
  for (int round = 0; round < 40; ++round) {
    bl::GameObject& go = engine.createObject("level sound");
    auto* hum = go.addComponent<bl::AudioSource>();
    hum->clip = clip("tone", R"({"frequency": 220, "seconds": 1})");
    // A looping sound does not end by itself, so its voice comes free only through the destruction
    // of its object.
    hum->loop = true;
    hum->play();
    hum->playOneShot(beep);
    engine.frame(0.1f);
    engine.destroy(go);
    engine.frame(0.1f);
  }
  // Forty rounds start 80 sounds, so a bound of 4 holds only if voices are reused.
  EXPECT_LE(engine.system<bl::AudioSystem>()->voiceCount(), 4u);
  source->play();  // a source of its own still gets a voice that sounds
  EXPECT_GT(loudness(), 0.05f);
}

TEST_F(Sound, ListenerVolumeZeroSilencesEverything) {
  ASSERT_NE(loopback, nullptr);
  source->play();
  bl::AudioListener::setVolume(0);
  loudness(512);
  EXPECT_LT(loudness(), 1e-4f);
  // No new play() here: volume 0 mutes the running clip without stopping it.
  bl::AudioListener::setVolume(1);
  EXPECT_GT(loudness(), 0.05f);
}

// Level tracks made ahead on the worker, each asked for at once (while the
// worker is on it or before it begins), sound as when made on first play.
TEST_F(Sound, ClipsAskedForBeforeTheWorkerIsDoneSoundAsOnesMadeAtOnce) {
  ASSERT_NE(loopback, nullptr) << "OpenAL Soft's loopback device is needed";
  auto* audio = engine.system<bl::AudioSystem>();
  const std::shared_ptr<bl::AudioClip> tracks[] = {clip("music", R"({"theme": 1})"), clip("music", R"({"theme": 3})")};
  auto heard = [&](bool ahead) {
    audio->setBackend(nullptr);  // the one before lets go of the current context
    auto lb = bl::LoopbackAudio::open();
    bl::LoopbackAudio* device = lb.get();
    audio->setBackend(std::move(lb));  // no buffers yet: each track is made again
    if (ahead) audio->synthesizeAhead({tracks[0], tracks[1]});
    std::vector<float> out;
    for (const auto& track : tracks) {
      source->clip = track;
      source->play();
      const std::vector<float> part = device->render(8192);
      out.insert(out.end(), part.begin(), part.end());
      source->stop();
      device->render(1024);  // the mixer's last block
    }
    return out;
  };
  const std::vector<float> madeAhead = heard(true);
  const std::vector<float> madeAtOnce = heard(false);
  EXPECT_GT(rms(madeAtOnce), 0.01f);
  EXPECT_TRUE(madeAhead == madeAtOnce) << "the same samples, whichever thread made them";
}

// A theme's track (megabytes of samples) is let go when the source moves on
// to the next one, and made again, the same, when it comes back; a short
// sound stays made.
TEST_F(Sound, ATrackIsLetGoForTheNextAndSoundsTheSameWhenItReturns) {
  ASSERT_NE(loopback, nullptr) << "OpenAL Soft's loopback device is needed";
  auto* audio = engine.system<bl::AudioSystem>();
  const std::shared_ptr<bl::AudioClip> first = clip("music", R"({"theme": 1})"), next = clip("music", R"({"theme": 3})");
  auto hear = [&](const std::shared_ptr<bl::AudioClip>& c) {
    source->stop();
    loopback->render(1024);  // the mixer's last block
    source->clip = c;
    source->play();
    return loopback->render(8192);
  };
  hear(source->clip);  // the short tone
  const std::vector<float> before = hear(first);
  EXPECT_GT(rms(before), 0.01f);
  EXPECT_EQ(audio->bufferCount(), 2u) << "the tone and the first track";
  hear(next);
  EXPECT_EQ(audio->bufferCount(), 2u) << "the tone and the next track: the first is let go";
  const std::vector<float> again = hear(first);
  EXPECT_EQ(audio->bufferCount(), 2u);
  EXPECT_TRUE(again == before) << "made again, the same samples";
  EXPECT_EQ(audio->startCount(), 4u);
}

// A sound kept packed (16 bits a sample, as made ahead) sounds as its float
// samples do, says the same length, and no longer holds the floats' memory
// (a track waiting for its level held twice its size).
TEST_F(Sound, APackedSoundSoundsAsItsSamples) {
  ASSERT_NE(loopback, nullptr) << "OpenAL Soft's loopback device is needed";
  const bl::Pcm floats = bl::synthesize(*clip("chest"));
  bl::Pcm packed = floats;
  packed.pack();
  EXPECT_TRUE(packed.samples.empty());
  EXPECT_EQ(packed.samples.capacity(), 0u);
  EXPECT_EQ(packed.seconds(), floats.seconds());
  auto hear = [&](const bl::Pcm& pcm) {
    const int voice = loopback->createVoice();
    loopback->play(voice, loopback->createBuffer(pcm), 1, false);
    std::vector<float> out = loopback->render(8192);
    loopback->stop(voice);
    loopback->render(1024);  // the mixer's last block
    return out;
  };
  const std::vector<float> a = hear(floats), b = hear(packed);
  EXPECT_GT(rms(a), 0.01f);
  EXPECT_TRUE(a == b);
}

TEST(Synth, EveryRecipeMakesSound) {
  registerTestTypes();
  for (const char* r : {"tone", "engine", "crash", "fail", "parked", "coin", "button", "star", "fanfare", "chest",
                        "gift", "music"}) {
    bl::Pcm pcm = bl::synthesize(*clip(r));
    EXPECT_GT(pcm.seconds(), 0.05) << r;
    EXPECT_GT(rms(pcm.samples), 0.01f) << r;
    EXPECT_LE(*std::max_element(pcm.samples.begin(), pcm.samples.end()), 1.0f) << r;
  }
  EXPECT_NE(bl::synthesize(*clip("crash", R"({"variant": 1})")).samples, bl::synthesize(*clip("crash")).samples)
      << "variants differ";
}

TEST(Synth, WithoutASoundCardSourcesStillKeepTime) {
  registerTestTypes();
  test::StandardEngine engine(BAYLINE_TEST_DATA "/assets");
  auto* s = engine.createObject("speaker").addComponent<bl::AudioSource>();
  s->clip = clip("tone", R"({"seconds": 0.5})");
  s->play();
  // The half-second clip must outlast 20 frames and end within 40, which holds for a frame step
  // between 0.0125 and 0.025 s.
  frames(engine, 20);
  EXPECT_TRUE(s->isPlaying());
  frames(engine, 20);
  EXPECT_FALSE(s->isPlaying()) << "a half-second clip is over after 40 frames";
}

}  // namespace

// Without a sound card the game plays silently: the terminal shows nothing of
// the sound libraries' probing, and the log says once that sound is off.
TEST(DeviceAudio, WithoutASoundCardStderrStaysQuiet) {
  if (std::filesystem::exists("/proc/asound/cards")) {
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    std::getline(cards, first);
    if (first.find("no soundcards") == std::string::npos) GTEST_SKIP() << "this machine has a sound card";
  }
  bl::Log::clear();
  bl::Log::setCapture(true);
  const std::string file = (std::filesystem::temp_directory_path() / ("bayline-stderr-" + std::to_string(::getpid()))).string();
  // Text buffered earlier must reach the real stderr, not the file.
  std::fflush(stderr);
  // Libraries may write to descriptor 2 directly, so the descriptor itself is swapped and this
  // copy brings it back.
  const int saved = ::dup(2);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 2);
  auto backend = bl::openDeviceAudio();
  // Flushed before the swap back, or buffered text would miss the file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  std::ifstream in(file);
  const std::string printed((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(file);
  if (backend) GTEST_SKIP() << "a sound server answered";
  EXPECT_EQ(printed, "") << "nothing on stderr";
  int off = 0;
  for (auto& e : bl::Log::entries()) off += e.level == bl::LogLevel::Info && e.text.find("sound is off") != std::string::npos;
  EXPECT_EQ(off, 1);
}
