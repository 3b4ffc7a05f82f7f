// The coding model: counting, log-odds, prefix sums and its section.
#include "analysis/coding_model.h"

#include <algorithm>
#include <cmath>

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

CodingSums::CodingSums(const CodingModel& model, std::string_view svText) {
  const std::size_t N = svText.size();
  for (std::vector<int64_t>& al : alPrefix_) al.assign(N + 1, 0);
  if (model.Empty()) return;
  ForEachCodedBase(svText, 1, static_cast<int64_t>(N), [&](int64_t p, std::size_t iCode) {
    const std::size_t i = static_cast<std::size_t>(p);
    for (std::size_t f = 0; f < 3; ++f) {
      const std::size_t iAt = (i - 1 + f) % 3;
      alPrefix_[f][i] = model.alLogOdds[iAt * kCodingCodes + iCode];
    }
  });
  for (std::vector<int64_t>& al : alPrefix_)
    for (std::size_t i = 1; i <= N; ++i) al[i] += al[i - 1];
}

double CodingSums::Nats(int64_t lFrom, int64_t lTo, int iPos) const {
  if (lTo < lFrom) return 0.0;
  const int64_t f = ((iPos - (lFrom - 1)) % 3 + 3) % 3;
  const std::vector<int64_t>& al = alPrefix_[static_cast<std::size_t>(f)];
  return double(al[static_cast<std::size_t>(lTo)] - al[static_cast<std::size_t>(lFrom - 1)]) /
         kCodingUnitsPerNat;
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
