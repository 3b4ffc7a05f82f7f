// Set-level output: translations, measures lines, the translation listing and
// the FEATURES block with the input's feature lines merged in.
#include "search/vumaseg.h"
#include "seqfile/report.h"

void VUMASEG::TranslateAll(std::string_view svSeq) {
  // An allocation failure is reported on the set's error stream when it has
  // one; without one it surfaces as the allocation exception itself.
  for (int16_t i = 0; i < iCount; i++) {
    VUMA& r = Vuma[static_cast<std::size_t>(i)];
    if (pErr)
      r.Translate(svSeq, *pErr);
    else
      r.Translate(svSeq);
  }
}

void VUMASEG::WriteMeasures(int16_t bMeasure, std::string_view svName,
                            std::ostream& os) const {
  if (!bMeasure) return;
  for (int16_t i = 0; i < iCount; i++)
    Vuma[static_cast<std::size_t>(i)].WriteMeasures(svName, os);
}

void VUMASEG::WriteTranslations(std::string_view svSeq, int32_t N, std::ostream& os) const {
  for (int16_t i = 0; i < iCount; i++)
    Vuma[static_cast<std::size_t>(i)].WriteTranslation(svSeq, N, os);
}

void VUMASEG::WriteFeatureBlock(const Locus& locus, std::string_view svPrefix,
                                int16_t bBrief, FeatureMerge& merge, std::ostream& out) {
  const int32_t N = locus.lSeqLen;
  // No feature table and no prediction: the block is empty, header included.
  if (locus.bFeatureTable || iCount > 0) {
    if (locus.iFormat == FORMAT_EMBL)
      out << "FH   Key             Location/Qualifiers\nFH\n";
    else
      out << "FEATURES             LOCATION/QUALIFIERS\n";
  }
  for (int16_t i = 0; i < iCount; i++) {
    const VUMA& r = Vuma[static_cast<std::size_t>(i)];
    if (!bBrief) merge.MergeFeatureLines(locus, PositionKey(r, N), out);
    r.WriteFeature(svPrefix, N, out);
  }
  // The translations served only the listing and the entries above.
  for (int16_t i = static_cast<int16_t>(iCount - 1); i >= 0; i--)
    Vuma[static_cast<std::size_t>(i)].FreeAA();
  if (!bBrief) merge.MergeFeatureLines(locus, N, out);
}
