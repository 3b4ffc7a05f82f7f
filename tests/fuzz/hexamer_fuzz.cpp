// Fuzz target: the hexamer table reader, then the measure over a fixed text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/basics.h"
#include "config/hexamer.h"
#include "tests/fuzz/fuzz_support.h"

// Loads a table from the input and measures a fixed text with it; a refused table must bring
// status 255 and a message, and ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(pData), cSize));
  std::ostringstream err;
  HexamerTable table;
  try {
    ReadHexamerTable(table, in, "DwCNC.hex", err);
  } catch (const Fatal& f) {
    fuzzsupport::Require(f.iStatus == 255 && !err.str().empty());
    return 0;
  }
  const double d = HexamerMeasure(table, 40, "atgaaacgtnacgtacgtatgcccgggtttaaacccgggt", 3);
  // A NaN fails this too, since its comparisons are false.
  fuzzsupport::Require(d >= 0.0 && d < 1.0);
  return 0;
}
