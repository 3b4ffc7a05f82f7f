// The analysis of one locus as values: the candidates and the prediction of
// each strand and, where the locus is annotated, its agreement with the
// annotation. Every program calls this; only the driver turns it into text.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "accuracy/match_stats.h"
#include "analysis/parameters.h"
#include "search/vumaseg.h"
#include "seqfile/locus.h"

struct AnalysisOptions {
  SearchOptions search;   // partial analyses (first, internal or terminal exons only)
  bool bReverse = false;  // the reverse complement too
  bool bKnown = false;    // measure the annotated coding exons, match the forward prediction
};

struct StrandAnalysis {
  char chStrand = 'F';  // 'F' the sequence as read, 'R' its reverse complement
  std::string pchSeq;   // this strand's text
  // The search's candidates, left in class order, grouped, each group best first.
  VUMASEG segCandidates;
  VUMASEG segFinal;  // the prediction, translated, in position order
};

// Exon-level matches and base-level agreement of the forward prediction.
struct LocusMatch {
  MatchStats ms;
  BaseCounts counts;
};

struct LocusAnalysis {
  StrandAnalysis forward;
  std::optional<StrandAnalysis> reverse;  // with bReverse
  VUMASEG segKnown;                        // with bKnown: the annotated exons, measured and scored
  std::optional<LocusMatch> match;         // with bKnown, when the locus has coding exons
};

// Analyses pchSeq, the text of locus. Messages of the analysis ("Error in
// determining type") go to out, failures to err (allocation: Fatal{255}).
LocusAnalysis AnalyseLocus(const Locus& locus, const std::string& pchSeq,
                           const Parameters& params, const AnalysisOptions& opt,
                           std::ostream& out, std::ostream& err);
