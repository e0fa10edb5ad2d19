# SPDX-License-Identifier: MIT
# What `cmake --install` puts where: on Linux the program with its desktop entry, icons, AppStream
# metadata, manual page, changelog and licence (the Debian package is debian/'s, which installs
# these); on Windows the .exe with a readme, and CPack's zip of them.
include(GNUInstallDirs)

set(MIDLINE_HOMEPAGE "https://midline.example.org" CACHE STRING
  "The project's home page, for the AppStream metadata and the package")
set(MIDLINE_REPOSITORY "https://git.example.org/midline/midline" CACHE STRING
  "The project's source repository, for the copyright file and the screenshot's address")
# The address of a file of the repository's main branch, as the forge serves it raw.
set(MIDLINE_REPOSITORY_FILES "${MIDLINE_REPOSITORY}/raw/main" CACHE STRING
  "The address under which the forge serves the files of the main branch")
# Where the Windows installer's entry in "Installed apps" sends a user for help.
set(MIDLINE_HELP_LINK "${MIDLINE_REPOSITORY}/issues" CACHE STRING
  "The address for help that the Windows installer gives Installed apps")
# AppStream wants a reverse domain name as a desktop program's id; the desktop entry keeps the
# plain name, the Wayland app id, so that compositors find its icon.
set(MIDLINE_APPSTREAM_ID "org.example.midline" CACHE STRING "The AppStream component id")
# The developer's id, by the same rule: the component id without the program's name.
string(REGEX REPLACE "\\.[^.]+$" "" MIDLINE_APPSTREAM_DEVELOPER_ID "${MIDLINE_APPSTREAM_ID}")

set(res ${PROJECT_SOURCE_DIR}/res)
set(gen ${PROJECT_BINARY_DIR}/res/install)

# Builds the installer MSI of VERSION around PROGRAM (a target or a file), with the readme and
# the licence (wixl, then msibuild and cmake/msi_summary.py for what wixl leaves out).
function(midline_msi msi version program)
  if(TARGET ${program})
    set(exe $<TARGET_FILE:${program}>)
  else()
    set(exe ${program})
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch x64)
  else()
    set(arch x86)
  endif()
  string(REGEX MATCHALL "[0-9]+" numbers ${version})
  list(APPEND numbers 0 0)
  list(SUBLIST numbers 0 3 numbers)
  list(JOIN numbers . msi_version)
  # wixl takes a source file's path only relative to where it runs.
  set(bin ${PROJECT_BINARY_DIR})
  file(RELATIVE_PATH icon ${bin} ${MIDLINE_ICON})
  file(RELATIVE_PATH wxs ${bin} ${res}/midline.wxs)
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -DWIXL=${MIDLINE_WIXL} -DMSIBUILD=${MIDLINE_MSIBUILD}
            -DPYTHON=${Python3_EXECUTABLE} -DARCH=${arch} -DVERSION=${msi_version}
            "-DMANUFACTURER=${MIDLINE_COMPANY}" -DHOMEPAGE=${MIDLINE_HOMEPAGE}
            -DHELPLINK=${MIDLINE_HELP_LINK} -DICON=${icon}
            -DEXE=$<PATH:RELATIVE_PATH,${exe},${bin}>
            -DREADME=res/install/README.txt -DLICENCE=res/install/LICENSE.txt -DWXS=${wxs}
            -DOUTPUT=${msi} -P ${PROJECT_SOURCE_DIR}/cmake/Msi.cmake
    DEPENDS ${res}/midline.wxs ${PROJECT_SOURCE_DIR}/cmake/Msi.cmake
            ${PROJECT_SOURCE_DIR}/cmake/msi_summary.py ${program} ${MIDLINE_ICON}
            ${gen}/README.txt ${gen}/LICENSE.txt
    WORKING_DIRECTORY ${bin}
    COMMENT "Building the installer ${msi}"
    VERBATIM)
endfunction()

if(WIN32)
  # The 32-bit build is win32 in the zip's name, the 64-bit one win64, as downloads name them.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MIDLINE_WINDOWS_BITS 64)
  else()
    set(MIDLINE_WINDOWS_BITS 32)
  endif()
  install(TARGETS midline RUNTIME DESTINATION .)
  # The readme and the licence for Notepad, in CR LF lines.
  configure_file(${res}/README.txt.in ${gen}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${gen}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${gen}/README.txt ${gen}/LICENSE.txt DESTINATION .)
  # The installer, built with wixl from res/midline.wxs; its version has three numbers.
  find_program(MIDLINE_WIXL wixl)
  find_program(MIDLINE_MSIBUILD msibuild)
  find_package(Python3 COMPONENTS Interpreter)
  if(MIDLINE_WIXL AND MIDLINE_MSIBUILD AND Python3_Interpreter_FOUND)
    set(msi ${PROJECT_BINARY_DIR}/package/midline-${PROJECT_VERSION}-win${MIDLINE_WINDOWS_BITS}.msi)
    midline_msi(${msi} ${PROJECT_VERSION} midline)
    add_custom_target(midline_msi ALL DEPENDS ${msi})
  else()
    message(STATUS "No wixl, msibuild or python3 (Debian's wixl, msitools and python3 packages): "
                   "no installer")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME midline-${PROJECT_VERSION}-win${MIDLINE_WINDOWS_BITS})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_NAME midline)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  include(CPack)
  return()
endif()

install(TARGETS midline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The icon theme's sizes, each drawn in MAINICON.ico and written out through the icon decoder.
set(MIDLINE_ICON_SIZES 16 32 48)
set(pngs)
foreach(size ${MIDLINE_ICON_SIZES})
  set(png ${gen}/icons/${size}/midline.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons/${size}
    COMMAND midline-icon-png ${MIDLINE_ICON} ${size} ${png}
    DEPENDS midline-icon-png ${MIDLINE_ICON}
    COMMENT "Writing the ${size} x ${size} icon")
  list(APPEND pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${res}/midline.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES ${res}/midline.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The releases of NEWS (cmake/Releases.cmake), every one.
configure_file(${res}/midline.metainfo.xml.in ${gen}/${MIDLINE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${gen}/${MIDLINE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page, dated by NEWS's latest release, and NEWS itself as the changelog, compressed
# without a time stamp.
configure_file(${res}/midline.1.in ${gen}/midline.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/NEWS ${gen}/changelog COPYONLY)
foreach(file midline.1 changelog)
  add_custom_command(OUTPUT ${gen}/${file}.gz
    COMMAND gzip -9nkf ${file}
    WORKING_DIRECTORY ${gen}
    DEPENDS ${gen}/${file}
    COMMENT "Compressing ${file}")
endforeach()
add_custom_target(midline_install_files ALL DEPENDS ${pngs} ${gen}/midline.1.gz ${gen}/changelog.gz)
install(FILES ${gen}/midline.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licence's text, where the system keeps licences: the documentation folder by default (as
# Fedora's %license does), share/licenses/midline on Arch; empty for none (Debian's copyright
# file carries it).
set(MIDLINE_LICENSE_DIR ${CMAKE_INSTALL_DOCDIR} CACHE STRING
  "Where LICENSE is installed, under the prefix unless absolute; empty for nowhere")
if(NOT MIDLINE_LICENSE_DIR STREQUAL "")
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${MIDLINE_LICENSE_DIR})
endif()
