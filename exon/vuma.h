// One candidate coding exon.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "seqfile/locus.h"

struct ExonContext;

class VUMA {
 public:
  // Provided, so that a new record (the sets create them by the hundred as
  // they grow) is written from the initializers below alone, not zeroed
  // whole first.
  VUMA() {}

  char chClass = ' ';   // 'f' 'i' 't' found; 'F' 'I' 'T' from the annotation
  char chStrand = ' ';  // 'F' or 'R'
  int16_t iType = -1;
  int16_t iKnown = -1;
  int16_t iGroup = -1;
  int32_t lStart = 0;
  int32_t lEnd = 0;
  int16_t iStartPhase = -1;
  int16_t iEndPhase = -1;
  std::array<float, 16> fMeasure = MeasuresUnset();
  std::optional<std::string> pchAA;  // owned translation

  static constexpr std::array<float, 16> MeasuresUnset() {
    std::array<float, 16> a{};
    for (float& f : a) f = -1.0f;
    return a;
  }

  void Reset();
  void FreeAA() { pchAA.reset(); }
  static bool ScoreGreater(const VUMA& a, const VUMA& b) {
    return a.fMeasure[0] > b.fMeasure[0];
  }
  static bool Overlaps(const VUMA& a, const VUMA& b, int32_t lSlack) {
    return a.lEnd + lSlack > b.lStart && b.lEnd + lSlack > a.lStart;
  }

  // Measures 1-15 and the class tests: 0, or the number of the failed test.
  int16_t Measure(ExonContext& ctx);
  // Fills pchAA from svSeq (the record's own strand).
  void Translate(std::string_view svSeq);
  // The same, reporting an allocation failure on err before Fatal{255}.
  void Translate(std::string_view svSeq, std::ostream& err);
  // Sets iType and iKnown against the locus's table of kind iKind.
  void DetermineType(const Locus& locus, int16_t iKind, std::ostream& out);

  void WriteTranslation(std::string_view svSeq, int32_t N, std::ostream& os) const;
  void WriteFeature(std::string_view svPrefix, int32_t N, std::ostream& os) const;
  void WriteMeasures(std::string_view svName, std::ostream& os) const;
};

// Overlap code of the record against table iKind; sets record.iKnown.
int16_t KnownOverlap(const Locus& locus, int16_t iKind, VUMA& record);
