// The per-class linear discriminant score.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

#include "config/config_file.h"

class VUMA;

inline constexpr int kDiscriminantWeights = 16;
// Records whose sums one interleaved loop runs side by side.
inline constexpr int kDotProdLanes = 4;

// One record of a batch, scored as DotProd(*pRecord, iVariant).
struct DotProdItem {
  VUMA* pRecord;
  int16_t iVariant;
};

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

  // Scores the record into fMeasure[0] and returns it: a batch of one.
  float DotProd(VUMA& record, int16_t iVariant) const;
  // Scores every record into its fMeasure[0], a record of a class with no
  // vector as 0 with "DotProd: Unknown Class", in record order. Each sum
  // waits on its own rounding after every step, so the sums of
  // kDotProdLanes records run interleaved and overlap; each record's value
  // is the one it has alone.
  void DotProd(std::span<const DotProdItem> aItems) const;

 private:
  ConfigFile* pCfg_ = nullptr;
  std::ostream* pErr_ = nullptr;
  void Set(std::array<ParamVector, 6> apv) const;

  // Filled at first use; nothing changes them afterwards.
  mutable std::optional<std::array<ParamVector, 6>> apv_;
  // The first fifteen weights of each vector, those it does not supply as
  // 0, as the sums read them.
  mutable std::array<std::array<double, 15>, 6> aadWeights_{};
};
