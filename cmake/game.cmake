# The game's components, one folder per subsystem, as one library on top of
# the platform layer: the same list for the native build and the page.
set(GAME_DIRS progress level cars hud meta audio anim frontend ads terrain art)
set(GAME_SOURCES)
foreach(dir ${GAME_DIRS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND GAME_SOURCES ${dir_sources})
endforeach()
add_library(bayline_game STATIC ${GAME_SOURCES})
target_link_libraries(bayline_game PUBLIC bayline_platform)
