// Gene models on both strands of a record, and the candidate exons they are
// assembled from, in the record's own coordinates.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// A candidate coding exon as the gene assembler takes it.
struct ExonCandidate {
  char chStrand = '+';  // '+' the record as read, '-' its reverse complement
  // 'f' first (start codon to donor), 'i' internal (acceptor to donor),
  // 't' terminal (acceptor to stop codon), 's' single (start to stop codon).
  char chClass = 'i';
  int32_t lBegin = 0;  // 1-based position on the record's forward strand of the lowest base
  int32_t lEnd = 0;    // and of the highest base (lBegin <= lEnd)
  // As in a candidate record, counted on the exon's own strand: bases of the
  // codon split by the exon's 5' boundary that lie before it, and bases after
  // the last complete codon up to its 3' end.
  int16_t iStartPhase = 0;
  int16_t iEndPhase = 0;
  // The candidate's measures; entry 0 is the discriminant score.
  std::array<float, 16> afMeasure{};
  // Its 5' and 3' site scores (start codon or acceptor; donor) less the best
  // other site of the same kind within kSiteMarginSpan bases on its strand,
  // or less 0 when there is none: how clearly each site stands out. A stop
  // codon end has none: 0.
  float fStartMargin = 0.0f;
  float fEndMargin = 0.0f;
  // The hexamer log-odds of every hexamer in it, in all three frames, on its
  // strand: the sum of the table's bytes less 128, over 25,600 (so a
  // hundred bases of bytes 256 would make 1). Coding bases score high in
  // every frame, introns and intergenic bases low.
  float fCodingSum = 0.0f;
  // Its bases' log-odds under the coding model, read in its own frame on
  // its strand (CodingSums), in nats: 0 without a model.
  float fCodingLogOdds = 0.0f;
  // Its 5' site's (start codon or acceptor) and donor's log-odds under the
  // site models (SiteModel), in nats: 0 without models, and 0 for the end
  // of an exon that ends in a stop codon.
  float fStartSiteLogOdds = 0.0f;
  float fEndSiteLogOdds = 0.0f;
};
inline constexpr int32_t kSiteMarginSpan = 25;

// Where a search's candidates may begin on their own strand, as forward
// positions (from 1) of the searched text: a '+' candidate's lBegin and a
// '-' candidate's lEnd lie in lFrom ... lTo. A genome window owns only the
// candidates that begin well inside it, so it searches no start site (start
// codon or acceptor) that would give others. The default holds every start.
struct StartSpan {
  int32_t lFrom = std::numeric_limits<int32_t>::min();
  int32_t lTo = std::numeric_limits<int32_t>::max();
};
struct CandidateStarts {
  StartSpan plus, minus;
};

struct GeneExon {
  char chClass = 'i';  // as ExonCandidate
  int32_t lBegin = 0;  // forward-strand positions, lBegin <= lEnd
  int32_t lEnd = 0;
  // GFF3's phase: bases to skip from the exon's 5' end (on the gene's
  // strand) to the first base of a codon.
  int16_t iPhase = 0;
  double dScore = 0.0;       // the exon's score in the assembly
  double dConfidence = 0.0;  // estimated probability that the exon is real
};

struct GeneModel {
  char chStrand = '+';
  std::vector<GeneExon> vExons;  // in the gene's own 5' to 3' order
  double dScore = 0.0;           // the model's score in the assembly
  std::string strCds;            // joined coding bases on the gene's strand, stop codon included
  std::string strProtein;        // their translation, without the stop

  int32_t Begin() const { return vExons.empty() ? 0 : std::min(vExons.front().lBegin, vExons.back().lBegin); }
  int32_t End() const { return vExons.empty() ? 0 : std::max(vExons.front().lEnd, vExons.back().lEnd); }
};
