# Run by cpack on the staged files, before it makes the .deb: Debian wants the
# manual page and the changelog compressed with gzip -9n, and a copyright file.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
execute_process(COMMAND gzip -9nf "${root}${CPACK_VELTO_MAN6DIR}/velto.6" COMMAND_ERROR_IS_FATAL ANY)
file(COPY "${CPACK_VELTO_DEBIAN_DIR}/copyright" DESTINATION "${root}${CPACK_VELTO_DOCDIR}")
execute_process(COMMAND gzip -9n -c "${CPACK_VELTO_DEBIAN_DIR}/changelog"
                OUTPUT_FILE "${root}${CPACK_VELTO_DOCDIR}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
# Directories and executables rwxr-xr-x, the rest rw-r--r--: what install() makes
# follows the umask, and a package must not.
execute_process(COMMAND chmod -R u=rwX,go=rX "${root}" COMMAND_ERROR_IS_FATAL ANY)
