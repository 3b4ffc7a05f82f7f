// Fuzz target: the whole run with the hand-checked flat parameter pair, where
// every site scores 1.0 and every candidate 0.5, so that the search and the
// selection see as many candidates as the input allows.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/whole_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  return fuzzsupport::RunWholeProgram(pData, cSize, "tests/data/e2e/flat");
}
