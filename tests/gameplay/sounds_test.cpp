// The sounds of a level, played through the real gameplay scene: the music
// from the first car's start and across reloads, crashes, pickups and parking,
// and a level that plays on when the sound players are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "audio/sound_manager.hpp"
#include "platform/audio/audio.hpp"
#include "progress/static_variables.hpp"
#include "tests/support/game.hpp"

using namespace test;
using State = GameManager::e_GameState;

namespace {

SoundManager& player() { return *SoundManager::_instance; }
bool oneOf(const std::shared_ptr<bl::AudioClip>& clip, const std::vector<std::shared_ptr<bl::AudioClip>>& list) {
  return clip && std::find(list.begin(), list.end(), clip) != list.end();
}

float rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

TEST(Sounds, TheMusicStartsWithTheLevelAndPlaysOnThroughEveryReload) {
  Game g(1);
  // What a player would hear, one frame's worth of samples per frame.
  auto lb = bl::LoopbackAudio::open();
  ASSERT_NE(lb, nullptr) << "OpenAL Soft's loopback device is needed";
  bl::LoopbackAudio* out = lb.get();
  g.engine.system<bl::AudioSystem>()->setBackend(std::move(lb));

  g.run(0.1);
  ASSERT_TRUE(SoundManager::live());
  bl::Ref<bl::AudioSource> music = player().Sound_PlayBG;
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(music->clip->recipe, "music");
  EXPECT_EQ(music->timesPlayed(), 1);
  // A page sound left over from the attempt before: the level's start silences it.
  player().Sound_LC->play();
  player().Sound_LC_Claps->play();

  for (int reload = 1; reload <= 3; ++reload) {
    g.engine.loadScene("gameplay");
    for (int f = 0; f < 12; ++f) {
      g.engine.frame(1.0f / 60);
      ASSERT_TRUE(music) << "the music's source went with the scene (reload " << reload << ")";
      ASSERT_TRUE(music->isPlaying()) << "reload " << reload << ", frame " << f;
      EXPECT_GT(rms(out->render(735)), 0.002f) << "silence at reload " << reload << ", frame " << f;
    }
    EXPECT_EQ(g.engine.sceneLoads(), 1 + reload);
    EXPECT_EQ(music->timesPlayed(), 1) << "a reload of the same level takes the track up where it is";
    EXPECT_FALSE(player().Sound_LC->isPlaying());
    EXPECT_FALSE(player().Sound_LC_Claps->isPlaying());
  }
  // Each theme has its own track: the next level (snow) starts another.
  StaticVariables::_iSelectedLevel(2);
  g.engine.loadScene("gameplay");
  g.run(0.1);
  ASSERT_TRUE(music->isPlaying());
  EXPECT_EQ(music->timesPlayed(), 2);
  EXPECT_EQ(music->clip, player().Music_Themes.at(1));
  EXPECT_NE(music->clip, player().Music_Themes.at(0));
  EXPECT_EQ(g.engine.findObjectsOfType<SoundManager>().size(), 1u) << "no player is left behind by a reload";
  EXPECT_EQ(g.engine.findObjectsOfType<AudioManager>().size(), 1u);
  EXPECT_EQ(g.engine.survivingRoots().size(), 2u);
}

// A crash or an obstacle hit, and whether the crash sound comes with it.
struct Hit {
  const char* name;
  int level;
  std::string actions;
  std::function<bool(Game&)> happened;
  bool sounds;
};
void PrintTo(const Hit& h, std::ostream* os) { *os << h.name; }

template <class C>
bool thrown(Game&) {
  C* car = bl::findObjectOfType<C>();  // none before the first frame builds the level
  return car && car->template getComponent<bl::Rigidbody>()->constraints == bl::FreezeNone;
}

class CrashSound : public ::testing::TestWithParam<Hit> {};

TEST_P(CrashSound, PlaysAClipOfItsListAtTheMomentOfTheHit) {
  Game g(GetParam().level, GetParam().actions);
  g.run(0.1);
  bl::AudioSource& crash = *player().Sound_Crash;
  g.runUntil([&] { return crash.timesPlayed() > 0 || GetParam().happened(g); });
  ASSERT_TRUE(GetParam().happened(g)) << "the sound came before the hit";
  if (GetParam().sounds) {
    EXPECT_GE(crash.timesPlayed(), 1);
    EXPECT_TRUE(crash.isPlaying());
    EXPECT_TRUE(oneOf(crash.clip, player().Audio_Crash)) << crash.clip->recipe;
  } else {
    g.run(0.5);
    EXPECT_EQ(crash.timesPlayed(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrashSound,
    ::testing::Values(
        // The first car drives across into the second, which stands at (4, -10).
        Hit{"FirstCarIntoSecond", 2, actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]")}),
            [](Game& g) { return g.state() == State::LF; }, true},
        // The third car, at (6, -10), drives round into the second at (0, -10).
        Hit{"ThirdCarIntoSecond", 3, actions({drag(0.2, "[[6, -10], [6, -4], [2.5, -9]]")}), &thrown<Car3>, true},
        // Straight through the crate of level 5.
        Hit{"FirstCarIntoAnObstacle", 5, actions({drag(0.2, "[[0, -10], [0, 16]]")}), &thrown<Car1>, true},
        // The second car straight into the crate of level 7: no sound for it.
        Hit{"SecondCarIntoAnObstacle", 7, actions({drag(0.2, "[[-4, -10], [-4, 16]]"), drag(1.5, "[[4, -10], [4, 16]]")}),
            [](Game& g) { return g.logged("Level Fail") > 0; }, false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Sounds, EachCoinSoundsThroughTheMainPlayerAndTheKeyThroughThePickupPlayer) {
  Game g(6, solution(6));
  g.run(0.1);
  bl::AudioSource& coin = *player().Sound_Coin;
  bl::AudioSource& pickup = *AudioManager::instance->audioSource;
  for (int n = 1; n <= 3; ++n) {
    g.runUntil([&] { return g.ui().coins == n; });
    EXPECT_EQ(coin.timesPlayed(), n) << "in the frame of coin " << n;
    EXPECT_TRUE(coin.isPlaying());
  }
  EXPECT_EQ(pickup.timesPlayed(), 0) << "no key yet";
  g.runUntil([&] { return StaticVariables::_iTotalKeys() == 1; });
  EXPECT_EQ(pickup.timesPlayed(), 1) << "the key's one-shot, in the frame it is picked up";
  EXPECT_FALSE(pickup.isPlaying()) << "a one-shot leaves the source's own clip alone";
  g.run(3);
  EXPECT_EQ(coin.timesPlayed(), 3);
}

TEST(Sounds, TheFourthCarsCoinSoundsThroughThePickupPlayer) {
  // Level 8's fourth car, at (0, 1), drives to (0, 9); a coin is put on its way.
  Game g(8, actions({drag(0.2, "[[0, 1], [0, 9]]", 0.5)}));
  g.run(0.1);
  std::vector<bl::LoadError> errors;
  bl::GameObject* coin = g.engine.assets().prefab("prefabs/level/coin", errors);
  ASSERT_NE(coin, nullptr);
  g.engine.instantiate(*coin, bl::Vec3{0, 1, 5}, bl::Quat{});
  bl::AudioSource& pickup = *AudioManager::instance->audioSource;
  g.runUntil([&] { return g.ui().coins > 0; });
  ASSERT_EQ(g.ui().coins, 1);
  EXPECT_EQ(pickup.timesPlayed(), 1);
  EXPECT_EQ(player().Sound_Coin->timesPlayed(), 0);
}

TEST(Sounds, EachCarParkingInItsBayPlaysAParkedClip) {
  Game g(2, solution(2));
  g.run(0.1);
  bl::AudioSource& parked = *player().Sound_Parked;
  g.runUntil([&] { return g.logged("Finish Point") > 0; });
  ASSERT_GT(g.logged("Finish Point"), 0);
  EXPECT_EQ(parked.timesPlayed(), g.logged("Finish Point")) << "in the frame a car reaches its bay";
  EXPECT_TRUE(parked.isPlaying());
  EXPECT_TRUE(oneOf(parked.clip, player().Audio_Parked));
  g.runUntil([&] { return g.state() == State::LC; });
  EXPECT_EQ(parked.timesPlayed(), 2);
}

TEST(Sounds, WithoutTheSoundPlayersALevelIsWonAndLostAsBefore) {
  for (int level : {6, 2}) {
    const std::string script = level == 6 ? solution(6) : actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]")});
    Game g(level, script);
    // Gone before anything sounds: coins, key, crash and bays find no player.
    bl::destroy(SoundManager::_instance->gameObject());
    bl::destroy(AudioManager::instance->gameObject());
    g.runUntil([&] { return g.state() != State::GamePlay; });
    EXPECT_FALSE(SoundManager::live());
    EXPECT_FALSE(AudioManager::live());
    EXPECT_EQ(g.state(), level == 6 ? State::LC : State::LF) << "level " << level;
    if (level == 6) {
      EXPECT_EQ(g.ui().coins, 3);
    }
  }
}

}  // namespace
