// Everything peltari-train estimates, the two files it is written to, and the
// predictor objects built from it (so the trainer scores with the same code).
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/gene_assembly.h"
#include "config/config_file.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"

// A trained linear measure as the file holds it: weights, lo and hi.
struct LinearParams {
  std::vector<double> adWeights;
  float fLo = 0.0f;
  float fHi = 1.0f;
};

// The discriminant sections in the order the predictor reads them.
inline constexpr std::array<const char*, 6> kDvHeaders = {
    "[HFEXONA.DV]", "[HFEXONO.DV]", "[HIEXONL.DV]",
    "[HIEXONO.DV]", "[HTEXONL.DV]", "[HTEXONO.DV]"};

struct TrainedParams {
  ExonThresholds thr;
  SIGNAL sigDonor;
  SIGNAL sigAcceptor;
  SIGNAL sigAtg;
  std::array<LinearParams, 6> aDv;  // kDvHeaders order
  LinearParams lpFourier;           // 8 weights
  LinearParams lpRun;               // 84 weights
  HexamerTable hexamer;
  // The gene assembler's, written as "[Assembly]" when set (the predictor
  // reads nothing of it).
  std::optional<AssemblyParameters> assembly;
  // The gene assembler's coding model, written as "[Coding model]" when it
  // is not empty.
  CodingModel coding;
  // Its site models, written as "[Site models]" when they are not empty.
  SiteModels sites;
};

// The parameter vector the predictor's reader derives from lo and hi.
ParamVector ToParamVector(const LinearParams& lp);
std::array<ParamVector, 6> DiscriminantVectors(const TrainedParams& tp);

// "peltari.cfg" and "DwCNC.hex" texts. Every real is written with enough
// digits to read back to the same float or double; a value that is not
// finite writes "peltari-train: <what> is not finite\n" to err and throws
// Fatal{1}, so no such file is ever produced.
std::string ConfigText(const TrainedParams& tp, std::ostream& err);
std::string HexamerText(const HexamerTable& table);

// Writes both files into strDir (created when missing): each in full to a
// temporary file beside its target, then both renamed onto the targets. A
// failure writes "peltari-train: cannot write <path>\n", removes the
// temporary files, leaves the old pair as it was and throws Fatal{1}.
void WriteParameterFiles(const TrainedParams& tp, const std::string& strDir, std::ostream& err);
