// The record of started clips that the headless report lists as "sounds".
#include <gtest/gtest.h>

#include "platform/audio/audio.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/audio/listener.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Starts clips on sources and reads back the AudioSystem's record of them: the frame, the clip's
// name, the source's object and whether it was a one-shot. One test mixes real starts with calls
// that have nothing to start; the other overfills the record to see which entries go. The clips
// last 0.05 s, but nothing is rendered, since the record is made by the call and not by what is
// heard.
std::shared_ptr<bl::AudioClip> clip(const std::string& path, const std::string& recipe = "tone") {
  auto c = std::make_shared<bl::AudioClip>();
  c->path = path;
  c->recipe = recipe;
  c->paramsJson = R"({"seconds": 0.05})";
  return c;
}

struct StartedClips : ::testing::Test {
  StartedClips() { registerTestTypes(); }
  ~StartedClips() override { bl::AudioListener::setVolume(1); }
  // A reference to the system's own deque, so the next start changes what it shows.
  const std::deque<bl::StartedClip>& started() { return engine.system<bl::AudioSystem>()->started(); }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
};

TEST_F(StartedClips, EveryStartIsKeptWithItsFrameClipAndSourceWhateverTheVolume) {
  bl::AudioSource* hum = engine.createObject("Car1").addComponent<bl::AudioSource>();
  hum->clip = clip("audio/engine");
  hum->loop = true;
  bl::AudioSource* sfx = engine.createObject("Sounds").addComponent<bl::AudioSource>();
  engine.frame(kFrame);
  hum->play();
  engine.frame(kFrame);
  bl::AudioListener::setVolume(0);  // muted is still started
  sfx->playOneShot(clip("audio/coin"));
  sfx->playOneShot(clip("", "beep"));  // made in code: named by its recipe
  sfx->playOneShot(nullptr);           // nothing to start
  sfx->play();                         // no clip of its own
  hum->play();                         // again, from the start
  ASSERT_EQ(started().size(), 4u);
  // The frame is the number of engine frames run before the start: the hum began after one, the
  // other three after two.
  const std::pair<std::uint64_t, const char*> want[] = {{1, "audio/engine"}, {2, "audio/coin"}, {2, "beep"}, {2, "audio/engine"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(started()[i].frame, want[i].first) << i;
    EXPECT_EQ(started()[i].clip, want[i].second) << i;
  }
  EXPECT_EQ(started()[0].source, "Car1");
  EXPECT_FALSE(started()[0].oneShot);
  EXPECT_EQ(started()[1].source, "Sounds");
  EXPECT_TRUE(started()[1].oneShot);
  EXPECT_EQ(engine.system<bl::AudioSystem>()->startCount(), 4u);
}

TEST_F(StartedClips, TheRecordKeepsTheLatestStartsAndCountsThemAll) {
  bl::AudioSource* s = engine.createObject("speaker").addComponent<bl::AudioSource>();
  auto a = clip("audio/a"), b = clip("audio/b");
  const std::size_t most = bl::AudioSystem::kMaxStartsKept;
  // The first five starts use a and the remaining kMaxStartsKept use b, so dropping the five
  // oldest removes exactly the a entries.
  for (std::size_t i = 0; i < most + 5; ++i) {
    s->clip = i < 5 ? a : b;
    s->play();
  }
  EXPECT_EQ(started().size(), most);
  EXPECT_EQ(started().front().clip, "audio/b") << "the oldest went first";
  EXPECT_EQ(engine.system<bl::AudioSystem>()->startCount(), most + 5);
}

}  // namespace
