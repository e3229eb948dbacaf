# The browser build: `cmake --preset web` through emcmake (scripts/web does
# both). The same game code as the native build; platform/web/ holds the
# page, the localStorage store and the browser's device calls. The libraries
# come from build/web-deps/ (scripts/web fills it once): Bullet built from
# Debian's source package, and the header-only libraries copied from their
# Debian packages, so that nothing from the host's /usr/include is mixed in.
set(BAYLINE_WEB_DEPS "${CMAKE_CURRENT_SOURCE_DIR}/build/web-deps" CACHE PATH "Libraries built for the browser (scripts/web)")
set(BAYLINE_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH
    "DejaVu Sans Bold, subset to the glyphs the game draws for the page")
if(NOT EXISTS "${BAYLINE_WEB_DEPS}/bullet/install/lib/libBulletDynamics.a")
  message(FATAL_ERROR "${BAYLINE_WEB_DEPS} has no Bullet for the browser: build with `bash scripts/web --build`")
endif()
# Debian's python, which has the font tools (python3-fonttools).
set(BAYLINE_PYTHON /usr/bin/python3 CACHE FILEPATH "python3 with fontTools")

add_library(bayline_warnings INTERFACE)
target_compile_options(bayline_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  # clang 14's libc++ has coroutines only under std::experimental (platform/core/coro.hpp picks it).
  -Wno-deprecated-experimental-coroutine)
if(BAYLINE_WERROR)
  target_compile_options(bayline_warnings INTERFACE -Werror)
endif()

add_library(bayline_web_deps INTERFACE)
target_include_directories(bayline_web_deps SYSTEM INTERFACE "${BAYLINE_WEB_DEPS}/include" "${BAYLINE_WEB_DEPS}/bullet/install/include")
target_compile_definitions(bayline_web_deps INTERFACE FMT_HEADER_ONLY)
target_link_libraries(bayline_web_deps INTERFACE
  "${BAYLINE_WEB_DEPS}/bullet/install/lib/libBulletDynamics.a"
  "${BAYLINE_WEB_DEPS}/bullet/install/lib/libBulletCollision.a"
  "${BAYLINE_WEB_DEPS}/bullet/install/lib/libLinearMath.a")

# The engine layer, with the browser's backends in place of SQLite and the desktop's.
file(GLOB_RECURSE PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp)
list(REMOVE_ITEM PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/prefs/sqlite_prefs.cpp)
add_library(bayline_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(bayline_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bayline_platform PUBLIC bayline_warnings bayline_web_deps)

include(cmake/game.cmake)

# What the page needs of the front ends: the session, the interface finder,
# the type table, the level count and the asset folder.
add_executable(bayline_web
  app/web/main.cpp app/session.cpp app/interface.cpp app/types.cpp app/asset_dir.cpp app/describe.cpp app/layout.cpp)
# bayline.js (with bayline.wasm and bayline.data beside it) and our own page,
# bayline.html, that loads it.
set_target_properties(bayline_web PROPERTIES OUTPUT_NAME bayline SUFFIX ".js")
add_custom_command(TARGET bayline_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/bayline.html ${CMAKE_CURRENT_BINARY_DIR}/bayline.html)
target_compile_definitions(bayline_web PRIVATE BAYLINE_ASSET_DIR="/assets" BAYLINE_INSTALLED_ASSETS="assets")
target_link_libraries(bayline_web PRIVATE bayline_game bayline_web_deps)

# The font, cut down to the characters the renderer bakes (printable ASCII):
# most of the download otherwise.
set(BAYLINE_WEB_FONT ${CMAKE_CURRENT_BINARY_DIR}/font/dejavu-sans-bold-ascii.font)
add_custom_command(OUTPUT ${BAYLINE_WEB_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/font
  COMMAND ${BAYLINE_PYTHON} -m fontTools.subset ${BAYLINE_FONT_SOURCE} --unicodes=U+0020-007E --layout-features= --no-hinting
          --desubroutinize --drop-tables+=GSUB,GPOS,GDEF,kern --output-file=${BAYLINE_WEB_FONT}
  DEPENDS ${BAYLINE_FONT_SOURCE}
  COMMENT "Subsetting the font for the page")
add_custom_target(bayline_web_font DEPENDS ${BAYLINE_WEB_FONT})
add_dependencies(bayline_web bayline_web_font)

file(GLOB_RECURSE BAYLINE_WEB_ASSETS CONFIGURE_DEPENDS assets/*.json)
set_property(TARGET bayline_web APPEND PROPERTY LINK_DEPENDS
  ${BAYLINE_WEB_FONT} ${BAYLINE_WEB_ASSETS})
target_link_options(bayline_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=[] -lopenal -lhtml5
  # The asset folder's data files, and the cut-down font where the game looks for its font.
  "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${BAYLINE_WEB_FONT}@/assets/fonts/dejavu-sans-bold.ttf")
