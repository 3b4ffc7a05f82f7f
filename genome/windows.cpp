// Window layout, the whole-candidate rule and the merge across windows.
#include "genome/windows.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <type_traits>

std::vector<GenomeWindow> CutWindows(int64_t lRecordLen, int32_t lWindow, int32_t lOverlap) {
  std::vector<GenomeWindow> v;
  if (lRecordLen <= 0) return v;
  if (lRecordLen <= lWindow) {
    v.push_back({0, static_cast<int32_t>(lRecordLen)});
    return v;
  }
  const int64_t lStep = WindowStep(lWindow, lOverlap);
  for (int64_t lFrom = 0;; lFrom += lStep) {
    if (lFrom + lWindow >= lRecordLen) {
      v.push_back({lRecordLen - lWindow, lWindow});
      break;
    }
    v.push_back({lFrom, lWindow});
  }
  return v;
}

namespace {

auto Key(const ExonCandidate& c) {
  return std::tie(c.lBegin, c.lEnd, c.chStrand, c.chClass, c.iStartPhase, c.iEndPhase);
}

// CandidateBefore as a closure: the sorts and merges inline its comparison
// (through a function pointer every comparison is a call).
constexpr auto Before = [](const ExonCandidate& a, const ExonCandidate& b) { return Key(a) < Key(b); };

// Key(c) packed into two words that order as it does, ties included: each
// field offset by its type's minimum, so that unsigned order is its order.
struct PackedKey {
  uint64_t uPos, uTie;
  uint32_t iCand;  // where the candidate is; not compared
  // The positions in the window, lBegin << 15 | lEnd (when both fit, see
  // RadixSortKeys): ordered as uPos is, and in the padding of the above.
  uint32_t uLocal;
};
// c's key with its positions moved to lBegin ... lEnd.
PackedKey Pack(const ExonCandidate& c, int32_t lBegin, int32_t lEnd, std::size_t i) {
  auto U32 = [](int32_t l) { return uint64_t(uint32_t(l) ^ 0x80000000u); };
  auto U16 = [](int16_t l) { return uint64_t(uint16_t(l) ^ 0x8000u); };
  auto U8 = [](char ch) { return uint64_t(uint8_t(ch) ^ (std::is_signed_v<char> ? 0x80u : 0u)); };
  return {U32(lBegin) << 32 | U32(lEnd),
          U8(c.chStrand) << 40 | U8(c.chClass) << 32 | U16(c.iStartPhase) << 16 | U16(c.iEndPhase),
          static_cast<uint32_t>(i), 0};
}

// std::sort of the candidates by Before, as the keys vKey (made in their
// order) sort. The sort's every step follows from its comparisons alone, so
// sorting keys that compare as the candidates do (the index is not compared)
// yields the very same order, among equal keys too, for less than moving
// candidates of 100 bytes.
bool KeyBefore(const PackedKey& a, const PackedKey& b) {
  return a.uPos != b.uPos ? a.uPos < b.uPos : a.uTie < b.uTie;
}
void SortKeys(std::vector<PackedKey>& vKey) { std::sort(vKey.begin(), vKey.end(), KeyBefore); }

// The keys sorted as SortKeys sorts them, in linear time: an LSD radix sort
// of uLocal (three passes of ten bits; stable), then each run of equal
// positions (a few keys at most) by insertion on uTie. Exact when no two keys
// are equal: the order is then the only sorted one, and so std::sort's. The
// search's candidates come in no useful order (a run of ascending keys is
// two long on average), and with a few thousand per window this takes a
// fifth of the std::sort's time. Returns false, with vKey in an unspecified
// order, when two keys are equal.
bool RadixSortKeys(std::vector<PackedKey>& vKey, std::vector<PackedKey>& vTmp) {
  constexpr int kBits = 10, kPasses = 3;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  std::array<std::array<uint32_t, kMask + 1>, kPasses> aCount{};
  for (const PackedKey& k : vKey)
    for (int p = 0; p < kPasses; ++p) ++aCount[p][(k.uLocal >> (p * kBits)) & kMask];
  vTmp.resize(vKey.size());
  for (int p = 0; p < kPasses; ++p) {
    uint32_t uSum = 0;
    for (uint32_t& c : aCount[p]) uSum += std::exchange(c, uSum);
    for (const PackedKey& k : vKey) vTmp[aCount[p][(k.uLocal >> (p * kBits)) & kMask]++] = k;
    vKey.swap(vTmp);
  }
  for (std::size_t i = 1; i < vKey.size(); ++i) {
    if (vKey[i].uLocal != vKey[i - 1].uLocal) continue;
    const PackedKey k = vKey[i];
    std::size_t j = i;
    for (; j > 0 && vKey[j - 1].uLocal == k.uLocal && k.uTie < vKey[j - 1].uTie; --j)
      vKey[j] = vKey[j - 1];
    vKey[j] = k;
    if (j > 0 && vKey[j - 1].uLocal == k.uLocal && vKey[j - 1].uTie == k.uTie) return false;
  }
  return true;
}

// Whether window w holds record positions lBegin ... lEnd with lContext
// bases on each side (or up to a record end), and how far from its nearer
// edge they lie.
bool Holds(const GenomeWindow& w, int64_t lBegin, int64_t lEnd, int64_t lRecordLen,
           int32_t lContext) {
  if (lBegin - 1 < w.lFrom || lEnd > w.lFrom + w.lLen) return false;
  if (w.lFrom > 0 && lBegin - 1 - w.lFrom < lContext) return false;
  if (w.lFrom + w.lLen < lRecordLen && w.lFrom + w.lLen - lEnd < lContext) return false;
  return true;
}

int64_t EdgeDistance(const GenomeWindow& w, int64_t lBegin, int64_t lEnd) {
  return std::min<int64_t>(lBegin - 1 - w.lFrom, w.lFrom + w.lLen - lEnd);
}

// The keys of the candidates that window iWindow owns, in record order.
std::vector<PackedKey> OwnedKeys(const std::vector<ExonCandidate>& vFound,
                                 const std::vector<GenomeWindow>& vWindows, std::size_t iWindow,
                                 int64_t lRecordLen, int32_t lContext) {
  // The owned ones as keys in record coordinates, each pointing at its
  // candidate in vFound: candidates are sorted without being moved.
  std::vector<PackedKey> vKey;
  vKey.reserve(vFound.size());
  const GenomeWindow& win = vWindows[iWindow];
  bool bFit = true;
  for (std::size_t i = 0; i < vFound.size(); ++i) {
    const ExonCandidate& c = vFound[i];
    const int64_t lBegin = c.lBegin + win.lFrom;
    const int64_t lEnd = c.lEnd + win.lFrom;
    if (!Holds(win, lBegin, lEnd, lRecordLen, lContext)) continue;
    const int64_t lMine = EdgeDistance(win, lBegin, lEnd);
    bool bOwned = true;
    // Only windows that overlap this one can hold the candidate too.
    for (std::size_t k = iWindow; bOwned && k-- > 0 &&
                                  vWindows[k].lFrom + vWindows[k].lLen > win.lFrom;)
      if (Holds(vWindows[k], lBegin, lEnd, lRecordLen, lContext) &&
          EdgeDistance(vWindows[k], lBegin, lEnd) >= lMine)
        bOwned = false;
    for (std::size_t k = iWindow + 1;
         bOwned && k < vWindows.size() && vWindows[k].lFrom < win.lFrom + win.lLen; ++k)
      if (Holds(vWindows[k], lBegin, lEnd, lRecordLen, lContext) &&
          EdgeDistance(vWindows[k], lBegin, lEnd) > lMine)
        bOwned = false;
    if (!bOwned) continue;
    vKey.push_back(Pack(c, static_cast<int32_t>(lBegin), static_cast<int32_t>(lEnd), i));
    bFit = bFit && c.lBegin >= 0 && c.lBegin < (1 << 15) && c.lEnd >= 0 && c.lEnd < (1 << 15);
    vKey.back().uLocal = static_cast<uint32_t>(c.lBegin) << 15 | static_cast<uint32_t>(c.lEnd);
  }
  // Held candidates lie in 1 ... win.lLen of the window: within 15 bits for
  // the windows of a search.
  std::vector<PackedKey> vTmp;
  if (!bFit || !RadixSortKeys(vKey, vTmp)) {
    // std::sort's own order among equal keys, from the keys as made.
    std::sort(vKey.begin(), vKey.end(),
              [](const PackedKey& a, const PackedKey& b) { return a.iCand < b.iCand; });
    SortKeys(vKey);
  }
  return vKey;
}

}  // namespace

std::vector<ExonCandidate> KeepOwned(const std::vector<ExonCandidate>& vFound,
                                     const std::vector<GenomeWindow>& vWindows,
                                     std::size_t iWindow, int64_t lRecordLen,
                                     int32_t lContext) {
  const int64_t lFrom = vWindows[iWindow].lFrom;
  const std::vector<PackedKey> vKey = OwnedKeys(vFound, vWindows, iWindow, lRecordLen, lContext);
  std::vector<ExonCandidate> v;
  v.reserve(vKey.size());
  for (const PackedKey& k : vKey) {
    v.push_back(vFound[k.iCand]);
    v.back().lBegin = static_cast<int32_t>(v.back().lBegin + lFrom);
    v.back().lEnd = static_cast<int32_t>(v.back().lEnd + lFrom);
  }
  return v;
}

std::vector<uint32_t> OwnedOrder(std::vector<ExonCandidate>& vFound,
                                 const std::vector<GenomeWindow>& vWindows, std::size_t iWindow,
                                 int64_t lRecordLen, int32_t lContext) {
  const int64_t lFrom = vWindows[iWindow].lFrom;
  std::vector<uint32_t> vi;
  vi.reserve(vFound.size());
  for (const PackedKey& k : OwnedKeys(vFound, vWindows, iWindow, lRecordLen, lContext)) {
    ExonCandidate& c = vFound[k.iCand];
    c.lBegin = static_cast<int32_t>(c.lBegin + lFrom);
    c.lEnd = static_cast<int32_t>(c.lEnd + lFrom);
    vi.push_back(k.iCand);
  }
  return vi;
}

namespace {

// A position of the record as one of the window from f (0-based); an empty
// span stays empty.
int32_t LocalStart(int64_t l, int64_t f) {
  return static_cast<int32_t>(std::clamp<int64_t>(l - f, -1, int64_t{kWindowMax} + 1));
}

}  // namespace

// In record positions, with f, e a window's first base - 1 and last base:
// a window holds a candidate only with lBegin - 1 - f >= lContext (f > 0)
// and e - lEnd >= lContext (e < record end), which bound both starts. A '+'
// candidate held by this window, beginning at P with
// 2P > e + f' + 1 (f' of the next window), is held by the next one too, whose
// nearer edge lies farther: P - 1 - f' > e - P >= e - lEnd. Likewise a '-'
// candidate ending at E with 2E <= e'' + f + 1 (e'' of the previous window)
// lies at least as far from the previous window's edges, and the earlier
// window wins a tie.
CandidateStarts OwnedStarts(const GenomeWindow* pPrev, const GenomeWindow& win,
                            const GenomeWindow* pNext, int32_t lContext) {
  const int64_t f = win.lFrom, e = win.lFrom + win.lLen;
  int64_t lPlusFrom = f + 1, lPlusTo = e, lMinusFrom = f + 1, lMinusTo = e;
  if (pPrev) {
    lPlusFrom = lMinusFrom = f + lContext + 1;
    const int64_t ePrev = pPrev->lFrom + pPrev->lLen;
    if (pPrev->lFrom <= f) lMinusFrom = std::max(lMinusFrom, (ePrev + f + 1) / 2 + 1);
  }
  if (pNext) {
    lPlusTo = lMinusTo = e - lContext;
    if (pNext->lFrom + pNext->lLen > e) lPlusTo = std::min(lPlusTo, (e + pNext->lFrom + 1) / 2);
  }
  CandidateStarts s;
  s.plus = {LocalStart(lPlusFrom, f), LocalStart(lPlusTo, f)};
  s.minus = {LocalStart(lMinusFrom, f), LocalStart(lMinusTo, f)};
  return s;
}

CandidateStarts PieceStarts(const CandidateStarts& starts, int64_t lFrom, const CandidateStarts& own) {
  auto Span = [lFrom](const StartSpan& s, const StartSpan& o) {
    return StartSpan{std::max(LocalStart(s.lFrom, lFrom), o.lFrom),
                     std::min(LocalStart(s.lTo, lFrom), o.lTo)};
  };
  return {Span(starts.plus, own.plus), Span(starts.minus, own.minus)};
}

CandidateStarts OwnedStarts(const std::vector<GenomeWindow>& vWindows, std::size_t iWindow,
                            int32_t lContext) {
  const GenomeWindow* pPrev = iWindow > 0 ? &vWindows[iWindow - 1] : nullptr;
  const GenomeWindow* pNext = iWindow + 1 < vWindows.size() ? &vWindows[iWindow + 1] : nullptr;
  return OwnedStarts(pPrev, vWindows[iWindow], pNext, lContext);
}

bool CandidateBefore(const ExonCandidate& a, const ExonCandidate& b) { return Key(a) < Key(b); }

std::vector<ExonCandidate> MergeWindows(std::vector<std::vector<ExonCandidate>>& vvKept) {
  std::vector<ExonCandidate> vOut;
  std::size_t n = 0;
  for (const std::vector<ExonCandidate>& v : vvKept) n += v.size();
  vOut.reserve(n);
  for (std::vector<ExonCandidate>& v : vvKept) {
    const std::size_t iStart = vOut.size();
    vOut.insert(vOut.end(), v.begin(), v.end());
    std::vector<ExonCandidate>().swap(v);
    MergeTail(vOut, iStart, Before);
  }
  DropRepeats(vOut, Before);
  return vOut;
}
