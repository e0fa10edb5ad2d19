#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""pe_check.py EXE ARCH VERSION COMPANY COPYRIGHT: checks what Windows reads from the .exe's
headers and resources before it runs a line of it: the machine and the DLLs it imports, the
loader's security and compatibility flags, the time stamp and checksum, the oldest Windows it names, the manifest and the
version resource. Prints every fault found, one a line, and exits 1 if there was any."""
import sys
import xml.etree.ElementTree as ET

import pefile

exe, arch, version, company, copyright_line = sys.argv[1:6]
faults = []


def expect(what, got, want):
    if got != want:
        faults.append(f"{what}: {got!r}, expected {want!r}")


pe = pefile.PE(exe)
machines = {"x86": (pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"], pefile.OPTIONAL_HEADER_MAGIC_PE),
            "amd64": (pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
                      pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)}
expect("machine", pe.FILE_HEADER.Machine, machines[arch][0])
expect("optional header", pe.OPTIONAL_HEADER.Magic, machines[arch][1])

# The system's own DLLs and nothing else: the program installs none beside itself.
imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
extra = imports - {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"}
if extra:
    faults.append(f"imports {sorted(extra)} beyond KERNEL32, USER32, GDI32 and msvcrt")

oh = pe.OPTIONAL_HEADER
expect("subsystem", oh.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
# Windows 7, the oldest Windows the program is built and tested for.
expect("OS version", (oh.MajorOperatingSystemVersion, oh.MinorOperatingSystemVersion), (6, 1))
expect("subsystem version", (oh.MajorSubsystemVersion, oh.MinorSubsystemVersion), (6, 1))
wanted = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT",
          "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"]
if arch == "amd64":
    wanted.append("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA")
for flag in wanted:
    if not oh.DllCharacteristics & pefile.DLL_CHARACTERISTICS[flag]:
        faults.append(f"DllCharacteristics {oh.DllCharacteristics:#06x} lacks {flag}")
characteristics = pe.FILE_HEADER.Characteristics
if characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]:
    faults.append("relocations stripped: ASLR cannot move the program")
# A 32-bit program on a 64-bit Windows may have 4 GiB, not 2, if it says it can.
if not characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_LARGE_ADDRESS_AWARE"]:
    faults.append(f"Characteristics {characteristics:#06x} lacks IMAGE_FILE_LARGE_ADDRESS_AWARE")
# No time of the link: the same sources give the same file. The checksum, where there is one,
# is the file's own.
expect("time stamp", pe.FILE_HEADER.TimeDateStamp, 0)
if oh.CheckSum:
    expect("checksum", oh.CheckSum, pe.generate_checksum())


def resources(type_id):
    """The data of every resource of the type, whatever its name and language."""
    found = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found.append((name.id, pe.get_data(entry.OffsetToData, entry.Size)))
    return found


# The manifest the loader reads for a program: RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID.
manifests = resources(pefile.RESOURCE_TYPE["RT_MANIFEST"])
expect("manifests (RT_MANIFEST, id)", [m[0] for m in manifests], [1])
if manifests:
    asm = "{urn:schemas-microsoft-com:asm.v1}"
    root = ET.fromstring(manifests[0][1])
    own = root.find(f"{asm}assemblyIdentity")
    expect("manifest's processorArchitecture", own.get("processorArchitecture"), arch)
    dependencies = [d.attrib for d in root.iterfind(f"{asm}dependency/{asm}dependentAssembly/"
                                                    f"{asm}assemblyIdentity")]
    expect("manifest's dependencies", dependencies,
           [{"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
             "processorArchitecture": arch, "publicKeyToken": "6595b64144ccf1df",
             "language": "*"}])
    compat = "{urn:schemas-microsoft-com:compatibility.v1}"
    supported = [os.get("Id") for os in root.iterfind(f"{compat}compatibility/{compat}application/"
                                                      f"{compat}supportedOS")]
    expect("manifest's supportedOS (7, 8, 8.1, 10 and 11)", supported,
           ["{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])
    v3 = "{urn:schemas-microsoft-com:asm.v3}"
    levels = [level.attrib for level in root.iterfind(
        f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")]
    expect("manifest's requestedExecutionLevel", levels,
           [{"level": "asInvoker", "uiAccess": "false"}])

# The version resource, as Explorer's properties, Task Manager and "Open with" show it.
numbers = tuple(int(n) for n in version.split(".")) + (0,) * (4 - version.count(".") - 1)
fixed = pe.VS_FIXEDFILEINFO[0]
expect("fixed file version", (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                              fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF), numbers)
expect("fixed product version", (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                                 fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF),
       numbers)
strings = {}
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            expect("string table", table.LangID.upper(), b"040904B0")
            strings = {k.decode(): v.decode() for k, v in table.entries.items()}
expect("version strings", strings,
       {"CompanyName": company, "FileDescription": "Midline", "FileVersion": version,
        "InternalName": "midline", "LegalCopyright": copyright_line,
        "OriginalFilename": "midline.exe", "ProductName": "Midline", "ProductVersion": version})

for fault in faults:
    print(f"{exe}: {fault}")
sys.exit(1 if faults else 0)
