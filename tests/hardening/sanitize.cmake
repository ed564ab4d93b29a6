# Sanitizer builds: the runtime options and the leak suppressions compiled into
# every program and library, so that a game started by a test with an
# environment of its own still gets them.
file(READ ${CMAKE_CURRENT_LIST_DIR}/lsan.supp VELTO_LSAN_SUPPRESSIONS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitize_defaults.cpp.in ${CMAKE_BINARY_DIR}/sanitize_defaults.cpp @ONLY)
add_library(velto_sanitize_defaults OBJECT ${CMAKE_BINARY_DIR}/sanitize_defaults.cpp)
link_libraries(velto_sanitize_defaults)
