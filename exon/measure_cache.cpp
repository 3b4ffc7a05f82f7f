// Binding of the composition cache to a strand text and its hexamer sums.
#include "exon/measure_cache.h"

#include <algorithm>
#include <string_view>

bool MeasureCache::Serves(const ExonContext& ctx) {
  if (!pText_) {
    pText_ = &ctx.pchSeq;
    pchData_ = ctx.pchSeq.data();
    nText_ = ctx.pchSeq.size();
    pHexamer_ = &ctx.hexamer;
    pComposition_ = &ctx.composition;
  }
  return pText_ == &ctx.pchSeq && pchData_ == ctx.pchSeq.data() &&
         nText_ == ctx.pchSeq.size() && pHexamer_ == &ctx.hexamer &&
         pComposition_ == &ctx.composition;
}

void MeasureCache::Clear() { *this = MeasureCache{}; }

void MeasureCache::BuildHexamerSums(const HexamerTable& hexamer) {
  const std::string_view sv = *pText_;
  const std::size_t n = nText_;
  alHexSum_.assign(n + 3, 0);
  alHexCount_.assign(n + 3, 0);
  for (std::size_t p = 0; p < n; ++p) {
    int32_t lScore = 0, lCount = 0;
    if (p + 6 <= n) {
      // The measure of the single hexamer at p: its score / 256 exactly, or
      // -1 when it holds a non-base.
      const double d = HexamerMeasure(hexamer, 6, sv.substr(p, 6), 3);
      if (d >= 0.0) {
        lScore = static_cast<int32_t>(d * 256.0);
        lCount = 1;
      }
    }
    alHexSum_[p + 3] = alHexSum_[p] + lScore;
    alHexCount_[p + 3] = alHexCount_[p] + lCount;
  }
}

double MeasureCache::Hexamer(const HexamerTable& hexamer, int32_t lFrom, int32_t n) {
  if (n < 6 || lFrom < 0 || static_cast<std::size_t>(lFrom) + static_cast<std::size_t>(n) > nText_)
    return HexamerMeasure(hexamer, n, std::string_view(*pText_).substr(
                                          std::min<std::size_t>(static_cast<std::size_t>(std::max(lFrom, 0)), nText_)),
                          3);
  if (alHexSum_.empty()) {
    if (cHexDirect_ < kHexDirectMax) {
      ++cHexDirect_;
      return HexamerMeasure(hexamer, n, std::string_view(*pText_).substr(static_cast<std::size_t>(lFrom)), 3);
    }
    BuildHexamerSums(hexamer);
  }
  // Hexamers at lFrom, lFrom + 3, ... up to the last that ends in the window.
  const std::size_t iFirst = static_cast<std::size_t>(lFrom);
  const std::size_t iLast = iFirst + static_cast<std::size_t>((n - 6) / 3) * 3;
  const int32_t lCount = alHexCount_[iLast + 3] - alHexCount_[iFirst];
  if (lCount <= 0) return -1.0;
  const int32_t lSum = alHexSum_[iLast + 3] - alHexSum_[iFirst];
  return static_cast<double>(lSum) / (256.0 * lCount);
}

void MeasureCache::Stops(int32_t s, char chDir, StopFrames& sf) {
  const int32_t N = static_cast<int32_t>(nText_);
  if (s < 0 || s > N) {
    FindStops(*pText_, s, 0, N, sf, chDir);
    return;
  }
  const bool bForward = chDir == 'F';
  std::vector<std::array<int32_t, 3>>& aal = bForward ? aalStopF_ : aalStopR_;
  std::vector<uint8_t>& ab = bForward ? abStopF_ : abStopR_;
  const std::size_t iBase = bForward ? 0 : 3;
  if (aal.empty()) {
    aal.assign(nText_ + 1, {});
    ab.assign(nText_ + 1, 0);
  }
  const std::size_t i = static_cast<std::size_t>(s);
  if (!ab[i]) {
    FindStops(*pText_, s, 0, N, sf, chDir);
    for (std::size_t k = 0; k < 3; ++k) aal[i][k] = sf.al[iBase + k];
    ab[i] = 1;
    return;
  }
  for (std::size_t k = 0; k < 3; ++k) sf.al[iBase + k] = aal[i][k];
}
