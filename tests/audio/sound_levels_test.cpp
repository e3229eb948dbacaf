// The settings' sound and music levels on what the sound card is asked to
// play, through the real gameplay scene and its settings page: every sound at
// the volume its scene data gives it times its level, however often and in
// whatever order the sliders move, and across a restart of the level.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/audio/listener.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

// Passes everything on to OpenAL's loopback device and keeps the volume of
// every start and the listener's, as the sound card gets them.
class Heard : public bl::AudioBackend {
 public:
  explicit Heard(std::unique_ptr<bl::LoopbackAudio> out) : out_(std::move(out)) {}
  int createBuffer(const bl::Pcm& pcm) override { return out_->createBuffer(pcm); }
  void deleteBuffer(int buffer) override { out_->deleteBuffer(buffer); }
  int createVoice() override { return out_->createVoice(); }
  void play(int voice, int buffer, float volume, bool loop) override {
    starts.push_back(volume);
    startVoices.push_back(voice);
    now[voice] = volume;
    out_->play(voice, buffer, volume, loop);
  }
  void stop(int voice) override { out_->stop(voice); }
  bool playing(int voice) override { return out_->playing(voice); }
  void setVolume(int voice, float volume) override {
    now[voice] = volume;
    out_->setVolume(voice, volume);
  }
  void setListenerVolume(float volume) override {
    listener = volume;
    out_->setListenerVolume(volume);
  }

  std::vector<float> starts;  // in the order of the audio system's starts
  std::vector<int> startVoices;
  std::map<int, float> now;  // each voice's volume as it plays now
  float listener = 1;

 private:
  std::unique_ptr<bl::LoopbackAudio> out_;
};

struct SoundLevels : ::testing::Test {
  SoundLevels() {
    auto lb = bl::LoopbackAudio::open();
    EXPECT_NE(lb, nullptr) << "OpenAL Soft's loopback device is needed";
    if (!lb) return;
    auto h = std::make_unique<Heard>(std::move(lb));
    heard = h.get();
    g.engine.system<bl::AudioSystem>()->setBackend(std::move(h));
    before = g.engine.system<bl::AudioSystem>()->started().size();
    g.run(0.3);
  }
  ~SoundLevels() override { bl::AudioListener::setVolume(1); }

  // The volume the scene data gives the sound player's source on the child of that name.
  float designed(const std::string& child) {
    std::vector<bl::LoadError> errors;
    const bl::GameObject* prefab = g.engine.assets().prefab("prefabs/audio/sound_manager", errors);
    EXPECT_TRUE(prefab && errors.empty());
    for (std::size_t k = 0; prefab && k < prefab->transform().childCount(); ++k) {
      const bl::GameObject& c = prefab->transform().child(k)->gameObject();
      if (c.name() == child) return c.getComponent<bl::AudioSource>()->volume;
    }
    ADD_FAILURE() << "no source " << child;
    return 0;
  }
  // The loudness the last start of the source on `object` was asked for:
  // its own volume times the listener's now.
  float lastHeard(const std::string& object) {
    const auto& started = g.engine.system<bl::AudioSystem>()->started();
    EXPECT_EQ(started.size(), before + heard->starts.size()) << "every start reached the card";
    for (std::size_t k = heard->starts.size(); k-- > 0;)
      if (started[before + k].source == object) return heard->starts[k] * heard->listener;
    ADD_FAILURE() << "nothing started on " << object;
    return 0;
  }
  // The volume the source on `object` plays at now, its last start's voice.
  float playingAt(const std::string& object) {
    const auto& started = g.engine.system<bl::AudioSystem>()->started();
    for (std::size_t k = heard->starts.size(); k-- > 0;)
      if (started[before + k].source == object) return heard->now[heard->startVoices[k]];
    ADD_FAILURE() << "nothing started on " << object;
    return 0;
  }
  void tap(const std::string& name) {
    g.follow(R"([{"at": )" + std::to_string(g.now() + 0.01) + R"(, "tap": ")" + name + R"("}])");
    g.run(0.4);
    EXPECT_EQ(g.script.failures(), 0u) << g.script.lastFailure();
  }
  // A press on the slider at `to` of its length.
  void slide(const std::string& slider, float to) {
    bl::GameObject* go = bl::find(slider);
    ASSERT_TRUE(go && go->activeInHierarchy()) << slider;
    const bl::Rect r = go->getComponent<bl::RectLayout>()->screenRect();
    g.touch({r.x + to * r.w, r.y + r.h / 2}, true);
    g.run(0.1);
    ASSERT_NEAR(go->getComponent<bl::Slider>()->value(), to, 1e-5);
  }
  static SoundManager& player() { return *SoundManager::live(); }

  test::Game g{2};
  Heard* heard = nullptr;
  std::size_t before = 0;
};

TEST_F(SoundLevels, TheMusicPlaysAtItsDesignedVolumeTimesTheMusicLevel) {
  ASSERT_TRUE(heard);
  const float play = designed("PlayBG"), chest = designed("MagicPageBG");
  ASSERT_GT(play, 0);
  ASSERT_LT(play, 1) << "a designed volume below 1 tells scaling from replacing";
  EXPECT_NEAR(lastHeard("PlayBG"), play, 1e-6) << "level 1 on a first run";
  tap("SettingsButton");
  for (float level : {0.5f, 1.0f, 0.5f}) {
    SCOPED_TRACE(level);
    slide("MusicSlider", level);
    EXPECT_NEAR(StaticVariables::_fMusicStatus(), level, 1e-5);
    EXPECT_NEAR(player().Sound_PlayBG->volume, play * level, 1e-5);
    EXPECT_NEAR(player().Sound_MagicPageBG->volume, chest * level, 1e-5);
    EXPECT_NEAR(playingAt("PlayBG"), play * level, 1e-5) << "the track playing follows the slider";
  }
  // Stored at 0.5: the track goes on over the restart at that level, and the
  // reloaded page, showing the stored level again, does not scale it twice.
  tap("CloseButton");
  tap("RestartButton");
  EXPECT_NEAR(playingAt("PlayBG"), play * 0.5f, 1e-5);
  tap("SettingsButton");
  EXPECT_NEAR(player().Sound_PlayBG->volume, play * 0.5f, 1e-5);
  slide("MusicSlider", 1);
  EXPECT_NEAR(player().Sound_PlayBG->volume, play, 1e-5);
  EXPECT_NEAR(player().Sound_MagicPageBG->volume, chest, 1e-5);
  tap("CloseButton");
  tap("RestartButton");
  EXPECT_NEAR(playingAt("PlayBG"), play, 1e-5);
  EXPECT_NEAR(lastHeard("Button"), designed("Button"), 1e-5) << "the music level leaves the effects alone";
}

TEST_F(SoundLevels, EffectsAndMusicPlayAtTheirDesignedVolumeTimesTheSoundLevel) {
  ASSERT_TRUE(heard);
  const float button = designed("Button"), play = designed("PlayBG");
  tap("SettingsButton");
  for (float level : {0.5f, 1.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(level);
    slide("SoundSlider", level);
    tap("CloseButton");  // with the button sound
    EXPECT_NEAR(lastHeard("Button"), button * level, 1e-5);
    EXPECT_NEAR(lastHeard("PlayBG"), play * level, 1e-5) << "the music, playing on, follows the sound level too";
    tap("SettingsButton");
  }
}

}  // namespace
