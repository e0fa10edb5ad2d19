// SPDX-License-Identifier: MIT
// The staged install and the Debian package, read with the tools desktops, software centres, man
// and Debian use: what each finds there, and the installed program on a real X server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/install/InstallSupport.h"
#include "ui/EmbeddedResources.h"
#include "ui/linux/LoadedLibraries.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;
const std::string kDesktopEntry = kStage + "/share/applications/midline.desktop";
const std::string kMetainfo = kStage + "/share/metainfo/" MIDLINE_APPSTREAM_ID ".metainfo.xml";

TIconImage MainIcon(int Size) {
  return DecodeIcon(*FindEmbeddedResource("MAINICON"), Size);
}

// Pixels that differ, a transparent pixel in Want matching any transparent one.
int WrongPixels(const TIconImage& Got, const TIconImage& Want) {
  if (Got.Width != Want.Width || Got.Height != Want.Height) return -1;
  int wrong = 0;
  for (std::size_t i = 0; i < Want.Pixels.size(); ++i) {
    const std::uint32_t mask = Want.Pixels[i] >> 24 ? 0xFFFFFFFFu : 0xFF000000u;
    wrong += (Got.Pixels[i] & mask) != (Want.Pixels[i] & mask);
  }
  return wrong;
}

TEST(StagedInstall, DesktopEntryIsValidAndNamesWhatIsInstalled) {
  const TRun validate = RunTool({"desktop-file-validate", kDesktopEntry});
  EXPECT_EQ(validate.Code, 0) << validate.Out << validate.Err;
  EXPECT_EQ(validate.Out + validate.Err, "");

  auto entry = DesktopEntry(kDesktopEntry);
  EXPECT_EQ(entry["Type"], "Application");
  for (const char* key : {"Name", "Comment", "Categories"}) EXPECT_NE(entry[key], "") << key;
  // The menu starts the program by its name on PATH and shows the theme's icon of that name.
  EXPECT_EQ(entry["Exec"], "midline");
  struct stat program = {};
  ASSERT_EQ(stat((kStage + "/bin/" + entry["Exec"]).c_str(), &program), 0);
  EXPECT_EQ(program.st_mode & 0777, 0755u);
  EXPECT_EQ(entry["Icon"], "midline");
  for (const char* size : {"16x16", "32x32", "48x48"})
    EXPECT_TRUE(fs::exists(kStage + "/share/icons/hicolor/" + size + "/apps/midline.png")) << size;
  EXPECT_TRUE(fs::exists(kStage + "/share/icons/hicolor/scalable/apps/midline.svg"));
}

// The desktop matches a running window to its entry by the window's class (X11) or its app id,
// the entry's file name (Wayland).
class InstalledProgram : public x11test::OnXvfb {};

TEST_F(InstalledProgram, DrawsTheLineInAWindowOfTheEntrysClass) {
  ASSERT_NO_FATAL_FAILURE(Start(kStage + "/bin/midline"));
  const std::string wmClass = Display.Bytes(Form, "WM_CLASS");
  const std::string instance = wmClass.substr(0, wmClass.find('\0'));
  const std::string className = wmClass.substr(
      instance.size() + 1, wmClass.find('\0', instance.size() + 1) - instance.size() - 1);
  EXPECT_EQ(className, DesktopEntry(kDesktopEntry)["StartupWMClass"]);
  EXPECT_EQ(instance, "midline");
  Display.Click(Button);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return x11test::Differences(Picture(), x11test::Line()) == "";
  })) << x11test::Differences(Picture(), x11test::Line());
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST(StagedInstall, MetainfoIsValidAndLaunchesTheDesktopEntry) {
  const TRun validate = RunTool({"appstreamcli", "validate", "--no-net", kMetainfo});
  EXPECT_EQ(validate.Code, 0) << validate.Out << validate.Err;
  // The whole tree as a software centre's indexer reads it: the metadata with its desktop entry.
  const TRun tree = RunTool(
      {"appstreamcli", "validate-tree", "--no-net", fs::path(kStage).parent_path().string()});
  EXPECT_EQ(tree.Code, 0) << tree.Out << tree.Err;

  const std::string xml = ReadFile(kMetainfo);
  EXPECT_NE(xml.find("<id>" MIDLINE_APPSTREAM_ID "</id>"), std::string::npos);
  std::smatch launchable;
  ASSERT_TRUE(std::regex_search(
      xml, launchable, std::regex(R"(<launchable type="desktop-id">([^<]+)</launchable>)")));
  EXPECT_TRUE(fs::exists(kStage + "/share/applications/" + launchable[1].str()));
  EXPECT_NE(xml.find("<release version=\"" MIDLINE_VERSION "\""), std::string::npos)
      << "the latest release is not this version";
  for (const char* element : {"<metadata_license>", "<project_license>MIT</project_license>",
                              "<developer id=", "<content_rating type=\"oars-1.1\"",
                              "<screenshot type=\"default\">", "<binary>midline</binary>"})
    EXPECT_NE(xml.find(element), std::string::npos) << element;
  // The release says what it brings.
  EXPECT_TRUE(std::regex_search(
      xml, std::regex(R"(<release version="[^"]+" date="[^"]+">\s*<description>\s*<(p|ul)>)")))
      << xml;
  // The screenshot is the repository's picture of the window, by its address there.
  std::smatch image;
  ASSERT_TRUE(std::regex_search(xml, image, std::regex(R"(<image>[^<]*/(docs/[^</]+)</image>)")));
  EXPECT_TRUE(fs::exists(fs::path(MIDLINE_SOURCE) / image[1].str())) << image[1];
}

// A file of the package, as dpkg would install it; "" when it has none of that path.
std::string FileOfPackage(const std::string& Deb, const std::string& Path) {
  return RunTool(
             {"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - \"$1\"", Deb, "." + Path})
      .Out;
}

// The licence goes where the system keeps licences (the documentation folder by default), as
// LICENSE; Debian's copyright file in its machine-readable form is the package's alone, and gives
// the program the licence of the sources' LICENSE, its text word for word.
TEST(StagedInstall, LicenceIsTheSourcesAndTheCopyrightFileThePackagesAlone) {
  const std::string license = ReadFile(MIDLINE_SOURCE "/LICENSE");
  EXPECT_TRUE(license.starts_with("MIT License\n\nCopyright (c) 2026 the midline developers\n"));
  EXPECT_EQ(ReadFile(kStage + "/share/doc/midline/LICENSE"), license);
  EXPECT_FALSE(fs::exists(kStage + "/share/doc/midline/copyright"));

  const std::string deb = PackagePath();
  ASSERT_NE(deb, "") << "no single .deb in " << kPackages;
  const std::string copyright = FileOfPackage(deb, "/usr/share/doc/midline/copyright");
  EXPECT_EQ(copyright, ReadFile(MIDLINE_SOURCE "/debian/copyright"));
  EXPECT_TRUE(copyright.starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 the midline developers\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  // The stand-alone paragraph of the licence's text, back in LICENSE's form.
  const std::size_t paragraph = copyright.rfind("\nLicense: Expat\n");
  ASSERT_NE(paragraph, std::string::npos);
  std::istringstream lines(copyright.substr(paragraph + 16));
  std::string text;
  for (std::string line; std::getline(lines, line) && line.starts_with(' ');)
    text += (line == " ." ? "" : line.substr(1)) + "\n";
  ASSERT_NE(text, "");
  EXPECT_TRUE(license.ends_with("\n" + text)) << text;
}

// NEWS, the one release history ("midline 0.1 (2026-12-22)" and its items, newest first): the
// metadata lists every release with its items, the manual page is dated by the latest, and the
// changelog is NEWS itself.
TEST(StagedInstall, ReleasesDatesAndChangelogComeFromNews) {
  const std::string news = ReadFile(MIDLINE_SOURCE "/NEWS");
  struct TRelease {
    std::string Version, Date;
    std::vector<std::string> Items;
  };
  std::vector<TRelease> releases;
  std::istringstream lines(news);
  const std::regex heading(R"(midline ([0-9.]+) \(([0-9-]+)\))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      releases.push_back({m[1], m[2], {}});
    } else if (line.starts_with("  * ") && !releases.empty()) {
      releases.back().Items.push_back(line.substr(4));
    } else if (line.starts_with("    ") && !releases.empty() && !releases.back().Items.empty()) {
      releases.back().Items.back() += " " + line.substr(4);
    }
  }
  ASSERT_FALSE(releases.empty()) << news;
  EXPECT_EQ(releases.front().Version, MIDLINE_VERSION);

  const std::string xml = ReadFile(kMetainfo);
  std::size_t at = 0;
  for (const TRelease& r : releases) {
    SCOPED_TRACE(r.Version);
    at = xml.find("<release version=\"" + r.Version + "\" date=\"" + r.Date + "\">", at);
    ASSERT_NE(at, std::string::npos) << xml;
    for (const std::string& item : r.Items) {
      std::string escaped = std::regex_replace(item, std::regex("&"), "&amp;");
      escaped = std::regex_replace(escaped, std::regex("<"), "&lt;");
      EXPECT_NE(xml.find("<li>" + escaped + "</li>", at), std::string::npos) << item;
    }
  }
  std::size_t count = 0;
  for (std::size_t p = 0; (p = xml.find("<release ", p)) != std::string::npos; ++p) ++count;
  EXPECT_EQ(count, releases.size());

  // The manual's footer: "midline 0.1   December 2026   MIDLINE(1)".
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const std::string& date = releases.front().Date;
  const std::string month =
      std::string(kMonths[std::stoi(date.substr(5, 2)) - 1]) + " " + date.substr(0, 4);
  const TRun man = RunTool({"man", "-l", kStage + "/share/man/man1/midline.1.gz"},
                           {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
  ASSERT_EQ(man.Code, 0) << man.Err;
  EXPECT_TRUE(std::regex_search(man.Out, std::regex("midline " MIDLINE_VERSION " +" + month)))
      << "no \"" << month << "\" in the manual's footer:\n"
      << man.Out.substr(man.Out.size() > 200 ? man.Out.size() - 200 : 0);

  const TRun changelog = RunTool({"gzip", "-dc", kStage + "/share/doc/midline/changelog.gz"});
  EXPECT_EQ(changelog.Out, news);
}

// Each size folder of the theme holds MAINICON's own drawing of that size, pixel for pixel.
TEST(StagedInstall, EachIconIsMainIconAtItsFoldersSize) {
  std::set<int> sizes;
  for (const auto& folder : fs::directory_iterator(kStage + "/share/icons/hicolor")) {
    int width = 0, height = 0;
    char x = 0;
    std::istringstream name(folder.path().filename().string());
    if (!(name >> width >> x >> height) || x != 'x') continue;  // "scalable"
    sizes.insert(width);
    const std::string png = (folder.path() / "apps/midline.png").string();
    const TIconImage icon = ReadPicture(png);
    ASSERT_EQ(icon.Width, width) << png;
    ASSERT_EQ(icon.Height, height) << png;
    EXPECT_EQ(WrongPixels(icon, MainIcon(width)), 0) << png;
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
}

// The scalable icon is the same picture: rendered at 32 pixels, everything but the line (which
// it draws smooth) is MAINICON's, and every pixel of MAINICON's line is nearer black than the grey
// face.
TEST(StagedInstall, ScalableIconIsMainIconsDrawing) {
  const std::string png = testing::TempDir() + "/midline-svg-32.png";
  const TRun render = RunTool({"rsvg-convert", "-w", "32", "-h", "32", "-o", png,
                               kStage + "/share/icons/hicolor/scalable/apps/midline.svg"});
  ASSERT_EQ(render.Code, 0) << render.Err;
  const TIconImage svg = ReadPicture(png);
  const TIconImage want = MainIcon(32);
  ASSERT_EQ(svg.Width, 32);
  ASSERT_EQ(svg.Height, 32);
  int wrong = 0, lightOnLine = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::uint32_t got = svg.Pixels[y * 32 + x], expected = want.Pixels[y * 32 + x];
      // Distance of the pixel from MAINICON's line, (3, 9) to (19, 27), centre to centre.
      const double distance = std::abs(18.0 * (x - 3) - 16.0 * (y - 9)) / std::hypot(16.0, 18.0);
      const bool nearLine = distance < 1.5 && y >= 8 && y <= 28;
      if (!nearLine) {
        wrong += expected >> 24 ? got != expected : (got >> 24) != 0;
      } else if (expected == 0xFF000000u) {
        lightOnLine += (got & 0xFF) > 0x80 || (got >> 24) != 0xFF;
      }
    }
  EXPECT_EQ(wrong, 0) << "pixels away from the line differ from MAINICON";
  EXPECT_EQ(lightOnLine, 0) << "pixels of the line are not dark";
}

TEST(StagedInstall, ManualPageRendersWithoutWarnings) {
  const TRun man = RunTool({"man", "--warnings", "-l", kStage + "/share/man/man1/midline.1.gz"},
                           {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
  EXPECT_EQ(man.Code, 0);
  EXPECT_EQ(man.Err, "");
  for (const char* part :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "WINDOW SYSTEMS", "BUGS", "AUTHOR",
        "SEE ALSO", "MIT licence", "midline " MIDLINE_VERSION, "Wayland", "DISPLAY"})
    EXPECT_NE(man.Out.find(part), std::string::npos) << part;
  // Status 1 is also the status of a window system lost while the program runs.
  const std::size_t status = man.Out.find("EXIT STATUS");
  const std::size_t next = man.Out.find("WINDOW SYSTEMS", status);
  ASSERT_NE(next, std::string::npos);
  const std::string exitStatus = man.Out.substr(status, next - status);
  EXPECT_NE(exitStatus.find("lost"), std::string::npos) << exitStatus;
  EXPECT_NE(exitStatus.find("compositor"), std::string::npos) << exitStatus;
}

TEST(DebianPackage, HoldsExactlyTheInstalledFiles) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "") << "no single .deb in " << kPackages;
  const TRun list = RunTool({"dpkg-deb", "--contents", deb});
  ASSERT_EQ(list.Code, 0) << list.Err;
  // Lines such as "-rw-r--r-- root/root  319 2026-12-22 07:56 ./usr/share/...".
  std::set<std::string> files;
  std::istringstream in(list.Out);
  std::string mode, owner, size, date, time, path;
  while (in >> mode >> owner >> size >> date >> time >> path) {
    EXPECT_EQ(owner, "root/root") << path;
    if (mode[0] == 'd') {
      EXPECT_EQ(mode, "drwxr-xr-x") << path;
      continue;
    }
    EXPECT_EQ(mode, path == "./usr/bin/midline" ? "-rwxr-xr-x" : "-rw-r--r--") << path;
    files.insert(path);
  }
  const std::set<std::string> expected = {
      "./usr/bin/midline",
      "./usr/share/applications/midline.desktop",
      "./usr/share/doc/midline/changelog.Debian.gz",
      "./usr/share/doc/midline/changelog.gz",
      "./usr/share/doc/midline/copyright",
      "./usr/share/icons/hicolor/16x16/apps/midline.png",
      "./usr/share/icons/hicolor/32x32/apps/midline.png",
      "./usr/share/icons/hicolor/48x48/apps/midline.png",
      "./usr/share/icons/hicolor/scalable/apps/midline.svg",
      "./usr/share/lintian/overrides/midline",
      "./usr/share/man/man1/midline.1.gz",
      "./usr/share/metainfo/" MIDLINE_APPSTREAM_ID ".metainfo.xml",
  };
  EXPECT_EQ(files, expected);
  // What the install rules put in the package is what they put in the staged install, less the
  // licence (in the copyright file there), byte for byte.
  for (const auto& entry : fs::recursive_directory_iterator(kStage)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/usr/" + fs::relative(entry.path(), kStage).string();
    if (path == "/usr/share/doc/midline/LICENSE") continue;
    EXPECT_TRUE(files.contains("." + path)) << path << " is not in the package";
    if (path != "/usr/bin/midline") {
      EXPECT_TRUE(FileOfPackage(deb, path) == ReadFile(entry.path())) << path << " differs";
    }
  }
}

TEST(DebianPackage, ControlFieldsAndDependsOnTheX11Libraries) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  auto field = [&](const std::string& name) {
    const TRun f = RunTool({"dpkg-deb", "--field", deb, name});
    return f.Out.substr(0, f.Out.find('\n'));
  };
  EXPECT_EQ(field("Package"), "midline");
  // Upstream's version, the first Debian revision of it.
  EXPECT_EQ(field("Version"), MIDLINE_VERSION "-1");
  EXPECT_EQ(field("Section"), "graphics");
  EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(R"(.+ <[^ @]+@[^ @]+>)")))
      << field("Maintainer");
  EXPECT_NE(field("Description"), "");
  // Found by dpkg-shlibdeps from what the program links (the C++ runtime is linked in), and the
  // X11 libraries, which it loads itself (see below).
  const std::string depends = field("Depends");
  for (const char* library : {"libc6 (", "libx11-6", "libxft2", "libfontconfig1"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " not in " << depends;
  EXPECT_EQ(depends.find("libstdc++"), std::string::npos) << depends;
  // The Wayland libraries are loaded only when the program tries a compositor: recommended (see
  // below), not depended on.
  for (const char* library : {"libwayland", "libdecor", "libxkbcommon"})
    EXPECT_EQ(depends.find(library), std::string::npos) << library << " in " << depends;
  // Nor does the program link libunistring, Xlib or Xft: a title beyond ASCII loads the first,
  // trying X11 the others.
  const std::string dynamic = RunTool({"readelf", "--dynamic", kStage + "/bin/midline"}).Out;
  for (const char* library : {"libunistring", "libX11", "libXft"})
    EXPECT_EQ(dynamic.find(library), std::string::npos) << library << " linked: " << dynamic;
}

// One package serves Debian 12 and 13, wherever it was built: the program asks no newer C library
// than Debian 12's (glibc 2.36) for any function, and the package depends on none newer.
TEST(DebianPackage, NeedsNoNewerCLibraryThanDebian12s) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  const fs::path program = fs::path(testing::TempDir()) / "midline-packaged-libc";
  {
    std::ofstream out(program, std::ios::binary);
    out << FileOfPackage(deb, "/usr/bin/midline");
  }
  const TRun symbols = RunTool({"objdump", "-T", program.string()});
  ASSERT_EQ(symbols.Code, 0) << symbols.Err;
  std::istringstream lines(symbols.Out);
  int versioned = 0;
  const std::regex glibc(R"(\(GLIBC_([0-9.]+)\)\s+(\S+)$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, glibc)) continue;
    ++versioned;
    EXPECT_EQ(RunTool({"dpkg", "--compare-versions", m[1], "le", "2.36"}).Code, 0)
        << m[2] << " needs glibc " << m[1];
  }
  EXPECT_GT(versioned, 0) << symbols.Out;
  const TRun depends = RunTool({"dpkg-deb", "--field", deb, "Depends"});
  std::smatch libc;
  ASSERT_TRUE(std::regex_search(depends.Out, libc, std::regex(R"(libc6 \(>= ([0-9.]+)\))")))
      << depends.Out;
  EXPECT_EQ(RunTool({"dpkg", "--compare-versions", libc[1], "le", "2.36"}).Code, 0) << depends.Out;
}

// The .note.dlopen notes of Program (owner FDO, type 0x407c0c0a), each JSON description, as
// readelf lists them; the section's bytes are read back for the text, which readelf shows only as
// hex where it does not know the type.
std::vector<std::string> DlopenNotes(const std::string& Program) {
  // readelf before binutils 2.42 (Debian 12's) does not know the type and exits with 1 after
  // listing it.
  const TRun readelf = RunTool({"readelf", "-n", Program});
  EXPECT_NE(readelf.Out.find("notes found in: .note.gnu.build-id"), std::string::npos)
      << readelf.Out << readelf.Err;
  const std::size_t section = readelf.Out.find("notes found in: .note.dlopen");
  std::size_t listed = 0;
  if (section != std::string::npos) {
    std::istringstream lines(readelf.Out.substr(section));
    std::string line;
    std::getline(lines, line);  // the heading
    std::getline(lines, line);  // Owner  Data size  Description
    while (std::getline(lines, line) && !line.empty())
      if (line.find("FDO") != std::string::npos &&
          (line.find("0x407c0c0a") != std::string::npos ||
           line.find("FDO_DLOPEN_METADATA") != std::string::npos))
        ++listed;
  }
  const fs::path dump = fs::path(testing::TempDir()) / "midline-dlopen-notes";
  fs::remove(dump);
  const TRun objcopy = RunTool({"objcopy", "--dump-section", ".note.dlopen=" + dump.string(),
                                Program, (fs::path(testing::TempDir()) / "midline-x").string()});
  EXPECT_EQ(objcopy.Code, 0) << objcopy.Err;
  const std::string bytes = ReadFile(dump);
  std::vector<std::string> notes;
  auto word = [&](std::size_t At) {
    std::uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(bytes[At + i]);
    return w;
  };
  for (std::size_t at = 0; at + 12 <= bytes.size();) {
    const std::uint32_t name = word(at), description = word(at + 4), type = word(at + 8);
    const std::size_t text = at + 12 + (name + 3) / 4 * 4;
    if (text + description > bytes.size()) break;
    EXPECT_EQ(bytes.substr(at + 12, name), std::string("FDO\0", 4));
    EXPECT_EQ(type, 0x407c0c0au);
    EXPECT_EQ(bytes[text + description - 1], '\0') << "a description without its NUL";
    notes.push_back(bytes.substr(text, description - 1));
    at = text + (description + 3) / 4 * 4;
  }
  EXPECT_EQ(listed, notes.size()) << readelf.Out;
  return notes;
}

// Every library of the loaders' table is in the program as one note in the freedesktop dlopen
// format, which rpm's and Debian's dependency generators read; and the package names each by
// the note's priority: a required one in Depends, a recommended one in Recommends.
TEST(DebianPackage, EveryLoadedLibraryIsANoteAndThePackageNamesItByItsPriority) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  const fs::path program = fs::path(testing::TempDir()) / "midline-packaged-notes";
  {
    std::ofstream out(program, std::ios::binary);
    out << FileOfPackage(deb, "/usr/bin/midline");
  }
  const std::vector<std::string> notes = DlopenNotes(program.string());
  EXPECT_EQ(DlopenNotes(kStage + "/bin/midline"), notes);
  const std::string depends = RunTool({"dpkg-deb", "--field", deb, "Depends"}).Out;
  const std::string recommends = RunTool({"dpkg-deb", "--field", deb, "Recommends"}).Out;
  const TRun arch = RunTool({"dpkg-architecture", "-qDEB_HOST_MULTIARCH"});
  const std::string libdir = "/usr/lib/" + arch.Out.substr(0, arch.Out.find('\n')) + "/";
  std::size_t count = 0;
  for (const linuxui::TLoadedLibrary* library : linuxui::kLoadedLibraries) {
    ++count;
    std::string sonames, json;
    for (const char* soname : library->Sonames)
      if (soname) sonames += std::string(sonames.empty() ? "" : ",") + "\"" + soname + "\"";
    static const char* const kPriority[] = {"required", "recommended", "suggested"};
    const std::string priority = kPriority[static_cast<int>(library->Need)];
    json = "[{\"soname\":[" + sonames + "],\"feature\":\"" + library->Feature +
           "\",\"description\":\"" + library->Description + "\",\"priority\":\"" + priority +
           "\"}]";
    SCOPED_TRACE(library->Sonames[0]);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), json), 1) << "no note " << json;
    // The package that brings the soname here, as dpkg knows it.
    std::string package;
    for (const char* soname : library->Sonames) {
      if (!soname) continue;
      const TRun owner = RunTool({"dpkg-query", "--search", libdir + soname});
      if (owner.Code == 0) package = owner.Out.substr(0, owner.Out.find(':'));
    }
    ASSERT_NE(package, "") << "no package here has " << library->Sonames[0];
    const std::string& field = library->Need == linuxui::TNeed::Required ? depends : recommends;
    EXPECT_TRUE(std::regex_search(field, std::regex("(^|[ ,|])" + package + "([ ,]|$)")))
        << package << " (" << priority << ") not in " << field;
  }
  EXPECT_EQ(notes.size(), count);
}

// dpkg-shlibdeps cannot see the libraries the program loads itself: the package names each as
// dpkg-shlibdeps would (see ExpectNamesTheLibrariesItLoads), checked against this machine's
// packages; the Debian roots check the other releases' alternatives.
TEST(DebianPackage, NamesTheLibrariesItLoadsAtTheVersionsOfTheFunctionsItLoads) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  ExpectNamesTheLibrariesItLoads(deb, kStage + "/bin/midline", "");
}

// Both packages, the program's and its debug symbols', as Debian's archive checks them: no error
// and no warning (what the package overrides, it says why in debian/).
TEST(DebianPackage, LintianFindsNoErrorsOrWarningsInEitherPackage) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  const std::string dbgsym = DebugPackagePath();
  ASSERT_NE(dbgsym, "") << "no single -dbgsym package in " << kPackages << "/debug";
  const TRun lintian =
      RunTool({"lintian", "--fail-on", "error,warning", deb, dbgsym}, {}, std::chrono::minutes{3});
  EXPECT_EQ(lintian.Code, 0) << lintian.Out << lintian.Err;
  EXPECT_EQ(lintian.Out.find("E: "), std::string::npos) << lintian.Out;
  EXPECT_EQ(lintian.Out.find("W: "), std::string::npos) << lintian.Out;
  if (!lintian.Out.empty()) std::cout << "lintian:\n" << lintian.Out;
}

// The debug symbols are the program's: the package of them holds the file the debuggers look up
// by the program's build id, and it describes that very program.
TEST(DebianPackage, DebugSymbolsPackageHoldsTheProgramsBuildId) {
  const std::string deb = PackagePath();
  const std::string dbgsym = DebugPackagePath();
  ASSERT_NE(deb, "");
  ASSERT_NE(dbgsym, "");
  const fs::path program = fs::path(testing::TempDir()) / "midline-packaged";
  {
    std::ofstream out(program, std::ios::binary);
    out << FileOfPackage(deb, "/usr/bin/midline");
  }
  const TRun notes = RunTool({"readelf", "-n", program.string()});
  std::smatch id;
  ASSERT_TRUE(std::regex_search(notes.Out, id, std::regex("Build ID: ([0-9a-f]{2})([0-9a-f]+)")))
      << notes.Out;
  const std::string debug =
      "/usr/lib/debug/.build-id/" + id[1].str() + "/" + id[2].str() + ".debug";
  const TRun list = RunTool({"dpkg-deb", "--contents", dbgsym});
  EXPECT_NE(list.Out.find("." + debug), std::string::npos) << list.Out;
  const TRun field = RunTool({"dpkg-deb", "--field", dbgsym, "Depends"});
  EXPECT_EQ(field.Out, "midline (= " MIDLINE_VERSION "-1)\n");
  // The stripped program keeps no symbol table of its own.
  EXPECT_EQ(RunTool({"readelf", "-S", program.string()}).Out.find(".symtab"), std::string::npos);
}

// The build took Debian's flags as they are, on every object, C as well as C++ (blhc reads the
// build's log): no optimisation level of CMake's after dpkg-buildflags' own, no file without
// the hardening flags.
TEST(DebianPackage, EveryObjectIsBuiltWithDebiansFlags) {
  const std::string log = kPackages + "/build.log";
  const std::string text = ReadFile(log);
  ASSERT_NE(text, "") << log;
  const TRun blhc = RunTool({"blhc", "--bindnow", log});
  EXPECT_EQ(blhc.Code, 0) << blhc.Out << blhc.Err;
  EXPECT_EQ(blhc.Out, "");
  // blhc passes a log with no compiler lines in it: the C and C++ compiles are there.
  std::size_t c = 0, cxx = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" -c ") == std::string::npos) continue;
    if (line.find("/usr/bin/cc ") != std::string::npos) ++c;
    if (line.find("/usr/bin/c++ ") != std::string::npos) ++cxx;
    EXPECT_EQ(line.find(" -O3"), std::string::npos) << line;
  }
  EXPECT_GT(c, 0u) << "no C file compiled in " << log;
  EXPECT_GT(cxx, 0u) << "no C++ file compiled in " << log;
}

// What a Windows user downloads, for each architecture: the very .exe that was built, a readme
// and the licence for Notepad, nothing else, with no folder around them.
TEST(WindowsZip, HoldsTheExeAReadmeAndTheLicence) {
  struct TCase {
    const char* Zip;
    const char* Exe;
    const char* Bits;
  };
  for (const TCase& c : {TCase{MIDLINE_WINDOWS_ZIP, MIDLINE_WINDOWS_EXE, "32"},
                         TCase{MIDLINE_WINDOWS64_ZIP, MIDLINE_WINDOWS64_EXE, "64"}}) {
    SCOPED_TRACE(c.Bits);
    const std::string zip = c.Zip;
    if (zip.empty())
      GTEST_SKIP() << "no zip to check: configure with -DMIDLINE_WINE_BUILD and "
                      "-DMIDLINE_WINE64_BUILD (the cross build folders) or "
                      "-DMIDLINE_WINDOWS_ZIP and -DMIDLINE_WINDOWS64_ZIP";
    EXPECT_EQ(fs::path(zip).filename().string(),
              std::string("midline-" MIDLINE_VERSION "-win") + c.Bits + ".zip");
    const fs::path out = fs::path(testing::TempDir()) / "midline-zip";
    fs::remove_all(out);
    fs::create_directories(out);
    const TRun unpack = RunTool({"sh", "-c", "cd \"$0\" && cmake -E tar xf \"$1\"", out, zip});
    ASSERT_EQ(unpack.Code, 0) << unpack.Err;
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
      files.insert(fs::relative(entry.path(), out).string());
    EXPECT_EQ(files, (std::set<std::string>{"LICENSE.txt", "README.txt", "midline.exe"}));
    EXPECT_TRUE(ReadFile(out / "midline.exe") == ReadFile(c.Exe))
        << "the zip's midline.exe is not the one built";
    const std::string readme = ReadFile(out / "README.txt");
    EXPECT_NE(readme.find("midline " MIDLINE_VERSION), std::string::npos) << readme;
    EXPECT_NE(readme.find(std::string(c.Bits) + "-bit"), std::string::npos) << readme;
    // Windows 10 and 11 warn about an unsigned download: the readme says what to do.
    EXPECT_NE(readme.find("\"Run anyway\""), std::string::npos) << readme;
    EXPECT_NE(readme.find("LICENSE.txt"), std::string::npos) << readme;
    // The licence is the project's own, line for line.
    std::string licence = ReadFile(out / "LICENSE.txt");
    for (const auto& [name, text] : {std::pair{"README.txt", readme}, {"LICENSE.txt", licence}}) {
      std::size_t lines = 0, crlf = 0;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') ++lines, crlf += i > 0 && text[i - 1] == '\r';
      EXPECT_GT(lines, 5u) << name;
      EXPECT_EQ(crlf, lines) << "every line of " << name << " must end in CR LF";
    }
    std::erase(licence, '\r');
    EXPECT_EQ(licence, ReadFile(MIDLINE_LICENSE));
  }
}

}  // namespace
}  // namespace installtest
