// Candidate sets as containers: storage, growth, clearing, copying,
// appending and the two sort orders.
#include <algorithm>
#include <new>
#include <ostream>
#include <tuple>

#include "common/basics.h"
#include "exon/model_codes.h"
#include "search/vumaseg.h"

namespace {

constexpr int32_t kGrowth = 300;
constexpr int32_t kRecordsMax = 32767;  // iSize is 16-bit
constexpr const char* kReAllocFailed = "Could not allocate TempVuma in VUMASEG::ReAlloc.\n";

[[noreturn]] void AllocFailed(std::ostream* pErr, const char* pchText) {
  if (pErr) *pErr << pchText;
  throw Fatal{255};
}

// Where a record reaches on the forward strand at its other end (not its key).
int32_t EndKey(const VUMA& r, int32_t N) { return r.chStrand == 'F' ? r.lEnd : N - r.lEnd + 1; }

// Records of one class with equal keys (the same first base) come longest
// first on the forward strand and shortest first on the reverse one, whose
// keys ascend against the strand: the grouping links a run of equal keys to
// the neighbouring keys through the run's outermost record, so the shortest
// one makes that link and a long candidate does not chain its siblings'
// neighbours into one group.
void SortByPosition(std::vector<VUMA>::iterator itFirst, std::vector<VUMA>::iterator itLast,
                    int32_t N) {
  std::stable_sort(itFirst, itLast, [N](const VUMA& a, const VUMA& b) {
    const int32_t ka = PositionKey(a, N), kb = PositionKey(b, N);
    return ka != kb ? ka < kb : EndKey(a, N) > EndKey(b, N);
  });
}

// Records of different classes with equal keys, in the strand's own
// direction: a first exon before the others, and of an internal and a
// terminal exon the weaker first. The gene filter admits first exons up to
// the first strong internal exon and terminal exons from the last one on,
// so a first exon of the same start as a strong internal exon competes, a
// terminal exon that reads through the donor of a stronger internal exon
// of its start does not, and one that outscores an internal candidate
// inside it does. Then class order, then the other end as within a class
// (the selection's position-ordered sets hold one record per class group,
// so two of one class rarely share a key).
std::tuple<int, float> GeneOrder(const VUMA& r) {
  const bool bFirstExon = ClassIndex(r.chClass) == 0;
  const float fScore = bFirstExon ? 0.0f : r.fMeasure[0];
  if (r.chStrand == 'F') return {bFirstExon ? 0 : 1, fScore};
  return {bFirstExon ? 1 : 0, -fScore};  // ascending keys run against the strand
}

void SortAcrossClasses(std::vector<VUMA>::iterator itFirst, std::vector<VUMA>::iterator itLast,
                       int32_t N) {
  auto Key = [N](const VUMA& r) {
    const auto [iRank, fScore] = GeneOrder(r);
    return std::make_tuple(PositionKey(r, N), iRank, fScore,
                           static_cast<unsigned char>(r.chClass), -EndKey(r, N));
  };
  std::stable_sort(itFirst, itLast, [&Key](const VUMA& a, const VUMA& b) { return Key(a) < Key(b); });
}

}  // namespace

int32_t PositionKey(const VUMA& r, int32_t N) {
  return r.chStrand == 'F' ? r.lStart : N - r.lStart + 1;
}

void VUMASEG::Alloc(int16_t n) {
  int16_t iNew = std::max<int16_t>(n, 0);
  try {
    // Fresh records within the storage already held where it suffices: a
    // set searched again (each strand of a genome window) does not grow
    // from nothing again.
    if (Vuma.capacity() >= static_cast<std::size_t>(iNew)) {
      Vuma.clear();
      Vuma.resize(static_cast<std::size_t>(iNew));
    } else {
      std::vector<VUMA> vNew(static_cast<std::size_t>(iNew));
      Vuma.swap(vNew);
    }
  } catch (const std::bad_alloc&) {
    AllocFailed(pErr, "Could not allocate Vuma in VUMASEG::Alloc.\n");
  }
  iSize = iNew;
  iCount = std::min(iCount, iSize);
}

void VUMASEG::ReAlloc() {
  int32_t lNewSize = static_cast<int32_t>(iSize) + kGrowth;
  if (lNewSize > kRecordsMax) {
    if (pErr) *pErr << kReAllocFailed;
    throw StoreFull{{255}};
  }
  try {
    // The records in use and the one the search may be building after them
    // are kept; every other record starts afresh, as in a new array. The
    // storage grows geometrically underneath, so a search keeping thousands
    // of candidates moves each record a few times, not once per growth.
    const std::size_t nKeep = std::min<std::size_t>(static_cast<std::size_t>(iCount) + 1, Vuma.size());
    for (std::size_t i = nKeep; i < Vuma.size(); ++i) Vuma[i] = VUMA{};
    const std::size_t nNew = static_cast<std::size_t>(lNewSize);
    if (Vuma.capacity() < nNew)
      Vuma.reserve(std::min(std::max(nNew, 2 * Vuma.capacity()), static_cast<std::size_t>(kRecordsMax)));
    Vuma.resize(nNew);
  } catch (const std::bad_alloc&) {
    AllocFailed(pErr, kReAllocFailed);
  }
  iSize = static_cast<int16_t>(lNewSize);
}

void VUMASEG::Clear() {
  for (int16_t i = 0; i < iCount; ++i) Vuma[static_cast<std::size_t>(i)].Reset();
  iCount = 0;
  lFrom = lTo = 0;
}

void VUMASEG::Release() {
  for (int16_t i = 0; i < iCount; ++i) Vuma[static_cast<std::size_t>(i)].Reset();
  iCount = 0;
  iSize = 0;
  std::vector<VUMA>().swap(Vuma);
}

void VUMASEG::Copy(const VUMASEG& src) {
  if (&src == this) return;
  // The caller sizes the destination; should it not, the storage grows rather
  // than being written past.
  if (iSize < src.iCount) {
    int16_t iKeep = iCount;
    iCount = 0;
    Alloc(src.iCount);
    iCount = iKeep;
  }
  lFrom = src.lFrom;
  lTo = src.lTo;
  iCount = src.iCount;
  std::copy_n(src.Vuma.begin(), src.iCount, Vuma.begin());
}

void VUMASEG::Append(const VUMASEG& src) {
  // Indexes, not references: growing this set moves its records, and src may
  // be this set.
  const int16_t n = src.iCount;
  for (int16_t i = 0; i < n; ++i) {
    if (iCount > iSize - 2) ReAlloc();
    Vuma[static_cast<std::size_t>(iCount)] = src.Vuma[static_cast<std::size_t>(i)];
    ++iCount;
  }
}

void VUMASEG::Sort(int16_t iMode, int32_t N) {
  auto itBegin = Vuma.begin();
  auto itEnd = Vuma.begin() + iCount;
  if (iMode == kSortPosition) {
    SortAcrossClasses(itBegin, itEnd, N);
    return;
  }
  std::stable_sort(itBegin, itEnd, [](const VUMA& a, const VUMA& b) {
    return static_cast<unsigned char>(a.chClass) < static_cast<unsigned char>(b.chClass);
  });
  auto itF = std::find_if(itBegin, itEnd, [](const VUMA& r) { return r.chClass != 'f'; });
  auto itI = std::find_if(itF, itEnd, [](const VUMA& r) { return r.chClass != 'i'; });
  SortByPosition(itBegin, itF, N);
  SortByPosition(itF, itI, N);
  SortByPosition(itI, itEnd, N);
}
