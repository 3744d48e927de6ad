# What the Linux cross toolchains share: Debian's cross compilers for
# ZELVOR_TARGET_TRIPLE, the target's libraries in /usr/<triple> (from the
# libc6-dev-<arch>-cross packages), and qemu-user, given that folder as its root, to run
# the target's programs (the tests, and their listing at build time).
set(CMAKE_C_COMPILER ${ZELVOR_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZELVOR_TARGET_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVOR_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

string(REGEX REPLACE "^(arm|aarch64).*" "\\1" zelvor_qemu_arch ${ZELVOR_TARGET_TRIPLE})
find_program(ZELVOR_QEMU NAMES qemu-${zelvor_qemu_arch} qemu-${zelvor_qemu_arch}-static)
if(ZELVOR_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELVOR_QEMU} -L /usr/${ZELVOR_TARGET_TRIPLE})
endif()
