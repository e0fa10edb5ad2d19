# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with Debian's MinGW-w64 i686 toolchain (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-w64-mingw32)
# The whole 4 GiB that a 64-bit Windows gives a 32-bit program, not 2.
set(MIDLINE_PE_FLAGS_ARCH -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
