# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers (the posix-threads flavour,
# whose C++ library has std::thread and friends). Programs of the build machine are found as
# usual; libraries, headers and packages only under the Windows root. Tests run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian keeps the 64-bit loader off PATH. The programs run through wine-run, which starts a
# program again only when wine's loader failed before the program ran (see there).
find_program(VIGENERE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VIGENERE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${VIGENERE_WINE64})
endif()

# Every program links statically: the C++ and threads run-times are not part of Windows, and
# a program missing one does not start at all.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
