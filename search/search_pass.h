// One strand's pass from sites to prediction, in two steps that the trainer
// also calls apart: the candidate search, then the selection.
#pragma once

#include <cstdint>
#include <ostream>

#include "search/vumaseg.h"

struct ExonContext;
struct Locus;

// Every candidate of one strand ('F' or 'R') that passes the tests of its
// class and the discriminant threshold, in search order, into found.
void SearchCandidates(ExonContext& ctx, StopFrames& sfSearch, const SearchOptions& opt,
                      char chStrand, VUMASEG& found);

// The sets a selection passes through, for callers that look inside it.
struct SelectionStages {
  VUMASEG segBestOfClass;  // best of each class group, then in position order and grouped
  VUMASEG segFiltered;     // after the gene filter (a copy of the above for a partial analysis)
};

// The prediction from the candidates in segWork: the best of each class-wise
// group, the gene filter (unless opt is partial), the best of each group of
// neighbours, into final. segWork is left sorted in class order, grouped, each
// group best first. With pStages the intermediate sets are kept there.
void SelectPrediction(VUMASEG& segWork, const Locus& locus, int32_t N, const SearchOptions& opt,
                      std::ostream& out, VUMASEG& final, SelectionStages* pStages = nullptr);

// Both steps, over the whole of ctx's text.
void RunSearchPass(ExonContext& ctx, StopFrames& sfSearch, const SearchOptions& opt,
                   char chStrand, VUMASEG& final);
