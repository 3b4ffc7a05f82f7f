// The Fourier and run-length measures of a short block (at most 162 bases),
// with their weights read from the configuration on first use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "config/config_file.h"

inline constexpr int32_t kBlockMax = 162;

// Phi_p for p = 2 ... 9 (entry p - 2), from the self-match counts of the block.
std::array<double, 8> FourierFeatures(std::string_view svBlock);
// Run histogram: bin (m - 1) * 6 + min(len, 6) - 1 for base subsets m = 1 ... 14.
std::array<double, 84> RunFeatures(std::string_view svBlock);

// The two measures of one block.
struct CompositionValues {
  double dRunLength;
  double dFourier;
};

class CompositionModel {
 public:
  // Reads "[Fourier]" and "[Run]" from cfg at the first measure of each.
  CompositionModel(ConfigFile& cfg, std::ostream& err) : pCfg_(&cfg), pErr_(&err) {}
  // Parameters given directly (tests, the trainer); nothing is read.
  CompositionModel(ParamVector pvFourier, ParamVector pvRun);

  // Reads both sections now, so that later measures read nothing (and the
  // model may be shared between threads).
  void Load() const;

  double Fourier(std::string_view svBlock) const;
  double RunLength(std::string_view svBlock) const;
  // Both, equal to RunLength and Fourier bit for bit, for less than the
  // two calls: the block's bases are read once and both sums run at once.
  CompositionValues Measures(std::string_view svBlock) const;

 private:
  void LoadFourier() const;
  void LoadRun() const;

  ConfigFile* pCfg_ = nullptr;
  std::ostream* pErr_ = nullptr;
  // Filled at first use; nothing changes them afterwards.
  mutable std::optional<ParamVector> pvFourier_;
  mutable std::optional<ParamVector> pvRun_;
};
