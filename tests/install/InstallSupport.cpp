#include "tests/install/InstallSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace installtest {

TRun RunTool(const std::vector<std::string>& Argv, const xdriver::TProcess::TEnvironment& Env,
             std::chrono::milliseconds Timeout) {
  xdriver::TProcess process(Argv, Env);
  TRun run;
  run.Code = process.Wait(Timeout).value_or(-1);
  run.Out = process.Stdout();
  run.Err = process.Stderr();
  return run;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string PackagePath() {
  std::vector<std::string> debs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kPackages, error))
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  return debs.size() == 1 ? debs[0] : "";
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
  if (rgba.Code != 0 || rgba.Out.size() != 4 * count) return TIconImage{};
  for (std::size_t i = 0; i < count; ++i) {
    auto byte = [&](int k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(rgba.Out[4 * i + k]));
    };
    picture.Pixels.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  return picture;
}

}  // namespace installtest
