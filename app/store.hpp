#pragma once
#include <memory>

#include "app/commands.hpp"
#include "platform/prefs/prefs.hpp"

namespace bayline {
// The preference store a command works on: the player's own, a given file or a fresh one.
std::unique_ptr<bl::PrefBackend> openStore(const StoreChoice& choice);
}  // namespace bayline
