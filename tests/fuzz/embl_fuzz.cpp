// Fuzz target: the reader of EMBL entries.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  fuzzsupport::RunReader(ReadEMBL, pData, cSize);
  return 0;
}
