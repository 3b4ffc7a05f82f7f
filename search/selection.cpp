// Overlap resolution: the best of each group of neighbouring candidates and
// the gene-structure filter that keeps one first and one terminal exon.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "search/vumaseg.h"

namespace {

// Appends a copy of r to dest. Callers size dest for every record they can
// append; should one ever be short, the set grows rather than overrun.
int16_t AppendCopy(VUMASEG& dest, const VUMA& r) {
  if (dest.iCount >= dest.iSize) dest.ReAlloc();
  int16_t iAt = dest.iCount;
  dest.Vuma[static_cast<std::size_t>(iAt)] = r;
  dest.iCount++;
  return iAt;
}

// A strong internal exon anchors the gene: the score is compared in double
// precision, so a float 0.6 (0.6000000238...) counts as strong.
bool IsStrongInternal(const VUMA& r) {
  return r.chClass == 'i' && static_cast<double>(r.fMeasure[0]) > 0.6;
}

// Passes over [itFirst, itLast) exchanging neighbours whose right one scores
// strictly more, until a pass exchanges nothing.
void ExchangeSort(std::vector<VUMA>::iterator itFirst, std::vector<VUMA>::iterator itLast) {
  bool bExchanged = itFirst != itLast;
  while (bExchanged) {
    bExchanged = false;
    for (auto it = itFirst; it + 1 != itLast; ++it) {
      if (VUMA::ScoreGreater(*(it + 1), *it)) {
        std::swap(*(it + 1), *it);
        bExchanged = true;
      }
    }
  }
}

}  // namespace

int16_t VUMASEG::BestOfGroup(int16_t n, int16_t q, VUMASEG& dest, const Locus& locus,
                             std::ostream& out) {
  // Typing against the CDS table when the input has one, else against the
  // exon table, so that exon-only annotations still yield match codes.
  const int16_t iKind = locus.aiKnownCount[KIND_CDS] > 0 ? KIND_CDS : KIND_EXON;
  int16_t iAppended = 0;
  int32_t i = 0;
  int32_t s = 0;
  int16_t g = 0;
  auto W = [this](int32_t k) -> VUMA& { return Vuma[static_cast<std::size_t>(k)]; };
  while (g < n && i < iCount) {
    // The group runs from s to e and is put in descending score order. The
    // exchange sort (passes swapping neighbours whose right one scores
    // strictly more, until a pass swaps nothing) keeps equal scores in their
    // order, so it equals a stable sort by the same comparison, which is not
    // quadratic in the group (groups can hold thousands of records). A NaN
    // score breaks that equality (it compares with nothing, so it stops the
    // exchanges passing it); such a group, never met in the search, which
    // keeps only scores above a threshold, is sorted by exchanges.
    int32_t e = s;
    while (e < iCount - 1 && W(e + 1).iGroup == g) e++;
    const auto itFirst = Vuma.begin() + s;
    const auto itLast = Vuma.begin() + e + 1;
    if (std::none_of(itFirst, itLast, [](const VUMA& r) { return std::isnan(r.fMeasure[0]); }))
      std::stable_sort(itFirst, itLast, VUMA::ScoreGreater);
    else
      ExchangeSort(itFirst, itLast);
    for (int32_t k = s; k - s < q && k <= e; k++) {
      int16_t iAt = AppendCopy(dest, W(k));
      VUMA& copy = dest.Vuma[static_cast<std::size_t>(iAt)];
      copy.DetermineType(locus, iKind, out);
      copy.iGroup = static_cast<int16_t>(-(k - s));
      iAppended++;
    }
    i = e + 1;
    s = i;
    g++;
  }
  return iAppended;
}

void VUMASEG::GeneFilter(VUMASEG& dest) const {
  if (iCount <= 0) return;
  auto W = [this](int32_t k) -> const VUMA& { return Vuma[static_cast<std::size_t>(k)]; };

  int32_t fLim = 0;
  int32_t tLim = iCount - 1;
  for (int32_t i = 0; i < iCount; i++) {
    if (IsStrongInternal(W(i))) {
      if (W(i).chStrand == 'F')
        fLim = i;
      else
        tLim = i;
      break;
    }
  }
  for (int32_t i = iCount - 1; i >= 0; i--) {
    if (IsStrongInternal(W(i))) {
      if (W(i).chStrand == 'F')
        tLim = i;
      else
        fLim = i;
      break;
    }
  }

  // On the reverse strand a gene's first exon has the highest position key,
  // so the set is visited from its end and the limits apply mirrored.
  const bool bForward = W(0).chStrand == 'F';
  int32_t iFirstAt = -1;     // place in dest of the first exon kept so far
  int32_t iTerminalAt = -1;  // place in dest of the terminal exon kept so far
  auto Offer = [&dest](const VUMA& r, int32_t& iAt) {
    if (iAt < 0) {
      iAt = AppendCopy(dest, r);
    } else if (r.fMeasure[0] >= dest.Vuma[static_cast<std::size_t>(iAt)].fMeasure[0]) {
      dest.Vuma[static_cast<std::size_t>(iAt)] = r;
    }
  };
  for (int32_t v = 0; v < iCount; v++) {
    const int32_t j = bForward ? v : iCount - 1 - v;
    const VUMA& r = W(j);
    switch (r.chClass) {
      case 'i':
        AppendCopy(dest, r);
        break;
      case 'f':
        if (bForward ? j <= fLim : j > fLim) Offer(r, iFirstAt);
        break;
      case 't':
        if (bForward ? j >= tLim : j <= tLim) Offer(r, iTerminalAt);
        break;
      default:
        break;
    }
  }
}
