// Site matrices, hexamer table and composition weights.
#include "tools/train_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "common/basics.h"
#include "config/composition.h"
#include "tools/train_fit.h"

namespace {


// Turns annotated entries into model parameters: penalty matrices for sites, site and coding
// models, a packed hexamer table and linear weights for composition. CollectSites sorts motif
// windows into real ones and decoys, from which TrainSignal builds a matrix that ScoreWindows can
// apply. TrainSiteModels and TrainCodingModel walk the annotation and leave the estimates to count
// objects, while TrainHexamer and TrainComposition gather their own counts and blocks from the
// sequences. The entries are only read and no state is shared between calls.
std::string WindowText(const std::string& seq, int32_t p, SiteWindow w) {
  return seq.substr(static_cast<std::size_t>(p - w.iSite), static_cast<std::size_t>(w.iLen));
}

// A multiple of three, 18 codons, so a block that starts on a codon boundary also ends on one.
constexpr int32_t kBlock = 54;

bool Clean(std::string_view sv) {
  for (char ch : sv)
    if (BaseIndex(ch) < 0) return false;
  return true;
}

// Ridge logistic regression of real windows (y 1) against decoys (y 0) on
// one-hot bases, by Newton steps; each row has one feature per position, so
// a step costs L*L/2 per row. Returns the weight of base b at position i in
// [4 * i + b]; positions in abSkip get 0.
std::vector<double> FitOneHot(const SiteSamples& ss, std::size_t L, const std::vector<bool>& abSkip,
                              const SignalOptions& opt) {
  const double dLambda = opt.dDiscriminative;
  const std::size_t m = 1 + 4 * L;
  std::vector<double> beta(m, 0.0), H(m * m), g(m);
  const double nR = static_cast<double>(ss.vReal.size());
  const double nD = static_cast<double>(ss.vDecoy.size());
  // With one class empty there is nothing to separate, and the zeros also avoid a division by zero
  // in the decoy weights.
  if (nR == 0 || nD == 0) return std::vector<double>(4 * L, 0.0);
  // Classes weighted equally.
  std::vector<double> vW(ss.vDecoy.size(), 1.0);
  double dWSum = 0.0;
  for (double x : vW) dWSum += x;
  // Each decoy gets nR / nD, so both classes have the same total weight: with 100 real windows and
  // 2000 decoys a decoy counts 0.05.
  for (double& x : vW) x *= nR / dWSum;
  std::vector<std::size_t> idx;
  idx.reserve(L + 1);
  for (int it = 0; it < 25; ++it) {
    std::fill(H.begin(), H.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (int iKind = 0; iKind < 2; ++iKind) {
      const std::vector<std::string>& v = iKind == 0 ? ss.vReal : ss.vDecoy;
      const double y = iKind == 0 ? 1.0 : 0.0;
      for (std::size_t r = 0; r < v.size(); ++r) {
        const std::string& str = v[r];
        const double w = iKind == 0 ? 1.0 : vW[r];
        idx.clear();
        idx.push_back(0);
        // idx lists the columns that are 1 in this row, in ascending order, so the products below
        // all land in the lower triangle of H. The window must hold only a, c, g, t, as a negative
        // BaseIndex would give a wrong column.
        for (std::size_t i = 0; i < L; ++i)
          if (!abSkip[i]) idx.push_back(1 + 4 * i + static_cast<std::size_t>(BaseIndex(str[i])));
        double eta = 0.0;
        for (std::size_t a : idx) eta += beta[a];
        eta = std::clamp(eta, -30.0, 30.0);
        const double p = 1.0 / (1.0 + std::exp(-eta));
        const double q = w * std::max(p * (1.0 - p), 1e-9), e = w * (y - p);
        for (std::size_t ia = 0; ia < idx.size(); ++ia) {
          g[idx[ia]] += e;
          for (std::size_t ib = 0; ib <= ia; ++ib) H[idx[ia] * m + idx[ib]] += q;
        }
      }
    }
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a + 1; b < m; ++b) {
        const double d = H[a * m + b] + H[b * m + a];  // one of the two is set
        H[a * m + b] = H[b * m + a] = d;
      }
    // The four columns of a position add up to the bias column, so without the ridge H would be
    // singular; the caller only comes here with a positive dLambda. Skipped positions have no
    // gradient and keep weight 0.
    for (std::size_t j = 1; j < m; ++j) {
      H[j * m + j] += dLambda;
      g[j] -= dLambda * beta[j];
    }
    H[0] += 1e-9;
    if (!NewtonStep(H, g, beta, m, 1e-6)) break;
  }
  return std::vector<double>(beta.begin() + 1, beta.end());
}

}  // namespace

SiteSamples CollectSites(const std::vector<const TrainEntry*>& vEntries, SiteKind kind,
                         SiteWindow w) {
  SiteSamples ss;
  // A window without a length selects the default for the kind. TrainSignal has no such fallback,
  // so it needs the window that was really used.
  if (w.iLen <= 0)
    w = kind == SiteKind::Donor ? kDonorWindow
        : kind == SiteKind::Acceptor ? kAcceptorWindow : kAtgWindow;
  const char* pchMotif = kind == SiteKind::Donor ? "gt" : kind == SiteKind::Acceptor ? "ag" : "atg";
  const std::size_t nMotif = kind == SiteKind::Atg ? 3 : 2;
  for (const TrainEntry* pe : vEntries) {
    const std::string& seq = pe->pchSeq;
    // Holds every annotated position, including those whose motif or window fails the test below.
    // Such a site is dropped from the real windows but is still kept out of the decoys.
    std::set<int32_t> setReal;
    if (kind == SiteKind::Atg) setReal.insert(pe->lAtg);
    const std::vector<int32_t>& v = kind == SiteKind::Donor ? pe->vlDonor : pe->vlAcceptor;
    if (kind != SiteKind::Atg) setReal.insert(v.begin(), v.end());
    for (int32_t p : setReal)
      if (seq.compare(static_cast<std::size_t>(p), nMotif, pchMotif) == 0 && WindowClean(seq, p, w))
        ss.vReal.push_back(WindowText(seq, p, w));
    // Adding on the left avoids the unsigned wrap that size() - nMotif would have on a text
    // shorter than the motif.
    for (std::size_t i = 0; i + nMotif <= seq.size(); ++i) {
      if (seq.compare(i, nMotif, pchMotif) != 0) continue;
      const int32_t p = static_cast<int32_t>(i);
      if (setReal.count(p) || !WindowClean(seq, p, w)) continue;
      ss.vDecoy.push_back(WindowText(seq, p, w));
    }
  }
  return ss;
}

// Every base gets a penalty, 0 for the best base at its position and at most dCap for the others.
// Windows must be at least w.iLen long and hold only a, c, g, t, as CollectSites delivers them.
SIGNAL TrainSignal(const SiteSamples& ss, SiteWindow w, const SignalOptions& opt) {
  const std::size_t L = static_cast<std::size_t>(w.iLen);
  std::vector<std::array<double, 4>> real(L), decoy(L);
  for (auto& a : real) a.fill(0.0);
  for (auto& a : decoy) a.fill(0.0);
  for (const std::string& s : ss.vReal)
    for (std::size_t i = 0; i < L; ++i) real[i][static_cast<std::size_t>(BaseIndex(s[i]))] += 1.0;
  for (const std::string& s : ss.vDecoy)
    for (std::size_t i = 0; i < L; ++i) decoy[i][static_cast<std::size_t>(BaseIndex(s[i]))] += 1.0;
  const double nR = static_cast<double>(ss.vReal.size());
  const double nD = static_cast<double>(ss.vDecoy.size());
  SIGNAL sig;
  sig.iLen = w.iLen;
  sig.iSite = w.iSite;
  sig.pfWeights.assign(4 * L, 0.0f);
  std::vector<int> aiFixed(L, -1);
  std::vector<bool> abFixed(L, false);
  // A position where all decoys share one base is one the motif dictates, or looks like it. Its
  // counts say nothing about real against decoy, so that base costs 0 and any other costs dCap.
  for (std::size_t i = 0; i < L; ++i)
    for (int b = 0; b < 4; ++b)
      if (nD > 0 && decoy[i][static_cast<std::size_t>(b)] == nD) aiFixed[i] = b, abFixed[i] = true;
  std::vector<double> vDisc;
  if (opt.dDiscriminative > 0) vDisc = FitOneHot(ss, L, abFixed, opt);
  for (std::size_t i = 0; i < L; ++i) {
    std::array<double, 4> llr{};
    const int iFixed = aiFixed[i];
    for (std::size_t b = 0; b < 4; ++b) {
      // The pseudocount keeps both shares above zero for unseen bases. With 10 real windows and
      // dPseudo 0.5, a base never seen gets 0.5 / 12, about 0.042.
      double pr = (real[i][b] + opt.dPseudo) / (nR + 4 * opt.dPseudo);
      double pd = (decoy[i][b] + opt.dPseudo) / (nD + 4 * opt.dPseudo);
      llr[b] = vDisc.empty() ? std::log(pr / pd) : vDisc[4 * i + b];
    }
    const double dMax = *std::max_element(llr.begin(), llr.end());
    for (std::size_t b = 0; b < 4; ++b) {
      // Log-odds of 1.2, 0.2, -0.5 and -3 with a cap of 3 become penalties 0, 1, 1.7 and 3.
      double pen = iFixed >= 0 ? (static_cast<int>(b) == iFixed ? 0.0 : opt.dCap)
                               : std::min(dMax - llr[b], opt.dCap);
      // The matrix is stored base by base, unlike vDisc, which goes position by position: with L
      // 9, base 2 at position 4 is element 22.
      sig.pfWeights[b * L + i] = static_cast<float>(pen);
    }
  }
  // Penalty sums of the decoys (float, as SIGNAL::Score adds them).
  std::vector<double> vSum;
  vSum.reserve(ss.vDecoy.size());
  for (const std::string& s : ss.vDecoy) {
    float f = 0.0f;
    for (std::size_t i = 0; i < L; ++i) f += sig.pfWeights[static_cast<std::size_t>(BaseIndex(s[i])) * L + i];
    vSum.push_back(f);
  }
  double dNorm = Quantile(vSum, opt.dNormQuantile);
  // Takes 1 when there are no decoys, where Quantile gives 0, or when their penalties are close to
  // zero, so the norm is never a tiny or NaN divisor.
  if (!(dNorm > 1e-3)) dNorm = 1.0;
  sig.fNorm = static_cast<float>(dNorm);
  return sig;
}

std::vector<double> ScoreWindows(const SIGNAL& sig, const std::vector<std::string>& vWindows) {
  std::vector<double> v;
  v.reserve(vWindows.size());
  // Each window is its own text, so passing iSite as the site puts the window's start at index 0.
  for (const std::string& s : vWindows) v.push_back(sig.Score(s, sig.iSite));
  return v;
}

// Exons must come in ascending order, with 1-based inclusive ends. For exons 11-20 and 31-40 the
// non-coding stretches are 1-10, 21-30 and 41 to the end, and the second exon starts at phase 10 %
// 3 = 1.
CodingModel TrainCodingModel(const std::vector<const TrainEntry*>& vEntries) {
  CodingModelCounts counts;
  for (const TrainEntry* pe : vEntries) {
    const std::string& s = pe->pchSeq;
    int64_t lCoding = 0, lAfter = 0;
    for (int i = 0; i < pe->ExonCount(); ++i) {
      const KnownExon& k = pe->Exon(i);
      counts.AddNoncoding(s, lAfter + 1, int64_t{k.lStart} - 1);
      counts.AddCoding(s, k.lStart, k.lEnd, static_cast<int>(lCoding % 3));
      lCoding += int64_t{k.lEnd} - k.lStart + 1;
      lAfter = k.lEnd;
    }
    counts.AddNoncoding(s, lAfter + 1, static_cast<int64_t>(s.size()));
  }
  return counts.Model();
}

namespace {

// The windows of the sites of motif svMotif in svText: those at the text
// indexes vlReal (when the motif is there) as annotated, the rest as decoys.
void CountSites(std::string_view svText, std::string_view svMotif,
                const std::vector<int32_t>& vlReal, SiteModelCounts& counts) {
  std::set<int32_t> setReal;
  for (int32_t p : vlReal)
    if (p >= 0 && svText.substr(std::min(static_cast<std::size_t>(p), svText.size()), svMotif.size()) == svMotif)
      setReal.insert(p);
  for (int32_t p : setReal) counts.Add(svText, p, true);
  // Searching on from i + 1 also finds motifs that overlap. Windows are not checked for ambiguous
  // bases here, unlike in CollectSites.
  for (std::size_t i = svText.find(svMotif); i != std::string_view::npos;
       i = svText.find(svMotif, i + 1))
    if (!setReal.count(static_cast<int32_t>(i))) counts.Add(svText, static_cast<int64_t>(i), false);
}

}  // namespace

SiteModels TrainSiteModels(const std::vector<const TrainEntry*>& vEntries) {
  SiteModelCounts atg(kAtgSpan), acceptor(kAcceptorSpan), donor(kDonorSpan);
  for (const TrainEntry* pe : vEntries) {
    CountSites(pe->pchSeq, "atg", {pe->lAtg}, atg);
    CountSites(pe->pchSeq, "ag", pe->vlAcceptor, acceptor);
    CountSites(pe->pchSeq, "gt", pe->vlDonor, donor);
  }
  return {atg.Model(), acceptor.Model(), donor.Model()};
}

HexamerTable TrainHexamer(const std::vector<const TrainEntry*>& vEntries, const HexamerOptions& opt,
                          const std::vector<std::vector<double>>* pBackground) {
  std::vector<double> cod(4096, 0.0), non(4096, 0.0), off(4096, 0.0), cand(4096, 0.0);
  // Without a background list, or with a share of 0, the candidate counts stay out of the mixture
  // altogether.
  const bool bCand = pBackground && opt.dCandidateShare > 0;
  if (bCand)
    for (const std::vector<double>& v : *pBackground)
      for (std::size_t c = 0; c < 4096 && c < v.size(); ++c) cand[c] += v[c];
  // Reads six bases as a base-4 number from 0 to 4095, first base highest, or -1 when one is
  // ambiguous. So c >> 6 is the first codon and c & 63 the second.
  auto code = [](std::string_view sv, std::size_t i) {
    int c = 0;
    for (std::size_t k = 0; k < 6; ++k) {
      int b = BaseIndex(sv[i + k]);
      if (b < 0) return -1;
      c = c * 4 + b;
    }
    return c;
  };
  for (const TrainEntry* pe : vEntries) {
    std::string_view cds = pe->strCds;
    for (std::size_t i = 0; i + 6 <= cds.size(); ++i) {
      int c = code(cds, i);
      if (c < 0) continue;
      // In-frame hexamers start at multiples of three, which relies on strCds beginning at the
      // first base of a codon.
      if (i % 3 == 0)
        cod[static_cast<std::size_t>(c)] += 1.0;
      else
        off[static_cast<std::size_t>(c)] += 1.0;
    }
    std::string_view seq = pe->pchSeq;
    std::size_t run = 0;  // non-coding bases ending at i
    for (std::size_t i = 0; i < seq.size(); ++i) {
      // A coding base resets the run, so a counted hexamer lies wholly in non-coding sequence and
      // never reaches across an exon.
      run = pe->vbCoding[i] ? 0 : run + 1;
      if (run >= 6) {
        int c = code(seq, i - 5);
        if (c >= 0) non[static_cast<std::size_t>(c)] += 1.0;
      }
    }
  }
  auto normalise = [&](std::vector<double>& v) {
    double n = 0.0;
    for (std::size_t c = 0; c < 4096; ++c) n += v[c];
    // The 4096 shares then sum to 1, and a positive dPseudo keeps each above zero so that the
    // logarithms below are finite.
    const double dDen = n + 4096.0 * opt.dPseudo;
    for (std::size_t c = 0; c < 4096; ++c) v[c] = (v[c] + opt.dPseudo) / dDen;
  };
  normalise(cod);
  normalise(non);
  normalise(off);
  if (bCand) normalise(cand);
  std::vector<double> llr(4096), bg(4096), codFirst(64, 0.0), bgFirst(64, 0.0);
  for (std::size_t c = 0; c < 4096; ++c) {
    // With dOffFrame 0.2 and dCandidateShare 0.5 the background is 0.4 non-coding, 0.1 off-frame
    // and 0.5 candidates.
    bg[c] = (1.0 - opt.dOffFrame) * non[c] + opt.dOffFrame * off[c];
    if (bCand) bg[c] = (1.0 - opt.dCandidateShare) * bg[c] + opt.dCandidateShare * cand[c];
    codFirst[c >> 6] += cod[c];
    bgFirst[c >> 6] += bg[c];
  }
  // Log-odds of the second codon given the first: summed along the frame,
  // the log-odds of a first-order codon chain, with no codon counted twice.
  for (std::size_t c = 0; c < 4096; ++c)
    llr[c] = std::log(cod[c] / bg[c]) - std::log(codFirst[c >> 6] / bgFirst[c >> 6]);
  // Spread: the coding-weighted 1st and 99th percentiles of the log-odds.
  std::vector<std::pair<double, double>> vw;
  for (std::size_t c = 0; c < 4096; ++c) vw.push_back({llr[c], cod[c]});
  std::sort(vw.begin(), vw.end());
  // cod sums to 1, so the running total can be compared with 0.01 and 0.99 directly. The end
  // values stand in if rounding keeps it below a limit.
  double dAcc = 0.0, q01 = vw.front().first, q99 = vw.back().first;
  bool b01 = false, b99 = false;
  for (auto& [l, p] : vw) {
    dAcc += p;
    if (!b01 && dAcc >= 0.01) { q01 = l; b01 = true; }
    if (!b99 && dAcc >= 0.99) { q99 = l; b99 = true; }
  }
  const double dSpan = std::max({std::fabs(q01), std::fabs(q99), 1e-3});
  // Scales the larger of the two percentiles to dSpread. With q01 -2, q99 4, spread 100 and centre
  // 128, k is 25: a log-odds of 4 gives 228, -2 gives 78, and 6 would give 278 and is cut to 255.
  const double k = opt.dSpread / dSpan;
  HexamerTable t;
  for (std::size_t w = 0; w < 2048; ++w) {
    auto byte = [&](std::size_t c) {
      long v = std::lround(opt.dCentre + k * llr[c]);
      return static_cast<unsigned>(std::clamp<long>(v, 0, 255));
    };
    // Two codes share a word, the even one in the high byte: word 0 holds codes 0 and 1.
    t.awScore[w] = static_cast<uint16_t>(byte(2 * w) * 256u + byte(2 * w + 1));
  }
  return t;
}

void TrainComposition(const std::vector<const TrainEntry*>& vEntries, LinearParams& lpFourier,
                      LinearParams& lpRun, const CompositionOptions& opt) {
  std::vector<std::string> vCoding, vNon;
  for (const TrainEntry* pe : vEntries) {
    const std::string& seq = pe->pchSeq;
    const int32_t N = static_cast<int32_t>(seq.size());
    for (int i = 0; i < pe->ExonCount(); ++i) {
      const KnownExon& k = pe->Exon(i);
      // Skips the rest of a codon begun in the previous exon: phase 1 skips 2 bases, phase 2 skips
      // 1.
      const int32_t s = (3 - k.iStartPhase) % 3;
      // Steps of 27 overlap blocks by half and stay in frame. For an exon 101-200 with phase 1, b
      // is 102 and then 129; 156 would run past the end.
      for (int32_t b = k.lStart - 1 + s; b + kBlock <= k.lEnd; b += 27) {
        std::string_view sv(seq.data() + b, kBlock);
        if (Clean(sv)) vCoding.emplace_back(sv);
      }
    }
    int32_t run = 0;
    for (int32_t i = 0; i < N; ++i) {
      run = pe->vbCoding[static_cast<std::size_t>(i)] ? 0 : run + 1;
      if (run == kBlock) {
        std::string_view sv(seq.data() + i - kBlock + 1, kBlock);
        if (Clean(sv)) vNon.emplace_back(sv);
        // Non-coding blocks do not overlap, and a remainder is dropped: a run of 120 bases gives
        // two blocks and leaves 12.
        run = 0;
      }
    }
  }
  // Each class weighs 1 in total, however many blocks it has, so neither outweighs the other and
  // the fixed ridge below keeps its strength on large and small sets.
  const double wC = vCoding.empty() ? 1.0 : 1.0 / static_cast<double>(vCoding.size());
  const double wN = vNon.empty() ? 1.0 : 1.0 / static_cast<double>(vNon.size());
  for (int iModel = 0; iModel < 2; ++iModel) {
    Samples s;
    // Must equal the length of the feature array, because Samples::Add copies iDim values from a
    // bare pointer.
    s.iDim = iModel == 0 ? 8 : 84;
    std::vector<std::vector<double>> vAll;
    auto features = [&](const std::string& b) {
      if (iModel == 0) {
        auto a = FourierFeatures(b);
        return std::vector<double>(a.begin(), a.end());
      }
      auto a = RunFeatures(b);
      return std::vector<double>(a.begin(), a.end());
    };
    for (const std::string& b : vCoding) {
      vAll.push_back(features(b));
      s.Add(vAll.back().data(), 1.0, wC);
    }
    for (const std::string& b : vNon) {
      vAll.push_back(features(b));
      s.Add(vAll.back().data(), 0.0, wN);
    }
    LinearFit fit = FitLogistic(s, 1.0);
    std::vector<double> vSum;
    for (const auto& x : vAll) {
      double d = 0.0;
      // The sums leave out the fit's bias, which is not stored either, so fLo and fHi are on the
      // scale of the bare weighted sum.
      for (std::size_t j = 0; j < s.iDim; ++j) d += x[j] * fit.adWeights[j];
      vSum.push_back(d);
    }
    LinearParams& lp = iModel == 0 ? lpFourier : lpRun;
    lp.adWeights = fit.adWeights;
    lp.fLo = static_cast<float>(Quantile(vSum, opt.dLoQuantile));
    lp.fHi = static_cast<float>(Quantile(vSum, opt.dHiQuantile));
    // Keeps the range from being empty when the sums are all alike; with no blocks at all it
    // becomes 0 to 1.
    if (!(lp.fHi > lp.fLo)) lp.fHi = lp.fLo + 1.0f;
  }
}
