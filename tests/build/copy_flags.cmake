# The flags of the AVX2 copy and of the eight-lane cosines (cmake/CopyFlags.cmake) over a
# table of targets, those of the cross toolchain files among them, and, where clang is
# given, what a universal macOS build's flags turn on in each slice.
#   cmake -DSOURCE=<source dir> [-DCLANG=<clang++>] [-DWORK=<scratch dir>] -P copy_flags.cmake
include(${SOURCE}/cmake/CopyFlags.cmake)

set(avx2 "-mavx2,-mfma")
set(wide "${avx2},-mavx512f,-mavx512dq,-mavx512vl")
set(xarch_avx2 "-Xarch_x86_64,-mavx2,-Xarch_x86_64,-mfma")
set(xarch_wide "${xarch_avx2},-Xarch_x86_64,-mavx512f,-Xarch_x86_64,-mavx512dq,-Xarch_x86_64,-mavx512vl")
# system | processor (the build machine's on macOS) | CMAKE_OSX_ARCHITECTURES | compiler |
# the AVX2 copy's flags | the eight-lane cosines' (lists with + and commas)
set(rows
    "Linux|x86_64||GNU|${avx2}|${wide}"
    "Linux|x86_64||Clang|${avx2}|${wide}"
    "Linux|aarch64||GNU||"
    "Linux|armv7l||Clang||"
    "Windows|AMD64||MSVC||"
    "Windows|ARM64||MSVC||"
    "Windows|x86_64||GNU|${avx2}|${wide}"
    "Darwin|x86_64||AppleClang|${avx2}|${wide}"
    "Darwin|arm64||AppleClang||"
    "Darwin|arm64|x86_64|AppleClang|${avx2}|${wide}"
    "Darwin|x86_64|arm64|AppleClang||"
    "Darwin|x86_64|arm64+x86_64|AppleClang|${xarch_avx2}|${xarch_wide}"
    "Darwin|arm64|arm64+x86_64|AppleClang|${xarch_avx2}|${xarch_wide}"
    "Darwin|arm64|x86_64+arm64|Clang|${xarch_avx2}|${xarch_wide}"
    "Linux|x86_64||IntelLLVM||")
# The cross builds: GCC for the system and processor their toolchain file names.
file(GLOB toolchains ${SOURCE}/cmake/toolchains/*.cmake)
foreach(file ${toolchains})
    file(STRINGS ${file} system REGEX "^set\\(CMAKE_SYSTEM_NAME ")
    file(STRINGS ${file} processor REGEX "^set\\(CMAKE_SYSTEM_PROCESSOR ")
    if(system MATCHES " ([^ )]+)\\)" AND processor MATCHES " ([^ )]+)\\)")
        string(REGEX REPLACE ".* ([^ )]+)\\)" "\\1" system "${system}")
        string(REGEX REPLACE ".* ([^ )]+)\\)" "\\1" processor "${processor}")
        if(processor STREQUAL "x86_64")
            list(APPEND rows "${system}|${processor}||GNU|${avx2}|${wide}")
        else()
            list(APPEND rows "${system}|${processor}||GNU||")
        endif()
        message(STATUS "toolchain ${file}: ${system} ${processor}")
    endif()
endforeach()

set(errors "")
foreach(row ${rows})
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)$" parsed "${row}")
    set(system "${CMAKE_MATCH_1}")
    set(processor "${CMAKE_MATCH_2}")
    string(REPLACE "+" ";" archs "${CMAKE_MATCH_3}")
    set(compiler "${CMAKE_MATCH_4}")
    string(REPLACE "," ";" want_avx2 "${CMAKE_MATCH_5}")
    string(REPLACE "," ";" want_wide "${CMAKE_MATCH_6}")
    zelvor_copy_flags("${system}" "${processor}" "${archs}" "${compiler}" got_avx2 got_wide)
    if(NOT "${got_avx2}" STREQUAL "${want_avx2}" OR NOT "${got_wide}" STREQUAL "${want_wide}")
        string(APPEND errors "${system} ${processor} [${archs}] ${compiler}: AVX2 copy '${got_avx2}', "
                             "wide '${got_wide}'; wanted '${want_avx2}', '${want_wide}'\n")
    endif()
endforeach()
list(LENGTH rows count)
message(STATUS "${count} targets")

# A universal build's flags, as clang's driver takes them for each slice: the x86-64 slice
# gets AVX2, FMA and AVX-512, the arm64 slice none of them (where the sources' #if guards
# then leave the two files empty).
if(CLANG)
    zelvor_copy_flags(Darwin arm64 "arm64;x86_64" AppleClang universal_avx2 universal_wide)
    set(flags ${universal_wide})
    file(MAKE_DIRECTORY "${WORK}")
    file(WRITE "${WORK}/empty.cpp" "")
    foreach(slice arm64 x86_64)
        execute_process(COMMAND ${CLANG} --target=${slice}-apple-macos11 ${flags} -dM -E "${WORK}/empty.cpp"
            RESULT_VARIABLE code OUTPUT_VARIABLE macros ERROR_VARIABLE err)
        if(NOT code EQUAL 0 OR NOT macros MATCHES "#define __(x86_64|aarch64)__ 1")
            string(APPEND errors "clang for the ${slice} slice failed:\n${err}\n")
            continue()
        endif()
        foreach(macro __AVX2__ __FMA__ __AVX512F__ __AVX512DQ__ __AVX512VL__)
            string(FIND "${macros}" "#define ${macro} " at)
            if(slice STREQUAL "x86_64" AND at EQUAL -1)
                string(APPEND errors "the x86_64 slice lacks ${macro} with ${flags}\n")
            elseif(slice STREQUAL "arm64" AND NOT at EQUAL -1)
                string(APPEND errors "the arm64 slice has ${macro} with ${flags}\n")
            endif()
        endforeach()
        message(STATUS "universal build, ${slice} slice: checked with ${CLANG}")
    endforeach()
endif()

if(errors)
    message(FATAL_ERROR "${errors}")
endif()
