# What `cmake --install` puts where, and the packages CPack makes of it: on Linux the program with
# its desktop entry, icons, AppStream metadata, manual page and package documents (a Debian
# package); on Windows the .exe with a readme (a zip).
include(GNUInstallDirs)

set(MIDLINE_HOMEPAGE "https://midline.example.org" CACHE STRING
  "The project's home page, for the AppStream metadata and the package")
set(MIDLINE_REPOSITORY "https://git.example.org/midline/midline" CACHE STRING
  "The project's source repository, for the copyright file and the screenshot's address")
# The address of a file of the repository's main branch, as the forge serves it raw.
set(MIDLINE_REPOSITORY_FILES "${MIDLINE_REPOSITORY}/raw/main" CACHE STRING
  "The address under which the forge serves the files of the main branch")
# AppStream wants a reverse domain name as a desktop program's id; the desktop entry keeps the
# plain name, the Wayland app id, so that compositors find its icon.
set(MIDLINE_APPSTREAM_ID "org.example.midline" CACHE STRING "The AppStream component id")
# The developer's id, by the same rule: the component id without the program's name.
string(REGEX REPLACE "\\.[^.]+$" "" MIDLINE_APPSTREAM_DEVELOPER_ID "${MIDLINE_APPSTREAM_ID}")
set(MIDLINE_MAINTAINER "midline maintainers <maintainers@midline.example.org>" CACHE STRING
  "The package's maintainer, as Name <address>")
set(MIDLINE_SUMMARY "draws a line pixel by pixel by halving it")

set(res ${PROJECT_SOURCE_DIR}/res)
set(gen ${PROJECT_BINARY_DIR}/res/install)

# Builds the installer MSI of VERSION around the program TARGET, with the readme and the licence
# (wixl).
function(midline_msi msi version target)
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
    COMMAND ${CMAKE_COMMAND} -DWIXL=${MIDLINE_WIXL} -DARCH=${arch} -DVERSION=${msi_version}
            "-DMANUFACTURER=${MIDLINE_COMPANY}" -DICON=${icon}
            -DEXE=$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${bin}>
            -DREADME=res/install/README.txt -DLICENCE=res/install/LICENSE.txt -DWXS=${wxs}
            -DOUTPUT=${msi} -P ${PROJECT_SOURCE_DIR}/cmake/Msi.cmake
    DEPENDS ${res}/midline.wxs ${PROJECT_SOURCE_DIR}/cmake/Msi.cmake ${target} ${MIDLINE_ICON}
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
  if(MIDLINE_WIXL)
    set(msi ${PROJECT_BINARY_DIR}/package/midline-${PROJECT_VERSION}-win${MIDLINE_WINDOWS_BITS}.msi)
    midline_msi(${msi} ${PROJECT_VERSION} midline)
    add_custom_target(midline_msi ALL DEPENDS ${msi})
  else()
    message(STATUS "No wixl (Debian's wixl package): no installer")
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
# Without the compilers' version notes (.comment), as Debian's own packages go: they are no part
# of the program and differ with every toolchain update.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/midline\"
  COMMAND_ERROR_IS_FATAL ANY)")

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

configure_file(${res}/midline.metainfo.xml.in ${gen}/${MIDLINE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${gen}/${MIDLINE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the changelog go compressed, without a time stamp, as Debian wants them.
configure_file(${res}/midline.1.in ${gen}/midline.1 @ONLY)
configure_file(${res}/changelog.in ${gen}/changelog @ONLY)
foreach(file midline.1 changelog)
  add_custom_command(OUTPUT ${gen}/${file}.gz
    COMMAND gzip -9nkf ${file}
    WORKING_DIRECTORY ${gen}
    DEPENDS ${gen}/${file}
    COMMENT "Compressing ${file}")
endforeach()
add_custom_target(midline_install_files ALL DEPENDS ${pngs} ${gen}/midline.1.gz ${gen}/changelog.gz)
install(FILES ${gen}/midline.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence's text in the copyright file's form: LICENSE's permission notice, each line indented
# by one space, an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(MIDLINE_LICENSE_TEXT "")
set(in_notice FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_notice TRUE)
  endif()
  if(in_notice)
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND MIDLINE_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(STRIP "${MIDLINE_LICENSE_TEXT}" MIDLINE_LICENSE_TEXT)
set(MIDLINE_LICENSE_TEXT " ${MIDLINE_LICENSE_TEXT}")
configure_file(${res}/copyright.in ${gen}/copyright @ONLY)
install(FILES ${gen}/copyright ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME midline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MIDLINE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${MIDLINE_SUMMARY})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for the architecture it was built for, not for this machine's (which
# CPack would ask dpkg for); dpkg-shlibdeps then reads the arm64 program with the arm64 tools when
# run under `dpkg-architecture -a arm64 -c`.
if(CMAKE_CROSSCOMPILING AND MIDLINE_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MIDLINE_DEBIAN_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIDLINE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MIDLINE_HOMEPAGE})
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Midline opens one window with one button. Each press draws a black line from
the window's top-left pixel to the pixel 340 across and 260 down, by halving
the segment until every piece spans at most one pixel and writing each
piece's end pixels one by one. Nothing is kept: a repaint shows the plain grey
face again until the next press.")
# The libraries the program links, found by dpkg-shlibdeps; the C++ runtime is linked in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libunistring, which the program loads itself for a title beyond ASCII (ui/linux/LowerCase.cpp),
# so dpkg-shlibdeps does not see it: by whichever soname is installed (ui/CMakeLists.txt), so
# either package, each at the version that its symbols file gives the newest function the program
# loads (checked by the install tests, here and in the Debian roots).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libunistring5 (>= 1.1) | libunistring2 (>= 0.9.10), ")
# Xlib and Xft, which the program loads only when it tries X11 (ui/x11/Libraries.cpp), so
# dpkg-shlibdeps does not see them either. Depended on: X11 is what every desktop falls back to.
# libx11-6 without a version, as its symbols file gives every function the program loads the
# first one; libxft2, which has no symbols file, as its shlibs file says (checked by the install
# tests).
if(MIDLINE_X11)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxft2 (>> 2.1.1)")
endif()
string(REGEX REPLACE ", $" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
# The Wayland client libraries, which the program loads only when it tries a compositor
# (ui/wayland/Libraries.cpp), so dpkg-shlibdeps does not see them. Recommended rather than
# depended on: without them the program still runs, on X11, and under a compositor alone says
# which one is missing; apt installs what a package recommends unless told not to, so a desktop
# gets them, and an X11-only system may go without. Each version is the one that the library's
# symbols file gives its newest function the program loads (checked by the install tests).
if(MIDLINE_WAYLAND)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libwayland-client0 (>= 1.20.0), \
libwayland-cursor0 (>= 1.0.2), libxkbcommon0 (>= 0.5.0)")
endif()
include(CPack)
