# The sources refuse to compile under flags that change the arithmetic, whatever the build
# setup: each set of flags below must stop the compiler with plugin/Zelvor.h's message,
# and the same command without them must compile.
#   cmake -DCXX=<compiler> -DID=<GNU|Clang|AppleClang> -DSOURCE=<source dir> "-DINCLUDES=a;b"
#         -P fast_math.cmake
set(refused "-ffast-math" "-Ofast" "-ffinite-math-only")
if(ID STREQUAL "GNU") # GCC also names these in macros; clang does not
    list(APPEND refused "-fassociative-math -fno-signed-zeros -fno-trapping-math" "-freciprocal-math"
         "-fno-signed-zeros")
endif()

set(includes "")
foreach(dir ${INCLUDES})
    list(APPEND includes "-I${dir}")
endforeach()
set(compile ${CXX} -std=c++17 -fsyntax-only ${includes} -I${SOURCE}/plugin ${SOURCE}/plugin/Load.cpp)

set(errors "")
execute_process(COMMAND ${compile} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
    string(APPEND errors "the plain command does not compile:\n${out}\n")
endif()
foreach(flags ${refused})
    separate_arguments(flag_list UNIX_COMMAND "${flags}")
    execute_process(COMMAND ${compile} ${flag_list} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(code EQUAL 0 OR NOT out MATCHES "Zelvor must")
        string(APPEND errors "${flags}: compiled, or failed without Zelvor.h's message:\n${out}\n")
    else()
        message(STATUS "${flags}: refused")
    endif()
endforeach()
if(errors)
    message(FATAL_ERROR "${errors}")
endif()
