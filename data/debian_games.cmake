# Run by CPack on the staged files before it packs them: the executable moves from /usr/bin
# to /usr/games, where Debian keeps games.
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${staged}/games")
file(RENAME "${staged}/bin/gorotta" "${staged}/games/gorotta")
file(GLOB left "${staged}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${staged}/bin")
endif()
