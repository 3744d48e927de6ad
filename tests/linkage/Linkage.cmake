# The libraries' face to the loader, read from the built files: the dynamic symbol table
# (ELF) or export table (PE) holds the three entry points and nothing else of ours, and
# the libraries needed are the C runtime's alone (libc and libm; KERNEL32 and msvcrt).
# The checks run on the build machine, with the binutils of the target's format.
if(WIN32)
    set(zelvor_linkage_format PE)
    set(zelvor_linkage_needs Linkage.NeedsOnlyKernel32AndMsvcrt)
elseif(APPLE)
    return() # Mach-O: not checked here
else()
    set(zelvor_linkage_format ELF)
    set(zelvor_linkage_needs Linkage.NeedsOnlyLibcAndLibm)
endif()

set(zelvor_linkage_args
    -DFORMAT=${zelvor_linkage_format}
    -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF} -DOBJDUMP=${CMAKE_OBJDUMP}
    "-DLIBRARIES=$<TARGET_FILE:Zelvor_scsynth>|$<TARGET_FILE:Zelvor_supernova>")
add_test(NAME Linkage.ExportsOnlyTheEntryPoints
    COMMAND ${CMAKE_COMMAND} -DCHECK=exports ${zelvor_linkage_args} -P ${CMAKE_CURRENT_LIST_DIR}/CheckLinkage.cmake)
add_test(NAME ${zelvor_linkage_needs}
    COMMAND ${CMAKE_COMMAND} -DCHECK=needs ${zelvor_linkage_args} -P ${CMAKE_CURRENT_LIST_DIR}/CheckLinkage.cmake)
set_tests_properties(Linkage.ExportsOnlyTheEntryPoints ${zelvor_linkage_needs} PROPERTIES LABELS linkage)

# The copies built for other instruction sets share no code with the rest (ELF objects).
if(zelvor_linkage_format STREQUAL "ELF")
    foreach(target Zelvor_scsynth Zelvor_supernova)
        add_test(NAME Linkage.CopiesShareNoCode.${target}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${target}>,|>"
                    "-DOWN_FLAGS=^(NextAvx2|CosineWide)\\.cpp" -P ${CMAKE_CURRENT_LIST_DIR}/CheckCopies.cmake)
        set_tests_properties(Linkage.CopiesShareNoCode.${target} PROPERTIES LABELS linkage)
    endforeach()
endif()
