// The site models: window counts, log-odds, scores and their section.
#include "analysis/site_model.h"

#include <cmath>

#include "config/hexamer.h"

namespace {

// Trains, scores, reads and writes the site models. ForEachWindowBase turns a window into pairs of
// position and code for both counting and scoring, so the two agree on which bases count.
// SiteModelCounts fills two tables of one layout, and Model() turns them into the integer log-odds
// that Nats sums. Reading and writing share SectionValues and one order of the models, so written
// text reads back into the same tables.
constexpr int kNoBase = 4;  // the predecessor of a window's first base

// Calls fn(i, iCode) for each base of the window of the site at p that lies
// in sv and is a c g t: i its window position, iCode its predecessor * 4 +
// its base.
template <typename F>
void ForEachWindowBase(std::string_view sv, int64_t p, SiteSpan span, F&& fn) {
  int iBefore = kNoBase;
  for (int k = span.iFrom; k <= span.iTo; ++k) {
    const int64_t q = p + k;
    const int iBase = q >= 0 && q < static_cast<int64_t>(sv.size())
                          ? kHexamerBaseCode[static_cast<unsigned char>(sv[static_cast<std::size_t>(q)])]
                          : -1;
    // With c = 1 and g = 2, g after c has code 1 * 4 + 2 = 6, and g after no base 4 * 4 + 2 = 18.
    if (iBase >= 0)
      fn(static_cast<std::size_t>(k - span.iFrom), static_cast<std::size_t>(iBefore * 4 + iBase));
    iBefore = iBase >= 0 ? iBase : kNoBase;
  }
}

// ln P(base | predecessor) at window position i, one pseudo-count per base.
double LogProbability(const std::vector<uint32_t>& an, std::size_t i, std::size_t iCode) {
  // Clearing the low two bits gives the predecessor's first column: code 6 becomes 4, and codes 4
  // to 7 are summed. A row without counts gives 1/4 per base, never ln 0.
  const std::size_t iRow = i * kSiteCodes + (iCode & ~std::size_t{3});
  const double dTotal =
      double(an[iRow]) + double(an[iRow + 1]) + double(an[iRow + 2]) + double(an[iRow + 3]) + 4.0;
  return std::log((double(an[i * kSiteCodes + iCode]) + 1.0) / dTotal);
}

}  // namespace

double SiteModel::Nats(std::string_view svText, int64_t p) const {
  if (Empty()) return 0.0;
  int64_t lSum = 0;
  ForEachWindowBase(svText, p, span,
                    [&](std::size_t i, std::size_t iCode) { lSum += alLogOdds[i * kSiteCodes + iCode]; });
  return double(lSum) / kSiteUnitsPerNat;
}

SiteModelCounts::SiteModelCounts(SiteSpan span)
    : span_(span),
      anReal_(static_cast<std::size_t>(span.Length()) * kSiteCodes, 0),
      anDecoy_(anReal_.size(), 0) {}

void SiteModelCounts::Add(std::string_view svText, int64_t p, bool bReal) {
  std::vector<uint32_t>& an = bReal ? anReal_ : anDecoy_;
  constexpr std::size_t kNoneRow = std::size_t{kNoBase} * 4;
  ForEachWindowBase(svText, p, span_, [&](std::size_t i, std::size_t iCode) {
    ++an[i * kSiteCodes + iCode];
    // A base without a predecessor is already in the none row, so the test keeps it from being
    // counted twice.
    if (iCode < kNoneRow) ++an[i * kSiteCodes + kNoneRow + (iCode & 3)];
  });
}

// A base with probability 0.5 at real sites and 0.25 at decoys gets 1000 * ln 2, rounded to 693.
SiteModel SiteModelCounts::Model() const {
  SiteModel m;
  m.span = span_;
  m.alLogOdds.resize(anReal_.size());
  for (std::size_t i = 0; i < static_cast<std::size_t>(span_.Length()); ++i)
    for (std::size_t iCode = 0; iCode < kSiteCodes; ++iCode)
      m.alLogOdds[i * kSiteCodes + iCode] = static_cast<int32_t>(std::lround(
          kSiteUnitsPerNat * (LogProbability(anReal_, i, iCode) - LogProbability(anDecoy_, i, iCode))));
  return m;
}

namespace {

// The windows are 15, 21 and 12 bases long, so the section holds 20 * 48 = 960 values.
std::size_t SectionValues() {
  return kSiteCodes * static_cast<std::size_t>(kAtgSpan.Length() + kAcceptorSpan.Length() +
                                               kDonorSpan.Length());
}

}  // namespace

SiteModels ReadSiteModels(ConfigFile& cfg, std::ostream& err) {
  SiteModels m;
  if (!cfg.FindSection(kSiteSection)) return m;
  const std::vector<int32_t> al = cfg.ReadWholeNumbers(kSiteSection, SectionValues(), err);
  auto it = al.begin();
  for (SiteModel* pm : {&m.atg, &m.acceptor, &m.donor}) {
    const auto n = static_cast<std::ptrdiff_t>(pm->span.Length()) * std::ptrdiff_t{kSiteCodes};
    pm->alLogOdds.assign(it, it + n);
    it += n;
  }
  return m;
}

std::string SiteSectionText(const SiteModels& models) {
  if (models.Empty()) return "";
  std::string s = std::string(kSiteSection) +
                  " gene assembler: log-odds of annotated against other sites, thousandths of a"
                  " nat; start codon, acceptor, donor; per window position, per base before it"
                  " (a c g t, none) and base (a c g t)\n" +
                  std::to_string(SectionValues()) + "\n";
  // Runs on across the models; each table is a multiple of kSiteCodes, so a line is one window
  // position.
  std::size_t n = 0;
  for (const SiteModel* pm : {&models.atg, &models.acceptor, &models.donor})
    for (int32_t l : pm->alLogOdds) s += std::to_string(l) + (++n % kSiteCodes == 0 ? "\n" : " ");
  return s;
}
