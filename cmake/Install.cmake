# Installs the plug-in as one folder, Zelvor/, the way SuperCollider expects extensions:
#
#   Zelvor/Zelvor_scsynth.so  Zelvor/Zelvor_supernova.so   (.scx on macOS and Windows)
#   Zelvor/Classes/Zelvor.sc
#   Zelvor/HelpSource/Classes/Zelvor.schelp
#
# Both libraries sit side by side: each server skips the other's library by its server type.
# Without -DCMAKE_INSTALL_PREFIX the folder goes into the user's Extensions folder, where
# scsynth, supernova, sclang and the help browser all look.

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

# An install over an earlier one starts from an empty folder, so that nothing stale
# (an old class file, a library under an old name) is left for sclang or a server to load.
install(CODE "
    set(zelvor_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZELVOR_INSTALL_DIR}\")
    if(EXISTS \"\${zelvor_dir}\")
        message(STATUS \"Removing the earlier install: \${zelvor_dir}\")
        file(REMOVE_RECURSE \"\${zelvor_dir}\")
    endif()
")

install(TARGETS Zelvor_scsynth Zelvor_supernova
    LIBRARY DESTINATION ${ZELVOR_INSTALL_DIR}
    RUNTIME DESTINATION ${ZELVOR_INSTALL_DIR})
install(FILES sc/Zelvor.sc DESTINATION ${ZELVOR_INSTALL_DIR}/Classes)
install(FILES sc/HelpSource/Classes/Zelvor.schelp DESTINATION ${ZELVOR_INSTALL_DIR}/HelpSource/Classes)
