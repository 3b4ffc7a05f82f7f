// The data directory and file-name lookup of the parameter files. The files
// came from a system whose names ignore case, so "PELTARI.CFG" must serve
// as "peltari.cfg".
#include "config/data_path.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string DataFilePath(const std::optional<std::string>& pchDataDir,
                         std::string_view svName) {
  const bool bDir = pchDataDir.has_value() && !pchDataDir->empty();
  // operator/ adds a separator only when the directory lacks a trailing one.
  const fs::path pathExact = bDir ? fs::path(*pchDataDir) / fs::path(svName) : fs::path(svName);
  std::error_code ec;
  if (fs::exists(pathExact, ec)) return pathExact.string();

  // Case-insensitive fallback; the smallest matching name wins so that the
  // choice does not depend on directory order.
  const fs::path pathDir = bDir ? fs::path(*pchDataDir) : fs::path(".");
  std::string strBest;
  for (fs::directory_iterator it(pathDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string strEntry = it->path().filename().string();
    if (EqualsNoCase(strEntry, svName) && (strBest.empty() || strEntry < strBest))
      strBest = std::move(strEntry);
  }
  if (strBest.empty()) return pathExact.string();
  return (bDir ? fs::path(*pchDataDir) / strBest : fs::path(strBest)).string();
}
