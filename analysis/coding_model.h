// The coding model of the gene assembler: a three-periodic fourth-order
// Markov chain of coding bases against a fourth-order chain of non-coding
// bases, as log-odds per base. A stretch of a strand read in a frame sums
// them: how much more likely it is to code in that frame than not to code.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

// Bases of context before each base: on the training genes order 4 did
// better than 2, 3 or 5 (5 has too few counts per context).
inline constexpr int kCodingOrder = 4;
// Codes of the context and the base itself, the base in the lowest two bits
// (a c g t = 0 1 2 3).
inline constexpr std::size_t kCodingCodes = std::size_t{1} << (2 * (kCodingOrder + 1));
// Log-odds are kept in thousandths of a nat, as integers, so that a sum
// over any stretch is exact and does not depend on where it started.
inline constexpr double kCodingUnitsPerNat = 1000.0;

struct CodingModel {
  // Per codon position of a base (0: its codon's first base), then per code:
  // ln P(base | context, coding at that position) - ln P(base | context,
  // non-coding), in kCodingUnitsPerNat units. Empty: no model, all sums 0.
  std::vector<int32_t> alLogOdds;
  bool Empty() const { return alLogOdds.empty(); }
};

// Base counts for training a CodingModel.
class CodingModelCounts {
 public:
  CodingModelCounts();
  // Bases lFrom ... lTo (1-based) of svText as coding, lFrom at codon
  // position iPos, or as non-coding. A base is counted only when it and the
  // kCodingOrder before it lie in the text and are all a c g t.
  void AddCoding(std::string_view svText, int64_t lFrom, int64_t lTo, int iPos);
  void AddNoncoding(std::string_view svText, int64_t lFrom, int64_t lTo);
  // The model, with one pseudo-count for every base after every context.
  CodingModel Model() const;

 private:
  std::vector<uint32_t> anCoding_;     // 3 * kCodingCodes
  std::vector<uint32_t> anNoncoding_;  // kCodingCodes
};

// The model's log-odds over one text in each of the three frames, as
// prefix sums; a base whose context is not all a c g t scores 0.
class CodingSums {
 public:
  CodingSums(const CodingModel& model, std::string_view svText);
  // The sum over bases lFrom ... lTo (1-based, 1 <= lFrom, lTo <= size) with
  // lFrom at codon position iPos (0 ... 2), in nats; 0 when lTo < lFrom.
  double Nats(int64_t lFrom, int64_t lTo, int iPos) const;

 private:
  // Frame f reads base p (1-based) at codon position (p - 1 + f) mod 3.
  // The three frames' sums side by side, so that one pass writes them and
  // a stretch's two ends are one cache line each; not zeroed first, as the
  // pass writes every entry.
  template <typename T>
  struct FrameSums {
    T al[3];
    FrameSums() {}  // NOLINT: left for the pass to write
  };
  template <typename T>
  static void Fill(const CodingModel& model, std::string_view svText, std::vector<FrameSums<T>>& v);
  // Size + 1, entry i: bases 1 ... i. Kept modulo 2^32 when no stretch of
  // the text can sum beyond 32 bits (the shipped model's log-odds stay
  // under 4,096: any text under 524,000 bases), as the difference of two is
  // then the exact sum and a window's table half as large; else in 64 bits.
  std::vector<FrameSums<uint32_t>> aPrefix32_;
  std::vector<FrameSums<int64_t>> aPrefix64_;
};

// The "[Coding model]" section of "peltari.cfg": 3 * kCodingCodes
// integers, codon position by codon position. Absent: the empty model. A section with a
// wrong count, a value that is not a whole number or one beyond 1e6 in
// magnitude fails as ConfigFile::Fail.
inline constexpr const char* kCodingSection = "[Coding model]";
CodingModel ReadCodingModel(ConfigFile& cfg, std::ostream& err);
// The section's text, as ReadCodingModel reads it; "" for the empty model.
std::string CodingSectionText(const CodingModel& model);
