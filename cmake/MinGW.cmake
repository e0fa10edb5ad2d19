# SPDX-License-Identifier: MIT
# What both Windows cross builds share; the toolchain files mingw-i686.cmake and
# mingw-x86_64.cmake name the processor and Debian's MinGW-w64 triple, then include this.
# The win32-thread variant: the program has one thread, and this variant needs no pthread DLL.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C and C++ runtimes linked in, so a bare Windows runs it.
# The PE header names Windows 7 (6.1), the oldest Windows the program is built and tested for,
# as the system and subsystem it needs; anything newer it loads at need. Terminal Server aware
# (no compatibility shims on a remote desktop), with ASLR and DEP; the toolchain files add
# what their architecture has beyond that. No time stamp in the header (the linker would write
# the time of the link, and the checksum with it): the same sources give the same file.
set(MIDLINE_PE_FLAGS "-Wl,--tsaware,--dynamicbase,--nxcompat,--no-insert-timestamp")
foreach(field os subsystem)
  string(APPEND MIDLINE_PE_FLAGS ",--major-${field}-version,6,--minor-${field}-version,1")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -static-libgcc -static-libstdc++ ${MIDLINE_PE_FLAGS} ${MIDLINE_PE_FLAGS_ARCH}")
# The static runtimes bring their debugging sections; a release keeps none.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
