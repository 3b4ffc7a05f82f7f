// The trained parameters of a run: thresholds, site matrices, hexamer table,
// composition weights and discriminant vectors, from "peltari.cfg" and
// "DwCNC.hex" in one directory; the gene assembler's sections too.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "analysis/gene_assembly.h"
#include "config/composition.h"
#include "config/config_file.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "exon/discriminant.h"

// The composition and discriminant models read their sections from cfg on
// first use, so a Parameters object stays where it was made.
struct Parameters {
  explicit Parameters(std::ostream& err) : composition(cfg, err), discriminant(cfg, err) {}
  Parameters(const Parameters&) = delete;
  Parameters& operator=(const Parameters&) = delete;

  ConfigFile cfg;
  ExonThresholds thr;
  SIGNAL sigDonor;
  SIGNAL sigAcceptor;
  SIGNAL sigAtg;
  HexamerTable hexamer;
  CompositionModel composition;
  Discriminant discriminant;
  // The gene assembler's, from "[Assembly]" (defaults when it is absent);
  // the predictor reads nothing of them.
  AssemblyParameters assembly;
  CodingModel coding;  // from "[Coding model]"; empty when it is absent
  SiteModels sites;    // from "[Site models]"; empty when it is absent
};

// The parameters that the predictor reads at start-up, in its order:
// thresholds, donor, acceptor and start-codon matrices, hexamer table. The
// composition weights and discriminant vectors are read at their first use.
// A file that cannot be opened throws Fatal{1}, a damaged one Fatal{255},
// after the message on err.
void ReadStartupParameters(Parameters& params, const std::optional<std::string>& pchDataDir,
                           std::ostream& err);

// Every parameter read at once, for programs that analyse many sequences or
// share the parameters between threads: nothing is read later; the gene
// assembler's section too. Failures as
// ReadStartupParameters, the later sections' too.
std::unique_ptr<Parameters> LoadParameters(const std::optional<std::string>& pchDataDir,
                                           std::ostream& err);
