// SPDX-License-Identifier: MIT
// Xcursor files and the themes that hold them, as libXcursor lays them out: a theme is a folder
// on the search path whose "cursors" folder holds a file per shape, and whose index.theme may
// name the themes it inherits.
#include "ui/wayland/Cursors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>

namespace wayland {
namespace {

constexpr std::uint32_t kImageChunk = 0xfffd0002;
constexpr std::size_t kFileHeader = 16, kTocEntry = 12, kImageHeader = 36;
// libXcursor's own bound on a side; a theme's cursors are far smaller.
constexpr std::uint32_t kMostSide = 0x7fff;
// Far more than any cursor file holds (a few sizes of a few frames): a larger file is not read.
constexpr off_t kMostFileBytes = 16 << 20;
// Inheritance deeper than this is no theme a person made (loops end at a theme seen before).
constexpr int kMostDepth = 16;

std::uint32_t U32(std::string_view Data, std::size_t At) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(std::uint8_t(Data[At + i]));
  };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// The whole of a regular file, or nullopt where there is none to read (or it is no cursor's
// size). Throws where it is there but the process may open no more files or has no memory for
// it: a shape or an inheritance missed for that is looked for again later, not taken as absent.
std::optional<std::string> ReadFile(const std::string& Path) {
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM))
    throw std::system_error(errno, std::generic_category(), Path);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::optional<std::string> text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMostFileBytes) {
    try {
      std::string data(static_cast<std::size_t>(st.st_size), '\0');
      std::size_t got = 0;
      while (got < data.size()) {
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      data.resize(got);
      text = std::move(data);
    } catch (...) {
      close(fd);
      throw;
    }
  }
  close(fd);
  return text;
}

bool IsFile(const std::string& Path) {
  struct stat st{};
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Home(std::string_view Folder) {
  if (Folder.substr(0, 2) != "~/") return std::string(Folder);
  const char* home = std::getenv("HOME");
  return home && *home ? home + std::string(Folder.substr(1)) : "";
}

void AddSplit(std::vector<std::string>& To, std::string_view List, std::string_view Separators,
              std::string_view Suffix = "") {
  while (!List.empty()) {
    const std::size_t end = std::min(List.find_first_of(Separators), List.size());
    std::string_view item = List.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) To.push_back(std::string(item) + std::string(Suffix));
    List.remove_prefix(std::min(end + 1, List.size()));
  }
}

// The themes Theme's index.theme inherits, from the first folder of Path that has one.
std::vector<std::string> Inherited(const std::vector<std::string>& Path, const std::string& Theme) {
  std::vector<std::string> themes;
  for (const std::string& folder : Path) {
    const std::optional<std::string> index = ReadFile(folder + "/" + Theme + "/index.theme");
    if (!index) continue;
    std::string_view text = *index;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      std::string_view line = text.substr(0, end);
      if (line.substr(0, 8) == "Inherits") {
        line.remove_prefix(8);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.empty() && line.front() == '=') AddSplit(themes, line.substr(1), ",;\r");
      }
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    break;
  }
  return themes;
}

std::string Find(const std::vector<std::string>& Path, const std::string& Theme,
                 const std::string& Name, std::set<std::string>& Seen, int Depth) {
  if (Theme.empty() || Depth > kMostDepth || !Seen.insert(Theme).second) return "";
  for (const std::string& folder : Path) {
    const std::string file = folder + "/" + Theme + "/cursors/" + Name;
    if (IsFile(file)) return file;
  }
  for (const std::string& parent : Inherited(Path, Theme))
    if (std::string file = Find(Path, parent, Name, Seen, Depth + 1); !file.empty()) return file;
  return "";
}

}  // namespace

std::optional<TCursorImage> ReadXcursor(std::string_view Data, int Size) {
  if (Data.size() < kFileHeader || Data.substr(0, 4) != "Xcur") return std::nullopt;
  const std::uint32_t header = U32(Data, 4), entries = U32(Data, 12);
  if (header < kFileHeader || header > Data.size() || entries > (Data.size() - header) / kTocEntry)
    return std::nullopt;
  // The nominal size nearest the one asked for; of its images, the first.
  std::optional<std::uint32_t> best, position;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = header + std::size_t{i} * kTocEntry;
    if (U32(Data, at) != kImageChunk) continue;
    const std::uint32_t nominal = U32(Data, at + 4);
    const auto distance = [&](std::uint32_t N) {
      return N > static_cast<std::uint32_t>(Size) ? N - static_cast<std::uint32_t>(Size)
                                                  : static_cast<std::uint32_t>(Size) - N;
    };
    if (!best || distance(nominal) < distance(*best)) best = nominal, position = U32(Data, at + 8);
  }
  if (!position || *position > Data.size() || Data.size() - *position < kImageHeader)
    return std::nullopt;
  const std::size_t at = *position;
  if (U32(Data, at) != kImageHeader || U32(Data, at + 4) != kImageChunk ||
      U32(Data, at + 8) != *best)
    return std::nullopt;
  const std::uint32_t width = U32(Data, at + 16), height = U32(Data, at + 20);
  const std::uint32_t hotX = U32(Data, at + 24), hotY = U32(Data, at + 28);
  if (width == 0 || height == 0 || width > kMostSide || height > kMostSide || hotX > width ||
      hotY > height)
    return std::nullopt;
  const std::size_t pixels = std::size_t{width} * height;
  if ((Data.size() - at - kImageHeader) / 4 < pixels) return std::nullopt;
  TCursorImage image;
  image.Width = static_cast<int>(width), image.Height = static_cast<int>(height);
  image.HotX = static_cast<int>(hotX), image.HotY = static_cast<int>(hotY);
  image.Pixels.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) image.Pixels[i] = U32(Data, at + kImageHeader + 4 * i);
  return image;
}

std::vector<std::string> CursorPath() {
  std::vector<std::string> path, folders;
  if (const char* own = std::getenv("XCURSOR_PATH"); own && *own) {
    AddSplit(folders, own, ":");
  } else {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    folders.push_back(dataHome && *dataHome ? std::string(dataHome) + "/icons"
                                            : "~/.local/share/icons");
    folders.push_back("~/.icons");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    AddSplit(folders, dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share", ":",
             "/icons");
    for (const char* f : {"/usr/share/pixmaps", "~/.cursors", "/usr/share/cursors/xorg-x11"})
      folders.push_back(f);
  }
  for (const std::string& f : folders)
    if (std::string folder = Home(f); !folder.empty()) path.push_back(std::move(folder));
  return path;
}

std::string FindCursorFile(const std::vector<std::string>& Path, const std::string& Theme,
                           const std::string& Name) {
  std::set<std::string> seen;
  return Find(Path, Theme, Name, seen, 0);
}

std::optional<TCursorImage> LoadCursor(const char* Theme, const char* Name, int Size) {
  const char* user = Theme ? Theme : std::getenv("XCURSOR_THEME");
  const std::string theme = user && *user ? user : "default";
  const std::vector<std::string> path = CursorPath();
  std::string file = FindCursorFile(path, theme, Name);
  if (file.empty() && theme != "default") file = FindCursorFile(path, "default", Name);
  if (file.empty()) return std::nullopt;
  const std::optional<std::string> data = ReadFile(file);
  return data ? ReadXcursor(*data, Size) : std::nullopt;
}

}  // namespace wayland
