// SPDX-License-Identifier: MIT
// What the install tests share: running the tools that desktops and Debian read an installation
// with, and reading files and pictures back.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/x11/X11Test.h"
#include "ui/Icon.h"

namespace installtest {

// Where the build's install was staged (its usr/), the folder with the one .deb.
inline const std::string kStage = MIDLINE_STAGE;
// MIDLINE_PACKAGES in the environment names another folder (a package built elsewhere).
inline const std::string kPackages =
    std::getenv("MIDLINE_PACKAGES") ? std::getenv("MIDLINE_PACKAGES") : MIDLINE_PACKAGES;

struct TRun {
  int Code = -1;  // -1: did not end in time
  std::string Out, Err;
};
// Runs Argv (the first item looked up on PATH) to its end.
TRun RunTool(const std::vector<std::string>& Argv, const xdriver::TProcess::TEnvironment& Env = {},
             std::chrono::milliseconds Timeout = std::chrono::milliseconds{60000});

std::string ReadFile(const std::string& Path);
// The path of the one .deb in kPackages; "" if there is not exactly one.
std::string PackagePath();
// The path of the one debug symbols package in kPackages/debug; "" if there is not exactly one.
std::string DebugPackagePath();
// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> DesktopEntry(const std::string& Path);
// A picture file as 0xAARRGGBB pixels, read by ImageMagick; Width 0 if it cannot be read.
TIconImage ReadPicture(const std::string& Path);

// The package names each library the program loads itself in the field the table says, as
// dpkg-shlibdeps would for a function linked: where the library's package has a symbols file, at
// least at the version that it gives the newest function the program looks up in it, by name (no
// version when every one came with the first); where it has only a shlibs file (libxft2), as that
// file says, with the program looking up its soname. An entry may name alternatives (a library
// under another soname on another release): each is checked where its package is installed in the
// system at Root ("" for this one), and a Depends entry must have one installed there.
void ExpectNamesTheLibrariesItLoads(const std::string& Deb, const std::string& Program,
                                    const std::string& Root);

}  // namespace installtest
