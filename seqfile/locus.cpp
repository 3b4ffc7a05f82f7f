// The locus record: reset between loci, table clearing and base counts.
#include "seqfile/locus.h"

// Empties the record between loci and answers base-count queries; known-exon tables are emptied
// through their counts alone.
void Locus::Reset() {
  szName.Clear();
  lSeqLen = 0;
  szMolType.Clear();
  szDefinition.Clear();
  szAccession.Clear();
  for (int16_t iKind = 0; iKind < kKinds; ++iKind) ClearKnownExons(*this, iKind);
  alBaseCount.fill(0);
  iFormat = FORMAT_GENBANK;
  iCdsCount = 0;
  iMrnaCount = 0;
  bFeatureTable = 0;
  vstrHeader.clear();
  vstrFeatures.clear();
}

void ClearKnownExons(Locus& locus, int16_t iKind) {
  if (iKind < 0 || iKind >= kKinds) return;
  // Old entries stay in aKnown; AddKnownExon overwrites them from index 0 as the count grows.
  locus.aiKnownCount[iKind] = 0;
}

int32_t GetBaseCount(const Locus& locus, char chBase) {
  // Lower case only: 'A' gives -1, and so does 'n', which is counted under 'o'.
  switch (chBase) {
    case 'a': return locus.alBaseCount[BASE_A];
    case 'c': return locus.alBaseCount[BASE_C];
    case 'g': return locus.alBaseCount[BASE_G];
    case 't': return locus.alBaseCount[BASE_T];
    case 'o': return locus.alBaseCount[BASE_OTHER];
    default: return -1;
  }
}
