// The per-class linear discriminant: fifteen weighted measures mapped onto
// [0, 1] with the range of the class's vector.
#include "exon/discriminant.h"

#include "common/basics.h"
#include "exon/model_codes.h"
#include "exon/vuma.h"

namespace {

// Read order; the index in this table is the index into the vector array.
constexpr const char* kSections[6] = {"[HFEXONA.DV]", "[HFEXONO.DV]", "[HIEXONL.DV]",
                                      "[HIEXONO.DV]", "[HTEXONL.DV]", "[HTEXONO.DV]"};

// Index of the first-exon, internal or terminal vector of set A; set O is the
// next one. -1 for a class that has none.
int VectorIndex(char chClass) {
  switch (chClass) {
    case 'f': case 'F': case 'i': case 'I': case 't': case 'T':
      return 2 * ClassIndex(chClass);
    default:
      return -1;
  }
}

}  // namespace

Discriminant::Discriminant(std::array<ParamVector, 6> apv, std::ostream& err)
    : pErr_(&err), apv_(std::move(apv)) {}

void Discriminant::Load() const {
  if (apv_) return;
  std::array<ParamVector, 6> apv;
  for (int k = 0; k < 6; ++k)
    apv[static_cast<std::size_t>(k)] =
        pCfg_->ReadParamVector(kSections[k], kDiscriminantWeights, *pErr_);
  apv_ = std::move(apv);
}

float Discriminant::DotProd(VUMA& record, int16_t iVariant) const {
  Load();
  int iVec = VectorIndex(record.chClass);
  if (iVec < 0) {
    *pErr_ << "DotProd: Unknown Class\n";
    record.fMeasure[0] = 0.0f;
    return 0.0f;
  }
  if (iVariant != 0) ++iVec;
  const ParamVector& pv = (*apv_)[static_cast<std::size_t>(iVec)];
  // Each product and addition in extended precision, the sum rounded to a
  // float after every step. Weights a section did not supply count as 0.
  float fSum = 0.0f;
  for (std::size_t i = 0; i < 15; ++i) {
    long double ldW = i < pv.adWeights.size() ? pv.adWeights[i] : 0.0;
    fSum = static_cast<float>(static_cast<long double>(fSum) +
                              static_cast<long double>(record.fMeasure[i + 1]) * ldW);
  }
  float fScore = static_cast<float>((static_cast<long double>(fSum) + pv.fOffset) /
                                    static_cast<long double>(pv.fScale));
  fScore = Clamp(fScore);
  record.fMeasure[0] = fScore;
  return fScore;
}
