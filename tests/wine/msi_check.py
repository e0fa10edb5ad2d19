#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""msi_check.py MSI ARCH VERSION OTHER: checks what the installer says of itself before Windows
Installer runs it, as msitools' msiinfo reads it: the summary's title and subject name the
version and the architecture, the program's file carries its version, the upgrade takes in its
own version, the product's name names the architecture, and no component code is shared with
OTHER, the other architecture's installer ("" to skip that). Prints every fault found, one a
line, and exits 1 if there was any."""
import subprocess
import sys

msi, arch, version, other = sys.argv[1:5]
faults = []


def expect(what, got, want):
    if got != want:
        faults.append(f"{what}: {got!r}, expected {want!r}")


def msiinfo(*args):
    return subprocess.run(["msiinfo", *args], check=True, capture_output=True, text=True).stdout


def table(path, name):
    """The rows of a table as dicts: msiinfo's export gives the names, two lines of types and
    keys, then the rows, tab-separated."""
    lines = msiinfo("export", path, name).splitlines()
    names = lines[0].split("\t")
    return [dict(zip(names, line.split("\t"))) for line in lines[3:]]


bits = "32-bit" if arch == "x86" else "64-bit"
numbers = (version.split(".") + ["0"] * 3)[:3]
three = ".".join(numbers)
summary = dict(line.split(": ", 1) for line in msiinfo("suminfo", msi).splitlines() if ": " in line)
expect("summary title", summary.get("Title"), f"Midline {three} ({bits}) installer")
expect("summary subject", summary.get("Subject"), f"Midline {three} ({bits})")

properties = {row["Property"]: row["Value"] for row in table(msi, "Property")}
expect("ProductName", properties.get("ProductName"), f"Midline ({bits})")
expect("ProductVersion", properties.get("ProductVersion"), three)

files = {row["File"]: row for row in table(msi, "File")}
expect("midline.exe's file version", files.get("midline.exe", {}).get("Version"), three + ".0")

# msidbUpgradeAttributesVersionMaxInclusive (0x200), with the installed features kept (1).
upgrades = [row for row in table(msi, "Upgrade") if row["ActionProperty"] == "WIX_UPGRADE_DETECTED"]
expect("upgrade rows", [(row["VersionMin"], row["VersionMax"], row["Attributes"]) for row in upgrades],
       [("", three, "513")])

if other:
    mine = {row["ComponentId"] for row in table(msi, "Component")}
    theirs = {row["ComponentId"] for row in table(other, "Component")}
    expect("component codes shared with the other architecture's installer", mine & theirs, set())

for fault in faults:
    print(f"{msi}: {fault}")
sys.exit(1 if faults else 0)
