# SPDX-License-Identifier: MIT
# Finding what the build needs, and where something is missing, a configure error that names the
# Debian package to install (and, for what only the tests need, how to build without them).

find_package(PkgConfig)

# The Debian package of each pkg-config module the build uses, or that one of them requires.
set(MIDLINE_MODULE_PACKAGES
  x11=libx11-dev xft=libxft-dev xtst=libxtst-dev xrender=libxrender-dev xext=libxext-dev
  xi=libxi-dev fontconfig=libfontconfig-dev freetype2=libfreetype-dev expat=libexpat1-dev
  wayland-client=libwayland-dev wayland-scanner=libwayland-dev
  wayland-protocols=wayland-protocols xkbcommon=libxkbcommon-dev
  libsystemd=libsystemd-dev xcursor=libxcursor-dev xfixes=libxfixes-dev)

function(midline_module_package module out)
  set(package "")
  foreach(pair IN LISTS MIDLINE_MODULE_PACKAGES)
    if(pair MATCHES "^${module}=(.*)$")
      set(package ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} "${package}" PARENT_SCOPE)
endfunction()

# midline_require_modules(PREFIX [IMPORTED_TARGET] MODULES module=package...): pkg_check_modules
# for the modules, each of which names the Debian package that brings its .pc file.
function(midline_require_modules prefix)
  cmake_parse_arguments(arg "IMPORTED_TARGET" "WHAT" "MODULES" ${ARGN})
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "pkg-config is missing: install Debian's pkg-config")
  endif()
  set(modules)
  set(missing)
  foreach(pair IN LISTS arg_MODULES)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 module)
    list(GET pair 1 package)
    list(APPEND modules ${module})
    pkg_check_modules(midline_probe_${module} QUIET ${module})
    if(NOT midline_probe_${module}_FOUND)
      # The module itself, or one it requires ("Package 'freetype2', required by 'xft', not
      # found"): the package of the one that is missing.
      execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --exists --print-errors ${module}
        ERROR_VARIABLE why OUTPUT_QUIET)
      if(why MATCHES "Package '([^']+)', required by '([^']+)', not found" AND
         NOT CMAKE_MATCH_1 STREQUAL module)
        set(required ${CMAKE_MATCH_1})
        midline_module_package(${required} required_package)
        if(required_package)
          list(APPEND missing "${required}, which ${module} needs (Debian's ${required_package})")
        else()
          list(APPEND missing "${required}, which ${module} (Debian's ${package}) needs")
        endif()
      else()
        list(APPEND missing "${module} (Debian's ${package})")
      endif()
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    set(hint "")
    if(arg_WHAT)
      set(hint " ${arg_WHAT}")
    endif()
    message(FATAL_ERROR "Missing ${missing}: install it, or configure without what needs it."
      "${hint}")
  endif()
  set(target)
  if(arg_IMPORTED_TARGET)
    set(target IMPORTED_TARGET)
  endif()
  pkg_check_modules(${prefix} REQUIRED ${target} ${modules})
  foreach(suffix FOUND INCLUDE_DIRS LIBRARIES LIBRARY_DIRS CFLAGS_OTHER)
    set(${prefix}_${suffix} "${${prefix}_${suffix}}" PARENT_SCOPE)
  endforeach()
endfunction()

# midline_require_program(VAR NAME PACKAGE [WHAT]): find_program, naming the package.
function(midline_require_program var name package)
  find_program(${var} ${name})
  if(NOT ${var})
    message(FATAL_ERROR "Missing the program ${name}: install Debian's ${package}. ${ARGN}")
  endif()
endfunction()
