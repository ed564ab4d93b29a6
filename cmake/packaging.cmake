# Installs velto the way a desktop expects a game (menu entry, hicolor icons,
# AppStream metainfo, manual page, licence and credits) and describes the Debian
# package that `cpack -G DEB` makes from the same install rules.

set(VELTO_HOMEPAGE "https://velto.example.org/" CACHE STRING
    "The project's homepage, named by the metainfo, the manual page and the package")
set(VELTO_MAINTAINER "The velto developers <velto@example.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")

# Bump with PROJECT_VERSION; it dates the release in the metainfo, the manual
# page and the package's changelog.
set(VELTO_RELEASE_DATE 2026-12-20)
# Software centres know the game by this; it must never change.
set(VELTO_APP_ID org.example.velto)

string(REGEX REPLACE "/+$" "" velto_home "${VELTO_HOMEPAGE}")
set(VELTO_SCREENSHOT_URL "${velto_home}/docs/screenshots" CACHE STRING
    "Where the pictures of docs/screenshots/ are published, for the metainfo")
# The path the installed binary reads its files from, spelled as front/ spells it.
set(velto_datadir "${VELTO_DATADIR}")
if(NOT velto_datadir MATCHES "/$")
  string(APPEND velto_datadir "/")
endif()

set(velto_pkg_out ${PROJECT_BINARY_DIR}/packaging)
block(SCOPE_FOR VARIABLES)
  set(VELTO_DATADIR "${velto_datadir}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/velto.metainfo.xml.in ${velto_pkg_out}/velto.metainfo.xml @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/velto.6.in ${velto_pkg_out}/velto.6 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/velto.desktop.in ${velto_pkg_out}/velto.desktop @ONLY)
endblock()

install(FILES ${velto_pkg_out}/velto.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/velto.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# AppStream wants the metainfo named after the component's id.
install(FILES ${velto_pkg_out}/velto.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${VELTO_APP_ID}.metainfo.xml)
install(FILES ${velto_pkg_out}/velto.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(velto_docs ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/CREDITS.md)
  list(APPEND velto_docs ${PROJECT_SOURCE_DIR}/docs/CREDITS.md)
endif()
install(FILES ${velto_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velto)
set(CPACK_PACKAGE_VENDOR "The velto developers")
set(CPACK_PACKAGE_CONTACT "${VELTO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade puzzle game: swap blocks, line up three or more")
set(CPACK_PACKAGE_DESCRIPTION
    "velto is a single-player arcade puzzle game for the desktop. The well is six
columns wide and sixteen rows deep, and holds blocks of six colours, each with
its own symbol. Swap two neighbouring blocks so that three or more of one
colour stand in an unbroken line: they burst and score. New blocks drop in
faster and faster, and the game is over when the well is full. Once per game
an earthquake knocks out blocks at the bottom of the well.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELTO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The data directory is an absolute path (it is compiled into the binary), so the
# package is staged through DESTDIR and keeps the configured prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/debian/check.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish.cmake)

# What Debian wants beside the installed files: a machine-readable copyright file
# made from LICENSE and a changelog; packaging/debian/finish.cmake adds them.
execute_process(COMMAND env LC_ALL=C date -u -R -d "${VELTO_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE VELTO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE velto_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${velto_license}")
set(VELTO_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${velto_license}" "Permission is hereby granted" at)
string(SUBSTRING "${velto_license}" ${at} -1 velto_license)
string(REGEX REPLACE "\n+$" "" velto_license "${velto_license}")
string(REGEX REPLACE "\n\n" "\n.\n" velto_license "${velto_license}")
string(REPLACE "\n" "\n " VELTO_LICENSE_TEXT " ${velto_license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${velto_pkg_out}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${velto_pkg_out}/debian/changelog @ONLY)
set(CPACK_VELTO_DEBIAN_DIR ${velto_pkg_out}/debian)
set(CPACK_VELTO_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(CPACK_VELTO_MAN6DIR ${CMAKE_INSTALL_FULL_MANDIR}/man6)

include(CPack)
