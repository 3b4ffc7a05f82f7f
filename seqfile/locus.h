// The locus under analysis: name, length, header texts, base counts and the
// feature segments of its input, the known coding exons above all.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/basics.h"
#include "seqfile/text_lines.h"

enum : int16_t {
  KIND_CDS = 0,
  KIND_MRNA = 1,
  KIND_EXON = 2,
  KIND_REPEAT = 3,
  KIND_VUMA = 4,
};
inline constexpr int kKinds = 5;
inline constexpr int16_t kKnownMax = 100;  // entries per kind table

// Input formats (iFormat).
enum : int16_t { FORMAT_GENBANK = 0, FORMAT_EMBL = 1, FORMAT_FASTA = 2, FORMAT_PLAIN = 3 };

// Largest number of bases a locus holds.
inline constexpr int32_t kSeqMax = 32767;

struct KnownExon {
  int16_t iNumber = 0;
  char chStartMark = 0;
  int32_t lStart = 0;
  char chEndMark = 0;
  int32_t lEnd = 0;
  int16_t iStartPhase = -1;
  int16_t iEndPhase = -1;
};

// Base count slots of alBaseCount.
enum : int { BASE_A = 0, BASE_C = 1, BASE_G = 2, BASE_T = 3, BASE_OTHER = 4 };

struct Locus {
  FixedText<10> szName;
  int32_t lSeqLen = 0;  // after reading: the number of bases stored
  FixedText<4> szMolType;
  FixedText<360> szDefinition;
  FixedText<6> szAccession;
  std::array<std::array<KnownExon, kKnownMax>, kKinds> aKnown{};
  std::array<int16_t, kKinds> aiKnownCount{};
  std::array<int32_t, 5> alBaseCount{};

  // Filled by the readers along with the record.
  int16_t iFormat = FORMAT_GENBANK;
  int16_t iCdsCount = 0;
  int16_t iMrnaCount = 0;
  int16_t bFeatureTable = 0;
  // The entry's header lines and feature-table lines, kept in memory for the
  // report, each in one buffer.
  TextLines vstrHeader;
  TextLines vstrFeatures;

  // Empties every field for the next locus (tables, counts, texts, lines).
  void Reset();
};

void ClearKnownExons(Locus& locus, int16_t iKind);
// 'a', 'c', 'g', 't' or 'o' (other); any other letter gives -1.
int32_t GetBaseCount(const Locus& locus, char chBase);
