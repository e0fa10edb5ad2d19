# SPDX-License-Identifier: MIT
# cmake -DWIXL=... -DMSIBUILD=... -DPYTHON=... -DARCH=x86|x64 -DVERSION=... -DMANUFACTURER=...
#       -DHOMEPAGE=... -DHELPLINK=... -DICON=... -DEXE=... -DREADME=... -DLICENCE=... -DWXS=...
#       -DOUTPUT=... -P Msi.cmake
# Builds the installer with wixl, then sets what wixl cannot: the program's file version, an
# upgrade over an installed build of the same version, the summary's title, package code and
# times. The same
# inputs give the same file, byte for byte: the codes come from what the installer holds, the
# times from SOURCE_DATE_EPOCH (else the program's own time stamp).
cmake_minimum_required(VERSION 3.25)

function(fail what)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${OUTPUT}: ${what}")
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  file(TIMESTAMP ${EXE} epoch "%s" UTC)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  fail("SOURCE_DATE_EPOCH is \"${epoch}\", not a number of seconds")
endif()

# "Installed apps" shows the size, in KiB, of what it installs.
set(bytes 0)
foreach(file ${EXE} ${README} ${LICENCE})
  file(SIZE ${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")

# The codes. Each component's is fixed for its architecture, as Windows Installer wants of a
# component whose files keep their place; the product's and the package's follow the contents,
# so that another build of the same version is another product, which replaces the one installed
# (the upgrade below takes in its own version), and the same build is the same product again.
# The upgrade code is fixed for as long as the project lasts: a newer version finds an older one
# by it and replaces it. Each architecture has its own, so that each replaces only its own kind.
if(ARCH STREQUAL "x64")
  set(upgrade_code {919869E5-08F8-4D45-828B-13D6340D7570})
  set(bits 64-bit)
else()
  set(upgrade_code {1A2401F6-44BE-48E3-9C14-A9837A7E1909})
  set(bits 32-bit)
endif()
set(namespace 6f1d3c52-5a0e-4d8b-9a57-3b8c0e2f4a11)
function(code variable name)
  string(UUID uuid NAMESPACE ${namespace} NAME "${name}" TYPE SHA1 UPPER)
  set(${variable} "{${uuid}}" PARENT_SCOPE)
endfunction()
set(contents "${ARCH} ${VERSION} ${MANUFACTURER} ${HOMEPAGE} ${HELPLINK}")
foreach(file ${EXE} ${README} ${LICENCE} ${ICON} ${WXS} ${CMAKE_CURRENT_LIST_FILE})
  file(SHA256 ${file} digest)
  string(APPEND contents " ${digest}")
endforeach()
string(SHA256 contents "${contents}")
code(product_code "product ${contents}")
code(package_code "package ${contents}")
set(guids)
foreach(component Program Documents StartMenu)
  code(guid "component ${ARCH} ${component}")
  list(APPEND guids -D ${component}Guid=${guid})
endforeach()

# The program's file version, as its version resource carries it (VS_FIXEDFILEINFO: the
# signature, the structure's version, then the file version's high and low halves).
file(READ ${EXE} hex HEX)
string(FIND "${hex}" "bd04effe" at)
math(EXPR odd "${at} % 2")
if(at LESS 0 OR odd)
  fail("${EXE} carries no version resource")
endif()
set(file_version)
foreach(word 16 24)
  math(EXPR from "${at} + ${word}")
  string(SUBSTRING "${hex}" ${from} 8 bytes)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" bytes ${bytes})
  math(EXPR high "0x${bytes} >> 16")
  math(EXPR low "0x${bytes} & 0xFFFF")
  list(APPEND file_version ${high} ${low})
endforeach()
list(JOIN file_version . file_version)

# The cabinet stores each file's time: the copies wixl packs carry the build's own.
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
set(stage ${OUTPUT}.files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${out_dir} ${stage})
set(staged)
foreach(file EXE README LICENCE)
  get_filename_component(name ${${file}} NAME)
  file(COPY_FILE ${${file}} ${stage}/${name})
  list(APPEND staged ${stage}/${name})
  file(RELATIVE_PATH ${file} ${CMAKE_CURRENT_BINARY_DIR} ${stage}/${name})
endforeach()
execute_process(COMMAND touch -d @${epoch} ${staged} COMMAND_ERROR_IS_FATAL ANY)

file(REMOVE ${OUTPUT})
execute_process(
  COMMAND ${WIXL} -a ${ARCH} -D Arch=${ARCH} -D Version=${VERSION} -D "Manufacturer=${MANUFACTURER}"
          -D Size=${kib} -D Icon=${ICON} -D Exe=${EXE} -D Readme=${README} -D Licence=${LICENCE}
          -D Homepage=${HOMEPAGE} -D HelpLink=${HELPLINK} -D ProductCode=${product_code}
          -D UpgradeCode=${upgrade_code} ${guids} -o ${OUTPUT} ${WXS}
  RESULT_VARIABLE failed)
# wixl may say that it could not write the file and still end with 0.
if(failed OR NOT EXISTS ${OUTPUT})
  fail("wixl could not build it")
endif()
file(REMOVE_RECURSE ${stage})

# Windows Installer compares a versioned file with the one installed by its version, which wixl
# leaves out (a file of the same version as the installed one is not copied over it). The
# upgrade that wixl writes stops short of its own version; it takes it in here.
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT}
          -q "UPDATE `File` SET `Version` = '${file_version}' WHERE `File` = 'midline.exe'"
  RESULT_VARIABLE failed)
if(failed)
  fail("msibuild could not set the program's file version")
endif()
# The row with no minimum is the upgrade (the other detects a downgrade): 1 keeps the installed
# features, 0x200 takes in the maximum.
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT}
          -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
          -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) \
VALUES ('${upgrade_code}', '${VERSION}', 513, 'WIX_UPGRADE_DETECTED')"
  RESULT_VARIABLE failed)
if(failed)
  fail("msibuild could not widen the upgrade to the same version")
endif()

execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/msi_summary.py ${OUTPUT}
                        "Midline ${VERSION} (${bits}) installer" ${package_code} ${epoch}
                RESULT_VARIABLE failed)
if(failed)
  fail("its summary information could not be set")
endif()
