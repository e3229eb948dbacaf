// The two sound players: which one is the instance across scene loads, what
// StopAllSounds silences, the random clips, and one-shots on the pickup player;
// and the stored sound level over a reloaded gameplay scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "audio/sound_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/listener.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Each call makes a new clip object, so the tests can tell clips apart by pointer even when two
// are made from the same numbers. std::to_string writes a float with six decimals, so tone(440)
// asks for "frequency": 440.000000, which is a valid JSON number.
std::shared_ptr<bl::AudioClip> tone(float frequency, float seconds = 0.3f) {
  auto c = std::make_shared<bl::AudioClip>();
  c->recipe = "tone";
  c->paramsJson = R"({"frequency": )" + std::to_string(frequency) + R"(, "seconds": )" + std::to_string(seconds) + "}";
  return c;
}

// An engine with both player types registered and scene 0 loaded, but no player made by the
// fixture. Each test creates its own through the two helpers, since the order of creation decides
// which one becomes the instance.
struct Players : ::testing::Test {
  Players() {
    registerTestTypes();
    bl::registerType<SoundManager>();
    bl::registerType<AudioManager>();
    EXPECT_TRUE(engine.loadBuildList().empty());
    EXPECT_TRUE(engine.loadSceneNow(0).empty());
  }

  // A player object with one child per name; a child named "-" carries no source.
  SoundManager& soundManager(const std::string& name, const std::vector<std::string>& children) {
    // The children and their sources come first and the player last: the tests read mlist_Sounds
    // straight after this helper, with no frame run in between, so the list has to be filled while
    // the component is being added.
    bl::GameObject& go = engine.createObject(name);
    for (auto& child : children) {
      bl::GameObject& c = engine.createObject(child, &go.transform());
      if (child != "-") c.addComponent<bl::AudioSource>()->clip = tone(440);
    }
    return *go.addComponent<SoundManager>();
  }
  // The clips and the source are set after addComponent, so the player's creation runs without
  // them. For a second player the returned reference is to a component whose object is already
  // being destroyed, and it may be used only until the next frame.
  AudioManager& audioManager(const std::string& name) {
    bl::GameObject& go = engine.createObject(name);
    auto* source = go.addComponent<bl::AudioSource>();
    source->clip = tone(220, 1);
    auto* player = go.addComponent<AudioManager>();
    player->audioSource = source;
    player->rotationSound = tone(300);
    player->levelComplete = tone(500);
    player->levelFail = tone(200);
    player->Coinn = tone(900, 0.25f);
    return *player;
  }
  static std::vector<std::string> names(const SoundManager& p) {
    std::vector<std::string> out;
    for (auto& s : p.mlist_Sounds) out.push_back(s->name());
    return out;
  }

  StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
};

TEST_F(Players, TheFirstSoundManagerStaysAndALaterOneSurvivesWithItsOwnList) {
  SoundManager& first = soundManager("First", {"Music", "-", "Crash", "Claps"});
  SoundManager& later = soundManager("Later", {"Coin", "Button"});
  EXPECT_EQ(SoundManager::_instance.get(), &first);
  EXPECT_EQ(names(first), (std::vector<std::string>{"Music", "Crash", "Claps"}))
      << "child order; a child without a source adds nothing";
  // The reference that tracks the object's life is asserted before `later` is touched again; had
  // the scene load freed the player, the plain C++ reference would dangle.
  bl::Ref<SoundManager> keptLater(&later);
  engine.loadScene("second");
  frames(engine, 1);
  EXPECT_EQ(SoundManager::_instance.get(), &first) << "the instance survived the load";
  ASSERT_TRUE(keptLater) << "the later one survives loads too";
  EXPECT_TRUE(later.gameObject().survivesLoads());
  EXPECT_EQ(names(later), (std::vector<std::string>{"Coin", "Button"}));

  // Once the instance's object is gone, the next one created takes its place.
  bl::destroy(first.gameObject());
  frames(engine, 1);
  // The instance is empty here although the later player is still alive: a survivor is not
  // promoted, and only a newly created player fills the place.
  EXPECT_FALSE(SoundManager::_instance);
  SoundManager& next = soundManager("Next", {"Music"});
  EXPECT_EQ(SoundManager::_instance.get(), &next);
}

TEST_F(Players, AudioManagerKeepsExactlyOneAndALaterOneRemovesItsWholeObject) {
  AudioManager& first = audioManager("First");
  AudioManager& later = audioManager("Later");
  // Taken on the object and not the component, to show that the whole object goes. It still
  // resolves while the object is marked for destruction and turns empty after the frame below.
  bl::Ref<bl::GameObject> laterObject(&later.gameObject());
  EXPECT_TRUE(laterObject->isDestroying()) << "at once, in its creation";
  EXPECT_FALSE(later.gameObject().survivesLoads());
  engine.loadScene("second");
  frames(engine, 1);
  EXPECT_FALSE(laterObject);
  EXPECT_EQ(AudioManager::instance.get(), &first);
  EXPECT_TRUE(first.gameObject().survivesLoads());
  EXPECT_EQ(engine.findObjectsOfType<AudioManager>().size(), 1u);
}

TEST_F(Players, StopAllSoundsSilencesEveryChildSourceAndNothingElse) {
  SoundManager& player = soundManager("Player", {"Music", "Claps", "Crash"});
  bl::AudioSource* outside = engine.createObject("Engine").addComponent<bl::AudioSource>();
  // Five seconds long, and no frame runs before the checks, so neither this source nor the 0.3 s
  // children can change state just by reaching their end.
  outside->clip = tone(55, 5);
  outside->play();
  for (auto& s : player.mlist_Sounds) s->play();  // "Claps" is played directly, never through an operation
  player.StopAllSounds();
  for (auto& s : player.mlist_Sounds) EXPECT_FALSE(s->isPlaying()) << s->name();
  EXPECT_TRUE(outside->isPlaying()) << "a source outside the player's children plays on";
}

// The three operations that choose a clip, each with its source and its list.
struct Chooser {
  // Pointers to members let one test body drive all three operations: it fills the source and list
  // fields on a player, then calls the operation on that same player.
  const char* name;
  void (SoundManager::*op)();
  bl::Ref<bl::AudioSource> SoundManager::*source;
  std::vector<std::shared_ptr<bl::AudioClip>> SoundManager::*clips;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const Chooser& c, std::ostream* os) { *os << c.name; }

// Players already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RandomClips : public Players, public ::testing::WithParamInterface<Chooser> {};

TEST_P(RandomClips, ComeFromTheSharedGeneratorAndEachPlayRestartsTheSource) {
  const Chooser& c = GetParam();
  SoundManager& player = soundManager("Player", {"Source"});
  bl::AudioSource* source = player.mlist_Sounds[0].get();
  player.*c.source = source;
  player.*c.clips = {tone(300), tone(400), tone(500)};
  auto draws = [&](std::uint64_t seed) {
    // Reseeding at the start of every run makes the 40 draws depend on the seed alone, not on what
    // earlier runs took from the engine's generator.
    engine.random().setSeed(seed);
    std::vector<int> out;
    for (int k = 0; k < 40; ++k) {
      (player.*c.op)();
      const auto& list = player.*c.clips;
      // The clip is turned into its index in the list by pointer. A clip from outside the list
      // would give 3, the list's size, and fail the comparison with the generator below.
      out.push_back(static_cast<int>(std::find(list.begin(), list.end(), source->clip) - list.begin()));
      EXPECT_TRUE(source->isPlaying());
    }
    return out;
  };
  const std::vector<int> first = draws(5);
  // This has to be read before the next run of draws, which adds another 40 plays to the same
  // source.
  EXPECT_EQ(source->timesPlayed(), 40) << "a play while it plays starts it again";
  EXPECT_EQ(draws(5), first) << "the same seed, the same clips";
  EXPECT_NE(draws(6), first);
  // A second generator with the same seed walks in step with the engine's. The indexes agree over
  // all 40 draws only if each operation takes exactly one number from range(0, 3); an extra draw
  // would shift everything after it.
  bl::Random same(5);
  for (std::size_t k = 0; k < first.size(); ++k) ASSERT_EQ(first[k], same.range(0, 3)) << "draw " << k;
  for (int index = 0; index < 3; ++index)
    EXPECT_NE(std::count(first.begin(), first.end(), index), 0) << "clip " << index << " never came";

  // A list left empty (only code can do that: data files must give one) keeps the source's own clip.
  auto own = tone(600);
  // The last draw left a listed clip on the source, so one that was never in the list is put
  // there; finding it unchanged shows that the operation did not assign any.
  source->clip = own;
  (player.*c.clips).clear();
  (player.*c.op)();
  EXPECT_EQ(source->clip, own);
  EXPECT_TRUE(source->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RandomClips,
    ::testing::Values(
        Chooser{"Crash", &SoundManager::Play_CrashSound, &SoundManager::Sound_Crash, &SoundManager::Audio_Crash},
        Chooser{"Fail", &SoundManager::Play_FailSound, &SoundManager::Sound_LF, &SoundManager::Audio_Fail},
        Chooser{"Parked", &SoundManager::Play_ParkedSound, &SoundManager::Sound_Parked, &SoundManager::Audio_Parked}),
    [](const auto& c) { return std::string(c.param.name); });

// timesPlayed counts one-shots and plain plays alike, so the expected numbers run on through the
// test: 2 coins, 4 with the two level sounds, 5 with the rotation sound, and 6 with the source's
// own play.
TEST_F(Players, OneShotsOverlapAndTheRotationSoundWaitsForEveryOne) {
  AudioManager& player = audioManager("Player");
  bl::AudioSource& source = *player.audioSource;
  const auto own = source.clip;
  player.CoinSOUND();
  player.CoinSOUND();
  EXPECT_EQ(source.timesPlayed(), 2) << "one-shots play over one another";
  EXPECT_EQ(source.clip, own) << "a one-shot leaves the source's own clip";
  EXPECT_FALSE(source.isPlaying()) << "nor does it start the source itself";

  player.PlayRotationSound();
  EXPECT_EQ(source.timesPlayed(), 2) << "the coins are still sounding";
  player.PlayLevelComplete();
  player.PlayLevelFail();
  EXPECT_EQ(source.timesPlayed(), 4) << "the other operations always play";

  frames(engine, 60);  // past every one-shot so far (the longest is 0.3 s)
  player.PlayRotationSound();
  EXPECT_EQ(source.timesPlayed(), 5);
  player.PlayRotationSound();
  EXPECT_EQ(source.timesPlayed(), 5) << "its own one-shot is still sounding";

  frames(engine, 60);
  source.play();  // the source's own clip counts as playing too
  player.PlayRotationSound();
  // The sixth is the play() just above; the rotation sound added nothing.
  EXPECT_EQ(source.timesPlayed(), 6);
}

// ---- the stored sound level over a reload ----

void tapOn(test::Game& g, const std::string& name) {
  // The ASSERT leaves only this helper, not the calling test, which goes on and then fails where
  // it expects the scene to reload.
  bl::GameObject* go = bl::find(name);
  ASSERT_NE(go, nullptr) << name;
  g.touch(go->getComponent<bl::RectLayout>()->screenRect().centre(), true);
}

// One way to reach a button that reloads the scene. The actions are a function, so a level's
// solution is worked out when its test runs and not while the table is being built.
struct Reload {
  const char* name;
  int level;
  std::function<std::string()> actions;  // from the start of the game
  std::function<bool(test::Game&)> ready;
  double settle;       // seconds after `ready` before the tap: the page has come in
  const char* button;  // it reloads the gameplay scene
};
void PrintTo(const Reload& r, std::ostream* os) { *os << r.name; }

class MutedOverAReload : public ::testing::TestWithParam<Reload> {
 protected:
  // The listener's volume is static and outlives the game, so a muted run would otherwise silence
  // the tests after it.
  ~MutedOverAReload() override { bl::AudioListener::setVolume(1); }
};

TEST_P(MutedOverAReload, TheStoredSoundLevelZeroHoldsFromTheFirstFrame) {
  const Reload& r = GetParam();
  test::Game g(r.level, r.actions());
  // The wait also ends when its limit runs out, which is why the condition is asserted again
  // afterwards.
  g.runUntil([&] { return r.ready(g); }, 12);
  ASSERT_TRUE(r.ready(g));
  g.run(r.settle);
  // Stored 0 while the listener is still loud, as at the start of a run:
  // only the reloaded scene itself can bring the level back.
  StaticVariables::_fSoundStatus(0);
  bl::AudioListener::setVolume(1);
  // Counted before the tap, so that the check below can demand exactly one more load, not merely
  // some load.
  const int loads = g.engine.sceneLoads();
  tapOn(g, r.button);
  // Stops at the first frame in which the count has risen, so the volume read next belongs to the
  // frame of the load itself.
  g.runUntil([&] { return g.engine.sceneLoads() > loads; }, 1);
  ASSERT_EQ(g.engine.sceneLoads(), loads + 1) << r.button << " reloads the scene";
  EXPECT_EQ(bl::AudioListener::volume(), 0.0f) << "in the frame of the load";
  const std::uint64_t loadFrame = g.engine.frameCount();
  // 90 frames of 1/60 s cover 1.5 s of the new scene, enough to catch a later start-up step that
  // turns the listener up again.
  for (int frame = 1; frame <= 90; ++frame) {
    g.engine.frame(1.0f / 60);
    ASSERT_EQ(bl::AudioListener::volume(), 0.0f) << "frame " << frame << " of the new scene";
  }
  (void)loadFrame;
  ASSERT_TRUE(SoundManager::live());
  // Muting works through the listener and not by stopping sources, so the music counts as playing
  // at level 0.
  EXPECT_TRUE(SoundManager::live()->Sound_PlayBG->isPlaying()) << "the level's music plays, unheard";
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 0.0f);
}

bool playing(test::Game& g) { return g.state() == GameManager::e_GameState::GamePlay; }

// Restart is tapped in the middle of play with no scripted moves; the other two rows need their
// moves to bring up a panel first, and wait until it is active. The last lambda names each test
// after its row, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, MutedOverAReload,
    ::testing::Values(
        Reload{"Restart", 2, [] { return std::string("[]"); }, playing, 0.5, "RestartButton"},
        Reload{"NextLevel", 1, [] { return test::solution(1); },
               [](test::Game& g) { return g.ui().Levelcompletepanel->activeInHierarchy(); }, 0.5, "Btn_NextLevel"},
        // The first car driven into the second.
        Reload{"RetryAfterACrash", 3,
               [] { return test::actions({test::drag(0.2, "[[-6, -10], [-6, -4], [-1, -6], [0, -10]]")}); },
               [](test::Game& g) { return g.ui().Obj_LF->activeInHierarchy(); }, 1.2, "RetryButton"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
