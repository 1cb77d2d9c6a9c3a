# Run by CPack on the staged files before it packs them: the executable moves from /usr/bin
# to /usr/games and its library from /usr/lib to /usr/lib/games, where Debian keeps games,
# both without the compiler's notes, and every folder is 0755 whatever the umask that made it.
# Every file is dated by the changelog's last entry unless SOURCE_DATE_EPOCH says otherwise.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_GOROTTA_CHANGELOG}" -STimestamp
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${staged}/games")
file(RENAME "${staged}/bin/gorotta" "${staged}/games/gorotta")
file(GLOB left "${staged}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${staged}/bin")
endif()
# Its dialogs' library likewise to /usr/lib/games/gorotta, where the game looks beside
# /usr/games.
file(MAKE_DIRECTORY "${staged}/lib/games")
file(RENAME "${staged}/lib/gorotta" "${staged}/lib/games/gorotta")
foreach(file "${staged}/games/gorotta" "${staged}/lib/games/gorotta/libgorotta-dialogs.so")
  execute_process(COMMAND "${CPACK_GOROTTA_OBJCOPY}" --remove-section=.comment
                          --remove-section=.note "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(folder "${CPACK_TEMPORARY_DIRECTORY}" ${folders})
  if(IS_DIRECTORY "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
