// Stop-codon frame scanner and the upstream start-codon and acceptor checks.
#include "sites/stop_frames.h"

#include <algorithm>
#include <array>
#include <bit>

#include "config/signal.h"
#include "sites/code_step.h"
#include "sites/hash.h"
#include "sites/letter_masks.h"

namespace {

// n and - end a codon.
constexpr std::array<CodeStep, 256> kCodonStep = MakeCodeSteps("n-");

inline unsigned NextCode(unsigned uCode, char ch) {
  const CodeStep cs = kCodonStep[static_cast<unsigned char>(ch)];
  return ((uCode << 2) + cs.uAdd) & cs.uKeep;
}

int16_t To16(int32_t l) { return static_cast<int16_t>(std::clamp<int32_t>(l, -32768, 32767)); }

}  // namespace

int16_t Mod3(int32_t x) { return static_cast<int16_t>(((x % 3) + 3) % 3); }

// Positions outside the text are absent: they cannot be part of a stop codon,
// so the scan reads only the part of its range that lies in the text (a code
// restarted at 0 is what absent positions would have left in it). Entries
// without a stop still default to the bound of the range.
int16_t FindStops(std::string_view svSeq, int32_t s, int32_t lo, int32_t hi, StopFrames& sf,
                  char chDir) {
  const int32_t lLen = static_cast<int32_t>(svSeq.size());
  unsigned uCode = 0;
  if (chDir == 'F') {
    sf.al[0] = sf.al[1] = sf.al[2] = -1;
    int32_t lStop = std::min(hi, lLen);
    int iSet = 0;
    // Forward code after x, x+1, x+2: 16 b(x) + 4 b(x+1) + b(x+2); taa 53, tag 54, tga 57.
    for (int32_t i = std::max<int32_t>(s, 0); i < lStop && iSet < 3;) {
      uCode = NextCode(uCode, svSeq[static_cast<std::size_t>(i)]);
      ++i;
      if (uCode == 53 || uCode == 54 || uCode == 57) {
        int32_t& lEntry = sf.al[static_cast<std::size_t>(Mod3(i - s))];
        if (lEntry == -1) {
          lEntry = i - 3;
          ++iSet;
        }
      }
    }
    for (int k = 0; k < 3; ++k)
      if (sf.al[k] == -1) sf.al[k] = hi;
    return To16(std::max({sf.al[0], sf.al[1], sf.al[2]}));
  }
  sf.al[3] = sf.al[4] = sf.al[5] = -1;
  int iSet = 0;
  // Backward code after x+2, x+1, x: 16 b(x+2) + 4 b(x+1) + b(x); taa 23, tga 27, tag 39.
  for (int32_t i = std::min(s - 1, lLen - 1); i >= lo && i >= 0 && iSet < 3;) {
    uCode = NextCode(uCode, svSeq[static_cast<std::size_t>(i)]);
    --i;
    if (uCode == 23 || uCode == 27 || uCode == 39) {
      int32_t lX = i + 1;
      int32_t& lEntry = sf.al[static_cast<std::size_t>(3 + Mod3(lX - s))];
      if (lEntry == -1) {
        lEntry = lX;
        ++iSet;
      }
    }
  }
  for (int k = 3; k < 6; ++k)
    if (sf.al[k] == -1) sf.al[k] = lo;
  return To16(std::min({sf.al[3], sf.al[4], sf.al[5]}));
}

// A scan finds the stop codons whose three bases it reads: forward from s up
// to the end, those at x >= s with x + 3 <= size; backward from s, those at
// x <= s - 3 (and x >= 0). Those are the t of taa, tag and tga as written
// (a code of three bases holds no other letters and none past the text),
// found 64 at a time from the letter masks.
StopTable::StopTable(std::string_view svSeq) : svSeq_(svSeq) {
  // Bits 0, 3, ..., 63.
  constexpr uint64_t kEveryThird = 0x9249249249249249ull;
  const std::size_t n = svSeq.size();
  const std::size_t cWords = (n + 63) / 64;
  acw_.assign(3 * (cWords + 1), ClassWord{});
  LetterMasks m = MasksOf(svSeq, n, 0);
  for (std::size_t w = 0; w < cWords; ++w) {
    const LetterMasks mNext = MasksOf(svSeq, n, w + 1);
    const uint64_t uA1 = After(m.uA, mNext.uA, 1), uA2 = After(m.uA, mNext.uA, 2);
    const uint64_t uG1 = After(m.uG, mNext.uG, 1), uG2 = After(m.uG, mNext.uG, 2);
    const uint64_t uStops = m.uT & ((uA1 & (uA2 | uG2)) | (uG1 & uA2));
    // Bit b is position 64 w + b = w + b (mod 3).
    const std::size_t wMod = w % 3;
    for (std::size_t r = 0; r < 3; ++r)
      acw_[3 * w + r].uStops = uStops & (kEveryThird << ((r + 3 - wMod) % 3));
    m = mNext;
  }
  for (std::size_t r = 0; r < 3; ++r) {
    acw_[3 * cWords + r].lNextFrom = static_cast<int32_t>(n);
    for (std::size_t w = cWords; w-- > 0;) {
      const uint64_t u = acw_[3 * w + r].uStops;
      acw_[3 * w + r].lNextFrom = u != 0 ? static_cast<int32_t>(64 * w) + std::countr_zero(u)
                                         : acw_[3 * (w + 1) + r].lNextFrom;
    }
    for (std::size_t w = 1; w <= cWords; ++w) {
      const uint64_t u = acw_[3 * (w - 1) + r].uStops;
      acw_[3 * w + r].lLastBefore = u != 0
                                        ? static_cast<int32_t>(64 * w) - 1 - std::countl_zero(u)
                                        : acw_[3 * (w - 1) + r].lLastBefore;
    }
  }
}

namespace {

// Both answers are read and one kept by a mask, not a branch: whether the
// stop lies in the first word is a coin toss no predictor learns (as a
// branch it cost more than the cache miss of a table of positions).
int32_t Pick(bool b, int32_t lIf, int32_t lElse) {
  const auto uMask = static_cast<uint32_t>(-static_cast<int32_t>(b));
  return static_cast<int32_t>((static_cast<uint32_t>(lIf) & uMask) |
                              (static_cast<uint32_t>(lElse) & ~uMask));
}

// Or'ed into a word before counting its zeros, so that the count has no
// case of an empty word (a branch without a bit-count instruction) and
// changes nothing where the word holds a stop.
constexpr uint64_t kHighBit = uint64_t{1} << 63;

}  // namespace

int32_t StopTable::NextStop(int32_t p, int32_t lEnd) const {
  if (p + 3 > lEnd) return -1;
  const auto uP = static_cast<uint32_t>(p);
  const std::size_t i = 3 * (uP / 64) + uP % 3;
  const uint64_t u = acw_[i].uStops & (~uint64_t{0} << (uP % 64));
  const int32_t lIn = static_cast<int32_t>(uP / 64 * 64) + std::countr_zero(u | kHighBit);
  const int32_t x = Pick(u != 0, lIn, acw_[i + 3].lNextFrom);
  return x + 3 <= lEnd ? x : -1;
}

int32_t StopTable::PrevStop(int32_t y, int32_t lFirst) const {
  if (y < lFirst) return -1;
  const auto uY = static_cast<uint32_t>(y);
  const ClassWord& cw = acw_[3 * (uY / 64) + uY % 3];
  const uint64_t u = cw.uStops & (~uint64_t{0} >> (63 - uY % 64));
  const int32_t lIn = static_cast<int32_t>(uY / 64 * 64) + 63 - std::countl_zero(u | 1);
  const int32_t x = Pick(u != 0, lIn, cw.lLastBefore);
  return x >= lFirst ? x : -1;
}

// A start outside the text reads few bases or none: the scan itself.
int32_t StopTable::NextInFrame(int32_t s, int32_t hi) const {
  if (!InText(s)) {
    StopFrames sf;
    FindStops(svSeq_, s, 0, hi, sf, 'F');
    return sf.al[0];
  }
  const int32_t x = NextStop(s, std::min(hi, static_cast<int32_t>(svSeq_.size())));
  return x >= 0 ? x : hi;
}

int32_t StopTable::PrevInFrame(int32_t s, int32_t lo) const {
  if (!InText(s)) {
    StopFrames sf;
    FindStops(svSeq_, s, lo, 0, sf, 'R');
    return sf.al[3];
  }
  const int32_t x = PrevStop(s - 3, std::max(lo, 0));
  return x >= 0 ? x : lo;
}

int16_t StopTable::Find(int32_t s, int32_t lo, int32_t hi, StopFrames& sf, char chDir) const {
  if (!InText(s)) return FindStops(svSeq_, s, lo, hi, sf, chDir);
  if (chDir == 'F') {
    // Frame k: the frame of s + k from s + k on.
    for (std::size_t k = 0; k < 3; ++k) sf.al[k] = NextInFrame(s + static_cast<int32_t>(k), hi);
    return To16(std::max({sf.al[0], sf.al[1], sf.al[2]}));
  }
  // Frame k: the stops at or before s - 3, s - 5, s - 4 (k = 0, 1, 2), those
  // that end before s in the classes of s, s + 1 = s - 2, s + 2 = s - 1.
  sf.al[3] = PrevInFrame(s, lo);
  sf.al[4] = PrevInFrame(s - 2, lo);
  sf.al[5] = PrevInFrame(s - 1, lo);
  return To16(std::min({sf.al[3], sf.al[4], sf.al[5]}));
}

int32_t CheckUpstreamAtg(HASH& hashAtg, const SIGNAL& sigAtg, std::string_view svSeq,
                         float fThreshold, int16_t lo, int16_t hi) {
  int32_t lBest = 0;
  hashAtg.First(lo, hi);
  for (int16_t p = hashAtg.Next(); p != 0; p = hashAtg.Next())
    if (sigAtg.Score(svSeq, p) > fThreshold) lBest = p;
  return lBest;
}

int16_t CheckAcceptor(HASH& hashAg, const SIGNAL& sigAcceptor, std::string_view svSeq,
                      float fThreshold, int16_t lo, int16_t hi) {
  hashAg.First(lo, To16(static_cast<int32_t>(hi) - 2));
  for (int16_t p = hashAg.Next(); p != 0; p = hashAg.Next())
    if (sigAcceptor.Score(svSeq, p) > fThreshold) return 1;
  return 0;
}
