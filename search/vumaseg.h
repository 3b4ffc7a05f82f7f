// Candidate sets: a growable array of VUMA records with a search range, and
// every operation on a whole set (search, grouping, selection, output,
// matching against the annotation).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string_view>
#include <vector>

#include "exon/vuma.h"
#include "sites/stop_frames.h"

struct ExonContext;
class FeatureMerge;
struct MatchStats;
struct BaseCounts;

// The lStart values (from 1, on the strand's text) of the candidates asked
// for, and the site walks that give them: a start codon at text index a
// gives lStart a + 1, an acceptor a + 3 (lShift).
struct StartBounds {
  int32_t lFrom = std::numeric_limits<int32_t>::min();
  int32_t lTo = std::numeric_limits<int32_t>::max();
  bool Holds(int64_t lStart) const { return lStart >= lFrom && lStart <= lTo; }
  // The walk's ends within the text's lo ... hi, as 16-bit site positions.
  int16_t SitesFrom(int32_t lo, int32_t lShift) const {
    return Clamp16(std::max<int64_t>(lo, int64_t{lFrom} - lShift));
  }
  int16_t SitesTo(int32_t hi, int32_t lShift) const {
    return Clamp16(std::min<int64_t>(hi, int64_t{lTo} - lShift));
  }

 private:
  static int16_t Clamp16(int64_t l) {
    return static_cast<int16_t>(std::clamp<int64_t>(l, INT16_MIN, INT16_MAX));
  }
};

// The most candidates a search scores together.
inline constexpr int16_t kScoreBatchMax = 4;

struct SearchOptions {
  int16_t bFirstOnly = 0;
  int16_t bInternalOnly = 0;
  int16_t bTerminalOnly = 0;
  // Only candidates whose lStart lies in these bounds: start codons and
  // acceptors that give none are not searched.
  StartBounds starts;
  // Measured candidates scored this many at a time (1: each at once); the
  // set is the same whatever the number.
  int16_t iScoreBatch = kScoreBatchMax;
  bool Partial() const { return bFirstOnly || bInternalOnly || bTerminalOnly; }
};

// Forward-strand position of the record's first base.
int32_t PositionKey(const VUMA& r, int32_t N);

class VUMASEG {
 public:
  int32_t lFrom = 0;
  int32_t lTo = 0;
  int16_t iCount = 0;
  int16_t iSize = 0;
  std::vector<VUMA> Vuma;  // size() == iSize
  std::ostream* pErr = nullptr;  // where allocation failures are reported

  void Alloc(int16_t n);  // n fresh records, in the storage held where it suffices
  void ReAlloc();  // +300, keeping the records in use and the one being built
  void Clear();
  void Release();
  void Copy(const VUMASEG& src);
  void Append(const VUMASEG& src);
  void Sort(int16_t iMode, int32_t N);  // 0 position order, 1 class order

  // Candidate search of one strand ('F' or 'R') over lFrom ... lTo.
  void Search(ExonContext& ctx, StopFrames& sfSearch, const SearchOptions& opt,
              char chStrand);
  int16_t Group(int16_t iMode);
  int16_t BestOfGroup(int16_t n, int16_t q, VUMASEG& dest, const Locus& locus,
                      std::ostream& out);
  void GeneFilter(VUMASEG& dest) const;

  void TranslateAll(std::string_view svSeq);
  void WriteMeasures(int16_t bMeasure, std::string_view svName, std::ostream& os) const;
  void WriteTranslations(std::string_view svSeq, int32_t N, std::ostream& os) const;
  // The FEATURES block; merges the input's lines unless bBrief; releases the
  // translations afterwards.
  void WriteFeatureBlock(const Locus& locus, std::string_view svPrefix, int16_t bBrief,
                         FeatureMerge& merge, std::ostream& out);

  // Exon-level and base-level agreement with the CDS table (accuracy/).
  void Match(const Locus& locus, MatchStats& ms) const;
  void CalcOlap(const Locus& locus, BaseCounts& counts, std::ostream& err) const;
};

// The CDS known exons measured and scored as candidates; with bMeasure their
// measures lines go to osStat.
void BuildKnownSet(VUMASEG& segKnown, ExonContext& ctx, int16_t bMeasure,
                   std::ostream& osStat);
