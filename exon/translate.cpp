// Amino-acid translation of a record and its type against the annotation.
#include <algorithm>
#include <new>
#include <utility>
#include <ostream>

#include "common/basics.h"
#include "exon/model_codes.h"
#include "exon/vuma.h"

namespace {

// Codon number 16 v(b1) + 4 v(b2) + v(b3), a=0 c=1 g=2 t=3; 64 is a codon
// holding anything else.
constexpr char CODON_TABLE[] = "KNKNTTTTRSRSIIMIQHQHPPPPRRRRLLLLEDEDAAAAGGGGVVVV*Y*YSSSS*CWCLFLF-";
// 64 codons, the mark for an unreadable one at index 64, and the closing null.
static_assert(sizeof(CODON_TABLE) == 66);


}  // namespace

// Starts at the first complete codon and drops an incomplete one at the end. With lStart 10, lEnd
// 20 and iStartPhase 1, n is 11 and s is 2, so text indices 11 to 19 give three amino acids.
void VUMA::Translate(std::string_view svSeq) {
  const int32_t n = lEnd - lStart + 1;
  const int32_t s = (3 - iStartPhase) % 3;
  std::string strAA;
  strAA.reserve(static_cast<std::size_t>(n > 0 ? n / 3 + 1 : 1));
  // Positions outside the text read as the terminator: the codon is unreadable.
  const int64_t lFirst = static_cast<int64_t>(lStart) + s - 1;
  int iCodon = 0;
  int iBases = 0;
  bool bBad = false;
  for (int32_t k = 0; k < n - s; ++k) {
    int64_t lIdx = lFirst + k;
    int v = (lIdx >= 0 && lIdx < static_cast<int64_t>(svSeq.size()))
                ? BaseIndex(svSeq[static_cast<std::size_t>(lIdx)])
                : -1;
    if (v < 0)
      bBad = true;
    else
      iCodon = iCodon * 4 + v;
    // The codon atg gives 0 x 16 + 3 x 4 + 2 = 14, the table's M; one unreadable base turns the
    // whole codon into '-'.
    if (++iBases == 3) {
      strAA.push_back(bBad ? CODON_TABLE[64] : CODON_TABLE[iCodon]);
      iCodon = iBases = 0;
      bBad = false;
    }
  }
  pchAA = std::move(strAA);
}

void VUMA::Translate(std::string_view svSeq, std::ostream& err) {
  try {
    Translate(svSeq);
  } catch (const std::bad_alloc&) {
    err << "Could not allocate pchAA in VUMA::Translate.\n";
    throw Fatal{255};
  }
}

// Leaves the one-based number of the overlapping known exon in iKnown, or -1. With several
// overlaps the last in table order decides both number and code, but a reversed one ends the
// search at once.
int16_t KnownOverlap(const Locus& locus, int16_t iKind, VUMA& record) {
  record.iKnown = -1;
  int16_t iCode = 0;
  if (iKind < 0 || iKind >= kKinds) return 0;
  const auto& aTable = locus.aKnown[static_cast<std::size_t>(iKind)];
  const int16_t iN = std::min<int16_t>(locus.aiKnownCount[static_cast<std::size_t>(iKind)], kKnownMax);
  const int32_t c = record.lStart;
  const int32_t d = record.lEnd;
  for (int16_t i = 0; i < iN; ++i) {
    int32_t ks = aTable[static_cast<std::size_t>(i)].lStart;
    int32_t ke = aTable[static_cast<std::size_t>(i)].lEnd;
    bool bOther = false;
    if (ks > ke) {
      std::swap(ks, ke);
      bOther = true;
    }
    // Both tests are strict: a known exon 100 to 200 does not meet a record 200 to 300.
    if (!(ke > c && d > ks)) continue;
    record.iKnown = static_cast<int16_t>(i + 1);
    if (bOther) return kOverlapReversedKnown;
    const EndOrder eStart = ks < c ? kKnownBefore : (ks == c ? kSameEnd : kKnownAfter);
    const EndOrder eEnd = ke < d ? kKnownBefore : (ke == d ? kSameEnd : kKnownAfter);
    // Known 90 to 200 against a record 100 to 200: start order 1, end order 2, code 2 x (4 + 2) =
    // 12.
    iCode = OverlapCode(eStart, eEnd);
  }
  return iCode;
}

void VUMA::DetermineType(const Locus& locus, int16_t iKind, std::ostream& out) {
  if (iKind < 0 || iKind >= kKinds || locus.aiKnownCount[static_cast<std::size_t>(iKind)] <= 0)
    return;
  iType = KnownOverlap(locus, iKind, *this);
  // Must precede the lookup below: with no overlap iKnown is -1 and names no entry.
  if (iType == 0 || iType == kOverlapReversedKnown) return;
  const KnownExon& K = locus.aKnown[static_cast<std::size_t>(iKind)]
                                   [static_cast<std::size_t>(iKnown - 1)];
  bool bFrame = false;
  switch (iType) {
    case OverlapCode(kKnownBefore, kKnownBefore):
    case OverlapCode(kKnownBefore, kKnownAfter):  // the known exon starts first
      bFrame = (iStartPhase + K.lStart - lStart + 1) % 3 == K.iStartPhase;
      break;
    case OverlapCode(kKnownBefore, kSameEnd):
    case OverlapCode(kKnownAfter, kSameEnd):  // same end, different starts
      bFrame = K.iEndPhase == iEndPhase;
      break;
    case OverlapCode(kSameEnd, kKnownBefore):
    case OverlapCode(kSameEnd, kSameEnd):
    case OverlapCode(kSameEnd, kKnownAfter):  // same start
      bFrame = K.iStartPhase == iStartPhase;
      break;
    case OverlapCode(kKnownAfter, kKnownBefore):
    case OverlapCode(kKnownAfter, kKnownAfter):  // the candidate starts first
      bFrame = (K.iStartPhase + lStart - K.lStart + 1) % 3 == iStartPhase;
      break;
    default:
      out << "Error in determining type\n";
      return;
  }
  // Overlap codes are even, so this sets the low bit: 20 for two equal ends becomes kTypeExact,
  // 21. It follows the switch because the cases there are the even codes.
  if (bFrame) iType = static_cast<int16_t>(iType + kInFrame);
}
