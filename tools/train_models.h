// Estimation of the site matrices, the hexamer table and the Fourier and
// run-length weights from the training entries.
#pragma once

#include <string>
#include <vector>

#include "config/hexamer.h"
#include "config/signal.h"
#include "tools/train_data.h"
#include "tools/train_params.h"

enum class SiteKind { Donor, Acceptor, Atg };

// Window texts of the annotated sites (real) and of every other site of the
// same dinucleotide or codon in the entries (decoys), windows wholly of a, c,
// g, t only. Real donors and acceptors that are not GT and AG are left out.
struct SiteSamples {
  std::vector<std::string> vReal;
  std::vector<std::string> vDecoy;
};
// w.iLen 0: the kind's standard window.
SiteSamples CollectSites(const std::vector<const TrainEntry*>& vEntries, SiteKind kind,
                         SiteWindow w = SiteWindow{0, 0});

struct SignalOptions {
  double dPseudo = 1.0;    // pseudocount per base and position
  double dCap = 6.0;       // largest penalty of one position
  double dNormQuantile = 0.99;  // fNorm: this quantile of the decoys' penalty sums
  // > 0: the log-odds are the weights of a ridge logistic regression of real
  // sites against decoys on the bases (this ridge; classes weighted
  // equally), which unlike counted log-odds (0) does not count twice what
  // neighbouring positions tell alike.
  double dDiscriminative = 0.3;
};

// Penalty weights w_i(b) = max_b' LLR_i(b') - LLR_i(b), LLR of real sites
// against decoys; positions that every decoy shares (the GT, AG or ATG
// itself) weigh 0 for that base and dCap for the others.
SIGNAL TrainSignal(const SiteSamples& ss, SiteWindow w, const SignalOptions& opt);

struct HexamerOptions {
  double dPseudo = 0.5;
  double dOffFrame = 0.3;  // share of off-frame coding hexamers in the generic background
  // Share of the background taken from the body hexamers of the search's
  // false candidates (pBackground below), each hexamer counting once; the
  // rest is the generic one (non-coding and off-frame coding hexamers),
  // which is all there is when no candidates are given.
  double dCandidateShare = 1.0;
  double dCentre = 128.0;  // byte of log-odds 0
  double dSpread = 120.0;  // bytes the larger of the 1st and 99th percentiles maps to
};
// Byte score 128 + k * LLR, clamped to 0 ... 255, LLR the log-odds of the
// second codon given the first, coding against background; k spreads the
// 1st to 99th percentiles of coding log-odds over the byte.
// pBackground: per entry (aligned with vEntries), 4096 hexamer weights of
// its false candidates, mixed into the background with dCandidateShare.
// The coding model of the annotated genes of vEntries: their coding bases
// against the rest of their texts (flanks and introns).
CodingModel TrainCodingModel(const std::vector<const TrainEntry*>& vEntries);
// The site models of the annotated sites of vEntries against every other
// ATG, AG and GT of their texts.
SiteModels TrainSiteModels(const std::vector<const TrainEntry*>& vEntries);

HexamerTable TrainHexamer(const std::vector<const TrainEntry*>& vEntries,
                          const HexamerOptions& opt,
                          const std::vector<std::vector<double>>* pBackground = nullptr);

// Fourier (8) and run-length (84) weights: ridge logistic regression of
// in-frame 54-base coding blocks against non-coding blocks, lo and hi the
// 2nd and 98th percentiles of the weighted sums of all blocks.
struct CompositionOptions {
  double dLoQuantile = 0.02;  // of the weighted sums of all blocks: the measure's 0
  double dHiQuantile = 0.98;  // ... and its 1
};
void TrainComposition(const std::vector<const TrainEntry*>& vEntries, LinearParams& lpFourier,
                      LinearParams& lpRun, const CompositionOptions& opt = {});

// Scores of real sites and decoys under a matrix (for the report).
std::vector<double> ScoreWindows(const SIGNAL& sig, const std::vector<std::string>& vWindows);
