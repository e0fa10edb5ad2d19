# SPDX-License-Identifier: MIT
# cmake -DWIXL=... -DARCH=x86|x64 -DVERSION=... -DMANUFACTURER=... -DICON=... -DEXE=...
#       -DREADME=... -DLICENCE=... -DWXS=... -DOUTPUT=... -P Msi.cmake
# Builds the installer with wixl, run in the folder the paths are relative to (wixl takes them
# only so). "Installed apps" shows the size, in KiB, of what it installs.
set(bytes 0)
foreach(file ${EXE} ${README} ${LICENCE})
  file(SIZE ${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")
execute_process(
  COMMAND ${WIXL} -a ${ARCH} -D Arch=${ARCH} -D Version=${VERSION} -D "Manufacturer=${MANUFACTURER}"
          -D Size=${kib} -D Icon=${ICON} -D Exe=${EXE} -D Readme=${README} -D Licence=${LICENCE}
          -o ${OUTPUT} ${WXS}
  RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "wixl could not build ${OUTPUT}")
endif()
