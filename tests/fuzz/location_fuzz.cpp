// Fuzz target: the feature-location parser. The first byte picks the kind of
// feature and its number; the first line is the feature line and the rest
// are the lines that may continue it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/basics.h"
#include "seqfile/location.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  if (cSize == 0) return 0;
  const int16_t iKind = static_cast<int16_t>(pData[0] % kKinds);
  // Feature numbers run 1, 2, ... and may pass the table's size.
  const int16_t iNumber = static_cast<int16_t>(1 + (pData[0] >> 3) * 5);
  std::istringstream in(std::string(reinterpret_cast<const char*>(pData) + 1, cSize - 1));
  std::string strLine;
  ReadLine(in, strLine);
  std::ostringstream err;
  Locus locus;
  std::vector<std::string> vstrFeatures;
  int16_t bVerbose = 1;
  LocationContext ctx{in, err, locus, vstrFeatures, bVerbose};
  const int16_t iResult = ParseLocation(ctx, iKind, iNumber, strLine);
  fuzzsupport::Require(iResult == 1 || iResult == -1);
  fuzzsupport::Require(iResult == 1 || bVerbose == 0);
  fuzzsupport::Require(locus.aiKnownCount[iKind] >= 0 && locus.aiKnownCount[iKind] <= kKnownMax);
  SetKnownPhases(locus, iKind);
  return 0;
}
