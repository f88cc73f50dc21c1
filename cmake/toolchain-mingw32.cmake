# Cross build of the 32-bit Windows programs with Debian's mingw-w64 (i686),
# the twin of toolchain-mingw64.cmake (preset windows-x86, build-windows-x86/).
# The posix-threads variant of g++: the restore reads and stores on two
# threads, and std::thread needs it. libgcc and libstdc++ are linked
# statically (winpthreads too), so each .exe needs only the system's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QSO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QSO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QSO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QSO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QSO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery run the .exe files through wine; 32-bit programs
# need Debian's wine32 (i386) beside wine, not the 64-bit-only wine64 loader.
find_program(QSO_WINE NAMES wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QSO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QSO_WINE})
endif()
