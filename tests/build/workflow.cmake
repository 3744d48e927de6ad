# The CI workflow, which runs only on the hosting service: yamllint finds nothing in it
# (strict, lines up to 110 characters, `on:` allowed as a key), and every file or folder
# of the tree that it names is there.
#   cmake -DSOURCE=<source dir> [-DWORKFLOW=<file>] -P workflow.cmake
if(NOT WORKFLOW)
    set(WORKFLOW "${SOURCE}/.github/workflows/build.yml")
endif()
find_program(YAMLLINT yamllint)
if(NOT YAMLLINT)
    message(FATAL_ERROR "yamllint not found: install Debian's yamllint (scripts/install-deps.sh test)")
endif()
set(config "{extends: default, rules: {line-length: {max: 110}, truthy: {check-keys: false}}}")
execute_process(COMMAND ${YAMLLINT} -s -f parsable -d "${config}" "${WORKFLOW}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(errors "")
if(NOT code EQUAL 0)
    string(APPEND errors "yamllint:\n${out}\n")
endif()

# Paths into the tree, wherever they stand (a run: line, a path: key, a -D option); the
# build folders and the checkouts beside it are made by the run itself.
file(READ "${WORKFLOW}" text)
set(word "A-Za-z0-9_.*/-")
set(folders "\\.ci|\\.github|bench|cmake|docs|fuzz|plugin|sc|scripts|tests|tools")
string(REGEX MATCHALL "(^|[^${word}])(${folders})/[${word}]*[A-Za-z0-9_*]" paths "${text}")
list(TRANSFORM paths REPLACE "^[^${word}]" "")
set(named ${paths})
list(REMOVE_DUPLICATES named)
foreach(path ${named})
    file(GLOB found "${SOURCE}/${path}")
    if(NOT found AND NOT EXISTS "${SOURCE}/${path}")
        string(APPEND errors "${WORKFLOW} names ${path}, which is not in the tree\n")
    endif()
endforeach()
if(NOT named)
    string(APPEND errors "${WORKFLOW} names no script of the tree (none matched)\n")
endif()

if(errors)
    message(FATAL_ERROR "${errors}")
endif()
message(STATUS "${WORKFLOW}: lint-clean; names ${named}")
