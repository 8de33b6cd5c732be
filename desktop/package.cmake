# `make deb`: the Debian package of the three programs, made by CPack from
# the install rules (cpack -G DEB in the build folder).

# cpack packs the build as it stands, as `make install` does: `make deb`
# builds first, and the package test runs on a finished build. Without this,
# cpack would first build every target one at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${GRAVE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${GRAVE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translation tools for the PlayStation game Gravemoor")
set(CPACK_PACKAGE_DESCRIPTION
    "Glyphane letters the text pages of the game's page archive (ZERAD.PIX) with
a bitmap font and writes them back; Framewick turns the movies' subtitle
strips into pictures and back; gravetool does both and more on the command
line, for batch work and patch builds.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # gravemoor-tools_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its window system plugins at run time, past dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdelta3, hunspell-en-us | hunspell-dictionary")
set(CPACK_STRIP_FILES ON)
# The install runs as for /usr with the staging folder as DESTDIR, so that
# the menu entries name /usr/bin and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# dpkg keeps the list of a package's files: `make uninstall`'s own is left out.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staging.cmake)
include(CPack)
