#pragma once
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "platform/prefs/prefs.hpp"

namespace bayline {

enum class StoreUse {
  Read,   // the file itself, only read: a missing one reads as empty and nothing is made
  Write,  // the file itself, and it must take changes
  Play,   // as Read, for a game: a change the file refuses lives on in memory
};

// The preference store a command works on: the player's own, a given file or
// a fresh one. Null, with one line naming the file in `error`, when the file
// cannot be used.
std::unique_ptr<bl::PrefBackend> openStore(const StoreChoice& choice, StoreUse use, std::string& error);

// The window's store: never fails. A file that cannot be used leaves the game
// on memory, with one error line in the log (and the store's status says so).
std::unique_ptr<bl::PrefBackend> openGameStore(const StoreChoice& choice);

}  // namespace bayline
