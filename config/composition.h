// The Fourier and run-length measures of a short block (at most 162 bases),
// with their weights read from the configuration on first use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "config/config_file.h"

inline constexpr int32_t kBlockMax = 162;

// Phi_p for p = 2 ... 9 (entry p - 2), from the self-match counts of the block.
std::array<double, 8> FourierFeatures(std::string_view svBlock);
// Run histogram: bin (m - 1) * 6 + min(len, 6) - 1 for base subsets m = 1 ... 14.
std::array<double, 84> RunFeatures(std::string_view svBlock);

// The integer counts behind the two measures of a block (cut to kBlockMax
// bases): the self-match count of every shift k < n, and the run
// histogram as RunFeatures bins it. bWide: as the measures count them on
// this machine, with the wide instructions where it has them (HasWideCounts);
// otherwise with the word loops every machine runs.
struct CompositionCounts {
  std::vector<int32_t> acShift;
  std::array<int32_t, 84> acRun;
};
CompositionCounts CountsOf(std::string_view svBlock, bool bWide);
bool HasWideCounts();

// The bases of a block of at most 64 as bit words (bit i = position i):
// bits 0 and 1 of the base codes a 0, c 1, g 2, t 3, and which positions
// hold one of a c g t (the others are 0 in all three).
struct BlockBases {
  uint64_t u0 = 0, u1 = 0, uBase = 0;
};
// The words of the first 64 characters of svBlock.
BlockBases BlockBasesOf(std::string_view svBlock);

// The same words for a whole text, built once, from which the words of any
// block are cut with a few shifts.
class TextBases {
 public:
  explicit TextBases(std::string_view svText);
  // BlockBasesOf(svText.substr(lFrom, n)) for n <= 64, lFrom + n <= size.
  BlockBases Block(std::size_t lFrom, std::size_t n) const;

 private:
  std::vector<uint64_t> au0_, au1_, auBase_;
};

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
  // The same with the block's words given: BlockBasesOf(svBlock) for a
  // block of at most 64 bases (longer ones do not read them).
  CompositionValues Measures(std::string_view svBlock, const BlockBases& bb) const;
  // Measures of two blocks, each equal to that of the block alone bit for
  // bit, in about the time of one: the two blocks' sums run side by side.
  std::array<CompositionValues, 2> MeasuresPair(const std::array<std::string_view, 2>& asvBlock,
                                                const std::array<BlockBases, 2>& abb) const;

 private:
  void LoadFourier() const;
  void LoadRun() const;
  // The measures of C blocks at once; a block alone is the batch of one.
  template <std::size_t C>
  std::array<CompositionValues, C> MeasureBlocks(std::array<std::string_view, C> asvBlock,
                                                 const std::array<BlockBases, C>& abb) const;

  ConfigFile* pCfg_ = nullptr;
  std::ostream* pErr_ = nullptr;
  // Filled at first use; nothing changes them afterwards.
  mutable std::optional<ParamVector> pvFourier_;
  mutable std::optional<ParamVector> pvRun_;
  // Whether every run weight is finite, so that empty bins may be skipped.
  mutable bool bRunFinite_ = false;
};
