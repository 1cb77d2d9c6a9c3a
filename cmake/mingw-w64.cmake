# Cross-builds the Windows (x86-64) program with Debian's mingw-w64. The posix thread variant:
# the win32 one has no std::mutex or std::condition_variable in GCC 12, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GOROTTA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GOROTTA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GOROTTA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GOROTTA_MINGW_PREFIX}-windres)

# Static runtimes, so that the executables import nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and headers from the Windows sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${GOROTTA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
