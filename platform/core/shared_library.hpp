#pragma once
// Libraries opened when first needed: the window, GL and sound libraries
// (and all they pull in) are mapped only by a run that opens a window, a
// picture or a sound device, never by a headless one.
#include <initializer_list>

namespace bl {

// Opens the first of `names` that loads and keeps it for the rest of the
// run (window and sound libraries leave handlers behind them: they are
// never closed). Null when none loads.
void* openLibrary(std::initializer_list<const char*> names);
// The address of `symbol` in a library from openLibrary; null when it has none.
void* librarySymbol(void* library, const char* symbol);

}  // namespace bl

// Declares `f` as a callable object that calls `table.f`, a function
// pointer of the same name: call sites read as the library's own calls.
// Being an object, not a function, the name found by ordinary lookup is the
// one used; argument-dependent lookup cannot bring in the library's own
// declaration of `f` and tie the executable to the library again.
#define BL_CALL_THROUGH(table, f)                            \
  struct f##_through {                                       \
    template <class... A>                                    \
    auto operator()(A... a) const {                          \
      return (table).f(a...);                                \
    }                                                        \
  };                                                         \
  [[maybe_unused]] inline constexpr f##_through f {}
