#pragma once
// The outcome of one attempt at a level, and the rules that move the player's
// progress between levels.
//
// Cars and bays report facts to the level's flow (a car parked, left, set off
// or came to rest, a coin collected, a crash); the flow decides the outcome
// and publishes events. Events wait in a queue and are heard all at one
// moment of the frame, after every per-frame update, in the order they
// happened: the interface, pages, sounds and vibration listen there, so no
// listener runs inside a contact or in the middle of another car's update.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.hpp"

// The level state; the game manager and the reports name it GamePlay, Pause, LC, LF.
enum class LevelState { GamePlay = 0, Pause = 1, LC = 2, LF = 3 };

enum class FailCause { None, Crash, WrongBay, StoppedShort };

struct LevelEvent {
  enum class Kind { CarParked, CarLeft, Won, Failed, CoinsChanged, Notice };
  Kind kind;
  std::string car = {};  // CarParked, CarLeft: the car's tag
  int count = 0;    // CarParked, CarLeft: cars parked now; CoinsChanged: the level's coins
  FailCause cause = FailCause::None;
  float delay = 0;  // Failed: seconds until the fail page opens
  std::string text = {};  // Notice: one short line for the player
};

class LevelFlow {
 public:
  LevelState state = LevelState::GamePlay;
  int parked = 0;  // cars counted in their own bays
  int bays = 0;    // cars that must be parked
  int coins = 0;   // coins collected in this attempt
  bool settled = false;  // the parked count reached the bays once: the check is done
  FailCause cause = FailCause::None;
  std::string reason;  // the first failing event's line, for the fail page
  // Where collected coins fly: the interface's coin counter, set by the interface.
  bl::Ref<bl::GameObject> coinCounter;

  // ---- colours ----
  // A car's colour, as its look shows it: its bay and its path take it, and
  // the fail page names it. A car never painted keeps its tag's colour.
  void paintCar(const std::string& tag, bl::Color colour) { carColours_[tag] = colour; }
  const bl::Color* colourOf(const std::string& tag) const;
  // "blue" for a blue car; empty for a tag of no car.
  std::string colourName(const std::string& tag) const;
  // How the fail page names a car: "the car on the blue path", "the truck on
  // the red path"; "a car" for a tag of no car.
  // "the red car", "the teal truck": for a line over the level.
  std::string carShort(const std::string& tag, bool truck = false) const;
  std::string carCalled(const std::string& tag, bool truck = false) const;

  bool playing() const { return state == LevelState::GamePlay; }
  bool won() const { return state == LevelState::LC; }

  // ---- facts ----
  void carParked(const std::string& car);
  void carLeft(const std::string& car);
  // A car of the level: the completion check asks `atRest` of each car that
  // still lives.
  void addCar(bl::Component& car, std::function<bool()> atRest);
  bool allAtRest() const;
  void coinCollected();
  void setCoins(int value);
  // Every failing event goes through here: the state, the reason, the log
  // line and, `pageDelay` seconds later, the fail page. Only a level still
  // being played fails, unless `whateverState` (a crash of the first car).
  // Returns whether the level failed now.
  bool fail(FailCause why, std::string line, float pageDelay, bool whateverState = false);
  // What happened, in one short line for the player, where no page says it
  // (an obstacle that restarts the level or puts a car back).
  void tell(std::string line);

  // The completion check, after every per-frame update: the level is won
  // when every bay holds its car and every car has come to rest. Returns
  // true in the frame it is won.
  bool checkCompletion();

  // ---- events ----
  using Listener = std::function<void(const LevelEvent&)>;
  // `fn` hears every event from now on while `owner` lives.
  void listen(bl::Component& owner, Listener fn);
  // Hands the waiting events to the listeners; events raised meanwhile wait
  // for the next delivery.
  void deliver();
  std::size_t waiting() const { return pending_.size(); }

 private:
  void publish(LevelEvent e) { pending_.push_back(std::move(e)); }
  std::vector<LevelEvent> pending_;
  std::vector<std::pair<bl::Ref<bl::Component>, Listener>> listeners_;
  std::vector<std::pair<bl::Ref<bl::Component>, std::function<bool()>>> cars_;
  std::map<std::string, bl::Color> carColours_;
};

// ---- progression between levels ----

struct PlayerProgress {
  int selected = 1;  // the level the gameplay scene builds
  int unlocked = 1;  // the level the game goes on from
  int highest = 1;   // the highest level ever unlocked: open in the level select
  bool operator==(const PlayerProgress&) const = default;
};

enum class ProgressStep {
  Win,     // the level-complete panel of `level` opened
  Next,    // the next-level button after a win
  Skip,    // a level skip granted on `level`
  Replay,  // `level` picked in the level select
};

// The progress after `step`, in a game of `levels` levels. A step that does
// not apply (a skip of a replayed level, a locked level picked) changes nothing.
PlayerProgress advance(PlayerProgress p, int levels, ProgressStep step, int level);

// The player's stored progress; `step` applied to it and stored.
PlayerProgress storedProgress();
void storeProgress(ProgressStep step, const PlayerProgress& before, const PlayerProgress& after);
PlayerProgress applyProgress(int levels, ProgressStep step, int level);
