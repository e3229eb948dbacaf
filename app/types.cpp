#include "app/commands.hpp"
#include "platform/register.hpp"

namespace bayline {

std::string assetDir() { return BAYLINE_ASSET_DIR; }

void registerAllTypes() {
  bl::registerPlatformTypes();
  // The game's components join here as their folders fill.
}

}  // namespace bayline
