// Shared pieces of the fuzz targets: running a sequence reader over the
// input and checking what every reader promises afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/basics.h"
#include "seqfile/locus.h"
#include "seqfile/readers.h"
#include "seqfile/report.h"

namespace fuzzsupport {

// A broken promise is a finding: abort so that the fuzzer keeps the input.
inline void Require(bool bHolds) {
  if (!bHolds) std::abort();
}

// Runs reader over the bytes, then writes the header and the sequence as the
// report would, so that every stored field is read back.
template <typename Reader>
void RunReader(Reader reader, const uint8_t* pData, std::size_t cSize) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(pData), cSize));
  std::ostringstream err, out;
  Locus locus;
  std::string pchSeq;
  int16_t bVerbose = 1;
  ReadContext ctx{in, err, locus, pchSeq, bVerbose, "dir/fuzz.seq"};
  int16_t iResult = 0;
  try {
    iResult = reader(ctx);
  } catch (const Fatal& f) {
    // A run-ending input comes with its message.
    Require(f.iStatus == 255 && !err.str().empty());
    return;
  }
  Require(iResult == 1 || iResult == 2);
  Require(locus.lSeqLen == static_cast<int32_t>(pchSeq.size()));
  Require(pchSeq.size() <= static_cast<std::size_t>(kSeqMax));
  for (int16_t iKind = 0; iKind < kKinds; ++iKind) {
    Require(locus.aiKnownCount[iKind] >= 0);
    Require(static_cast<std::size_t>(locus.aiKnownCount[iKind]) <= locus.aKnown[iKind].size());
  }
  CopyHeader(locus, out);
  WriteBriefHeader(locus, out);
  WriteSequence(locus, pchSeq, out);
}

}  // namespace fuzzsupport
