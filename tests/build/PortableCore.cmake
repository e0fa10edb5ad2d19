# SPDX-License-Identifier: MIT
# cmake -DDIR=<folder> -DSOURCES=<a|b|...> -P PortableCore.cmake: the portable core's sources are
# the files of its own folder, and neither they nor the folder's headers include a header of a
# folder below it (a platform's or a window system's); each that does is named, with what it
# names. With -DWORK=<folder> instead, the check is run on cases that break each rule, and must
# name what breaks it.
cmake_minimum_required(VERSION 3.25)

if(DEFINED WORK)
  file(REMOVE_RECURSE ${WORK})
  set(failures 0)
  # name | the sources (commas between) | a file written beside them (name=text) | what the
  # error must say
  set(cases
    "a platform's source|Application.cpp,linux/LowerCase.cpp||linux/LowerCase.cpp is not a file of the core's folder"
    "a source named from elsewhere|../plot/Plotter.cpp||../plot/Plotter.cpp is not a file of the core's folder"
    "a platform's header in a source|Loop.cpp|Loop.cpp=#include \"ui/linux/LoopClients.h\"|Loop.cpp includes ui/linux/LoopClients.h"
    "a window system's header in a header|Form.cpp|Form.h=#include  \"ui/x11/X11.h\"|Form.h includes ui/x11/X11.h")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 sources)
    list(GET parts 2 file)
    list(GET parts 3 words)
    string(REPLACE "," "|" sources "${sources}")
    string(MAKE_C_IDENTIFIER "${name}" dir)
    set(dir ${WORK}/${dir})
    file(MAKE_DIRECTORY ${dir})
    if(file MATCHES "^([^=]+)=(.*)$")
      file(WRITE ${dir}/${CMAKE_MATCH_1} "${CMAKE_MATCH_2}\n")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${dir} "-DSOURCES=${sources}"
                    -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
    string(REGEX REPLACE "[ \n]+" " " error "${error}")
    if(result EQUAL 0)
      message(SEND_ERROR "${name}: the check passed")
      math(EXPR failures "${failures} + 1")
    elseif(NOT error MATCHES "${words}")
      message(SEND_ERROR "${name}: the error does not say \"${words}\": ${error}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
  endif()
  return()
endif()

string(REPLACE "|" ";" SOURCES "${SOURCES}")
if(NOT SOURCES)
  message(FATAL_ERROR "No sources given for the core in ${DIR}")
endif()
get_filename_component(DIR "${DIR}" ABSOLUTE)
set(wrong "")
set(files "")
foreach(source IN LISTS SOURCES)
  get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${DIR}")
  get_filename_component(folder "${path}" DIRECTORY)
  if(NOT folder STREQUAL DIR)
    string(APPEND wrong "\n  ${source} is not a file of the core's folder")
  elseif(EXISTS "${path}")
    list(APPEND files "${path}")
  endif()
endforeach()
file(GLOB headers "${DIR}/*.h")
list(APPEND files ${headers})
foreach(path IN LISTS files)
  file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"ui/[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE ".*\"(ui/[^\"]+)\".*" "\\1" header "${line}")
    get_filename_component(name "${path}" NAME)
    string(APPEND wrong "\n  ${name} includes ${header}")
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "The portable core in ${DIR} reaches into a platform's folder:${wrong}")
endif()
list(LENGTH SOURCES count)
message(STATUS "The core's ${count} sources are files of ${DIR}, and include no platform's header")
