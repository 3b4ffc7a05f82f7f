// Window layout, the whole-candidate rule and the merge across windows.
#include "genome/windows.h"

#include <algorithm>
#include <tuple>

std::vector<GenomeWindow> CutWindows(int64_t lRecordLen, int32_t lWindow, int32_t lOverlap) {
  std::vector<GenomeWindow> v;
  if (lRecordLen <= 0) return v;
  if (lRecordLen <= lWindow) {
    v.push_back({0, static_cast<int32_t>(lRecordLen)});
    return v;
  }
  const int64_t lStep = std::max<int64_t>(int64_t{lWindow} - lOverlap, 1);
  for (int64_t lFrom = 0;; lFrom += lStep) {
    if (lFrom + lWindow >= lRecordLen) {
      v.push_back({lRecordLen - lWindow, lWindow});
      break;
    }
    v.push_back({lFrom, lWindow});
  }
  return v;
}

std::vector<ExonCandidate> KeepWhole(const std::vector<ExonCandidate>& vFound,
                                     const GenomeWindow& win, int64_t lRecordLen,
                                     int32_t lContext) {
  std::vector<ExonCandidate> v;
  v.reserve(vFound.size());
  const bool bAtStart = win.lFrom == 0;
  const bool bAtEnd = win.lFrom + win.lLen >= lRecordLen;
  for (const ExonCandidate& c : vFound) {
    if (!bAtStart && int64_t{c.lBegin} - 1 < lContext) continue;
    if (!bAtEnd && int64_t{win.lLen} - c.lEnd < lContext) continue;
    ExonCandidate r = c;
    r.lBegin = static_cast<int32_t>(c.lBegin + win.lFrom);
    r.lEnd = static_cast<int32_t>(c.lEnd + win.lFrom);
    v.push_back(r);
  }
  return v;
}

namespace {

auto Key(const ExonCandidate& c) {
  return std::tie(c.lBegin, c.lEnd, c.chStrand, c.chClass, c.iStartPhase, c.iEndPhase);
}

// Bases between the candidate and the nearer edge of window w.
int64_t EdgeDistance(const ExonCandidate& c, const GenomeWindow& w) {
  return std::min<int64_t>(c.lBegin - 1 - w.lFrom, w.lFrom + w.lLen - c.lEnd);
}

}  // namespace

bool CandidateBefore(const ExonCandidate& a, const ExonCandidate& b) { return Key(a) < Key(b); }

std::vector<ExonCandidate> MergeWindows(const std::vector<std::vector<ExonCandidate>>& vvKept,
                                        const std::vector<GenomeWindow>& vWindows) {
  struct Entry {
    ExonCandidate c;
    std::size_t iWindow;
  };
  std::vector<Entry> v;
  for (std::size_t w = 0; w < vvKept.size(); ++w)
    for (const ExonCandidate& c : vvKept[w]) v.push_back({c, w});
  std::stable_sort(v.begin(), v.end(),
                   [](const Entry& a, const Entry& b) { return CandidateBefore(a.c, b.c); });
  std::vector<ExonCandidate> vOut;
  vOut.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    std::size_t iBest = i;
    std::size_t j = i + 1;
    for (; j < v.size() && Key(v[j].c) == Key(v[i].c); ++j)
      if (EdgeDistance(v[j].c, vWindows[v[j].iWindow]) >
          EdgeDistance(v[iBest].c, vWindows[v[iBest].iWindow]))
        iBest = j;
    vOut.push_back(v[iBest].c);
    i = j;
  }
  return vOut;
}
