// The report pieces that come from the input: header, merged feature lines,
// and the sequence block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "seqfile/locus.h"

void CopyHeader(const Locus& locus, std::ostream& out);
void WriteBriefHeader(const Locus& locus, std::ostream& out);
void WriteSequence(const Locus& locus, const std::string& pchSeq, std::ostream& out);

// Writes the input's feature lines, in order, up to each predicted exon.
class FeatureMerge {
 public:
  // Writes held lines until a key line whose location begins with a number
  // greater than lPos (the line stays held).
  void MergeFeatureLines(const Locus& locus, int32_t lPos, std::ostream& out);
  // Ends the locus: the next merge starts at the first line again.
  void CloseFeatureMerge() { iNext_ = 0; }

 private:
  std::size_t iNext_ = 0;  // byte offset of the next held line
};
