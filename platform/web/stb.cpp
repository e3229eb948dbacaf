// The font baker, compiled in: natively it comes from Debian's libstb, which
// has no build for the browser.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
