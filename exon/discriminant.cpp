// The per-class linear discriminant: fifteen weighted measures mapped onto
// [0, 1] with the range of the class's vector.
#include "exon/discriminant.h"

#include <algorithm>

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

// The sums of kLanes records: step i of every sum before step i + 1 of any.
// Each product and addition in extended precision, the sum rounded to a
// float after every step; weights a section did not supply count as 0.
template <int kLanes>
void LaneSums(const std::array<const float*, kDotProdLanes>& apfMeasure,
              const std::array<const double*, kDotProdLanes>& apdW,
              std::array<float, kDotProdLanes>& afSum) {
  for (std::size_t i = 0; i < 15; ++i)
    for (std::size_t j = 0; j < kLanes; ++j)
      afSum[j] = static_cast<float>(static_cast<long double>(afSum[j]) +
                                    static_cast<long double>(apfMeasure[j][i + 1]) *
                                        static_cast<long double>(apdW[j][i]));
}

}  // namespace

Discriminant::Discriminant(std::array<ParamVector, 6> apv, std::ostream& err) : pErr_(&err) {
  Set(std::move(apv));
}

void Discriminant::Load() const {
  if (apv_) return;
  std::array<ParamVector, 6> apv;
  for (int k = 0; k < 6; ++k)
    apv[static_cast<std::size_t>(k)] =
        pCfg_->ReadParamVector(kSections[k], kDiscriminantWeights, *pErr_);
  Set(std::move(apv));
}

void Discriminant::Set(std::array<ParamVector, 6> apv) const {
  for (std::size_t k = 0; k < 6; ++k) {
    const std::vector<double>& ad = apv[k].adWeights;
    aadWeights_[k].fill(0.0);
    std::copy_n(ad.begin(), std::min<std::size_t>(ad.size(), 15), aadWeights_[k].begin());
  }
  apv_ = std::move(apv);
}

float Discriminant::DotProd(VUMA& record, int16_t iVariant) const {
  const DotProdItem item{&record, iVariant};
  DotProd(std::span<const DotProdItem>(&item, 1));
  return record.fMeasure[0];
}

void Discriminant::DotProd(std::span<const DotProdItem> aItems) const {
  Load();
  std::array<VUMA*, kDotProdLanes> apRecord{};
  std::array<const ParamVector*, kDotProdLanes> apv{};
  std::array<const float*, kDotProdLanes> apfMeasure{};
  std::array<const double*, kDotProdLanes> apdW{};
  std::size_t k = 0;
  while (k < aItems.size()) {
    // The next kDotProdLanes records of a known class.
    std::size_t n = 0;
    for (; k < aItems.size() && n < kDotProdLanes; ++k) {
      VUMA& record = *aItems[k].pRecord;
      int iVec = VectorIndex(record.chClass);
      if (iVec < 0) {
        *pErr_ << "DotProd: Unknown Class\n";
        record.fMeasure[0] = 0.0f;
        continue;
      }
      if (aItems[k].iVariant != 0) ++iVec;
      apRecord[n] = &record;
      apv[n] = &(*apv_)[static_cast<std::size_t>(iVec)];
      apfMeasure[n] = record.fMeasure.data();
      apdW[n] = aadWeights_[static_cast<std::size_t>(iVec)].data();
      ++n;
    }
    std::array<float, kDotProdLanes> afSum{};
    static_assert(kDotProdLanes == 4, "one case per lane count");
    switch (n) {
      case 4: LaneSums<4>(apfMeasure, apdW, afSum); break;
      case 3: LaneSums<3>(apfMeasure, apdW, afSum); break;
      case 2: LaneSums<2>(apfMeasure, apdW, afSum); break;
      case 1: LaneSums<1>(apfMeasure, apdW, afSum); break;
      default: break;
    }
    for (std::size_t j = 0; j < n; ++j) {
      const ParamVector& pv = *apv[j];
      const float fScore = Clamp(static_cast<float>(
          (static_cast<long double>(afSum[j]) + pv.fOffset) / static_cast<long double>(pv.fScale)));
      apRecord[j]->fMeasure[0] = fScore;
    }
  }
}
