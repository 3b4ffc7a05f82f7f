// Site indexes: filling them from the text, growing and trimming the array,
// and the windowed walk.
#include "sites/hash.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <ostream>

#include "common/basics.h"
#include "sites/letter_masks.h"

namespace {

constexpr int32_t kPosMax = 32767;  // positions and capacities are 16-bit

int16_t CapTo16(int32_t l) { return static_cast<int16_t>(std::clamp<int32_t>(l, 0, kPosMax)); }

[[noreturn]] void AllocFailed(std::ostream* pErr, const char* pchText) {
  if (pErr) *pErr << pchText;
  throw Fatal{255};
}

}  // namespace

void HASH::Mem(int32_t n) {
  try {
    std::vector<int16_t> iNew(static_cast<std::size_t>(CapTo16(n)));
    iPos.swap(iNew);
  } catch (const std::bad_alloc&) {
    AllocFailed(pErr, "Could not allocate iPos in HASH::Mem.\n");
  }
  iSize = CapTo16(n);
  iCount = iCur = iLo = iHi = 0;
  bFirst = 0;
  aswRank.clear();
}

void HASH::ReAlloc(int16_t iAdd) {
  int32_t lNewSize = (iAdd == 0) ? iCount : static_cast<int32_t>(iSize) + iAdd;
  lNewSize = std::max<int32_t>(CapTo16(lNewSize), iCount);
  try {
    std::vector<int16_t> iTmp(static_cast<std::size_t>(lNewSize));
    std::copy_n(iPos.begin(), iCount, iTmp.begin());
    iPos.swap(iTmp);
  } catch (const std::bad_alloc&) {
    AllocFailed(pErr, "Could not allocate iTmp in HASH::ReAlloc.\n");
  }
  iSize = static_cast<int16_t>(lNewSize);
}

void HASH::Add(int16_t p) {
  if (iCount >= iSize) ReAlloc(100);
  // Only reachable with more than 32767 sites, which no capped text holds.
  if (iCount >= iSize) return;
  iPos[static_cast<std::size_t>(iCount)] = p;
  ++iCount;
}

void HASH::Free() {
  std::vector<int16_t>().swap(iPos);
  std::vector<SiteWord>().swap(aswRank);
  iCount = iSize = 0;
  iCur = iLo = iHi = 0;
  bFirst = 0;
}

int16_t HASH::First(int16_t lo, int16_t hi) {
  iLo = lo;
  iHi = hi;
  bFirst = 1;
  if (lo < 0 || hi > lSeqCap) {
    iCur = iCount;
    return 0;
  }
  iCur = StartOf(lo);
  if (iCur < iCount && iPos[static_cast<std::size_t>(iCur)] <= hi)
    return iPos[static_cast<std::size_t>(iCur)];
  return 0;
}

int16_t HASH::StartOf(int16_t lo) const {
  if (aswRank.empty() || iRanked != iCount) {
    auto itEnd = iPos.begin() + iCount;
    return static_cast<int16_t>(std::lower_bound(iPos.begin(), itEnd, lo) - iPos.begin());
  }
  // Every site lies in the words made, so a start past them is the end.
  const auto w = static_cast<std::size_t>(lo / 64);
  if (w >= aswRank.size()) return iCount;
  const SiteWord& sw = aswRank[w];
  const uint64_t uBelow = (uint64_t{1} << (lo % 64)) - 1;
  return static_cast<int16_t>(sw.iBefore + std::popcount(sw.uSites & uBelow));
}

int16_t HASH::Next() {
  if (bFirst) {
    bFirst = 0;
    if (iCur < iCount && iPos[static_cast<std::size_t>(iCur)] == 0) ++iCur;
  } else if (iCur < iCount) {
    // Stays at iCount once the walk is over, so repeated calls cannot wrap.
    ++iCur;
  }
  if (iCur >= iCount) return 0;
  int16_t p = iPos[static_cast<std::size_t>(iCur)];
  if (p > iHi) return 0;
  return p;
}

void HASH::Save() {
  iSaveCur = iCur;
  iSaveLo = iLo;
  iSaveHi = iHi;
  bSaveFirst = bFirst;
}

void HASH::Restore() {
  iCur = iSaveCur;
  iLo = iSaveLo;
  iHi = iSaveHi;
  bFirst = bSaveFirst;
}

namespace {

// The sites of word b, ranked when the index was empty before the pass.
void AddSites(uint64_t u, std::size_t b, bool bRank, HASH& hash) {
  if (bRank) hash.aswRank[b] = {u, hash.iCount};
  const auto lBase = static_cast<int32_t>(64 * b);
  for (; u != 0; u &= u - 1) hash.Add(static_cast<int16_t>(lBase + std::countr_zero(u)));
}

// Sizes the ranks of an empty index to cWords; leaves an index with
// positions already in it unranked (its start is searched for).
bool StartRanks(HASH& hash, std::size_t cWords) {
  hash.aswRank.clear();
  if (hash.iCount != 0) return false;
  hash.aswRank.resize(cWords);
  return true;
}

}  // namespace

void FillSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg, std::string_view svSeq,
                     int32_t n) {
  int32_t lCap = std::clamp<int32_t>(n, 0, kPosMax);
  hashAtg.lSeqCap = hashGt.lSeqCap = hashAg.lSeqCap = lCap;
  const auto lScan = static_cast<std::size_t>(std::min<int32_t>(lCap, static_cast<int32_t>(svSeq.size())));
  const std::size_t cWords = (lScan + 63) / 64;
  const bool bRankAtg = StartRanks(hashAtg, cWords);
  const bool bRankGt = StartRanks(hashGt, cWords);
  const bool bRankAg = StartRanks(hashAg, cWords);
  LetterMasks m = MasksOf(svSeq, lScan, 0);
  for (std::size_t b = 0; b < cWords; ++b) {
    const LetterMasks mNext = MasksOf(svSeq, lScan, b + 1);
    // The letters one and two after each position.
    const uint64_t uT1 = After(m.uT, mNext.uT, 1);
    const uint64_t uG1 = After(m.uG, mNext.uG, 1);
    const uint64_t uG2 = After(m.uG, mNext.uG, 2);
    AddSites(m.uA & uT1 & uG2, b, bRankAtg, hashAtg);
    AddSites(m.uG & uT1, b, bRankGt, hashGt);
    AddSites(m.uA & uG1, b, bRankAg, hashAg);
    m = mNext;
  }
  hashAtg.iRanked = hashAtg.iCount;
  hashGt.iRanked = hashGt.iCount;
  hashAg.iRanked = hashAg.iCount;
}

void BuildSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg, std::string_view svSeq,
                      int32_t lSeqLen) {
  int32_t lSeqCap = std::clamp<int32_t>(lSeqLen, 0, kPosMax);
  hashAtg.Mem(static_cast<int32_t>(lSeqCap * 0.016));
  hashAg.Mem(static_cast<int32_t>(lSeqCap * 0.063));
  hashGt.Mem(static_cast<int32_t>(lSeqCap * 0.063));
  FillSiteIndexes(hashAtg, hashGt, hashAg, svSeq, lSeqCap);
  hashAtg.ReAlloc(0);
  hashGt.ReAlloc(0);
  hashAg.ReAlloc(0);
}

void BuildSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg, std::string_view svSeq,
                      int32_t lSeqLen, std::ostream& err) {
  hashAtg.pErr = hashGt.pErr = hashAg.pErr = &err;
  BuildSiteIndexes(hashAtg, hashGt, hashAg, svSeq, lSeqLen);
}
