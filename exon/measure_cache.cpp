// Binding of the composition cache to a strand text and its hexamer sums.
#include "exon/measure_cache.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/basics.h"

// Ties the cache to one text and its models, and answers hexamer and stop queries from tables
// built on demand. Serves() calls Bind() while no text is held, and the readers rely on the text
// recorded there, so they must come after it. Hexamer() measures its first windows directly, then
// has BuildHexamerSums() prepare running sums and subtracts two entries.
void MeasureCache::Bind(const ExonContext& ctx) {
  pText_ = &ctx.pchSeq;
  pchData_ = ctx.pchSeq.data();
  nText_ = ctx.pchSeq.size();
  pHexamer_ = &ctx.hexamer;
  pComposition_ = &ctx.composition;
}

void MeasureCache::Clear() { *this = MeasureCache{}; }

void MeasureCache::BuildHexamerSums(const HexamerTable& hexamer) {
  const std::string_view sv = *pText_;
  const std::size_t n = nText_;
  aHexSum_.assign(n + 3, HexSum{});
  // Positions p > n - 6 hold no whole hexamer.
  ForEachHexamer(hexamer, sv, [&](std::size_t p, int iByte) {
    const int32_t lWhole = iByte >= 0 ? 1 : 0;
    // Each entry extends the one three bases back, so the frames form three separate chains and
    // starts must come in rising order.
    aHexSum_[p + 3] = {aHexSum_[p].lSum + iByte * lWhole, aHexSum_[p].lCount + lWhole};
  });
  for (std::size_t p = n >= 5 ? n - 5 : 0; p < n; ++p) aHexSum_[p + 3] = aHexSum_[p];
}

double MeasureCache::Hexamer(const HexamerTable& hexamer, int32_t lFrom, int32_t n) {
  if (n < 6 || lFrom < 0 || static_cast<std::size_t>(lFrom) + static_cast<std::size_t>(n) > nText_)
    return HexamerMeasure(hexamer, n, std::string_view(*pText_).substr(
                                          std::min<std::size_t>(static_cast<std::size_t>(std::max(lFrom, 0)), nText_)),
                          3);
  if (aHexSum_.empty()) {
    // With 300 bases of text, five 54-base windows go direct (270 bases); a sixth would make 324,
    // so the sums are built.
    if (cHexDirect_ < kHexDirectMax && nHexDirectBases_ + static_cast<std::size_t>(n) <= nText_) {
      ++cHexDirect_;
      nHexDirectBases_ += static_cast<std::size_t>(n);
      return HexamerMeasure(hexamer, n, std::string_view(*pText_).substr(static_cast<std::size_t>(lFrom)), 3);
    }
    BuildHexamerSums(hexamer);
  }
  // Hexamers at lFrom, lFrom + 3, ... up to the last that ends in the window.
  const std::size_t iFirst = static_cast<std::size_t>(lFrom);
  const std::size_t iLast = iFirst + static_cast<std::size_t>((n - 6) / 3) * 3;
  const HexSum& hsFrom = aHexSum_[iFirst];
  const HexSum& hsTo = aHexSum_[iLast + 3];
  const int32_t lCount = hsTo.lCount - hsFrom.lCount;
  // No readable hexamer in the window: VUMA::Measure replaces -1 with the default of the class.
  if (lCount <= 0) return -1.0;
  const int32_t lSum = hsTo.lSum - hsFrom.lSum;
  return static_cast<double>(lSum) / (256.0 * lCount);
}

int16_t MeasureCache::Stops(int32_t s, int32_t lo, int32_t hi, char chDir, StopFrames& sf) {
  return Table().Find(s, lo, hi, sf, chDir);
}

int32_t MeasureCache::StopBefore(int32_t s, int32_t lo) {
  StopBeforeMemo& m = aStopBefore_[static_cast<std::size_t>(Mod3(s))];
  if (!m.bHave || m.s != s || m.lo != lo) m = {true, s, lo, Table().PrevInFrame(s, lo)};
  return m.lStop;
}
