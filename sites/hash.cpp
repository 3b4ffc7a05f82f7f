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
  auto itEnd = iPos.begin() + iCount;
  iCur = static_cast<int16_t>(std::lower_bound(iPos.begin(), itEnd, lo) - iPos.begin());
  if (iCur < iCount && iPos[static_cast<std::size_t>(iCur)] <= hi)
    return iPos[static_cast<std::size_t>(iCur)];
  return 0;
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

void AddSites(uint64_t u, int32_t lBase, HASH& hash) {
  for (; u != 0; u &= u - 1) hash.Add(static_cast<int16_t>(lBase + std::countr_zero(u)));
}

}  // namespace

void FillSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg, std::string_view svSeq,
                     int32_t n) {
  int32_t lCap = std::clamp<int32_t>(n, 0, kPosMax);
  hashAtg.lSeqCap = hashGt.lSeqCap = hashAg.lSeqCap = lCap;
  const auto lScan = static_cast<std::size_t>(std::min<int32_t>(lCap, static_cast<int32_t>(svSeq.size())));
  LetterMasks m = MasksOf(svSeq, lScan, 0);
  for (std::size_t b = 0; 64 * b < lScan; ++b) {
    const LetterMasks mNext = MasksOf(svSeq, lScan, b + 1);
    // The letters one and two after each position.
    const uint64_t uT1 = After(m.uT, mNext.uT, 1);
    const uint64_t uG1 = After(m.uG, mNext.uG, 1);
    const uint64_t uG2 = After(m.uG, mNext.uG, 2);
    const auto lBase = static_cast<int32_t>(64 * b);
    AddSites(m.uA & uT1 & uG2, lBase, hashAtg);
    AddSites(m.uG & uT1, lBase, hashGt);
    AddSites(m.uA & uG1, lBase, hashAg);
    m = mNext;
  }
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
