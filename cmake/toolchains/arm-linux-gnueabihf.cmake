# 32-bit ARM Linux with hardware floating point (Raspberry Pi OS 32-bit, ARMv7 boards),
# with Debian's cross compiler (g++-arm-linux-gnueabihf); ctest runs the tests under
# qemu-user.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# scripts/install-cross-deps.sh installs the compiler and qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZELVOR_TARGET_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)

# GCC notes at every std::vector<double> that its argument passing changed in GCC 7.1:
# of no concern to code built by one compiler, and the plug-in's interface is plain C.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
