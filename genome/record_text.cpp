// Letters to the analysis alphabet in one pass, masked runs on the way.
#include "genome/record_text.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<char, 256> kAlphabet = [] {
  std::array<char, 256> a{};
  a.fill('n');
  a['a'] = a['A'] = 'a';
  a['c'] = a['C'] = 'c';
  a['g'] = a['G'] = 'g';
  a['t'] = a['T'] = a['u'] = a['U'] = 't';
  return a;
}();

}  // namespace

MaskRuns PrepareRecordText(std::string& strSeq, bool bSoftmask) {
  MaskRuns v;
  int64_t lRun = -1;
  const int64_t n = static_cast<int64_t>(strSeq.size());
  for (int64_t i = 0; i < n; ++i) {
    char& ch = strSeq[static_cast<std::size_t>(i)];
    if (bSoftmask) {
      const bool bLower = ch >= 'a' && ch <= 'z';
      if (bLower && lRun < 0) lRun = i;
      if (!bLower && lRun >= 0) {
        v.emplace_back(lRun, i);
        lRun = -1;
      }
    }
    ch = kAlphabet[static_cast<unsigned char>(ch)];
  }
  if (lRun >= 0) v.emplace_back(lRun, n);
  return v;
}

bool TouchesMask(const MaskRuns& vRuns, int64_t lBegin, int64_t lEnd) {
  // The first run that ends after the exon's first base (0-based lBegin - 1).
  auto it = std::upper_bound(vRuns.begin(), vRuns.end(), lBegin - 1,
                             [](int64_t l, const std::pair<int64_t, int64_t>& r) {
                               return l < r.second;
                             });
  return it != vRuns.end() && it->first < lEnd;
}
