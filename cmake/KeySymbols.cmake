# SPDX-License-Identifier: MIT
# The characters of the key symbols beyond Latin-1 and the Unicode range (0x1000000 up), as the
# keysym header annotates each: "U+0444" where the symbol is the character, "(U+250C)" where it
# stands for it. Written as C++ table rows, ordered by symbol, into Out.
function(midline_key_symbol_characters Out)
  find_path(MIDLINE_XKB_KEYSYMS xkbcommon/xkbcommon-keysyms.h)
  if(NOT MIDLINE_XKB_KEYSYMS)
    message(FATAL_ERROR "Missing xkbcommon/xkbcommon-keysyms.h: install Debian's libxkbcommon-dev")
  endif()
  set(header ${MIDLINE_XKB_KEYSYMS}/xkbcommon/xkbcommon-keysyms.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(STRINGS ${header} lines REGEX "^#define XKB_KEY_[A-Za-z0-9_]+ +0x[0-9a-fA-F]+ +/\\* ?\\(?U\\+")
  set(rows "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "0x([0-9a-fA-F]+) +/\\* ?\\(?U\\+([0-9A-Fa-f]+)" ignored "${line}")
    string(TOLOWER "${CMAKE_MATCH_1}" symbol)
    set(character "${CMAKE_MATCH_2}")
    math(EXPR value "0x${symbol}")
    # Latin-1 and the Unicode range are rules, not rows.
    if((value GREATER_EQUAL 0x20 AND value LESS_EQUAL 0xff) OR value GREATER_EQUAL 0x1000000)
      continue()
    endif()
    # Zero-padded, so that the text order is the numeric one.
    string(LENGTH "${symbol}" length)
    while(length LESS 8)
      string(PREPEND symbol "0")
      math(EXPR length "${length} + 1")
    endwhile()
    list(APPEND rows "{0x${symbol}, 0x${character}},")
  endforeach()
  # A symbol with several names is one row.
  list(REMOVE_DUPLICATES rows)
  list(SORT rows)
  list(JOIN rows "\n" text)
  file(CONFIGURE OUTPUT ${Out} CONTENT "${text}\n" @ONLY)
endfunction()
