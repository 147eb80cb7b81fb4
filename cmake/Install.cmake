# The installed layout (GNUInstallDirs, DESTDIR):
#   bin/brisklet
#   share/brisklet/{web,assets}/, share/brisklet/file.key   (copied by WebLibraries.cmake)
#   share/applications/<id>.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/<n>x<n>/apps/<id>.png, one for each image of the program's icon
install(TARGETS brisklet RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Read by every user who runs the installed program.
install(FILES "${BRISKLET_KEY_PATH}" DESTINATION "${CMAKE_INSTALL_DATADIR}/brisklet"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(_packaging "${BRISKLET_GENERATED_DIR}/packaging")
configure_file("${CMAKE_SOURCE_DIR}/packaging/brisklet.desktop.in"
               "${_packaging}/${BRISKLET_APP_ID}.desktop" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/packaging/brisklet.metainfo.xml.in"
               "${_packaging}/${BRISKLET_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${_packaging}/${BRISKLET_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_packaging}/${BRISKLET_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Theme icons: each square image of assets/brisklet.ico at its own size, as PNG.
find_program(BRISKLET_CONVERT convert REQUIRED)
find_program(BRISKLET_IDENTIFY identify REQUIRED)
set(_ico "${CMAKE_SOURCE_DIR}/assets/brisklet.ico")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ico}")
execute_process(COMMAND "${BRISKLET_IDENTIFY}" -format "%p %w %h\n" "${_ico}"
                OUTPUT_VARIABLE _frames RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "identify cannot read ${_ico}")
endif()
string(REPLACE "\n" ";" _frames "${_frames}")
set(_icons)
foreach(frame IN LISTS _frames)
  if(NOT frame MATCHES "^([0-9]+) ([0-9]+) ([0-9]+)$" OR NOT CMAKE_MATCH_2 EQUAL CMAKE_MATCH_3)
    continue()
  endif()
  set(_size "${CMAKE_MATCH_2}x${CMAKE_MATCH_2}")
  set(_png "${_packaging}/icons/${_size}/${BRISKLET_APP_ID}.png")
  add_custom_command(OUTPUT "${_png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_packaging}/icons/${_size}"
    COMMAND "${BRISKLET_CONVERT}" "${_ico}[${CMAKE_MATCH_1}]" -strip "PNG32:${_png}"
    DEPENDS "${_ico}" VERBATIM)
  install(FILES "${_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps")
  list(APPEND _icons "${_png}")
endforeach()
if(NOT _icons)
  message(FATAL_ERROR "${_ico} holds no square image")
endif()
add_custom_target(brisklet_icons ALL DEPENDS ${_icons})
