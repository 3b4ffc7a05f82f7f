// Agreement of the forward predictions with the annotated coding exons:
// exon-level match counts and base-level true/false positive/negative counts.
#include <algorithm>
#include <new>
#include <vector>

#include "accuracy/match_stats.h"
#include "accuracy/seg_switch.h"
#include "common/basics.h"
#include "exon/model_codes.h"
#include "search/vumaseg.h"

namespace {

enum class MatchKind { Complete, Partial, None };

MatchKind KindOf(int16_t iType) {
  switch (iType) {
    case kTypeExact:
      return MatchKind::Complete;
    // One end shared, in frame or not; or both ends shared out of frame.
    case OverlapCode(kKnownBefore, kSameEnd):
    case OverlapCode(kKnownBefore, kSameEnd) + kInFrame:
    case OverlapCode(kKnownAfter, kSameEnd):
    case OverlapCode(kKnownAfter, kSameEnd) + kInFrame:
    case OverlapCode(kSameEnd, kKnownBefore):
    case OverlapCode(kSameEnd, kKnownBefore) + kInFrame:
    case OverlapCode(kSameEnd, kKnownAfter):
    case OverlapCode(kSameEnd, kKnownAfter) + kInFrame:
    case OverlapCode(kSameEnd, kSameEnd):
      return MatchKind::Partial;
    default:
      return MatchKind::None;
  }
}

// The counter of the stretch that the sweep is in.
int32_t& CounterOf(BaseCounts& counts, bool bKnown, bool bPredicted) {
  if (bKnown && bPredicted) return counts.lTP;
  if (bKnown) return counts.lFN;
  if (bPredicted) return counts.lFP;
  return counts.lTN;
}

bool IsStart(int16_t iSegType) {
  return iSegType == SEG_KNOWN_START || iSegType == SEG_PREDICTED_START;
}

// Adds the stretch lStart ... lEnd, clipped to the bases 1 ... N that the
// locus holds (an annotation may reach past a sequence cut at its capacity);
// a stretch wholly outside adds nothing.
void AddStretch(std::vector<SegSwitch>& vSwitch, int16_t iStartType, int32_t lStart,
                int32_t lEnd, int32_t N) {
  if (lStart > lEnd) std::swap(lStart, lEnd);
  lStart = std::max<int32_t>(lStart, 1);
  lEnd = std::min<int32_t>(lEnd, N);
  if (lStart > lEnd) return;
  vSwitch.push_back(SegSwitch{iStartType, lStart});
  vSwitch.push_back(SegSwitch{static_cast<int16_t>(iStartType + 1), lEnd});
}

}  // namespace

void ClearMatchStats(MatchStats& ms) { ms = MatchStats{}; }

void AddMatchStats(MatchStats& total, const MatchStats& ms) {
  total.iFirstComplete += ms.iFirstComplete;
  total.iFirstPartial += ms.iFirstPartial;
  total.iInternalComplete += ms.iInternalComplete;
  total.iInternalPartial += ms.iInternalPartial;
  total.iTerminalComplete += ms.iTerminalComplete;
  total.iTerminalPartial += ms.iTerminalPartial;
  total.iNoMatch += ms.iNoMatch;
  total.iKnownFirst += ms.iKnownFirst;
  total.iKnownInternal += ms.iKnownInternal;
  total.iKnownTerminal += ms.iKnownTerminal;
}

void PrintMatchStats(const MatchStats& ms, std::ostream& os) {
  os << "\n\n               Matches to Known Coding Segments\n"
     << "                    First  Internal  Terminal\n"
     << "Complete Matches:    " << ms.iFirstComplete << "/" << ms.iKnownFirst << "    "
     << ms.iInternalComplete << "/" << ms.iKnownInternal << "         "
     << ms.iTerminalComplete << "/" << ms.iKnownTerminal << "\n"
     << "Partial Matches :    " << ms.iFirstPartial << "       " << ms.iInternalPartial
     << "          " << ms.iTerminalPartial << "\n"
     << "No Match        :   " << ms.iNoMatch << "\n\n";
}

void VUMASEG::Match(const Locus& locus, MatchStats& ms) const {
  const int16_t n = locus.aiKnownCount[KIND_CDS];
  ms.iFirstComplete = ms.iFirstPartial = 0;
  ms.iInternalComplete = ms.iInternalPartial = 0;
  ms.iTerminalComplete = ms.iTerminalPartial = 0;
  ms.iNoMatch = 0;
  for (int16_t i = 0; i < iCount; i++) {
    const VUMA& r = Vuma[static_cast<std::size_t>(i)];
    const MatchKind kind = KindOf(r.iType);
    if (kind == MatchKind::None) {
      ms.iNoMatch++;
      continue;
    }
    const bool bComplete = kind == MatchKind::Complete;
    // A single known exon counts as the first.
    if (r.iKnown == 1)
      (bComplete ? ms.iFirstComplete : ms.iFirstPartial)++;
    else if (r.iKnown == n)
      (bComplete ? ms.iTerminalComplete : ms.iTerminalPartial)++;
    else
      (bComplete ? ms.iInternalComplete : ms.iInternalPartial)++;
  }
  ms.iKnownFirst = 1;
  ms.iKnownTerminal = 1;
  ms.iKnownInternal = static_cast<int16_t>(n - 2);
}

void SweepSegSwitches(std::vector<SegSwitch>& vSwitch, int32_t N, BaseCounts& counts,
                      std::ostream& err) {
  counts = BaseCounts{};
  // At one position the starts go first: a base where one stretch ends and
  // another begins then belongs to both, and no counter takes a negative step.
  std::stable_sort(vSwitch.begin(), vSwitch.end(),
                   [](const SegSwitch& a, const SegSwitch& b) {
                     if (a.lPos != b.lPos) return a.lPos < b.lPos;
                     return IsStart(a.iSegType) && !IsStart(b.iSegType);
                   });
  int32_t iKnown = 0;
  int32_t iPredicted = 0;
  bool bInKnown = false;
  bool bInPredicted = false;
  int32_t lLast = 1;
  for (const SegSwitch& w : vSwitch) {
    switch (w.iSegType) {
      case SEG_KNOWN_START: iKnown++; break;
      case SEG_KNOWN_END: iKnown--; break;
      case SEG_PREDICTED_START: iPredicted++; break;
      case SEG_PREDICTED_END: iPredicted--; break;
      default: err << "Improper segment type in SegSwitch\n"; break;
    }
    const bool bNewKnown = iKnown != 0;
    const bool bNewPredicted = iPredicted != 0;
    // An end's own base belongs to the stretch that ends there.
    const int32_t e = IsStart(w.iSegType) ? 0 : 1;
    if (bNewKnown != bInKnown || bNewPredicted != bInPredicted) {
      CounterOf(counts, bInKnown, bInPredicted) += w.lPos + e - lLast;
      lLast = w.lPos + e;
      bInKnown = bNewKnown;
      bInPredicted = bNewPredicted;
    }
  }
  counts.lTN += N - lLast + 1;
}

void VUMASEG::CalcOlap(const Locus& locus, BaseCounts& counts, std::ostream& err) const {
  const int32_t N = locus.lSeqLen;
  const int16_t n = locus.aiKnownCount[KIND_CDS];
  std::vector<SegSwitch> vSwitch;
  try {
    vSwitch.reserve(2 * (static_cast<std::size_t>(std::max<int16_t>(n, 0)) +
                         static_cast<std::size_t>(std::max<int16_t>(iCount, 0))));
  } catch (const std::bad_alloc&) {
    err << "Could not allocate SegSwitch in VUMASEG::CalcOlap.\n";
    throw Fatal{255};
  }
  for (int16_t i = 0; i < n && i < kKnownMax; i++) {
    const KnownExon& k = locus.aKnown[KIND_CDS][static_cast<std::size_t>(i)];
    AddStretch(vSwitch, SEG_KNOWN_START, k.lStart, k.lEnd, N);
  }
  for (int16_t i = 0; i < iCount; i++) {
    const VUMA& r = Vuma[static_cast<std::size_t>(i)];
    AddStretch(vSwitch, SEG_PREDICTED_START, r.lStart, r.lEnd, N);
  }
  SweepSegSwitches(vSwitch, N, counts, err);
}
