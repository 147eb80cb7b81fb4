# Where the program finds its installed resources in this build tree: the web
# libraries, the screen images and the file key.
set(BRISKLET_RESOURCE_DIR "${CMAKE_BINARY_DIR}/share/brisklet")
set(BRISKLET_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${BRISKLET_RESOURCE_DIR}" "${BRISKLET_GENERATED_DIR}/brisklet")

# File key: given by the installation, or made once for this build tree.
set(BRISKLET_KEY_PATH "${BRISKLET_RESOURCE_DIR}/file.key")
if(BRISKLET_KEY_FILE)
  file(SIZE "${BRISKLET_KEY_FILE}" _key_size)
  if(NOT _key_size EQUAL 32)
    message(FATAL_ERROR "BRISKLET_KEY_FILE must hold exactly 32 bytes")
  endif()
  configure_file("${BRISKLET_KEY_FILE}" "${BRISKLET_KEY_PATH}" COPYONLY)
elseif(NOT EXISTS "${BRISKLET_KEY_PATH}")
  execute_process(COMMAND head -c 32 /dev/urandom OUTPUT_FILE "${BRISKLET_KEY_PATH}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not generate a file key")
  endif()
  file(CHMOD "${BRISKLET_KEY_PATH}" PERMISSIONS OWNER_READ OWNER_WRITE)
  message(STATUS "Generated a development file key at ${BRISKLET_KEY_PATH}")
endif()

# Where an installed program finds them, from the folder of its executable.
file(RELATIVE_PATH BRISKLET_INSTALLED_RESOURCE_DIR "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/brisklet")

configure_file("${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in" "${BRISKLET_GENERATED_DIR}/brisklet/settings.hpp" @ONLY)
