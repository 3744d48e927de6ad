# The version that people see, against the one project() sets:
#   cmake -DVERSION=<x.y.z> -DSOURCE=<source dir> -DBUILD=<build dir> -P version.cmake
# CHANGELOG.md's newest entry, README.md's "Version" and every package name in it must carry it, and the
# help page and README written into the build tree must name it.
set(errors "")

file(STRINGS "${SOURCE}/CHANGELOG.md" headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ${VERSION}( |$)")
    string(APPEND errors "CHANGELOG.md: the newest entry is '${newest}', not ${VERSION}\n")
endif()

file(READ "${SOURCE}/README.md" readme)
string(REGEX MATCHALL "Zelvor-[0-9][0-9.]*-|zelvor_[0-9][0-9.]*_|Version [0-9][0-9.]*[0-9]" names "${readme}")
if(NOT names)
    string(APPEND errors "README.md names no package (Zelvor-${VERSION}-<platform>.zip, zelvor_${VERSION}_<arch>.deb)\n")
endif()
foreach(name ${names})
    if(NOT name MATCHES "^(Zelvor-${VERSION}-|zelvor_${VERSION}_|Version ${VERSION})$")
        string(APPEND errors "README.md: '${name}' is not of version ${VERSION}\n")
    endif()
endforeach()

file(READ "${BUILD}/help/Zelvor.schelp" help)
string(FIND "${help}" "Zelvor ${VERSION}." at)
string(FIND "${help}" "@PROJECT_VERSION@" placeholder)
if(at EQUAL -1 OR NOT placeholder EQUAL -1)
    string(APPEND errors "the help page in the build tree does not name version ${VERSION}\n")
endif()
file(READ "${BUILD}/bundle/README.md" bundle)
if(NOT bundle MATCHES "^# Zelvor ${VERSION}\n")
    string(APPEND errors "the installed README does not start with '# Zelvor ${VERSION}'\n")
endif()

if(errors)
    message(FATAL_ERROR "${errors}")
endif()
message(STATUS "version ${VERSION} in CHANGELOG.md, README.md, the help page and the installed README")
