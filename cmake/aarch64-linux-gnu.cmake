# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 libraries installed beside the build machine's own (multiarch: libx11-dev:arm64 and the
# rest, in /usr/lib/aarch64-linux-gnu). Programs that run during the build (wayland-scanner, the
# icon writer in tools/) are the build machine's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
# Debian's name of the architecture, which labels the tests built for it.
set(MIDLINE_DEBIAN_ARCH arm64)

set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
# The arm64 libraries' .pc files, never the build machine's: pkgconf's cross front end searches
# only /usr/lib/aarch64-linux-gnu/pkgconfig and the architecture-independent folders.
set(PKG_CONFIG_EXECUTABLE ${triple}-pkg-config CACHE FILEPATH "pkg-config for arm64")

# The arm64 programs the build makes (the unit tests) run here under user-mode emulation, which
# finds the arm64 loader and libraries in their multiarch folders.
find_program(MIDLINE_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(MIDLINE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIDLINE_QEMU_AARCH64})
endif()
