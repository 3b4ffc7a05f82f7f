// Scoring trained parameters with the predictor itself: its -v statistics
// over a set of entries, run in process from a scratch directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "accuracy/match_stats.h"
#include "tools/train_params.h"

struct PredictorFigures {
  bool bOk = false;
  MatchStats ms;        // pooled complete and partial matches, known counts
  int32_t lNoMatch = 0;
  double dSn = 0, dPpv = 0, dCc = 0;
  int32_t lKnownExons() const { return ms.iKnownFirst + ms.iKnownInternal + ms.iKnownTerminal; }
  double ExactShare() const;
};

// Reads the last match table and the "Overall Accuracy Statistics" figures
// of the predictor's standard output (with -v over a list).
PredictorFigures ParsePredictorOutput(const std::string& strOut);

// Writes tp into a scratch directory, lists the files (absolute paths) there
// and runs "peltari -vl" on them with VUMADIR pointing at it, from that
// directory so its output files stay out of the way.
PredictorFigures ScoreWithPredictor(const TrainedParams& tp, const std::vector<std::string>& vFiles,
                                    std::ostream& err);
