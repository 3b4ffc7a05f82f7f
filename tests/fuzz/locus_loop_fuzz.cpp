// Fuzz target: the whole run on arbitrary standard input with a fixed small
// parameter pair. The first byte picks the options; the run works in a
// scratch directory that is emptied after every input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "driver/peltari.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// The scratch directory, made at start-up and removed at exit.
class ScratchDir {
 public:
  ScratchDir()
      : path_(fs::temp_directory_path() / ("peltari-fuzz-" + std::to_string(::getpid()))),
        pathHome_(fs::current_path()) {
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::current_path(pathHome_, ec);
    fs::remove_all(path_, ec);
  }
  void Empty() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(path_))
      fs::remove_all(entry.path());
  }

 private:
  fs::path path_;
  fs::path pathHome_;
};

const ScratchDir& Scratch() {
  static const ScratchDir scratch;
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  if (cSize == 0) return 0;
  std::string strOptions = "-p";
  const char achLetters[] = "bfimrstv";
  for (int i = 0; i < 8; ++i)
    if (pData[0] & (1u << i)) strOptions += achLetters[i];
  std::istringstream in(std::string(reinterpret_cast<const char*>(pData) + 1, cSize - 1));
  std::ostringstream out, err;
  const int iStatus = RunPeltari({strOptions}, in, out, err,
                                 std::string(PELTARI_SOURCE_DIR "/tests/data/e2e/flat"));
  fuzzsupport::Require(iStatus == 0 || iStatus == 1 || iStatus == 255);
  Scratch().Empty();
  return 0;
}
