// The staged install and the Debian package, read with the tools desktops, software centres, man
// and Debian use: what each finds there, and the installed program on a real X server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/install/InstallSupport.h"
#include "ui/EmbeddedResources.h"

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
      xml, std::regex(R"(<release version="[^"]+" date="[^"]+">\s*<description>\s*<p>)")))
      << xml;
  // The screenshot is the repository's picture of the window, by its address there.
  std::smatch image;
  ASSERT_TRUE(std::regex_search(xml, image, std::regex(R"(<image>[^<]*/(docs/[^</]+)</image>)")));
  EXPECT_TRUE(fs::exists(fs::path(MIDLINE_SOURCE) / image[1].str())) << image[1];
}

// The copyright file, in Debian's machine-readable form, gives the program the licence of the
// sources' LICENSE, its text word for word.
TEST(StagedInstall, CopyrightFileGivesTheLicenceOfTheSources) {
  const std::string copyright = ReadFile(kStage + "/share/doc/midline/copyright");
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
  const std::string license = ReadFile(MIDLINE_SOURCE "/LICENSE");
  EXPECT_TRUE(license.starts_with("MIT License\n\nCopyright (c) 2026 the midline developers\n"));
  ASSERT_NE(text, "");
  EXPECT_TRUE(license.ends_with("\n" + text)) << text;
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
      "./usr/share/doc/midline/changelog.gz",
      "./usr/share/doc/midline/copyright",
      "./usr/share/icons/hicolor/16x16/apps/midline.png",
      "./usr/share/icons/hicolor/32x32/apps/midline.png",
      "./usr/share/icons/hicolor/48x48/apps/midline.png",
      "./usr/share/icons/hicolor/scalable/apps/midline.svg",
      "./usr/share/man/man1/midline.1.gz",
      "./usr/share/metainfo/" MIDLINE_APPSTREAM_ID ".metainfo.xml",
  };
  EXPECT_EQ(files, expected);
}

TEST(DebianPackage, ControlFieldsAndDependsOnTheX11Libraries) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  auto field = [&](const std::string& name) {
    const TRun f = RunTool({"dpkg-deb", "--field", deb, name});
    return f.Out.substr(0, f.Out.find('\n'));
  };
  EXPECT_EQ(field("Package"), "midline");
  EXPECT_EQ(field("Version"), MIDLINE_VERSION);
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

// dpkg-shlibdeps cannot see the libraries the program loads itself: the package names each as
// dpkg-shlibdeps would (see ExpectNamesTheLibrariesItLoads), checked against this machine's
// packages; the Debian roots check the other releases' alternatives.
TEST(DebianPackage, NamesTheLibrariesItLoadsAtTheVersionsOfTheFunctionsItLoads) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  ExpectNamesTheLibrariesItLoads(deb, kStage + "/bin/midline", "");
}

TEST(DebianPackage, LintianFindsNoErrors) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  const TRun lintian = RunTool({"lintian", "--fail-on", "error", deb}, {}, std::chrono::minutes{2});
  EXPECT_EQ(lintian.Code, 0) << lintian.Out << lintian.Err;
  EXPECT_EQ(lintian.Out.find("E: "), std::string::npos) << lintian.Out;
  if (!lintian.Out.empty()) std::cout << "lintian:\n" << lintian.Out;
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
      GTEST_SKIP() << "no zip to check: configure with -DMIDLINE_WINDOWS_ZIP and "
                      "-DMIDLINE_WINDOWS64_ZIP";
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
