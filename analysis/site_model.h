// The site models of the gene assembler: for start codons, acceptors and
// donors, a first-order Markov chain along a window of bases around the
// site, position by position, for the annotated sites against the other
// ATG, AG and GT of the training texts, as log-odds. Unlike the predictor's
// weight matrices a base is read beside the one before it, and the windows
// are wider (the acceptor's reaches over the pyrimidine tract).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

// Offsets from a site's text index (the a of ATG, the a of AG, the g of GT)
// of the first and last base of its window.
struct SiteSpan {
  int iFrom;
  int iTo;
  int Length() const { return iTo - iFrom + 1; }
};
inline constexpr SiteSpan kAtgSpan{-9, 5};        // 9 before the ATG, 3 codons from it
inline constexpr SiteSpan kAcceptorSpan{-16, 4};  // 16 intron bases before the AG, 3 exon bases
inline constexpr SiteSpan kDonorSpan{-4, 7};      // 4 exon bases, GT and 6 intron bases
// Per window position: the base before (a c g t, or none: the window's first
// base, or one after a letter that is not a base), then the base. The row
// of none holds the position's bases whatever came before them.
inline constexpr std::size_t kSiteCodes = 5 * 4;
// Log-odds in thousandths of a nat, as integers, like the coding model's.
inline constexpr double kSiteUnitsPerNat = 1000.0;

struct SiteModel {
  SiteSpan span{0, -1};
  // kSiteCodes log-odds per window position; empty: no model, all scores 0.
  std::vector<int32_t> alLogOdds;
  bool Empty() const { return alLogOdds.empty(); }
  // The log-odds of the site at text index p, in nats: the sum over its
  // window's bases that lie in the text and are a c g t.
  double Nats(std::string_view svText, int64_t p) const;
};

struct SiteModels {
  SiteModel atg{kAtgSpan, {}}, acceptor{kAcceptorSpan, {}}, donor{kDonorSpan, {}};
  bool Empty() const { return atg.Empty(); }
};

// Window counts for training a SiteModel.
class SiteModelCounts {
 public:
  explicit SiteModelCounts(SiteSpan span);
  // The window of the site at text index p of svText, of an annotated site
  // or of a decoy.
  void Add(std::string_view svText, int64_t p, bool bReal);
  // The model, with one pseudo-count for every base after every predecessor.
  SiteModel Model() const;

 private:
  SiteSpan span_;
  std::vector<uint32_t> anReal_, anDecoy_;  // kSiteCodes per window position
};

// The "[Site models]" section of "peltari.cfg": the start codon's, the
// acceptor's and the donor's log-odds, kSiteCodes per window position, in
// that order. Absent: no models. A section with a wrong count, a value that
// is not a whole number or one beyond 1e6 in magnitude fails as
// ConfigFile::Fail.
inline constexpr const char* kSiteSection = "[Site models]";
SiteModels ReadSiteModels(ConfigFile& cfg, std::ostream& err);
// The section's text, as ReadSiteModels reads it; "" without models.
std::string SiteSectionText(const SiteModels& models);
