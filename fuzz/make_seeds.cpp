// Writes the seed corpora and dictionaries of the fuzz targets into a build
// folder, from the game's own files, so that nothing binary is kept in git:
//   make_seeds OUT_DIR
// OUT_DIR/loader/    every data file of assets/ and of the test fixtures
// OUT_DIR/script/    the winning script of every level, and a press-move-release one
// OUT_DIR/prefs/     a store file made by the game, with every key set
// OUT_DIR/loader.dict, OUT_DIR/script.dict
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <variant>

#include "app/commands.hpp"
#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A libFuzzer dictionary entry: a quoted string with \\, \" and \xNN escapes.
std::string entry(const std::string& token) {
  std::string out = "\"";
  for (unsigned char c : token) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void collect(const json& v, std::set<std::string>& tokens) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      tokens.insert("\"" + it.key() + "\":");
      collect(it.value(), tokens);
    }
  } else if (v.is_array()) {
    for (const json& x : v) collect(x, tokens);
  } else if (v.is_string() && v.get<std::string>().size() <= 32) {
    tokens.insert(v.dump());
  }
}

void writeDict(const fs::path& file, const std::set<std::string>& tokens) {
  std::ofstream out(file);
  for (const std::string& t : tokens) out << entry(t) << "\n";
}

std::vector<fs::path> jsonFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_seeds SOURCE_DIR OUT_DIR\n";
    return 2;
  }
  const fs::path src = argv[1], out = argv[2];
  for (const char* d : {"loader", "script", "prefs"}) {
    fs::remove_all(out / d);
    fs::create_directories(out / d);
  }
  bayline::registerAllTypes();
  bl::Log::setEcho(false);

  // Loader: the game's data files and the test fixtures (broken ones too).
  std::set<std::string> loaderTokens = {
      "{", "}", "[", "]", ",", ":", "true", "false", "null", "0", "-1", "1e38", "-1e999", "0.5",
      "\"kind\":", "\"scene\"", "\"prefab\"", "\"build\"", "\"material\"", "\"mesh\"", "\"sprite\"", "\"audio\"",
      "{\"ref\": \"\"}", "\"ref\":", "\"objects\":", "\"root\":", "\"components\":", "\"children\":",
      "\"fields\":", "\"type\":", "\"enabled\":", "\"id\":", "\"name\":", "\"tag\":", "\"active\":",
      "\"position\":", "\"euler\":", "\"scale\":", "\"prefab\":", "\"scenes\":", "\"file\":"};
  int n = 0;
  for (const fs::path& dir : {src / "assets", src / "tests" / "data" / "assets"})
    for (const fs::path& f : jsonFiles(dir)) {
      const std::string text = slurp(f);
      std::ofstream(out / "loader" / (std::to_string(n++) + "-" + f.filename().string()), std::ios::binary) << text;
      json doc = json::parse(text, nullptr, false);
      if (!doc.is_discarded()) collect(doc, loaderTokens);
    }
  for (const bl::TypeInfo* t : bl::TypeRegistry::all()) {
    loaderTokens.insert("\"" + t->name + "\"");
    for (const bl::Field& f : t->fields) loaderTokens.insert("\"" + f.name + "\":");
  }
  writeDict(out / "loader.dict", loaderTokens);

  // Script: every level's winning actions as a script of its own.
  json solutions = json::parse(slurp(src / "tests" / "data" / "solutions.json"));
  for (auto it = solutions["levels"].begin(); it != solutions["levels"].end(); ++it)
    std::ofstream(out / "script" / ("level" + it.key() + ".json")) << json{{"actions", it.value()}}.dump(1);
  std::ofstream(out / "script" / "touch.json")
      << R"({"actions": [{"at": 0.5, "press": [270, 300]}, {"at": 0.6, "move": [280, 320]},)"
         R"( {"at": 0.7, "release": true}, {"at": 1.0, "drag": {"ground": [[0, 0]], "seconds": 0}}]})";
  writeDict(out / "script.dict", {"{", "}", "[", "]", ",", "true", "false", "null", "0", "-1", "1e38", "1e-45",
                                  "\"actions\":", "\"at\":", "\"press\":", "\"move\":", "\"release\":",
                                  "\"drag\":", "\"ground\":", "\"seconds\":", "[0, 0]"});

  // Prefs: a store made by the game's own code, with every key it knows set.
  const fs::path scratch = out / "prefs-make";
  fs::remove_all(scratch);
  {
    auto store = bl::openPrefsFile((scratch / "prefs.db").string());
    for (const PrefKey& k : allPrefKeys(static_cast<int>(solutions["levels"].size())))
      if (k.type != PrefKey::Type::DeleteOnly) store->set(k.key, k.defaultValue);
    store->set("a text", std::string("with \"quotes\" and \xc3\xa9"));
  }
  fs::copy_file(scratch / "prefs.db", out / "prefs" / "store.db", fs::copy_options::overwrite_existing);
  fs::remove_all(scratch);
  std::cout << n << " loader seeds, " << solutions["levels"].size() + 1 << " script seeds, 1 store seed\n";
  return 0;
}
