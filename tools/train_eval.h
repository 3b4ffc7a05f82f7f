// Scoring trained parameters with the predictor itself: its -v statistics
// over a set of entries, from the pair as written to a scratch directory.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "accuracy/figures.h"
#include "accuracy/match_stats.h"
#include "tools/train_params.h"

struct PredictorFigures {
  // The predictor ran to its end and compared every entry it read that has
  // annotated coding exons; false leaves every figure below unset.
  bool bOk = false;
  MatchStats ms;  // pooled complete and partial matches, known counts
  int32_t lNoMatch = 0;
  BaseCounts counts;  // base-level agreement, summed over the entries
  // Unset where the predictor prints "undefined" (a zero denominator).
  std::optional<double> dSn, dPpv, dCc;
  // Entries compared: each adds its one known first exon.
  int32_t lScored() const { return ms.iKnownFirst; }
  int32_t lKnownExons() const { return ms.iKnownFirst + ms.iKnownInternal + ms.iKnownTerminal; }
  double ExactShare() const { return ::ExactShare(ms, lKnownExons()); }
};

// A fresh directory under the system's temporary directory for the
// predictor runs, removed with everything in it when the object goes. One
// that cannot be made writes "peltari-train: cannot make a scratch
// directory in <dir>: <reason>\n" and throws Fatal{1}.
class ScratchDir {
 public:
  explicit ScratchDir(std::ostream& err);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes every scratch directory that is live now (for a signal's
// clean-up, from the one thread that takes the signals).
void RemoveLiveScratchDirs();

// Writes tp into a fresh directory under scratch, loads the pair from there
// as the predictor does and analyses each file (absolute paths, in order)
// as the predictor's "-vl" would: the figures are the totals that run would
// print, pooled over the entries with annotated coding exons. The directory
// is removed afterwards.
PredictorFigures ScoreWithPredictor(const TrainedParams& tp, const std::vector<std::string>& vFiles,
                                    const ScratchDir& scratch, std::ostream& err);
