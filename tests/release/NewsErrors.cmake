# SPDX-License-Identifier: MIT
# cmake -DSOURCE=<tree> -DWORK=<folder> -P NewsErrors.cmake: NEWS that does not follow its form
# stops the Debian changelog's writing (cmake/Releases.cmake) with an error naming the file, the
# line where there is one, and what is wrong; a NEWS that does is written out, each release
# packaged as VERSION-1 and dated by its day, newest first, its items' text as it is.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(failures 0)
# name | NEWS text (\n as newlines) | the words the error must hold
set(cases
  "not a release line|midline 0.2 2027-01-05\n\n  * An item.\n|NEWS:1: not a release line"
  "an item before any release|  * An item.\n|NEWS:1: not a release line"
  "a date that is not a day|midline 0.2 (2027-1-5)\n\n  * An item.\n|NEWS:1: not a release line"
  "a continuation with no item|midline 0.2 (2027-01-05)\n\n    continued\n|NEWS:3: not a release line"
  "a release with nothing in it|midline 0.2 (2027-01-05)\n\nmidline 0.1 (2026-12-22)\n\n  * An item.\n|the release 0.2 says nothing"
  "a release twice|midline 0.1 (2027-01-05)\n\n  * An item.\n\nmidline 0.1 (2026-12-22)\n\n  * An item.\n|NEWS:5: the release 0.1 is there twice"
  "no release at all|\n|no release")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 news)
  list(GET parts 2 words)
  string(MAKE_C_IDENTIFIER "${name}" dir)
  set(dir ${WORK}/${dir})
  file(MAKE_DIRECTORY ${dir}/debian)
  file(COPY ${SOURCE}/debian/control DESTINATION ${dir}/debian)
  string(REPLACE "\\n" "\n" news "${news}")
  file(WRITE ${dir}/NEWS "${news}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${dir} -DOUTPUT=${dir}/changelog
                  -P ${SOURCE}/cmake/Releases.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(result EQUAL 0)
    message(SEND_ERROR "${name}: the changelog was written")
    math(EXPR failures "${failures} + 1")
  elseif(NOT error MATCHES "${words}")
    message(SEND_ERROR "${name}: the error does not say \"${words}\": ${error}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Two releases, in order, each item wrapped as Debian's changelog lays it out.
set(dir ${WORK}/two)
file(MAKE_DIRECTORY ${dir}/debian)
file(COPY ${SOURCE}/debian/control DESTINATION ${dir}/debian)
file(WRITE ${dir}/NEWS "midline 0.2 (2027-03-01)

  * A long item that goes on and on, past the eighty columns of a changelog line,
    so that it is wrapped.
  * What CMake's lists read their own way: a; b [c] \\ d.

midline 0.1 (2026-12-22)

  * The first.
")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${dir} -DOUTPUT=${dir}/changelog
                -P ${SOURCE}/cmake/Releases.cmake RESULT_VARIABLE result)
file(READ ${dir}/changelog text)
file(STRINGS ${SOURCE}/debian/control maintainer REGEX "^Maintainer: ")
string(REGEX REPLACE "^Maintainer: " "" maintainer "${maintainer}")
set(want "midline (0.2-1) unstable; urgency=medium

  * A long item that goes on and on, past the eighty columns of a changelog
    line, so that it is wrapped.
  * What CMake's lists read their own way: a; b [c] \\ d.

 -- ${maintainer}  Mon, 01 Mar 2027 00:00:00 +0000

midline (0.1-1) unstable; urgency=medium

  * The first.

 -- ${maintainer}  Tue, 22 Dec 2026 00:00:00 +0000
")
if(NOT result EQUAL 0 OR NOT text STREQUAL want)
  message(SEND_ERROR "two releases: the changelog is\n${text}\nnot\n${want}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures EQUAL 0)
  file(REMOVE_RECURSE ${WORK})
  message(STATUS "NewsErrors.cmake: every malformed NEWS named, two releases written in order")
endif()
