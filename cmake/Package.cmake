# The .deb that ./scripts/package makes with CPack from an install under /usr. Its dependencies
# are worked out from the shared libraries the programs link (dpkg-shlibdeps), so the package
# asks for the Qt 6 libraries of the system it was built on (and the two loaded when needed).
set(QMM_PACKAGE_MAINTAINER "Quorrin's Mod Manager developers <quorrins-mod-manager@localhost>"
    CACHE STRING "The Maintainer field of the .deb")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorrins-mod-manager)
set(CPACK_PACKAGE_VENDOR "Quorrin's Mod Manager")
set(CPACK_PACKAGE_CONTACT ${QMM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "install and remove mods that change a game's text files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorrin's Mod Manager installs and removes mods of games that keep their\n"
    "data in plain text files. A mod is a small definition file that says which\n"
    "text file to change and how.\n"
    "\n"
    "The package holds the manager window with its mod editor\n"
    "(quorrins-mod-manager) and the same commands for scripts and terminals (qmm).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (buttons, file dialogs) in the user's language, where a translation is used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# libgit2 and libarchive are loaded when a command needs them, not linked, so dpkg-shlibdeps does
# not see them: the packages that hold the libraries built against are named by hand.
find_program(QMM_DPKG_QUERY dpkg-query)
set(qmm_loaded_packages)
foreach(library IN ITEMS "${QMM_LIBGIT2_LIBRARY}" "${LibArchive_LIBRARY}")
    if(QMM_DPKG_QUERY AND EXISTS "${library}")
        file(REAL_PATH "${library}" real)
        execute_process(COMMAND ${QMM_DPKG_QUERY} -S "${real}" OUTPUT_VARIABLE owner
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND owner MATCHES "^([^:, ]+)")
            list(APPEND qmm_loaded_packages ${CMAKE_MATCH_1})
        endif()
    endif()
endforeach()
list(JOIN qmm_loaded_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
