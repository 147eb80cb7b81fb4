# Embeds text files of the program (page scripts, stylesheet, page shell) into a
# target as std::string_view constants.
#
#   brisklet_embed(TARGET tgt NAMESPACE ns NAME BRIDGE_SCRIPT FILE page/bridge.js)
#
# declares `extern const std::string_view ns::NAME;` in generated/embedded/<NAME>.hpp
# (include as "embedded/NAME.hpp"). In the text, @SERVICE_BASE_URL@ becomes the
# service origin of this build (SERVICE_URL gives another; OUT_DIR then keeps that
# copy apart, the shared header is written once). BINARY embeds the bytes as they are.
set(BRISKLET_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake")

function(brisklet_embed)
  cmake_parse_arguments(E "BINARY" "TARGET;NAMESPACE;NAME;FILE;SERVICE_URL;OUT_DIR" "" ${ARGN})
  set(_src "${CMAKE_SOURCE_DIR}/${E_FILE}")
  set(_out_dir "${BRISKLET_GENERATED_DIR}/embedded")
  if(NOT E_SERVICE_URL)
    set(E_SERVICE_URL "${BRISKLET_SERVICE_URL}")
  endif()
  if(E_OUT_DIR)
    set(_out_dir "${E_OUT_DIR}")
    file(CONFIGURE OUTPUT "${BRISKLET_GENERATED_DIR}/embedded/${E_NAME}.hpp" CONTENT
      "// Generated; do not edit.\n#pragma once\n#include <string_view>\nnamespace ${E_NAMESPACE} {\nextern const std::string_view ${E_NAME};\n}\n")
  endif()
  set(_cpp "${_out_dir}/${E_NAME}.cpp")
  set(_hpp "${_out_dir}/${E_NAME}.hpp")
  file(MAKE_DIRECTORY "${_out_dir}")
  add_custom_command(
    OUTPUT "${_cpp}" "${_hpp}"
    COMMAND ${CMAKE_COMMAND} -DSRC=${_src} -DCPP=${_cpp} -DHPP=${_hpp}
            -DNS=${E_NAMESPACE} -DNAME=${E_NAME} -DSERVICE_URL=${E_SERVICE_URL}
            -DBINARY=${E_BINARY}
            -P "${BRISKLET_EMBED_SCRIPT}"
    DEPENDS "${_src}" "${BRISKLET_EMBED_SCRIPT}"
    COMMENT "Embedding ${E_FILE}")
  target_sources(${E_TARGET} PRIVATE "${_cpp}")
endfunction()
