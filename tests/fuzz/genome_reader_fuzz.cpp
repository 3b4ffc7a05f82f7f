// Fuzz target: the genome-file reader of peltari-genome (FASTA, GenBank and
// EMBL files of many records, plain or compressed) on arbitrary bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/basics.h"
#include "genome/sequence_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The reader takes a path: each input goes to one scratch file per process,
// removed at exit.
struct ScratchPath {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("peltari-genome-fuzz-" + std::to_string(::getpid()) + ".in");
  ~ScratchPath() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const std::filesystem::path& ScratchFile() {
  static const ScratchPath scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  {
    std::ofstream ofs(ScratchFile(), std::ios::binary | std::ios::trunc);
    ofs.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(cSize));
  }
  std::ostringstream err;
  try {
    GenomeReader reader(ScratchFile().string(), err);
    GenomeRecord rec;
    while (reader.Next(rec)) {
      for (char ch : rec.strSeq) fuzzsupport::Require(IsSequenceLetter(ch));
      fuzzsupport::Require(rec.lLine >= 1);
    }
  } catch (const Fatal& f) {
    // A refused input comes with its message.
    fuzzsupport::Require(f.iStatus == 1 && !err.str().empty());
  }
  return 0;
}
