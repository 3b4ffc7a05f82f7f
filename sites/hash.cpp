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

// A site is its letters as written (an n, a c or any other letter in it
// breaks it alike), so the scan compares letters: eight at a time in a
// word, a bit per position in a mask of 64, and a site per set bit of the
// masks' combination. Sites every few bases at places no branch predictor
// learns cost a misprediction each in a letter-by-letter loop.
constexpr uint64_t kLowBits = 0x7f7f7f7f7f7f7f7full;

// Bit k: byte k of w (the k-th letter of the word) is ch.
unsigned BytesEqual(uint64_t w, unsigned char ch) {
  const uint64_t x = w ^ (0x0101010101010101ull * ch);
  // The high bit of each byte that is 0, exactly (no borrow between bytes).
  const uint64_t y = ~(((x & kLowBits) + kLowBits) | x | kLowBits);
  // Byte k's high bit to bit 56 + k: the products land on distinct bits.
  return static_cast<unsigned>(((y >> 7) * 0x0102040810204080ull) >> 56);
}

struct LetterMasks {
  uint64_t uA = 0, uG = 0, uT = 0;
};

// Bit k: letter 64 b + k of the first n is a, g, t. Words are read in
// memory order, so byte k is letter k on a little-endian machine; others
// test the letters one by one.
LetterMasks MasksOf(std::string_view svSeq, std::size_t n, std::size_t b) {
  LetterMasks m;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t i = 64 * b + 8 * k;
    if (i >= n) break;
    const std::size_t cLetters = std::min<std::size_t>(8, n - i);
    uint64_t uA = 0, uG = 0, uT = 0;
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t w = 0;  // letters past n read as 0, no site letter
      std::memcpy(&w, svSeq.data() + i, cLetters);
      uA = BytesEqual(w, 'a');
      uG = BytesEqual(w, 'g');
      uT = BytesEqual(w, 't');
    } else {
      for (std::size_t j = 0; j < cLetters; ++j) {
        const char ch = svSeq[i + j];
        uA |= uint64_t{ch == 'a'} << j;
        uG |= uint64_t{ch == 'g'} << j;
        uT |= uint64_t{ch == 't'} << j;
      }
    }
    m.uA |= uA << (8 * k);
    m.uG |= uG << (8 * k);
    m.uT |= uT << (8 * k);
  }
  return m;
}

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
    const uint64_t uT1 = (m.uT >> 1) | (mNext.uT << 63);
    const uint64_t uG1 = (m.uG >> 1) | (mNext.uG << 63);
    const uint64_t uG2 = (m.uG >> 2) | (mNext.uG << 62);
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
