# 64-bit Windows, with Debian's mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix);
# ctest runs the tests under wine64 (wine-run.sh).
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# scripts/install-cross-deps.sh installs the compiler and wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZELVOR_TARGET_TRIPLE x86_64-w64-mingw32)

# The posix thread model: the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_C_COMPILER ${ZELVOR_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVOR_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVOR_TARGET_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVOR_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZELVOR_WINE NAMES wine64 PATHS /usr/lib/wine)
if(ZELVOR_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${ZELVOR_WINE})
endif()
