// SPDX-License-Identifier: MIT
#include "tests/install/InstallSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace installtest {

// Runs command line tools to their end and turns what they print, and the files they point to,
// into values that tests compare. Running a tool and reading a file whole are the two building
// blocks: pictures are sized and decoded through the first, desktop entries are parsed from the
// second. The check of a package's dependencies uses both, setting the names inside the program
// against the package's fields and dpkg's records under a root. Apart from that check, which
// reports through gtest, failures come back as values such as an empty string or a code of -1, so
// callers must test for them.
TRun RunTool(const std::vector<std::string>& Argv, const xdriver::TProcess::TEnvironment& Env,
             std::chrono::milliseconds Timeout) {
  xdriver::TProcess process(Argv, Env);
  TRun run;
  run.Code = process.Wait(Timeout).value_or(-1);
  run.Out = process.Stdout();
  run.Err = process.Stderr();
  return run;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

namespace {
std::string OnlyPackageIn(const std::string& Folder) {
  std::vector<std::string> debs;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception, and so "" below.
  for (const auto& entry : std::filesystem::directory_iterator(Folder, error))
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  return debs.size() == 1 ? debs[0] : "";
}
}  // namespace

std::string PackagePath() {
  return OnlyPackageIn(kPackages);
}

std::string DebugPackagePath() {
  return OnlyPackageIn(kPackages + "/debug");
}

std::map<std::string, std::string> DesktopEntry(const std::string& Path) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ReadFile(Path));
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
    } else if (group == "[Desktop Entry]" && line.find('=') != std::string::npos) {
      // Split at the first '=', so a value may hold more of them: "Exec=a b=c" gives "Exec" and "a
      // b=c". A key given twice keeps its last value.
      keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  return keys;
}

TIconImage ReadPicture(const std::string& Path) {
  TIconImage picture;
  const TRun size = RunTool({"identify", "-format", "%w %h", Path});
  if (size.Code != 0) return picture;
  std::istringstream(size.Out) >> picture.Width >> picture.Height;
  const TRun rgba = RunTool({"convert", Path, "-depth", "8", "rgba:-"});
  const std::size_t count = static_cast<std::size_t>(picture.Width) * picture.Height;
  // Four bytes a pixel, so 32 by 32 must give 4096. A new image is returned because picture
  // already carries the size read above.
  if (rgba.Code != 0 || rgba.Out.size() != 4 * count) return TIconImage{};
  for (std::size_t i = 0; i < count; ++i) {
    auto byte = [&](int k) {
      // Through unsigned char first: where char is signed, 0xFF would widen to 0xFFFFFFFF and
      // overwrite the other channels.
      return static_cast<std::uint32_t>(static_cast<unsigned char>(rgba.Out[4 * i + k]));
    };
    picture.Pixels.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  return picture;
}

void ExpectNamesTheLibrariesItLoads(const std::string& Deb, const std::string& Program,
                                    const std::string& Root) {
  // Every string the program holds: the names it looks functions and libraries up by are among
  // them.
  std::set<std::string> strings;
  const std::string binary = ReadFile(Program);
  ASSERT_FALSE(binary.empty()) << Program;
  // A name counts only when it fills the whole run between two NULs, not as part of a longer
  // string.
  for (std::size_t start = 0, end; (end = binary.find('\0', start)) != std::string::npos;
       start = end + 1)
    if (end > start) strings.insert(binary.substr(start, end - start));
  const TRun arch = RunTool({"dpkg", "--print-architecture"});
  ASSERT_EQ(arch.Code, 0) << arch.Err;
  struct TCase {
    const char* Field;
    const char* Package;  // one alternative of the entry
  };
  const TCase cases[] = {{"Recommends", "libsystemd0"}, {"Recommends", "libwayland-client0"},
                         {"Recommends", "libxcursor1"}, {"Recommends", "libxkbcommon0"},
                         {"Depends", "libunistring5"},  {"Depends", "libunistring2"},
                         {"Depends", "libx11-6"},       {"Depends", "libxft2"}};
  // Keyed by field and whole entry, so that alternatives of one entry add to the same count.
  std::map<std::string, int> installedOfEntry;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Package);
    const TRun field = RunTool({"dpkg-deb", "--field", Deb, c.Field});
    const std::string value = field.Out.substr(0, field.Out.find('\n'));
    // Entries joined by ", ", an entry's alternatives by " | ".
    std::string alternatives;
    std::smatch named;
    // For "libunistring5 (>= 1.1)" group 1 is all of it, 2 the package, 3 ">=" and 4 "1.1"; 3 and
    // 4 stay unmatched without a version.
    const std::regex alternative(std::string("((") + c.Package + R"()(?: \(([<>=]+) ([^)]+)\))?))");
    for (std::size_t start = 0; start <= value.size();) {
      // The last entry has no separator after it: end is then the value's size, and start moves
      // past it, which ends the loop.
      const std::size_t end = std::min(value.find(", ", start), value.size());
      const std::string entry = value.substr(start, end - start);
      for (std::size_t a = 0; a <= entry.size();) {
        const std::size_t b = std::min(entry.find(" | ", a), entry.size());
        const std::string one = entry.substr(a, b - a);
        if (std::regex_match(one, alternative)) {
          alternatives = entry;
          // Matched again inside alternatives because named keeps iterators into the text it
          // matched, and one is gone after this turn of the loop.
          std::regex_match(alternatives.cbegin() + a, alternatives.cbegin() + b, named,
                           alternative);
        }
        a = b + 3;
      }
      start = end + 2;
    }
    ASSERT_NE(alternatives, "") << c.Field << ": " << value;
    const std::string package = named[2];
    const std::string info =
        Root + "/var/lib/dpkg/info/" + package + ":" + arch.Out.substr(0, arch.Out.find('\n'));
    if (!std::filesystem::exists(info + ".list")) continue;  // not installed there
    ++installedOfEntry[std::string(c.Field) + ": " + alternatives];
    if (!std::filesystem::exists(info + ".symbols")) {
      // "libXft 2 libxft2 (>> 2.1.1)": the soname's two parts, then the dependency.
      std::istringstream shlibs(ReadFile(info + ".shlibs"));
      std::string library, number, dependency;
      ASSERT_TRUE(shlibs >> library >> number && std::getline(shlibs >> std::ws, dependency))
          << info << ".shlibs";
      EXPECT_EQ(named.str(1), dependency);
      EXPECT_TRUE(strings.contains(library + ".so." + number))
          << "the program does not load " << library << ".so." << number;
      continue;
    }
    // No version named compares as 0, so a function that came in any later version fails below.
    const std::string version = named[4].matched ? named.str(4) : "0";
    if (named[3].matched) {
      EXPECT_EQ(named.str(3), ">=");
    }
    std::istringstream symbols(ReadFile(info + ".symbols"));
    int loaded = 0;
    // "libunistring.so.5 libunistring5 #MINVER#", then " u8_ct_tolower@Base 1.1" (a third field
    // where another dependency applies).
    for (std::string line; std::getline(symbols, line);) {
      std::istringstream fields(line);
      std::string symbol, since, other;
      if (line.starts_with("lib")) {
        if (fields >> symbol) {
          EXPECT_TRUE(strings.contains(symbol)) << "the program does not load " << symbol;
        }
        continue;
      }
      if (!line.starts_with(' ') || !(fields >> symbol >> since)) continue;
      // "u8_ct_tolower@Base" is looked up as "u8_ct_tolower".
      symbol = symbol.substr(0, symbol.find('@'));
      if (!strings.contains(symbol)) continue;
      ++loaded;
      EXPECT_FALSE(fields >> other) << symbol << " needs another dependency: " << line;
      EXPECT_EQ(RunTool({"dpkg", "--compare-versions", version, "ge", since}).Code, 0)
          << symbol << " came in " << since << ", after the " << version << " named";
    }
    // Without this, a program sharing no name with the symbols file would pass with nothing
    // compared.
    EXPECT_GT(loaded, 0) << "the program loads no function of " << package;
  }
  // A second pass, since an entry's count is complete only after all its alternatives were seen:
  // with just libunistring2 installed, "libunistring5 | libunistring2" still counts 1.
  for (const TCase& c : cases) {
    if (std::string(c.Field) != "Depends") continue;
    const TRun field = RunTool({"dpkg-deb", "--field", Deb, c.Field});
    std::istringstream entries(field.Out.substr(0, field.Out.find('\n')));
    // Skipping the space after each comma gives the same text as the split at ", " above, which
    // the map's keys rely on.
    for (std::string e; std::getline(entries >> std::ws, e, ',');) {
      if (e.find(c.Package) != std::string::npos) {
        EXPECT_GT(installedOfEntry[std::string(c.Field) + ": " + e], 0)
            << "none of " << e << " is installed in " << (Root.empty() ? "/" : Root);
      }
    }
  }
}

}  // namespace installtest
