# Installs the plug-in as one folder, Zelvor/, the way SuperCollider expects extensions:
#
#   Zelvor/Zelvor_scsynth.so  Zelvor/Zelvor_supernova.so   (.scx on macOS and Windows)
#   Zelvor/Classes/Zelvor.sc
#   Zelvor/HelpSource/Classes/Zelvor.schelp                 (its version filled in)
#   Zelvor/LICENSE  Zelvor/README.md
#
# Both libraries sit side by side: each server skips the other's library by its server type.
# Without -DCMAKE_INSTALL_PREFIX the folder goes into the user's Extensions folder, where
# scsynth, supernova, sclang and the help browser all look.
#
# Components: "plugin" is what SuperCollider loads, "bundle" the LICENSE and README that
# travel inside the folder (the zip has both; the Debian package has its own copyright
# file instead, cmake/Package.cmake).

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    if(WIN32)
        file(TO_CMAKE_PATH "$ENV{LOCALAPPDATA}" zelvor_user_data)
        set(zelvor_extensions "${zelvor_user_data}/SuperCollider/Extensions")
    elseif(APPLE)
        set(zelvor_extensions "$ENV{HOME}/Library/Application Support/SuperCollider/Extensions")
    else()
        set(zelvor_user_data "$ENV{XDG_DATA_HOME}")
        if(zelvor_user_data STREQUAL "")
            set(zelvor_user_data "$ENV{HOME}/.local/share")
        endif()
        set(zelvor_extensions "${zelvor_user_data}/SuperCollider/Extensions")
    endif()
    set(CMAKE_INSTALL_PREFIX "${zelvor_extensions}" CACHE PATH
        "Where the Zelvor folder is installed (default: SuperCollider's user Extensions folder)" FORCE)
    message(STATUS "Zelvor installs into the SuperCollider user Extensions folder: ${CMAKE_INSTALL_PREFIX}")
endif()

set(ZELVOR_INSTALL_DIR Zelvor)

# The help page and the folder's README name the version; both are written into the build
# tree with the version from project(), which is the only place it is set.
set(ZELVOR_HELP_FILE "${PROJECT_BINARY_DIR}/help/Zelvor.schelp")
configure_file(sc/HelpSource/Classes/Zelvor.schelp "${ZELVOR_HELP_FILE}" @ONLY)
configure_file(cmake/README.md.in "${PROJECT_BINARY_DIR}/bundle/README.md" @ONLY)

# An install over an earlier one starts from an empty folder, so that nothing stale
# (an old class file, a library under an old name) is left for sclang or a server to load.
install(CODE "
    set(zelvor_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZELVOR_INSTALL_DIR}\")
    if(EXISTS \"\${zelvor_dir}\")
        message(STATUS \"Removing the earlier install: \${zelvor_dir}\")
        file(REMOVE_RECURSE \"\${zelvor_dir}\")
    endif()
" COMPONENT plugin)

install(TARGETS Zelvor_scsynth Zelvor_supernova
    LIBRARY DESTINATION ${ZELVOR_INSTALL_DIR} COMPONENT plugin
    RUNTIME DESTINATION ${ZELVOR_INSTALL_DIR} COMPONENT plugin)
install(FILES sc/Zelvor.sc DESTINATION ${ZELVOR_INSTALL_DIR}/Classes COMPONENT plugin)
install(FILES "${ZELVOR_HELP_FILE}" DESTINATION ${ZELVOR_INSTALL_DIR}/HelpSource/Classes COMPONENT plugin)
install(FILES LICENSE "${PROJECT_BINARY_DIR}/bundle/README.md" DESTINATION ${ZELVOR_INSTALL_DIR} COMPONENT bundle)
