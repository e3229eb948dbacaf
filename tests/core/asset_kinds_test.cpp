// A new kind of asset file registers with the asset store and is then loaded
// and checked like the platform's own kinds, with the same error messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/assets.hpp"
#include "platform/core/json_view.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/types.hpp"
#include "tests/support/probe.hpp"

namespace fs = std::filesystem;

namespace {

// Defines a small asset kind, a list of colours, and takes it through the store and the checker to
// see that a kind added from outside gets loading, sharing and error messages. The fixture
// registers the reader under the kind's name and makes a scratch folder; the tests write JSON
// files there and open a fresh store on it. A registered reader is handed the parsed root and an
// AssetReader that collects its errors.
struct Palette : bl::Asset {
  static constexpr const char* kAssetKind = "palette";
  std::vector<bl::Color> colors;
};

// Problems go into the reader and not into the return value: a palette comes back even after a
// failure, and the errors are what make the store refuse it.
std::shared_ptr<bl::Asset> readPalette(const bl::JsonView& root, bl::AssetReader& r) {
  r.checkKeys(root, "$", {"kind", "colors"});
  auto p = std::make_shared<Palette>();
  if (!root.contains("colors")) {
    r.fail("$.colors", "expected a list of colours");
    return p;
  }
  r.read(bl::codecOf<std::vector<bl::Color>>(), &p->colors, root["colors"], "$.colors");
  return p;
}

class AssetKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    test::registerTestTypes();
    // Runs before every test, so the same kind is registered repeatedly within one process.
    bl::AssetStore::addKind(Palette::kAssetKind, &readPalette);
    dir_ = fs::temp_directory_path() / ("bayline-kinds-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "palettes");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& path, const std::string& text) {
    const fs::path f = dir_ / (path + ".json");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // store reads it.
    std::ofstream(f) << text;
    return f.string();
  }
  fs::path dir_;
};

TEST_F(AssetKinds, ARegisteredKindLoadsThroughTheStore) {
  write("palettes/sea", R"({"kind": "palette", "colors": [[0, 0.2, 0.8], [1, 1, 1, 0.5]]})");
  bl::AssetStore store(dir_.string());
  std::vector<bl::LoadError> errors;
  auto a = std::dynamic_pointer_cast<Palette>(store.asset("palette", "palettes/sea", errors));
  ASSERT_TRUE(a) << (errors.empty() ? "" : errors[0].format());
  ASSERT_EQ(a->colors.size(), 2u);
  // The second colour has four numbers, and the fourth is its alpha.
  EXPECT_FLOAT_EQ(a->colors[1].a, 0.5f);
  EXPECT_EQ(a->path, "palettes/sea");
  EXPECT_EQ(store.asset("palette", "palettes/sea", errors), a) << "loaded once, then shared";
}

TEST_F(AssetKinds, ItsErrorsNameTheFileAndThePlace) {
  const std::string file =
      write("palettes/bad", R"({"kind": "palette", "colors": [[0, 0, 1], "red"], "colours": []})");
  bl::AssetStore store(dir_.string());
  std::vector<bl::LoadError> errors = bl::checkFile(file, store);
  // The unknown key comes first because checkKeys runs before the list is read; "red" then fails
  // at index 1.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].file, file);
  EXPECT_EQ(errors[0].path, "$.colours");
  EXPECT_NE(errors[0].message.find("expected one of: kind, colors"), std::string::npos) << errors[0].message;
  EXPECT_EQ(errors[1].path, "$.colors[1]");
  std::vector<bl::LoadError> again;
  EXPECT_FALSE(store.asset("palette", "palettes/bad", again)) << "a refused file gives no asset";
}

TEST_F(AssetKinds, UnknownKindsListTheRegisteredOnes) {
  const std::string file = write("palettes/odd", R"({"kind": "sandwich"})");
  bl::AssetStore store(dir_.string());
  std::vector<bl::LoadError> errors = bl::checkFile(file, store);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("scene, prefab, build, material, mesh, sprite, audio"), std::string::npos)
      << errors[0].message;
  EXPECT_NE(errors[0].message.find("palette"), std::string::npos) << errors[0].message;

  std::vector<bl::LoadError> asked;
  // The file exists, yet the request fails on the kind asked for, with a message of its own.
  EXPECT_FALSE(store.asset("sandwich", "palettes/odd", asked));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].message.find("no asset kind 'sandwich' is registered"), std::string::npos) << asked[0].message;
}

}  // namespace
