// Stop-codon frame scanner and the upstream start-codon and acceptor checks.
#include "sites/stop_frames.h"

#include <algorithm>
#include <array>

#include "config/signal.h"
#include "sites/code_step.h"
#include "sites/hash.h"

namespace {

// n and - end a codon.
constexpr std::array<CodeStep, 256> kCodonStep = MakeCodeSteps("n-");

inline unsigned NextCode(unsigned uCode, char ch) {
  const CodeStep cs = kCodonStep[static_cast<unsigned char>(ch)];
  return ((uCode << 2) + cs.uAdd) & cs.uKeep;
}

// Codes of taa, tga, tag read backward (newest base lowest: 23, 27, 39), as
// bits of a word for the table's branch-free pick.
constexpr uint64_t kBackwardStops = (uint64_t{1} << 23) | (uint64_t{1} << 27) | (uint64_t{1} << 39);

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
// x <= s - 3 (and x >= 0). The table is built by one backward scan of the
// whole text, whose code on reading x is that of the codon at x, so it holds
// the same stop codons; branch-free, as the scan itself.
StopTable::StopTable(std::string_view svSeq) : svSeq_(svSeq) {
  const std::size_t n = svSeq.size();
  alNext_.assign(n + 3, static_cast<int32_t>(n));
  // The nearest stop at or after i in the class of i, for the classes of
  // i, i + 1, i + 2: the three last seen, oldest first.
  std::array<int32_t, 3> alLast = {static_cast<int32_t>(n), static_cast<int32_t>(n),
                                   static_cast<int32_t>(n)};
  unsigned uCode = 0;
  for (std::size_t i = n; i-- > 0;) {
    uCode = NextCode(uCode, svSeq[i]);
    // Fewer than three bases read leave the code below 16, so no stop.
    const int32_t lHere = ((kBackwardStops >> uCode) & 1) ? static_cast<int32_t>(i) : alLast[2];
    alLast = {lHere, alLast[0], alLast[1]};
    alNext_[i] = lHere;
  }
  alPrev_.assign(n, -1);
  for (std::size_t y = 0; y < n; ++y) {
    const int32_t lBelow = y >= 3 ? alPrev_[y - 3] : -1;
    alPrev_[y] = alNext_[y] == static_cast<int32_t>(y) ? static_cast<int32_t>(y) : lBelow;
  }
}

int16_t StopTable::Find(int32_t s, int32_t lo, int32_t hi, StopFrames& sf, char chDir) const {
  const int32_t lLen = static_cast<int32_t>(svSeq_.size());
  if (s < 0 || s > lLen) return FindStops(svSeq_, s, lo, hi, sf, chDir);
  if (chDir == 'F') {
    // Frame k: the first stop at or after s + k in the class of s + k, if
    // the scan reads all of it before min(hi, size).
    const int32_t lEnd = std::min(hi, lLen);
    for (std::size_t k = 0; k < 3; ++k) {
      const int32_t x = alNext_[static_cast<std::size_t>(s) + k];
      sf.al[k] = x + 3 <= lEnd ? x : hi;
    }
    return To16(std::max({sf.al[0], sf.al[1], sf.al[2]}));
  }
  // Frame k: the last stop at or before s - 3, s - 5, s - 4 (k = 0, 1, 2),
  // the nearest starts below s - 2 in the classes of s, s + 1, s + 2, if
  // it is not below lo.
  auto Prev = [&](int32_t y) {
    const int32_t x = y < 0 ? -1 : alPrev_[static_cast<std::size_t>(y)];
    return x >= 0 && x >= lo ? x : lo;
  };
  sf.al[3] = Prev(s - 3);
  sf.al[4] = Prev(s - 5);
  sf.al[5] = Prev(s - 4);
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
