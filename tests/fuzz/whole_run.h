// The whole-run fuzz targets: the program on arbitrary standard input with
// a fixed parameter pair, writing its files into a scratch directory that is
// emptied after every input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/peltari.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzzsupport_detail {

namespace fs = std::filesystem;

// The scratch directory, made at start-up and removed at exit.
class ScratchDir {
 public:
  ScratchDir()
      : path_(fs::temp_directory_path() / ("peltari-fuzz-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  void Empty() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(path_))
      fs::remove_all(entry.path());
  }

 private:
  fs::path path_;
};

inline const ScratchDir& Scratch() {
  static const ScratchDir scratch;
  return scratch;
}

}  // namespace fuzzsupport_detail

namespace fuzzsupport {

// The whole run on the bytes with the parameter pair in pchParams (relative
// to the source tree). The first byte picks the options.
inline int RunWholeProgram(const uint8_t* pData, std::size_t cSize, const char* pchParams) {
  if (cSize == 0) return 0;
  std::string strOptions = "-p";
  const char achLetters[] = "bfimrstv";
  for (int i = 0; i < 8; ++i)
    if (pData[0] & (1u << i)) strOptions += achLetters[i];
  std::istringstream in(std::string(reinterpret_cast<const char*>(pData) + 1, cSize - 1));
  std::ostringstream out, err;
  const int iStatus = RunPeltari({strOptions}, in, out, err,
                                 std::string(PELTARI_SOURCE_DIR "/") + pchParams,
                                 fuzzsupport_detail::Scratch().Path());
  Require(iStatus == 0 || iStatus == 1 || iStatus == 255);
  fuzzsupport_detail::Scratch().Empty();
  return 0;
}

}  // namespace fuzzsupport
