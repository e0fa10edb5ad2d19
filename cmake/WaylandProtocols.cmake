# SPDX-License-Identifier: MIT
# wayland_protocol(TARGET XML): generates the client header and glue code of one protocol with
# wayland-scanner and adds them to TARGET; the header is included by its file name.
# Both checked here, as an empty folder would otherwise surface only when make finds no XML files.
midline_require_program(WAYLAND_SCANNER wayland-scanner libwayland-bin
  "Without Wayland: -DMIDLINE_WAYLAND=OFF.")
midline_require_modules(MIDLINE_WAYLAND_PROTOCOLS MODULES wayland-protocols=wayland-protocols
  wayland-scanner=libwayland-dev WHAT "Without Wayland: -DMIDLINE_WAYLAND=OFF.")
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

function(wayland_protocol TARGET XML)
  if(NOT IS_ABSOLUTE "${XML}")
    set(XML "${WAYLAND_PROTOCOLS_DIR}/${XML}")
  endif()
  get_filename_component(name "${XML}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/protocols")
  set(header "${dir}/${name}-client-protocol.h")
  set(code "${dir}/${name}-protocol.c")
  add_custom_command(OUTPUT "${header}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${WAYLAND_SCANNER} client-header "${XML}" "${header}"
    DEPENDS "${XML}" VERBATIM)
  add_custom_command(OUTPUT "${code}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${WAYLAND_SCANNER} private-code "${XML}" "${code}"
    DEPENDS "${XML}" VERBATIM)
  target_sources(${TARGET} PRIVATE "${header}" "${code}")
  target_include_directories(${TARGET} PUBLIC "${dir}")
endfunction()

# wayland_core_protocol(TARGET): adds the glue code of the core protocol (wayland.xml, whose
# client header libwayland-client's headers hold) to TARGET.
pkg_get_variable(WAYLAND_CORE_PROTOCOL_DIR wayland-scanner pkgdatadir)

function(wayland_core_protocol TARGET)
  set(xml "${WAYLAND_CORE_PROTOCOL_DIR}/wayland.xml")
  set(code "${CMAKE_CURRENT_BINARY_DIR}/protocols/wayland-protocol.c")
  add_custom_command(OUTPUT "${code}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/protocols"
    COMMAND ${WAYLAND_SCANNER} private-code "${xml}" "${code}"
    DEPENDS "${xml}" VERBATIM)
  target_sources(${TARGET} PRIVATE "${code}")
endfunction()
