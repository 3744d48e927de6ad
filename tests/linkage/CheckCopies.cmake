# cmake -DNM= -DOBJECTS=a|b|... -DOWN_FLAGS=<regex of the objects built with flags of their own>
#       -P CheckCopies.cmake
# The library holds copies of the same code built for different instruction sets. A function
# with external linkage that two objects both compile (an inline function, a template, a
# standard library helper the optimiser left out of line) is a weak symbol in each, and the
# linker keeps one of them for both: the AVX2 one, say, where the baseline copy calls it, which
# then dies with an illegal instruction on a processor without AVX2. So an object built with
# flags of its own may define no weak symbol that any other object defines or uses.
cmake_minimum_required(VERSION 3.16)

if(NOT NM)
    message(FATAL_ERROR "no nm to read the objects with")
endif()

# nm's "<address> <type> <name>" (or "<type> <name>" when undefined) lines of an object,
# into <out>_weak (weak definitions: W, V, u) and <out>_all (every global name).
function(read_symbols object out)
    execute_process(COMMAND ${NM} -g ${object} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} -g ${object} failed (${rc}): ${err}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${text}")
    set(weak "")
    set(all "")
    foreach(line ${lines})
        if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) +([^ ]+)$")
            set(type ${CMAKE_MATCH_1})
            set(symbol ${CMAKE_MATCH_2})
            list(APPEND all ${symbol})
            if(type MATCHES "^[WVu]$")
                list(APPEND weak ${symbol})
            endif()
        endif()
    endforeach()
    set(${out}_weak "${weak}" PARENT_SCOPE)
    set(${out}_all "${all}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
set(own "")
foreach(object ${OBJECTS})
    if(NOT EXISTS "${object}")
        message(FATAL_ERROR "${object} does not exist")
    endif()
    get_filename_component(name "${object}" NAME)
    if(name MATCHES "${OWN_FLAGS}")
        list(APPEND own "${object}")
    endif()
endforeach()
if(own STREQUAL "")
    message(FATAL_ERROR "none of the objects matches '${OWN_FLAGS}': [${OBJECTS}]")
endif()

set(failures "")
foreach(object ${own})
    read_symbols(${object} mine)
    foreach(other ${OBJECTS})
        if(other STREQUAL object)
            continue()
        endif()
        read_symbols(${other} theirs)
        foreach(symbol ${mine_weak})
            if(symbol IN_LIST theirs_all)
                string(APPEND failures "${symbol}: a weak definition in ${object}, also in ${other}\n")
            endif()
        endforeach()
    endforeach()
    list(LENGTH mine_weak count)
    message(STATUS "${object}: ${count} weak definitions")
endforeach()
if(failures)
    message(FATAL_ERROR "objects built for different instruction sets share code:\n${failures}")
endif()
