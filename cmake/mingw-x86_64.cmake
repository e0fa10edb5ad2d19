# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's MinGW-w64 x86-64 toolchain
# (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
# ASLR over the whole 64-bit address space.
set(MIDLINE_PE_FLAGS_ARCH -Wl,--high-entropy-va)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
