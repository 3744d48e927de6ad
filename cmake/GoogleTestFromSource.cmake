# GoogleTest built from source as part of this build, for a cross build (the host's
# libgtest is for the host's architecture) or one given -DGOOGLETEST_SOURCE_DIR (a
# universal macOS or an MSVC build, from a checkout of GoogleTest). Debian's googletest
# package ships the sources in /usr/src/googletest (GOOGLETEST_SOURCE_DIR, set in
# CMakeLists.txt, for another copy).
# Defines GTest::gtest and GTest::gtest_main, as find_package(GTest) does.
if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR}: install Debian's "
                        "googletest package (scripts/install-cross-deps.sh) or pass -DGOOGLETEST_SOURCE_DIR")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE) # MSVC: the C runtime that CMake's defaults link
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
