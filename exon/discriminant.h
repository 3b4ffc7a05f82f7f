// The per-class linear discriminant score.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

#include "config/config_file.h"

class VUMA;

inline constexpr int kDiscriminantWeights = 16;

class Discriminant {
 public:
  // Reads the six "[H?EXON?.DV]" sections at the first score.
  Discriminant(ConfigFile& cfg, std::ostream& err) : pCfg_(&cfg), pErr_(&err) {}
  // Vectors given directly, in section order HFEXONA, HFEXONO, HIEXONL,
  // HIEXONO, HTEXONL, HTEXONO (tests, the trainer).
  Discriminant(std::array<ParamVector, 6> apv, std::ostream& err);

  // Reads the six sections now, so that later scores read nothing (and the
  // vectors may be shared between threads).
  void Load() const;

  // Scores the record into fMeasure[0] and returns it.
  float DotProd(VUMA& record, int16_t iVariant) const;

 private:
  ConfigFile* pCfg_ = nullptr;
  std::ostream* pErr_ = nullptr;
  // Filled at first use; nothing changes them afterwards.
  mutable std::optional<std::array<ParamVector, 6>> apv_;
};
