# 64-bit ARM Linux (Raspberry Pi OS 64-bit, other ARM64 boards), with Debian's cross
# compiler (g++-aarch64-linux-gnu); ctest runs the tests under qemu-user.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# scripts/install-cross-deps.sh installs the compiler and qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZELVOR_TARGET_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
