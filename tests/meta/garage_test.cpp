// The garage through the heads-up display's button: buying, refusing,
// choosing, the video car, and the chosen car in the next level.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "hud/timer_handler.hpp"
#include "meta/upgrade_manager.hpp"
#include "platform/audio/audio.hpp"
#include "platform/render/renderers.hpp"
#include "platform/tween/value_tweens.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"
#include "tests/support/runner.hpp"

namespace {

using GameObjects = std::vector<const bl::GameObject*>;

// A name that finds nothing fails the test but does not stop it: the point returned is then the
// origin, and a touch there misses the element that was meant. A found object must carry a
// RectLayout.
bl::Vec2 centreOf(const std::string& name) {
  bl::GameObject* go = bl::find(name);
  EXPECT_NE(go, nullptr) << name;
  return go ? go->getComponent<bl::RectLayout>()->screenRect().centre() : bl::Vec2{};
}

// Indices count from 0 and button names from 1, padded to two digits: index 4 gives Car05, index
// 12 gives Car13.
std::string carButton(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "Car%02d", index + 1);
  return name;
}

// A car's price as the designer gave it to the garage page.
int designedPrice(int index) {
  // Read straight from the asset, not from a live UpgradeManager, so that a test can work out a
  // balance from a price before any game exists, and so that the loaded prices have something to
  // be compared with.
  std::ifstream in(BAYLINE_ASSET_DIR "/prefabs/pages/garage.json");
  const nlohmann::json page = nlohmann::json::parse(in);
  for (const auto& c : page["root"]["components"])
    if (c["type"] == "UpgradeManager") return c["fields"]["mlist_CarPrice"].at(static_cast<std::size_t>(index)).get<int>();
  ADD_FAILURE() << "the garage page has no UpgradeManager";
  return 0;
}

// Level 2 with the garage open, after the store was given `unlocked`,
// `selected` and `coins`.
struct Garage {
  // As a member it is built before the constructor's body runs: the store values are written with
  // the game already up, and before the page opens and shows them.
  test::Game g{2};
  // `unlocked` has one character per car, 13 in all, with 1 for an unlocked one. `selected` counts
  // from 1 while the helpers below take an index from 0, so `selected` 3 is the car at index 2.
  explicit Garage(const std::string& unlocked = "1000000000000", int selected = 1, int coins = 0) {
    StaticVariables::_sUnlockedCars(unlocked);
    StaticVariables::_iSelectedCar(selected);
    StaticVariables::_iTotalCoins(coins);
    g.run(0.3);
    g.touch(centreOf("GarageButton"), true);
    g.run(0.6);
    EXPECT_TRUE(g.ui().Obj_Garage->activeInHierarchy());
    // Cleared last, so that the log counts in the tests cover only what happens after the page is
    // open. The list of started sounds is not cleared, and buttonSounds still counts the tap that
    // opened the garage.
    bl::Log::clear();
  }
  UpgradeManager& um() const { return *UpgradeManager::_instance; }
  // Goes through a touch on the tile rather than a call of Select_Car, so the button's wiring is
  // tested too. It runs only a tenth of a second: the stored values have changed by then, but
  // counts, shakes and pops are still under way when it returns.
  void tap(int index) {
    g.touch(centreOf(carButton(index)), true);
    g.run(0.1);
  }
  std::string label(int index) const { return um().mlist_TextCarPrice.at(static_cast<std::size_t>(index))->text; }
  bool locked(int index) const { return um().mlist_Locks.at(static_cast<std::size_t>(index))->activeSelf(); }
  int price(int index) const { return um().mlist_CarPrice.at(static_cast<std::size_t>(index)); }
  int buttonSounds() const {
    int n = 0;
    for (const bl::StartedClip& c : g.engine.system<bl::AudioSystem>()->started()) n += c.clip == "audio/button";
    return n;
  }
};

TEST(Garage, OpensFromTheHeadsUpDisplayWithEveryCarsLabel) {
  Garage s("1010000000000", 3, 120);
  // Ties the prices the running garage uses to those in the page's file; the other tests take
  // theirs from either source.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(s.price(i), designedPrice(i)) << i;
  EXPECT_EQ(s.label(0), "SELECT");
  EXPECT_EQ(s.label(2), "SELECTED");
  EXPECT_FALSE(s.locked(0));
  EXPECT_FALSE(s.locked(2));
  for (int i = 3; i < 13; ++i) {
    EXPECT_EQ(s.label(i), std::to_string(s.price(i))) << i;
    EXPECT_TRUE(s.locked(i)) << i;
  }
  // The locked second car keeps its offer: the video icon and its own label.
  EXPECT_TRUE(s.um()._gVideoIcon->activeSelf());
  EXPECT_TRUE(s.locked(1));
  EXPECT_EQ(s.label(1), "or " + std::to_string(s.price(1))) << "the offer's label names the price the garage asks";
  EXPECT_EQ(s.um().Text_Coins->text, "120");
  // Prices rise from the video car to the last.
  for (int i = 2; i < 13; ++i) EXPECT_GT(s.price(i), s.price(i - 1)) << i;
}

TEST(Garage, TheSecondCarIsUnlockedByAVideoWhenTheCoinsAreShort) {
  Garage s;
  // With the default balance of 0 the price cannot be met, so this tap takes the video path. The
  // table below has the same car bought with coins when they are enough.
  s.tap(1);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1100000000000");
  EXPECT_EQ(StaticVariables::_iSelectedCar(), 2);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 0);
  EXPECT_EQ(s.label(1), "SELECTED");
  EXPECT_EQ(s.label(0), "SELECT");
  EXPECT_FALSE(s.um()._gVideoIcon->activeSelf());
  EXPECT_FALSE(s.locked(1));
  EXPECT_EQ(s.g.logged("---- Unlocked throgh Video", bl::LogLevel::Info), 1);
  EXPECT_EQ(s.g.loggedAny("---- Purchase Success"), 0);
  EXPECT_EQ(s.buttonSounds(), 2) << "the garage button's, then the car's";
}

// One row of the buying table. The balance is given relative to the price, so the rows keep their
// meaning when a price is changed: a spare of -1 is one coin short, whatever the car costs.
struct Buy {
  const char* name;
  int index;
  int spare;  // coins over (or, below 0, under) the price
  bool bought;
};
// GoogleTest finds this by the argument's type and prints the row's name in place of the bytes of
// the struct.
void PrintTo(const Buy& b, std::ostream* os) { *os << b.name; }
class Buying : public ::testing::TestWithParam<Buy> {};

TEST_P(Buying, CoinsBuyACarOnlyWhenTheyCoverItsPrice) {
  const Buy& b = GetParam();
  const int price = designedPrice(b.index);
  Garage s("1000000000000", 1, price + b.spare);
  // A refused tap must leave this text as it was, so it is read before the tap.
  const std::string before = s.label(b.index);
  s.tap(b.index);
  std::string expected = "1000000000000";
  if (b.bought) expected[static_cast<std::size_t>(b.index)] = '1';
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), expected);
  // The balance starts at price + spare, so a purchase leaves exactly the spare, 300 for
  // MoreThanThePrice, and a refusal leaves the whole sum.
  EXPECT_EQ(StaticVariables::_iTotalCoins(), b.bought ? b.spare : price + b.spare);
  EXPECT_EQ(StaticVariables::_iSelectedCar(), b.bought ? b.index + 1 : 1);
  EXPECT_EQ(s.label(b.index), b.bought ? "SELECTED" : before);
  EXPECT_EQ(s.locked(b.index), !b.bought);
  EXPECT_EQ(s.label(0), b.bought ? "SELECT" : "SELECTED");
  // The store changes at the tap but the text counts its way to the new balance. The full length
  // of the count is run on top of the tap's own tenth of a second, so the text has arrived when it
  // is read.
  s.g.run(UpgradeManager::kCountSeconds);
  EXPECT_EQ(s.um().Text_Coins->text, std::to_string(StaticVariables::_iTotalCoins())) << "once the count is over";
  EXPECT_EQ(s.g.logged("---- Purchase Success", bl::LogLevel::Info), b.bought ? 1 : 0);
  EXPECT_EQ(s.g.logged("---- Not Enough Coins", bl::LogLevel::Info), b.bought ? 0 : 1);
  EXPECT_EQ(s.g.logged("<color=cyan> ---- Selected Car:::: </color>" + std::to_string(b.index + 1), bl::LogLevel::Info),
            b.bought ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Table, Buying,
                         ::testing::Values(Buy{"ExactlyThePrice", 2, 0, true}, Buy{"MoreThanThePrice", 5, 300, true},
                                           Buy{"OneCoinShort", 2, -1, false}, Buy{"TheDearestOneCoinShort", 12, -1, false},
                                           Buy{"TheDearestExactly", 12, 0, true},
                                           Buy{"TheVideoCarWithEnoughCoins", 1, 10, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The garage played through the runner: a store with a balance, the garage
// opened from the heads-up display and one car tapped, the report read while
// the feedback plays and once it is over.
struct Visit {
  const char* name;
  int index;
  int spare;  // coins over (or, below 0, under) the price
};
void PrintTo(const Visit& v, std::ostream* os) { *os << v.name; }
class GarageRun : public ::testing::TestWithParam<Visit> {};

// The report `seconds` into a run on a new store holding `coins`, with the car
// tapped at 1.5 s.
nlohmann::json garageAt(double seconds, int coins, int index) {
  // Each call deletes the store and fills a new one. A purchase made in one run therefore cannot
  // leak into the next, and two calls that differ only in `seconds` show the same visit at two
  // moments.
  const std::string db = test::scratch("garage.db");
  std::filesystem::remove(db);
  EXPECT_EQ(test::bayline("prefs set TotalCoins " + std::to_string(coins) + " --prefs " + db).code, 0);
  const std::string script = test::write("garage.json", R"({"actions": [{"at": 0.5, "tap": "GarageButton"}, {"at": 1.5, "tap": ")" +
                                                            carButton(index) + R"("}]})");
  const test::ShellResult r = test::bayline("run --scene gameplay --level 3 --seconds " + std::to_string(seconds) +
                                            " --input " + script + " --prefs " + db);
  EXPECT_EQ(r.code, 0) << r.err;
  // A failed run gives a null value, which the caller must test for before it reads any field.
  return r.code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// The elements of the report drawn on the car's tile, by name.
std::map<std::string, nlohmann::json> onTile(const nlohmann::json& report, int index) {
  // Keyed by name, and emplace keeps the first of two elements that share one. Stays empty when
  // the tile itself is not shown, so callers check for a name before they use it.
  std::map<std::string, nlohmann::json> out;
  const auto all = test::shown(report);
  if (!all.count(carButton(index))) return out;
  const auto tile = all.at(carButton(index))["rect"];
  for (const auto& e : report["ui"]) {
    const auto r = e["rect"];
    // A rect is x, y, width, height. The element's centre decides, not its edges, so a label that
    // overhangs the tile or shakes a little still belongs to it: a rect of 100, 200, 40, 20 is
    // judged by the point 120, 210.
    const double cx = r[0].get<double>() + r[2].get<double>() / 2, cy = r[1].get<double>() + r[3].get<double>() / 2;
    if (cx > tile[0].get<double>() && cx < tile[0].get<double>() + tile[2].get<double>() && cy > tile[1].get<double>() &&
        cy < tile[1].get<double>() + tile[3].get<double>())
      out.emplace(e["name"].get<std::string>(), e);
  }
  return out;
}

int purchaseSounds(const nlohmann::json& report) {
  int n = 0;
  for (const auto& s : report["sounds"]) n += s["clip"] == "audio/purchase";
  return n;
}

TEST_P(GarageRun, ShowsThePriceLeavingTheBalanceOrWhatIsMissing) {
  const Visit& v = GetParam();
  const int price = designedPrice(v.index), coins = price + v.spare;
  // A spare of 0 counts as bought: the exact price is enough.
  const bool bought = v.spare >= 0;
  // A tenth of a second after the tap the feedback is under way; at 4 s it is over.
  const nlohmann::json during = garageAt(1.65, coins, v.index), after = garageAt(4, coins, v.index);
  ASSERT_FALSE(during.is_null() || after.is_null());
  const auto tileDuring = onTile(during, v.index), tileAfter = onTile(after, v.index);
  // Stops here if a price label is missing, because the lookups with at() below would throw.
  ASSERT_TRUE(tileDuring.count("Price") && tileAfter.count("Price"));
  const auto balance = [](const nlohmann::json& report) { return test::shown(report)["Coins"]["text"].get<std::string>(); };
  std::string unlocked = "1000000000000";
  if (bought) unlocked[static_cast<std::size_t>(v.index)] = '1';
  for (const nlohmann::json* report : {&during, &after}) {
    const nlohmann::json& prefs = (*report)["prefs"];
    EXPECT_EQ(prefs["TotalCoins"], bought ? v.spare : coins) << "the store has changed, or not, at the tap";
    // The new store was given only TotalCoins, and a refused visit may never write the other keys.
    // The defaults stand for the state of a player who has just started.
    EXPECT_EQ(prefs.value("UnlockedCars", "1000000000000"), unlocked);
    EXPECT_EQ(prefs.value("SelectedCar", 1), bought ? v.index + 1 : 1);
  }
  if (bought) {
    // Both bounds are strict: for the row with 250 coins to spare the text must already be below
    // price + 250 and still above 250. A text that jumped to its end, or had not started, would
    // fail.
    const int shownDuring = std::stoi(balance(during));
    EXPECT_LT(shownDuring, coins) << "the balance counts down";
    EXPECT_GT(shownDuring, v.spare) << "the balance counts down";
    EXPECT_EQ(balance(after), std::to_string(v.spare)) << "and ends at the new balance";
    EXPECT_EQ(tileDuring.at("Price")["text"], "SELECTED");
    EXPECT_EQ(purchaseSounds(during), 1);
  } else {
    EXPECT_EQ(balance(during), std::to_string(coins));
    EXPECT_EQ(balance(after), std::to_string(coins));
    ASSERT_TRUE(tileDuring.count("NeedText"));
    // The spare is negative here, so its negation is the amount missing: -120 asks for 120 more.
    EXPECT_EQ(tileDuring.at("NeedText")["text"], "NEED " + std::to_string(-v.spare) + "\nMORE");
    EXPECT_FALSE(tileAfter.count("NeedText")) << "the missing amount goes again";
    // The price shakes sideways and comes back to rest.
    const auto moving = tileDuring.at("Price")["rect"], rest = tileAfter.at("Price")["rect"];
    EXPECT_EQ(tileDuring.at("Price")["text"], std::to_string(price));
    // The resting place comes from the later run, where the shake is over. The difference is taken
    // without its sign, as the label may be on either side at that moment.
    EXPECT_GT(std::abs(moving[0].get<double>() - rest[0].get<double>()), 2.0) << moving << " against " << rest;
    EXPECT_EQ(moving[2], rest[2]) << "a shake, not a scale";
    EXPECT_EQ(purchaseSounds(after), 0);
  }
  EXPECT_EQ(tileAfter.at("Price")["text"], bought ? "SELECTED" : std::to_string(price));
}
INSTANTIATE_TEST_SUITE_P(Table, GarageRun,
                         ::testing::Values(Visit{"TheThirdCarOneCoinShort", 2, -1}, Visit{"TheDearestCar120Short", 12, -120},
                                           Visit{"TheThirdCarExactly", 2, 0}, Visit{"TheFourthCarWithCoinsToSpare", 3, 250}),
                         [](const auto& p) { return std::string(p.param.name); });

// The page can close while its feedback plays, and the tweens die with it:
// whatever they moved must be back at rest when the page opens again.
TEST(Garage, FeedbackCutShortByClosingThePageIsBackAtRestWhenItOpensAgain) {
  // Enough for the car at index 2 with 30 left over, and too little for the dearer one at index 3,
  // so one balance gives both a purchase and a refusal.
  Garage s("1000000000000", 1, designedPrice(2) + 30);
  UpgradeManager& um = s.um();
  // These references are used again after the page has been closed and reopened, so the test
  // relies on the page keeping its objects.
  bl::GameObject& label = um.mlist_TextCarPrice.at(3)->gameObject();
  bl::GameObject& banner = *um.mlist_Need.at(3);
  bl::GameObject& tile = *um.mlist_Tiles.at(2);
  // Position and colour are taken before the first tap, while nothing has moved them yet.
  const bl::Vec3 rest = bl::elementLocalPosition(label);
  const bl::Color colour = um.mlist_TextCarPrice.at(3)->color;
  s.tap(3);  // refused: too dear
  EXPECT_TRUE(banner.activeSelf());
  EXPECT_FALSE(bl::elementLocalPosition(label).x == rest.x) << "the price is shaking";
  s.tap(2);  // bought, with 30 coins to spare
  EXPECT_FALSE(banner.activeSelf()) << "one banner at a time";
  // With the tap's own tenth this is 0.4 s after the purchase. The pop and the count must last
  // longer than that, or the two checks below find them finished.
  s.g.run(0.3);
  EXPECT_NE(tile.transform().localScale().x, 1.0f) << "the bought car's tile pops";
  EXPECT_NE(um.Text_Coins->text, "30") << "the balance is still counting";
  // Refused again with 30 coins left, so that the banner and the shake are running, besides the
  // count, when the page closes.
  s.tap(3);
  s.g.ui().Call_Garage(false);
  s.g.run(0.2);
  s.g.ui().Call_Garage(true);
  s.g.run(0.1);
  EXPECT_FALSE(banner.activeSelf());
  EXPECT_EQ(bl::elementLocalPosition(label).x, rest.x);
  EXPECT_EQ(um.mlist_TextCarPrice.at(3)->color, colour);
  EXPECT_EQ(tile.transform().localScale().x, 1.0f);
  // The count was cut off partway, so the text must be set from the balance on opening and not
  // left at the number it had reached.
  EXPECT_EQ(um.Text_Coins->text, "30");
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 30);
}

TEST(Garage, TappingAnUnlockedCarSelectsItWithoutCoins) {
  Garage s("1011000000000", 1, 900);
  s.tap(3);
  EXPECT_EQ(StaticVariables::_iSelectedCar(), 4);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 900);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1011000000000");
  EXPECT_EQ(s.label(3), "SELECTED");
  EXPECT_EQ(s.label(0), "SELECT");
  EXPECT_EQ(s.label(2), "SELECT");
  EXPECT_EQ(s.g.logged("<color=cyan> ---- Selected Car:::: </color>4", bl::LogLevel::Info), 1);
}

TEST(Garage, TappingTheSelectedCarAgainOnlySoundsAndLogs) {
  Garage s("1010000000000", 3, 40);
  // Opening the garage has already sounded once, so the tap is measured against this count and not
  // against zero.
  const int sounds = s.buttonSounds();
  s.tap(2);
  EXPECT_EQ(s.buttonSounds(), sounds + 1);
  EXPECT_EQ(StaticVariables::_iSelectedCar(), 3);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 40);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1010000000000");
  EXPECT_EQ(s.label(2), "SELECTED");
  EXPECT_EQ(s.g.logged("<color=cyan> ---- Selected Car:::: </color>3", bl::LogLevel::Info), 1);
  int lines = 0;
  // Searching backwards from position 0 is a test for how the text begins. The line for the
  // selected car begins with a colour tag and is not counted; the purchase, refusal and video
  // lines begin with dashes and would be.
  for (auto& e : bl::Log::entries()) lines += e.text.rfind("----", 0) == 0;
  EXPECT_EQ(lines, 0) << "no other line of the garage";
}

TEST(Garage, AnIndexOutsideTheCarsIsIgnored) {
  Garage s("1100000000000", 2, 99999);
  // The cars are 0 to 12, so 13 is the first index past the end and -1 the first before the start.
  // No button stands for these, hence the direct call; the large balance would let a mistaken
  // purchase show.
  for (int index : {13, 14, -1, 1000}) {
    s.um().Select_Car(index);
    EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1100000000000") << index;
    EXPECT_EQ(StaticVariables::_iSelectedCar(), 2) << index;
    EXPECT_EQ(StaticVariables::_iTotalCoins(), 99999) << index;
  }
}

TEST(Garage, TheChosenCarIsWhatTheNextLevelShows) {
  Garage s("1000000000000", 1, 5000);
  StaticVariables::_iUnlockedLevels(2);
  s.tap(4);  // bought and chosen
  // Stops the test if 5000 coins no longer cover this car, since the rest would then be checking
  // the wrong choice.
  ASSERT_EQ(StaticVariables::_iSelectedCar(), 5);
  s.g.touch(centreOf("CloseButton"), true);
  s.g.run(0.2);
  EXPECT_FALSE(s.g.ui().Obj_Garage->activeSelf());
  // Complete the level and go on from the panel.
  s.g.ui().Levelcomplete();
  s.g.run(1.2);
  s.g.touch(centreOf("Btn_NextLevel"), true);
  s.g.run(0.3);
  ASSERT_EQ(s.g.gm().level(), 3);
  const auto models = bl::findObjectsOfType<CarID>();
  // Without a model the loop below would check nothing and pass.
  ASSERT_FALSE(models.empty());
  // Each model holds a list of bodies of which one may be active: stored car 5 is the body at
  // index 4.
  for (CarID* id : models)
    for (std::size_t i = 0; i < id->mlist_Cars.size(); ++i)
      EXPECT_EQ(id->mlist_Cars[i]->activeSelf(), i == 4) << "model " << i + 1;
}

// The colours a car shows: every car body drawn under it (the body meshes are
// meshes/car_NN).
std::vector<bl::Color> bodyColours(const bl::GameObject& car) {
  std::vector<bl::Color> out;
  // An inactive object ends the search for its whole subtree, so the bodies a model keeps hidden
  // add no colour.
  if (!car.activeInHierarchy()) return out;
  auto* filter = car.getComponent<bl::MeshFilter>();
  auto* renderer = car.getComponent<bl::MeshRenderer>();
  // The mesh path tells a car body from the other things drawn under the car. The colour of its
  // first material stands for the whole look.
  if (filter && renderer && filter->mesh && filter->mesh->path.rfind("meshes/car_", 0) == 0)
    out.push_back(renderer->sharedMaterials.at(0)->color);
  for (const auto& child : car.children())
    for (const bl::Color& c : bodyColours(*child)) out.push_back(c);
  return out;
}

TEST(Garage, NoCarOfALevelLooksLikeTheOneThePlayerDrives) {
  // Level 3 has three cars; the second and third have fixed looks of their own.
  test::Game g(3);
  for (int chosen = 1; chosen <= 13; ++chosen) {
    SCOPED_TRACE("garage car " + std::to_string(chosen));
    StaticVariables::_iSelectedCar(chosen);
    // The stored choice is put on the cars by starting the level again, so this must follow the
    // write above. The cars are then looked up afresh, as those of the last round may be gone.
    g.ui().call("RestartLevel");
    g.run(0.2);
    const GameObjects cars = {&g.car<Car1>()->gameObject(), &g.car<Car2>()->gameObject(), &g.car<Car3>()->gameObject()};
    std::vector<bl::Color> shown;
    for (const bl::GameObject* car : cars) {
      const auto colours = bodyColours(*car);
      // Guards the read of the first colour, and also fails when a car shows two bodies at once or
      // none.
      ASSERT_EQ(colours.size(), 1u) << car->name() << " shows one body";
      shown.push_back(colours[0]);
    }
    // Each pair once: 1 and 2, 1 and 3, 2 and 3. Only an exact match of red, green and blue counts
    // as alike; alpha is left out.
    for (std::size_t a = 0; a < shown.size(); ++a)
      for (std::size_t b = a + 1; b < shown.size(); ++b)
        EXPECT_FALSE(shown[a].r == shown[b].r && shown[a].g == shown[b].g && shown[a].b == shown[b].b)
            << "car " << a + 1 << " and car " << b + 1 << " look alike";
  }
}

// A page over a level being played holds it: no timer, no path through it.
class PageOverTheLevel : public ::testing::TestWithParam<const char*> {};

TEST_P(PageOverTheLevel, HoldsTheTimerAndTakesTheFingerUntilClosed) {
  const std::string button = GetParam();
  // The drag would start on the level's car, under the open page.
  test::Game g(1, test::actions({R"({"at": 0.3, "tap": ")" + button + R"("})",
                                 test::drag(1.0, "[[0, -10], [0, 0], [0, 10]]", 0.5)}));
  // Taps find their element by name, as the runner's do.
  g.script.setResolver([](const std::string& name, bl::Vec2& centre, std::vector<std::string>&) {
    bl::GameObject* go = bl::find(name);
    if (go) centre = go->getComponent<bl::RectLayout>()->screenRect().centre();
    return go != nullptr;
  });
  // Stops between the tap at 0.3 s and the drag at 1.0 s, so the held time is read with the page
  // open and the finger not yet down.
  g.run(0.9);
  TimerHandler* timer = TimerHandler::_instance.get();
  ASSERT_TRUE(timer);
  EXPECT_FALSE(timer->TimerCanRun);
  const float held = timer->TimeInSec;
  // Runs on to 2.4 s, past the whole drag from 1.0 s to 1.5 s. Exact equality is right below,
  // because a held timer adds nothing at all.
  g.run(1.5);
  EXPECT_EQ(timer->TimeInSec, held) << "the timer does not count under the page";
  Car1* car = g.car<Car1>();
  ASSERT_TRUE(car);
  // An empty path also means that the car was never taken hold of, though the drag passes over the
  // level under the page.
  EXPECT_TRUE(car->car1pos.empty()) << "no path was drawn through the page";
  EXPECT_EQ(g.state(), GameManager::e_GameState::GamePlay);
  g.touch(centreOf("CloseButton"), true);
  g.run(0.5);
  EXPECT_TRUE(timer->TimerCanRun);
  EXPECT_GT(timer->TimeInSec, held) << "closing lets the timer go on";
}
INSTANTIATE_TEST_SUITE_P(Pages, PageOverTheLevel, ::testing::Values("GarageButton", "SettingsButton", "LevelSelectButton"));

TEST(PrivacyNotice, OpensFromTheSettingsAndClosesBackToThem) {
  test::Game g(2, test::actions({R"({"at": 0.3, "tap": "SettingsButton"})", R"({"at": 1.0, "tap": "PrivacyButton"})"}));
  // Covers both taps, at 0.3 s and at 1.0 s, and leaves the notice 0.8 s to open.
  g.run(1.8);
  bl::GameObject* notice = bl::find("PrivacyPolicy");
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->activeInHierarchy());
  TimerHandler* timer = TimerHandler::_instance.get();
  // The pages are nested, and closing the inner one must not release the level. Only closing the
  // settings does.
  g.ui().Call_PrivacyPolicy(false);
  g.run(0.5);
  EXPECT_FALSE(notice->activeSelf());
  EXPECT_TRUE(g.ui().Obj_Settings->activeSelf()) << "back on the settings page";
  EXPECT_FALSE(timer->TimerCanRun) << "the settings page still holds the level";
  g.ui().Call_Settings(false);
  // Checked with no run in between: the timer must be released by the call itself, not by a later
  // frame.
  EXPECT_TRUE(timer->TimerCanRun);
}

TEST(Garage, ClosingAfterTheLevelEndedLeavesItsTimerStopped) {
  test::Game g(2);
  g.run(0.3);
  g.ui().Call_Garage(true);
  // Opening the page has stopped the timer already; this write and the state below stand in for a
  // level that ends under the page. Closing during play starts the timer again, as the pages test
  // shows, so the LC state is what must keep it stopped here.
  TimerHandler::_instance->TimerCanRun = false;  // the level-complete screen stops it meanwhile
  g.gm().m_GameState = GameManager::e_GameState::LC;
  g.ui().Call_Garage(false);
  EXPECT_FALSE(TimerHandler::_instance->TimerCanRun);
}

}  // namespace
