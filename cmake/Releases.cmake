# SPDX-License-Identifier: MIT
# The project's one release history, NEWS, newest first: each release a line
# "midline VERSION (YYYY-MM-DD)", then its items, each "  * " and its text, continued on lines
# indented by four spaces, with an empty line between releases. The version in project(), the
# AppStream releases, the manual page's date and the Debian changelog all come from it, so a
# release is one new entry there.
#
# Included, it reads NEWS for the build; run as a script (see the end), it writes or checks the
# Debian changelog.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# midline_read_releases(NEWS PREFIX): PREFIX_VERSIONS, the releases' versions, newest first, and
# for each version V: PREFIX_DATE_V (YYYY-MM-DD) and PREFIX_ITEMS_V (the items, a list, each one
# line). A line that fits no part of the form is a fatal error naming the file and line.
# The characters CMake's lists treat specially stand in for themselves in the lists below as
# these control characters; midline_news_text() gives an item's text back.
string(ASCII 28 midline_news_semicolon)
string(ASCII 29 midline_news_backslash)
string(ASCII 30 midline_news_open)
string(ASCII 31 midline_news_close)
function(midline_news_text text out)
  string(REPLACE "${midline_news_semicolon}" ";" text "${text}")
  string(REPLACE "${midline_news_backslash}" "\\" text "${text}")
  string(REPLACE "${midline_news_open}" "[" text "${text}")
  string(REPLACE "${midline_news_close}" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(midline_read_releases news prefix)
  file(READ ${news} text)
  string(REPLACE ";" "${midline_news_semicolon}" text "${text}")
  string(REPLACE "\\" "${midline_news_backslash}" text "${text}")
  string(REPLACE "[" "${midline_news_open}" text "${text}")
  string(REPLACE "]" "${midline_news_close}" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(versions)
  set(version "")
  set(item "")
  set(number 0)
  set(items)
  macro(end_item)
    if(NOT item STREQUAL "")
      list(APPEND items "${item}")
      set(item "")
    endif()
  endmacro()
  macro(end_release)
    end_item()
    if(NOT version STREQUAL "")
      if(NOT items)
        message(FATAL_ERROR "${news}: the release ${version} says nothing (no \"  * \" item)")
      endif()
      set(${prefix}_ITEMS_${version} "${items}" PARENT_SCOPE)
      set(items)
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^midline ([0-9]+(\\.[0-9]+)*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
      end_release()
      set(version ${CMAKE_MATCH_1})
      if(version IN_LIST versions)
        message(FATAL_ERROR "${news}:${number}: the release ${version} is there twice")
      endif()
      list(APPEND versions ${version})
      set(${prefix}_DATE_${version} ${CMAKE_MATCH_3} PARENT_SCOPE)
    elseif(line MATCHES "^  \\* (.+)$" AND NOT version STREQUAL "")
      end_item()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    ([^ ].*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line STREQUAL "")
      end_item()
    else()
      message(FATAL_ERROR "${news}:${number}: not a release line (\"midline 1.2 (2027-01-31)\"), "
        "an item (\"  * text\") or its continuation (four spaces): \"${line}\"")
    endif()
  endforeach()
  end_release()
  if(NOT versions)
    message(FATAL_ERROR "${news}: no release (\"midline 1.2 (2027-01-31)\")")
  endif()
  set(${prefix}_VERSIONS "${versions}" PARENT_SCOPE)
endfunction()

# midline_release_time(DATE FORMAT OUT): DATE (YYYY-MM-DD) at midnight UTC in string(TIMESTAMP)'s
# FORMAT, computed, not read from the clock: the day's count since 1970 by the civil calendar.
function(midline_release_time date format out)
  string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" _ "${date}")
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR seconds "${days} * 86400")
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH where it is set, which is the one way it takes a
  # given time.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP text "${format}" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  if(saved STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as XML character data.
function(midline_xml_text text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# midline_release_texts(NEWS): in the caller's scope MIDLINE_VERSION (the latest release),
# MIDLINE_RELEASE_DATE, MIDLINE_RELEASE_MONTH ("December 2026", the manual page's date) and
# MIDLINE_APPSTREAM_RELEASES (the metadata's <release> elements, every release).
macro(midline_release_texts news)
  midline_read_releases(${news} midline_news)
  list(GET midline_news_VERSIONS 0 MIDLINE_VERSION)
  set(MIDLINE_RELEASE_DATE ${midline_news_DATE_${MIDLINE_VERSION}})
  midline_release_time(${MIDLINE_RELEASE_DATE} "%B %Y" MIDLINE_RELEASE_MONTH)
  set(MIDLINE_APPSTREAM_RELEASES "")
  foreach(midline_v IN LISTS midline_news_VERSIONS)
    string(APPEND MIDLINE_APPSTREAM_RELEASES
      "    <release version=\"${midline_v}\" date=\"${midline_news_DATE_${midline_v}}\">\n"
      "      <description>\n        <ul>\n")
    foreach(midline_item IN LISTS midline_news_ITEMS_${midline_v})
      midline_news_text("${midline_item}" midline_item)
      midline_xml_text("${midline_item}" midline_item)
      string(APPEND MIDLINE_APPSTREAM_RELEASES "          <li>${midline_item}</li>\n")
    endforeach()
    string(APPEND MIDLINE_APPSTREAM_RELEASES "        </ul>\n      </description>\n    </release>\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" MIDLINE_APPSTREAM_RELEASES "${MIDLINE_APPSTREAM_RELEASES}")
endmacro()

# Item text wrapped for a Debian changelog: "  * " then lines of at most 80 columns, continued by
# four spaces.
function(midline_wrap_item text out)
  string(REGEX REPLACE " +" ";" words "${text}")
  set(result "  *")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" width)
    if(width GREATER 80 AND NOT line STREQUAL "  *" AND NOT line STREQUAL "   ")
      string(APPEND result "\n   ")
      set(line "   ")
    endif()
    string(APPEND result " ${word}")
    string(APPEND line " ${word}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The Debian changelog of every release: upstream VERSION packaged as VERSION-1, its items, the
# maintainer and the release's day.
function(midline_debian_changelog news maintainer out)
  midline_read_releases(${news} rel)
  set(text "")
  foreach(v IN LISTS rel_VERSIONS)
    string(APPEND text "midline (${v}-1) unstable; urgency=medium\n\n")
    foreach(item IN LISTS rel_ITEMS_${v})
      midline_wrap_item("${item}" wrapped)
      midline_news_text("${wrapped}" wrapped)
      string(APPEND text "${wrapped}\n")
    endforeach()
    midline_release_time(${rel_DATE_${v}} "%a, %d %b %Y %H:%M:%S +0000" stamp)
    string(APPEND text "\n -- ${maintainer}  ${stamp}\n\n")
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# As a script: SOURCE is the source tree; the changelog is written to OUTPUT, or with CHECK set,
# debian/changelog is compared with it and a difference is an error that says what to run. The
# maintainer is debian/control's.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED SOURCE)
    message(FATAL_ERROR "Releases.cmake: -DSOURCE=<the source tree> is missing")
  endif()
  file(STRINGS ${SOURCE}/debian/control maintainer REGEX "^Maintainer: ")
  string(REGEX REPLACE "^Maintainer: " "" maintainer "${maintainer}")
  midline_debian_changelog(${SOURCE}/NEWS "${maintainer}" text)
  if(CHECK)
    file(READ ${SOURCE}/debian/changelog committed)
    if(NOT committed STREQUAL text)
      message(FATAL_ERROR "debian/changelog is not the one NEWS gives: run\n"
        "  cmake -DSOURCE=. -DOUTPUT=debian/changelog -P cmake/Releases.cmake\n"
        "in the source tree and commit it with NEWS")
    endif()
  elseif(DEFINED OUTPUT)
    file(WRITE ${OUTPUT} "${text}")
  else()
    message(FATAL_ERROR "Releases.cmake: -DOUTPUT=<file> or -DCHECK=ON is missing")
  endif()
endif()
