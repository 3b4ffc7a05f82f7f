// Site indexes: sorted 16-bit positions of ATG, GT and AG with one windowed
// walk and a one-level save area.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

class HASH {
 public:
  std::vector<int16_t> iPos;  // size() == iSize; first iCount used
  int16_t iCount = 0;
  int16_t iSize = 0;
  int16_t iCur = 0, iLo = 0, iHi = 0;
  int16_t iSaveCur = 0, iSaveLo = 0, iSaveHi = 0;
  int16_t bFirst = 0, bSaveFirst = 0;
  int32_t lSeqCap = 0;  // windows reaching past this are refused
  std::ostream* pErr = nullptr;  // where allocation failures are reported

  // The sites by word of 64 positions, made by FillSiteIndexes on an empty
  // index: bit b of uSites is a site at 64 w + b, iBefore the sites before
  // 64 w. First finds its start from these in one look-up instead of a
  // search over iPos (a dozen unpredictable steps); 16 bytes per 64 bases.
  // They hold while the index holds the iRanked positions they were made
  // with (Add changes iCount; Mem and Free drop them).
  struct SiteWord {
    uint64_t uSites = 0;
    int16_t iBefore = 0;
  };
  std::vector<SiteWord> aswRank;
  int16_t iRanked = 0;

  void Mem(int32_t n);           // n positions; throws Fatal{255} on failure
  void ReAlloc(int16_t iAdd);    // 0 trims to iCount
  void Add(int16_t p);
  void Free();
  int16_t First(int16_t lo, int16_t hi);
  int16_t Next();
  void Save();
  void Restore();

 private:
  int16_t StartOf(int16_t lo) const;  // the first index whose position is >= lo
};

// One pass over the first n characters of svSeq appending every ATG, GT and
// AG site; sets lSeqCap of all three to min(n, 32767).
void FillSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg,
                     std::string_view svSeq, int32_t n);

// Sizes, fills and trims the three indexes for a locus as the locus loop does.
void BuildSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg,
                      std::string_view svSeq, int32_t lSeqLen);
// The same, with allocation failures reported on err (sets pErr of all three).
void BuildSiteIndexes(HASH& hashAtg, HASH& hashGt, HASH& hashAg,
                      std::string_view svSeq, int32_t lSeqLen, std::ostream& err);
