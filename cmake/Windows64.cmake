# Toolchain file: 64-bit Windows with Debian's MinGW-w64 (posix threads: std::thread and
# std::mutex need them). DORMELLA_WINDOWS_DEPENDANCES names the prefix that holds the static
# libpng and libjpeg built from Debian's sources (scripts/windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet}-ranlib CACHE FILEPATH "")

# Libraries, headers and packages from the MinGW sysroot and the prefix only, never from Linux;
# programs (juceaide, the Linux build's tools) from the machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DORMELLA_WINDOWS_DEPENDANCES)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${DORMELLA_WINDOWS_DEPENDANCES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
