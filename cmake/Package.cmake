# Packages, built with `cpack` in the build tree (scripts/test.sh builds and tests them):
#
#   Zelvor-<version>-<platform>.zip   the installed Zelvor/ folder, to unpack into Extensions
#   zelvor_<version>_<arch>.deb       the same folder in /usr/share/SuperCollider/Extensions,
#                                     with Debian's copyright and changelog (Linux only)
#
# The platform and the Debian architecture are those of the machine the libraries are built
# for (CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR, which a cross toolchain file sets), not
# of the machine that builds them.

# On macOS the slices of CMAKE_OSX_ARCHITECTURES, where given: "universal" for several.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" zelvor_cpu)
if(APPLE AND CMAKE_OSX_ARCHITECTURES)
    list(LENGTH CMAKE_OSX_ARCHITECTURES zelvor_slices)
    if(zelvor_slices GREATER 1)
        set(zelvor_cpu universal)
    else()
        set(zelvor_cpu "${CMAKE_OSX_ARCHITECTURES}")
    endif()
endif()
if(zelvor_cpu MATCHES "^(x86_64|amd64|x64)$")
    set(zelvor_cpu x86_64)
    set(zelvor_deb_arch amd64)
elseif(zelvor_cpu MATCHES "^(aarch64|arm64)")
    set(zelvor_cpu aarch64)
    set(zelvor_deb_arch arm64)
elseif(zelvor_cpu MATCHES "^arm")
    # 32-bit ARM: Debian's armhf (ARMv7, hard-float ABI)
    set(zelvor_cpu armhf)
    set(zelvor_deb_arch armhf)
elseif(zelvor_cpu MATCHES "^(i[3-6]86|x86)$")
    set(zelvor_cpu x86)
    set(zelvor_deb_arch i386)
else()
    set(zelvor_deb_arch "${zelvor_cpu}")
endif()
if(WIN32)
    set(zelvor_os windows)
elseif(APPLE)
    set(zelvor_os macos)
else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}" zelvor_os)
endif()

# The date of a version's entry in CHANGELOG.md ("## 1.0.0 (2026-12-25)") in the form of
# Debian's changelog; the time of configuring where the entry has no date.
function(zelvor_release_date changelog version out)
    file(STRINGS "${changelog}" heading REGEX "^## ${version} \\([0-9]+-[0-9]+-[0-9]+\\)")
    if(NOT heading MATCHES "\\(([0-9]+)-([0-9]+)-([0-9]+)\\)")
        string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
        set(${out} "${date}" PARENT_SCOPE)
        return()
    endif()
    # days since 1970-01-01 of the date (proleptic Gregorian calendar), as the seconds that
    # string(TIMESTAMP) takes from SOURCE_DATE_EPOCH
    math(EXPR y "1${CMAKE_MATCH_1} - 10000")
    math(EXPR m "1${CMAKE_MATCH_2} - 100")
    math(EXPR d "1${CMAKE_MATCH_3} - 100")
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR mp "${m} + 9")
    else()
        math(EXPR mp "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR epoch "(${era} * 146097 + ${doe} - 719468) * 86400")
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    set(${out} "${date}" PARENT_SCOPE)
endfunction()

set(ZELVOR_PACKAGE_PLATFORM "${zelvor_os}-${zelvor_cpu}" CACHE STRING
    "Platform in the zip's name, Zelvor-<version>-<platform>.zip")
set(ZELVOR_DEB_ARCHITECTURE "${zelvor_deb_arch}" CACHE STRING
    "Debian architecture of the .deb (amd64, arm64, armhf)")
set(ZELVOR_PACKAGE_MAINTAINER "Zelvor maintainers <maintainers@users.noreply.c-seed-9e82ba79.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME Zelvor)
set(CPACK_PACKAGE_VENDOR "The Zelvor developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_FILE_NAME "Zelvor-${PROJECT_VERSION}-${ZELVOR_PACKAGE_PLATFORM}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
# The components (cmake/Install.cmake) chosen per generator in PackageConfig.cmake, all
# of them in one package.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")

set(CPACK_GENERATOR ZIP)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND CPACK_GENERATOR DEB)

    set(CPACK_DEBIAN_PACKAGE_NAME zelvor)
    set(CPACK_DEBIAN_FILE_NAME "zelvor_${PROJECT_VERSION}_${ZELVOR_DEB_ARCHITECTURE}.deb")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ZELVOR_DEB_ARCHITECTURE}")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELVOR_PACKAGE_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zelvor is a unit generator plug-in for the SuperCollider sound servers,
scsynth and supernova, with its class and help page for sclang. Each cycle
is a falling half-cosine, a low hold, a rising half-cosine and a high hold;
the inputs freq, clip and skew reshape it while it runs, from a cosine to a
rounded square, triangle or saw, and an audio-rate sync input restarts it
with a short soft glide instead of a hard jump. No sweep is shorter than a
set number of samples, which keeps the aliasing of the square-like shapes low.")
    # The server the libraries are for (3.9 and later share their plug-in interface;
    # 3.13 is what the tests run), the language for the class, supernova if wanted.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "supercollider-server (>= 1:3.9)")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "supercollider-language")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "supercollider-supernova")
    # libc and libm: their versions read from the libraries by dpkg-shlibdeps where it can
    # run (a native build), a plain dependency on libc6 otherwise.
    find_program(ZELVOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(ZELVOR_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6")
    endif()

    # Debian's own files: the copyright in the machine-readable format and a changelog,
    # dated as CHANGELOG.md dates the release, so that the package does not change with
    # the time it is built.
    zelvor_release_date("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_VERSION}" ZELVOR_DEB_DATE)
    configure_file(cmake/debian/changelog.in "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)
    find_program(ZELVOR_GZIP gzip)
    if(ZELVOR_GZIP)
        execute_process(COMMAND "${ZELVOR_GZIP}" -9 -n -f -k "${PROJECT_BINARY_DIR}/debian/changelog")
    endif()
    install(FILES cmake/debian/copyright "${PROJECT_BINARY_DIR}/debian/changelog.gz"
        DESTINATION /usr/share/doc/zelvor COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES cmake/debian/lintian-overrides DESTINATION /usr/share/lintian/overrides RENAME zelvor
        COMPONENT debian EXCLUDE_FROM_ALL)
endif()

configure_file(cmake/PackageConfig.cmake.in "${PROJECT_BINARY_DIR}/PackageConfig.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/PackageConfig.cmake")
include(CPack)
