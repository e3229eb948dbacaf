// The clips the sound players ship with, read from their templates: every
// source has a sound of our own, the loops have no click at the seam, and the
// clips a random choice picks between sound different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/commands.hpp"
#include "audio/sound_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/log.hpp"
#include "platform/register.hpp"

namespace {

struct Clips : ::testing::Test {
  Clips() { bayline::registerAllTypes(); }
  bl::GameObject& prefab(const std::string& path) {
    std::vector<bl::LoadError> errors;
    bl::GameObject* p = engine.assets().prefab(path, errors);
    EXPECT_TRUE(errors.empty()) << errors.front().format();
    return *p;
  }
  // Every source of a template and its children.
  static void sources(bl::GameObject& go, std::vector<bl::AudioSource*>& out) {
    for (auto* s : go.getComponents<bl::AudioSource>()) out.push_back(s);
    for (std::size_t k = 0; k < go.transform().childCount(); ++k) sources(go.transform().child(k)->gameObject(), out);
  }
  bl::Engine engine{bayline::assetDir()};
};

bool madeByARecipe(const bl::AudioClip& clip) {
  return bl::RecipeBook::find(bl::AudioClip::kAssetKind, clip.recipe) != nullptr;
}

TEST_F(Clips, EverySourceAndClipOfThePlayersIsOneOfOurSounds) {
  std::vector<bl::AudioSource*> all;
  sources(prefab("prefabs/audio/sound_manager"), all);
  EXPECT_EQ(all.size(), 14u) << "one on each of the main player's children";
  for (auto* s : all) {
    ASSERT_TRUE(s->clip) << s->name() << " has no clip";
    EXPECT_TRUE(madeByARecipe(*s->clip)) << s->name() << ": recipe '" << s->clip->recipe << "'";
    EXPECT_GT(bl::synthesize(*s->clip).seconds(), 0.02) << s->name() << ": long enough to hear";
  }
  // The pickup player's source has no clip of its own: it only plays one-shots.
  auto* pickup = prefab("prefabs/audio/audio_manager").getComponent<AudioManager>();
  for (auto& c : {pickup->rotationSound, pickup->levelComplete, pickup->levelFail, pickup->Coinn})
    ASSERT_TRUE(c && madeByARecipe(*c));
}

// The step from the last sample to the first, against the largest step among
// the samples on either side of the seam: a loop that clicks jumps far more.
void expectSmoothSeam(const std::vector<float>& pcm, const std::string& what) {
  ASSERT_GT(pcm.size(), 1000u) << what;
  const std::size_t n = pcm.size();
  float around = 0;
  for (std::size_t k = 0; k < 64; ++k) {
    around = std::max(around, std::fabs(pcm[k + 1] - pcm[k]));
    around = std::max(around, std::fabs(pcm[n - 1 - k] - pcm[n - 2 - k]));
  }
  const float seam = std::fabs(pcm[0] - pcm[n - 1]);
  EXPECT_LE(seam, 1.5f * around + 1e-4f) << what << ": seam step " << seam << ", steps around it up to " << around;
}

TEST_F(Clips, LoopsJoinTheirEndToTheirStartWithoutAJump) {
  std::vector<bl::AudioSource*> all;
  sources(prefab("prefabs/audio/sound_manager"), all);
  sources(prefab("prefabs/cars/car1"), all);  // the engine hum
  int loops = 0;
  for (auto* s : all) {
    if (!s->loop) continue;
    ++loops;
    expectSmoothSeam(bl::synthesize(*s->clip).samples, s->name() + " (" + s->clip->recipe + ")");
  }
  EXPECT_EQ(loops, 3) << "the level music, the chest room music and the engine";
}

double difference(const std::vector<float>& a, const std::vector<float>& b);

// A track per theme, long enough not to wear thin, looping cleanly, loud
// enough to hear and never clipped, and each its own.
TEST_F(Clips, EachThemeHasItsOwnLongLevelTrack) {
  auto* player = prefab("prefabs/audio/sound_manager").getComponent<SoundManager>();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->Music_Themes.size(), 4u) << "forest, snow, city, desert";
  std::vector<std::vector<float>> tracks;
  for (auto& clip : player->Music_Themes) {
    ASSERT_TRUE(clip && madeByARecipe(*clip));
    const bl::Pcm pcm = bl::synthesize(*clip);
    EXPECT_GE(pcm.seconds(), 25) << clip->path;
    float peak = 0;
    for (float x : pcm.samples) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.2f) << clip->path;
    EXPECT_LT(peak, 0.99f) << clip->path << " clips";
    expectSmoothSeam(pcm.samples, clip->path);
    tracks.push_back(pcm.samples);
  }
  for (std::size_t a = 0; a < tracks.size(); ++a)
    for (std::size_t b = a + 1; b < tracks.size(); ++b) EXPECT_GT(difference(tracks[a], tracks[b]), 0.5) << a << " " << b;
}

double difference(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = std::max(a.size(), b.size());
  double diff = 0, energy = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = k < a.size() ? a[k] : 0, y = k < b.size() ? b[k] : 0;
    diff += (x - y) * (x - y);
    energy += x * x + y * y;
  }
  return energy > 0 ? diff / energy : 0;
}

TEST_F(Clips, TheRandomChoicesHaveSeveralClipsThatSoundDifferent) {
  auto* player = prefab("prefabs/audio/sound_manager").getComponent<SoundManager>();
  ASSERT_NE(player, nullptr);
  const std::pair<const char*, const std::vector<std::shared_ptr<bl::AudioClip>>*> lists[] = {
      {"Audio_Crash", &player->Audio_Crash}, {"Audio_Fail", &player->Audio_Fail}, {"Audio_Parked", &player->Audio_Parked}};
  for (auto& [name, list] : lists) {
    ASSERT_GE(list->size(), 2u) << name;
    for (std::size_t i = 0; i < list->size(); ++i)
      for (std::size_t j = i + 1; j < list->size(); ++j)
        // 0 for the same sound, 1 for unrelated ones: a shift in pitch gives more than a few tenths.
        EXPECT_GT(difference(bl::synthesize(*(*list)[i]).samples, bl::synthesize(*(*list)[j]).samples), 0.3)
            << name << " clips " << i << " and " << j;
  }
}

}  // namespace

// A game with no sound device keeps time by its clips' lengths alone, made
// without their samples: each must be the length of the sound itself.
TEST_F(Clips, EveryClipsLengthWithoutItsSamplesIsTheSoundsLength) {
  const char* names[] = {"button", "chest", "claps", "coin", "coin_tick", "crash", "crash1", "crash2",
                         "draw", "engine", "fail", "fail1", "fail2", "fanfare", "gift", "magic",
                         "music", "music_city", "music_desert", "music_snow", "parked", "parked1",
                         "parked2", "pick", "star", "star1", "star2", "whoosh"};
  for (const char* name : names) {
    std::vector<bl::LoadError> errors;
    auto clip = std::dynamic_pointer_cast<bl::AudioClip>(
        engine.assets().asset(bl::AudioClip::kAssetKind, std::string("audio/") + name, errors));
    ASSERT_TRUE(clip && errors.empty()) << name;
    const bl::Pcm pcm = bl::synthesize(*clip);
    EXPECT_EQ(bl::clipLength(*clip), pcm.seconds()) << name;
    EXPECT_EQ(pcm.frames, pcm.samples.size()) << name;
  }
}
