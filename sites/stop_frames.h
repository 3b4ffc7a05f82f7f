// Nearest stop codon in each of three frames, forward or backward, and the
// two site checks the first-exon measures use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class HASH;
class SIGNAL;

struct StopFrames {
  std::array<int32_t, 6> al{};  // 0-2 forward, 3-5 backward
};

// Direction 'F' scans s ... hi-1 and returns the largest of entries 0-2;
// any other scans s-1 down to lo and returns the smallest of entries 3-5.
// Never reads outside svSeq.
int16_t FindStops(std::string_view svSeq, int32_t s, int32_t lo, int32_t hi,
                  StopFrames& sf, char chDir);
int16_t Mod3(int32_t x);

// The stop codons of one text, found once, for the many scans a pass makes
// over the whole of it: each scan becomes three look-ups instead of a walk
// as long as the longest open frame (thousands of bases upstream of many
// candidates).
class StopTable {
 public:
  explicit StopTable(std::string_view svSeq);
  // Exactly FindStops(svSeq, s, lo, hi, sf, chDir); a start outside
  // 0 ... size is scanned as such. The text must outlive the table.
  int16_t Find(int32_t s, int32_t lo, int32_t hi, StopFrames& sf, char chDir) const;
  // One frame of Find, for a caller that reads one: entry 0 of the forward
  // scan from s (the first stop codon x >= s, x = s (mod 3), that ends before
  // min(hi, size), else hi) and entry 3 of the backward scan from s (the
  // last x <= s - 3, x = s (mod 3), x >= lo, else lo).
  int32_t NextInFrame(int32_t s, int32_t hi) const;
  int32_t PrevInFrame(int32_t s, int32_t lo) const;

 private:
  bool InText(int32_t s) const { return s >= 0 && s <= static_cast<int32_t>(svSeq_.size()); }
  // The first stop codon x >= p with x = p (mod 3) and x + 3 <= lEnd, or -1.
  int32_t NextStop(int32_t p, int32_t lEnd) const;
  // The last stop codon x <= y with x = y (mod 3) and x >= lFirst >= 0, or -1.
  int32_t PrevStop(int32_t y, int32_t lFirst) const;

  std::string_view svSeq_;
  // The stop codons x = r (mod 3) among the bases 64 w ... 64 w + 63, and
  // the nearest ones of the class outside them, to step over open frames
  // (thousands of bases in genes) in one look-up. About 3 bits a base: the
  // table of a window stays near the core, where a table of positions (8
  // bytes a base) missed the cache on most look-ups.
  struct ClassWord {
    uint64_t uStops = 0;   // bit b: a stop codon at 64 w + b
    int32_t lNextFrom = 0; // the first at or after 64 w, or the text size
    int32_t lLastBefore = -1;  // the last before 64 w, or -1
  };
  // Entry 3 w + r; one word past the text, for the step over the last.
  std::vector<ClassWord> acw_;
};

// Highest ATG site in lo ... hi scoring above fThreshold, or 0. The scores
// are stored nowhere, so both checks compare them unrounded.
int32_t CheckUpstreamAtg(HASH& hashAtg, const SIGNAL& sigAtg, std::string_view svSeq,
                         float fThreshold, int16_t lo, int16_t hi);
// 1 when an AG site in lo ... hi-2 scores above fThreshold.
int16_t CheckAcceptor(HASH& hashAg, const SIGNAL& sigAcceptor, std::string_view svSeq,
                      float fThreshold, int16_t lo, int16_t hi);
