// peltari-train: the whole training run from checked entries to parameters.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "tools/train_assembly.h"
#include "tools/train_data.h"
#include "tools/train_models.h"
#include "tools/train_params.h"
#include "tools/train_select.h"

struct TrainOptions {
  std::array<SignalOptions, 3> aSig;  // donor, acceptor, start
  HexamerOptions hex;
  CompositionOptions comp;
  // Matrix windows: donor, acceptor, start.
  std::array<SiteWindow, 3> aWindow = {kDonorWindow, kAcceptorWindow, kAtgWindow};
  SelectOptions sel;
  // Signal thresholds as quantiles of the real sites' scores.
  double dAtgQuantile = 0.10;
  double dAcceptorQuantile = 0.02;
  double dDonorQuantile = 0.02;
  // Inner folds for the candidates the discriminant learns from (1: none).
  int iInnerFolds = 5;
  AssemblyFitOptions asmFit;  // the gene assembler's fit
  bool bVerbose = false;
};

// What the report shows besides the parameters.
struct TrainSummary {
  std::size_t nEntries = 0;
  std::size_t nCandidates = 0;
  std::array<SiteSamples, 3> aSites;            // donor, acceptor, start
  std::array<std::vector<double>, 3> avRealScore, avDecoyScore;
  ScoreSets scores;
  Accuracy accTrain;  // on the training entries, in memory
  double dSeconds = 0;
};

TrainedParams TrainModels(const std::vector<const TrainEntry*>& vEntries, const TrainOptions& opt,
                          TrainSummary* pSum);

TrainedParams Train(const std::vector<const TrainEntry*>& vEntries, const TrainOptions& opt,
                    TrainSummary& sum, std::ostream& err);
