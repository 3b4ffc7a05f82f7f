// The coding model: counting, log-odds, prefix sums and its section.
#include "analysis/coding_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/hexamer.h"

namespace {

// Calls fn(p, iCode) for each base p (1-based) of lFrom ... lTo that lies in
// sv with its kCodingOrder bases before it, all a c g t, with their code.
template <typename F>
void ForEachCodedBase(std::string_view sv, int64_t lFrom, int64_t lTo, F&& fn) {
  constexpr int kSpan = kCodingOrder + 1;
  const int64_t lFirst = std::max<int64_t>(lFrom, kSpan);
  const int64_t lLast = std::min<int64_t>(lTo, static_cast<int64_t>(sv.size()));
  if (lFirst > lLast) return;
  int iCode = 0, iBad = 0;
  for (int64_t p = lFirst - kCodingOrder; p <= lLast; ++p) {
    iCode = (iCode << 2) & static_cast<int>(kCodingCodes - 1);
    --iBad;
    const int iBase = kHexamerBaseCode[static_cast<unsigned char>(sv[static_cast<std::size_t>(p - 1)])];
    if (iBase < 0)
      iBad = kSpan;
    else
      iCode += iBase;
    if (p >= lFirst && iBad <= 0) fn(p, static_cast<std::size_t>(iCode));
  }
}

// ln P(base | context) of code i, one pseudo-count per base.
double LogProbability(const uint32_t* an, std::size_t i) {
  const std::size_t iContext = i & ~std::size_t{3};
  const double dTotal = double(an[iContext]) + double(an[iContext + 1]) +
                        double(an[iContext + 2]) + double(an[iContext + 3]) + 4.0;
  return std::log((double(an[i]) + 1.0) / dTotal);
}

}  // namespace

CodingModelCounts::CodingModelCounts()
    : anCoding_(3 * kCodingCodes, 0), anNoncoding_(kCodingCodes, 0) {}

void CodingModelCounts::AddCoding(std::string_view svText, int64_t lFrom, int64_t lTo, int iPos) {
  ForEachCodedBase(svText, lFrom, lTo, [&](int64_t p, std::size_t iCode) {
    const std::size_t iAt = static_cast<std::size_t>((p - lFrom + iPos) % 3);
    ++anCoding_[iAt * kCodingCodes + iCode];
  });
}

void CodingModelCounts::AddNoncoding(std::string_view svText, int64_t lFrom, int64_t lTo) {
  ForEachCodedBase(svText, lFrom, lTo,
                   [&](int64_t, std::size_t iCode) { ++anNoncoding_[iCode]; });
}

CodingModel CodingModelCounts::Model() const {
  CodingModel m;
  m.alLogOdds.resize(3 * kCodingCodes);
  for (std::size_t iAt = 0; iAt < 3; ++iAt)
    for (std::size_t i = 0; i < kCodingCodes; ++i)
      m.alLogOdds[iAt * kCodingCodes + i] = static_cast<int32_t>(std::lround(
          kCodingUnitsPerNat * (LogProbability(&anCoding_[iAt * kCodingCodes], i) -
                                LogProbability(anNoncoding_.data(), i))));
  return m;
}

template <typename T>
void CodingSums::Fill(const CodingModel& model, std::string_view svText,
                      std::vector<FrameSums<T>>& v) {
  const std::size_t N = svText.size();
  v.resize(N + 1);
  if (model.Empty()) {
    for (FrameSums<T>& fs : v) fs.al[0] = fs.al[1] = fs.al[2] = 0;
    return;
  }
  v[0].al[0] = v[0].al[1] = v[0].al[2] = 0;
  T l0 = 0, l1 = 0, l2 = 0;
  // One pass for all three frames: the codon position tables of frames
  // 0, 1, 2 at base p rotate by one from p to p + 1, so no modulo is taken.
  // A base without a whole context of bases adds 0 (its value is masked).
  const int32_t* plAt0 = model.alLogOdds.data();
  const int32_t* plAt1 = plAt0 + kCodingCodes;
  const int32_t* plAt2 = plAt1 + kCodingCodes;
  constexpr int kSpan = kCodingOrder + 1;
  std::size_t iCode = 0;
  // Bases to read before the code is whole again, as if a letter that is
  // not a base stood before the text.
  int iBad = kSpan;
  for (std::size_t i = 1; i <= N; ++i) {
    iCode = (iCode << 2) & (kCodingCodes - 1);
    const int iBase = kHexamerBaseCode[static_cast<unsigned char>(svText[i - 1])];
    iBad = iBase < 0 ? kSpan : std::max(iBad - 1, 0);
    iCode += static_cast<std::size_t>(iBase & 3);
    const int32_t lMask = iBad <= 0 ? -1 : 0;
    l0 += static_cast<T>(plAt0[iCode] & lMask);
    l1 += static_cast<T>(plAt1[iCode] & lMask);
    l2 += static_cast<T>(plAt2[iCode] & lMask);
    v[i].al[0] = l0;
    v[i].al[1] = l1;
    v[i].al[2] = l2;
    const int32_t* plFirst = plAt0;
    plAt0 = plAt1;
    plAt1 = plAt2;
    plAt2 = plFirst;
  }
}

CodingSums::CodingSums(const CodingModel& model, std::string_view svText) {
  // A bound of the log-odds' magnitude under twice the largest: the bits of
  // l ^ (l >> 31), which is |l| or |l| - 1, or-ed in one wide pass (a
  // window of a short record is no longer than the table).
  uint32_t uBits = 0;
  for (int32_t l : model.alLogOdds) uBits |= static_cast<uint32_t>(l ^ (l >> 31));
  const int64_t lReach = (int64_t{uBits} + 1) * static_cast<int64_t>(svText.size());
  if (lReach <= std::numeric_limits<int32_t>::max())
    Fill(model, svText, aPrefix32_);
  else
    Fill(model, svText, aPrefix64_);
}

double CodingSums::Nats(int64_t lFrom, int64_t lTo, int iPos) const {
  if (lTo < lFrom) return 0.0;
  const int64_t f = ((iPos - (lFrom - 1)) % 3 + 3) % 3;
  const auto F = static_cast<std::size_t>(f);
  const auto iTo = static_cast<std::size_t>(lTo), iFrom = static_cast<std::size_t>(lFrom - 1);
  if (!aPrefix32_.empty())
    return double(static_cast<int32_t>(aPrefix32_[iTo].al[F] - aPrefix32_[iFrom].al[F])) /
           kCodingUnitsPerNat;
  return double(aPrefix64_[iTo].al[F] - aPrefix64_[iFrom].al[F]) / kCodingUnitsPerNat;
}

CodingModel ReadCodingModel(ConfigFile& cfg, std::ostream& err) {
  CodingModel m;
  if (!cfg.FindSection(kCodingSection)) return m;
  m.alLogOdds = cfg.ReadWholeNumbers(kCodingSection, 3 * kCodingCodes, err);
  return m;
}

std::string CodingSectionText(const CodingModel& model) {
  if (model.Empty()) return "";
  std::string s = std::string(kCodingSection) +
                  " gene assembler: log-odds of coding against non-coding, thousandths of a"
                  " nat, per codon position 0 1 2 of a base and per code of it and the " +
                  std::to_string(kCodingOrder) +
                  " bases before it (a c g t = 0 1 2 3, the base lowest)\n" +
                  std::to_string(model.alLogOdds.size()) + "\n";
  for (std::size_t i = 0; i < model.alLogOdds.size(); ++i)
    s += std::to_string(model.alLogOdds[i]) + ((i + 1) % 16 == 0 ? "\n" : " ");
  return s;
}
