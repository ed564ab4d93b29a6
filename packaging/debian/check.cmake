# Read by cpack before it builds anything: a Debian package installs under /usr,
# and the data directory compiled into the game has to be the one it ships.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package installs under /usr, not under "
          "'${CPACK_PACKAGING_INSTALL_PREFIX}': configure with -DCMAKE_INSTALL_PREFIX=/usr")
endif()
