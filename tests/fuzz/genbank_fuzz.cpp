// Fuzz target: the reader of GenBank entries.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  fuzzsupport::RunReader(ReadGenBank, pData, cSize);
  return 0;
}
