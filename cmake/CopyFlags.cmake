# The flags of the sample loop's second copy (plugin/NextAvx2.cpp: AVX2 and FMA) and of
# its eight-lane cosines (plugin/CosineWide.cpp: AVX-512 as well), chosen from the code
# the compiler makes, never from the machine that runs CMake: only x86-64 code gets them.
# In a universal macOS build (several CMAKE_OSX_ARCHITECTURES) each flag reaches the
# x86-64 slice alone (clang's -Xarch_x86_64); in the other slices the two files compile
# to stubs (their #if guards) that the choice at load never takes.
#
# MSVC gets neither: there the fast loop has no four-lane form (it is written with GCC's
# and clang's vector extensions), so a /arch:AVX2 copy would be the baseline's scalar
# loop with calls to fma() in place of its multiply-adds, not worth a second copy, and
# its bits never checked against the fused reference (no MSVC here). An MSVC build is
# the baseline copy alone; the Windows zip is built with mingw-w64, which has both.
#
#   zelvor_copy_flags(<system> <processor> "<osx architectures>" <compiler> <avx2 var> <wide var>)
#
# with CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR (the target's in a cross build: the
# toolchain file sets it), CMAKE_OSX_ARCHITECTURES and CMAKE_CXX_COMPILER_ID, or MSVC
# for any compiler with MSVC's command line. tests/build/copy_flags.cmake checks it over
# a table of targets.
function(zelvor_copy_flags system processor osx_archs compiler avx2_out wide_out)
    set(avx2 "")
    set(wide "")
    # the slices the compiler makes code for
    if(system STREQUAL "Darwin" AND osx_archs)
        set(slices ${osx_archs})
    else()
        set(slices ${processor})
    endif()
    set(x86_64 "")
    foreach(slice ${slices})
        if(slice MATCHES "^(x86_64|x86_64h|AMD64|amd64|x64)$")
            list(APPEND x86_64 ${slice})
        endif()
    endforeach()
    list(LENGTH slices count)
    if(x86_64 AND compiler MATCHES "^(GNU|Clang|AppleClang)$")
        set(avx2_flags -mavx2 -mfma)
        set(wide_flags ${avx2_flags} -mavx512f -mavx512dq -mavx512vl)
        if(count EQUAL 1)
            set(avx2 ${avx2_flags})
            set(wide ${wide_flags})
        else() # each flag for each x86-64 slice alone (a source file's options are passed as they are)
            foreach(slice ${x86_64})
                foreach(flag ${avx2_flags})
                    list(APPEND avx2 -Xarch_${slice} ${flag})
                endforeach()
                foreach(flag ${wide_flags})
                    list(APPEND wide -Xarch_${slice} ${flag})
                endforeach()
            endforeach()
        endif()
    endif()
    set(${avx2_out} "${avx2}" PARENT_SCOPE)
    set(${wide_out} "${wide}" PARENT_SCOPE)
endfunction()
