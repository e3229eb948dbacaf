/*
 * Opens libraries through dlopen and resolves their symbols through dlsym.
 */
#include "platform/core/shared_library.hpp"

#include <dlfcn.h>

namespace bl {

void* openLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return lib;
  return nullptr;
}

// Without the null test, dlsym could search the program's global scope.
void* librarySymbol(void* library, const char* symbol) { return library ? ::dlsym(library, symbol) : nullptr; }

}  // namespace bl
