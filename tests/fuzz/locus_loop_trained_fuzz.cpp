// Fuzz target: the whole run with the shipped trained parameters, whose real
// thresholds reach the paths the flat pair never does (rejected sites, the
// start-codon rescue, the measures' replacement values).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/whole_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  return fuzzsupport::RunWholeProgram(pData, cSize, "data");
}
