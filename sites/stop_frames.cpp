// Stop-codon frame scanner and the upstream start-codon and acceptor checks.
#include "sites/stop_frames.h"

#include <algorithm>

#include "config/signal.h"
#include "sites/hash.h"

namespace {

// Base values of the rolling codon code; -1 clears it ('n', '-'). Letters
// that are not a, c, g, t count as c, which no stop codon contains.
int BaseValue(char ch) {
  switch (ch) {
    case 'a': return 1;
    case 'g': return 2;
    case 't': return 3;
    case 'n':
    case '-': return -1;
    default: return 0;
  }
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
      int v = BaseValue(svSeq[static_cast<std::size_t>(i)]);
      ++i;
      uCode = (v < 0) ? 0u : (((uCode << 2) + static_cast<unsigned>(v)) & 0x3f);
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
    int v = BaseValue(svSeq[static_cast<std::size_t>(i)]);
    --i;
    uCode = (v < 0) ? 0u : (((uCode << 2) + static_cast<unsigned>(v)) & 0x3f);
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
