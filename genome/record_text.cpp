// Letters to the analysis alphabet, and the soft-masked runs before that.
#include "genome/record_text.h"

#include <algorithm>

namespace {

// The analysis letter of ch: a c g t for either case (u as t), else n.
// Comparing ch | 0x20 picks out exactly the two cases of a letter; with
// masks rather than a table or branches, the loop over a record goes many
// letters at a time.
constexpr char AnalysisLetter(char ch) {
  const auto u = static_cast<unsigned char>(static_cast<unsigned char>(ch) | 0x20);
  auto Mask = [](bool b) { return static_cast<unsigned char>(-static_cast<int>(b)); };
  const unsigned char a = Mask(u == 'a'), c = Mask(u == 'c'), g = Mask(u == 'g'),
                      t = Mask(u == 't' || u == 'u');
  const unsigned char none = static_cast<unsigned char>(~(a | c | g | t));
  return static_cast<char>((a & 'a') | (c & 'c') | (g & 'g') | (t & 't') | (none & 'n'));
}

// Runs of lower-case letters, [first, second).
MaskRuns LowerCaseRuns(const std::string& strSeq) {
  MaskRuns v;
  int64_t lRun = -1;
  const int64_t n = static_cast<int64_t>(strSeq.size());
  for (int64_t i = 0; i < n; ++i) {
    const char ch = strSeq[static_cast<std::size_t>(i)];
    const bool bLower = ch >= 'a' && ch <= 'z';
    if (bLower && lRun < 0) lRun = i;
    if (!bLower && lRun >= 0) {
      v.emplace_back(lRun, i);
      lRun = -1;
    }
  }
  if (lRun >= 0) v.emplace_back(lRun, n);
  return v;
}

}  // namespace

MaskRuns PrepareRecordText(std::string& strSeq, bool bSoftmask) {
  MaskRuns v;
  if (bSoftmask) v = LowerCaseRuns(strSeq);
  for (char& ch : strSeq) ch = AnalysisLetter(ch);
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
