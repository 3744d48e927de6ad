# A fresh tree configured as on a machine with neither GoogleTest nor Google Benchmark:
# the tests are off (with a word), both libraries build; asking for the tests fails, with
# what to install.
#   cmake -DSOURCE=<source dir> -DWORK=<scratch dir> -DJOBS=<n> -P without_gtest.cmake
set(hide -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
file(REMOVE_RECURSE "${WORK}")

execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/plain" -DCMAKE_BUILD_TYPE=Release ${hide}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "configuring without GoogleTest failed:\n${out}")
endif()
if(NOT out MATCHES "GoogleTest not found: the tests are not built")
    message(FATAL_ERROR "configuring without GoogleTest did not say that the tests are off:\n${out}")
endif()
file(STRINGS "${WORK}/plain/CMakeCache.txt" tests_option REGEX "^ZELVOR_TESTS:")
if(NOT tests_option STREQUAL "ZELVOR_TESTS:BOOL=OFF")
    message(FATAL_ERROR "without GoogleTest the tests must default to off: ${tests_option}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/plain" -j ${JOBS}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "building without GoogleTest failed:\n${out}")
endif()
foreach(lib Zelvor_scsynth Zelvor_supernova)
    if(NOT EXISTS "${WORK}/plain/${lib}.so")
        message(FATAL_ERROR "building without GoogleTest made no ${lib}.so")
    endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/asked" -DZELVOR_TESTS=ON ${hide}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(code EQUAL 0 OR NOT out MATCHES "ZELVOR_TESTS is ON but GoogleTest was not found: install libgtest-dev")
    message(FATAL_ERROR "-DZELVOR_TESTS=ON without GoogleTest must fail, naming what to install:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "without GoogleTest: tests off, both libraries built; -DZELVOR_TESTS=ON refused")
