// Records for the gene assembler, their comparison with the annotation, and
// the fit of the assembly parameters.
#include "tools/train_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>
#include <filesystem>

#include "analysis/locus_analysis.h"
#include "exon/model_codes.h"
#include "seqfile/readers.h"
#include "tools/train_models.h"

namespace {

// Turns a predictor record into the assembler's candidate form. Records of strand 'R' count
// positions along the reversed sequence, so both ends are mirrored into forward coordinates and
// change places: with N = 1000, 101 to 200 becomes 801 to 900. Phases and measures belong to the
// exon's own strand and carry over as they are.
ExonCandidate FromRecord(const VUMA& r, int32_t N) {
  ExonCandidate c;
  c.chStrand = r.chStrand == 'R' ? '-' : '+';
  // Setting bit 0x20 makes an ASCII capital small and leaves a small letter alone, so either case
  // of the class letter ends up the same.
  c.chClass = static_cast<char>(r.chClass | 0x20);
  c.lBegin = r.chStrand == 'R' ? N - r.lEnd + 1 : r.lStart;
  c.lEnd = r.chStrand == 'R' ? N - r.lStart + 1 : r.lEnd;
  c.iStartPhase = r.iStartPhase;
  c.iEndPhase = r.iEndPhase;
  c.afMeasure = r.fMeasure;
  return c;
}

// The predictor's kept exons of one pass as one model: in the strand's 5'
// to 3' order, joined as they stand (the selection knows no frame, so the
// joined text may hold stops).
void AddPassModel(const VUMASEG& seg, int32_t N, const std::string& pchSeq,
                  std::vector<GeneModel>& vOut) {
  // An empty pass adds no model; this also guards the front() calls below.
  if (seg.iCount <= 0) return;
  std::vector<ExonCandidate> v;
  for (int16_t i = 0; i < seg.iCount; ++i) v.push_back(FromRecord(seg.Vuma[std::size_t(i)], N));
  GeneModel g;
  // The whole model takes the strand of its first record, so a segment must hold records of one
  // strand.
  g.chStrand = v.front().chStrand;
  // On the minus strand the 5' exon has the highest forward coordinate, hence the descending
  // order; strCds is built by appending in this order.
  std::sort(v.begin(), v.end(), [&](const ExonCandidate& a, const ExonCandidate& b) {
    return g.chStrand == '+' ? a.lBegin < b.lBegin : a.lBegin > b.lBegin;
  });
  for (const ExonCandidate& c : v) {
    GeneExon e;
    e.chClass = c.chClass;
    e.lBegin = c.lBegin;
    e.lEnd = c.lEnd;
    // iStartPhase counts the codon bases already supplied before the exon, iPhase the bases to
    // skip to the first whole codon: 0 gives 0, 1 gives 2 and 2 gives 1.
    e.iPhase = static_cast<int16_t>((3 - c.iStartPhase) % 3);
    e.dScore = c.afMeasure[kMeasureScore];
    g.vExons.push_back(e);
    g.strCds += StrandText(c.chStrand, c.lBegin, c.lEnd, pchSeq);
  }
  // Translation skips the first exon's leftover bases, so a model that begins inside a codon is
  // still read in that exon's frame.
  g.strProtein = TranslateCds(g.strCds, std::size_t(g.vExons.front().iPhase));
  vOut.push_back(std::move(g));
}

// Position p of a record of lLen bases laid at lOffset, reversed or not.
int32_t Place(int32_t p, int32_t lOffset, int32_t lLen, bool bReverse) {
  // Positions count from 1. In a 500-base record laid at offset 1000, base 1 lands on 1001, or on
  // 1500 when the record is reversed.
  return lOffset + (bReverse ? lLen - p + 1 : p);
}
char Flip(char ch, bool bReverse) { return bReverse ? (ch == '+' ? '-' : '+') : ch; }

using ExonKey = std::tuple<char, int32_t, int32_t>;

// An empty denominator gives 0 rather than a division by zero; callers that must tell "undefined"
// from 0 test the counts themselves.
double Ratio(int64_t a, int64_t b) { return b ? double(a) / double(b) : 0.0; }

// Approximate correlation: the mean of the defined conditional
// probabilities, mapped to -1 ... 1; false when none is defined.
bool ApproximateCorrelation(int64_t tp, int64_t fp, int64_t fn, int64_t tn, double& dAc) {
  // For tp 8, fp 2, fn 2 and tn 88 the four terms are 0.8, 0.8, 0.978 and 0.978; their mean 0.889
  // maps to 0.778. A term with an empty denominator is left out of the mean instead of counting as
  // 0.
  double dSum = 0;
  int n = 0;
  for (auto [a, b] : {std::pair{tp, tp + fn}, std::pair{tp, tp + fp}, std::pair{tn, tn + fp},
                      std::pair{tn, tn + fn}})
    if (b > 0) dSum += double(a) / double(b), ++n;
  if (n == 0) return false;
  dAc = (dSum / n - 0.5) * 2.0;
  return true;
}

}  // namespace

// Gathers what the fit and the comparison need for one entry: the annotated gene on the plus
// strand, the candidate pool of both strands, and the predictor's own models. The searches run
// once here, so later evaluations only reassemble or compare stored results.
AssemblyRecord MakeAssemblyRecord(const TrainEntry& entry, Parameters& params, std::ostream& err) {
  AssemblyRecord r;
  r.strName = entry.strFile;
  r.pchSeq = entry.pchSeq;
  AnnotatedGene g;
  int64_t lCum = 0;
  for (int i = 0; i < entry.ExonCount(); ++i) {
    const KnownExon& k = entry.Exon(i);
    // The phase is the coding length so far modulo 3, taking the first exon to start on a codon
    // boundary: after exons of 100 and 50 bases, the second has phase 1 and the third phase 0.
    g.vExons.push_back({k.lStart, k.lEnd, static_cast<int16_t>(lCum % 3)});
    lCum += int64_t{k.lEnd} - k.lStart + 1;
  }
  r.vGenes.push_back(g);
  r.vCand = FindAssemblyCandidates(r.pchSeq, params, true, true, err);
  AnalysisOptions ao;
  ao.bReverse = true;
  // A stream without a buffer discards what is written to it, so the analysis report goes nowhere
  // while messages still reach err.
  std::ostream osNowhere(nullptr);
  const LocusAnalysis a = AnalyseLocus(entry.locus(), r.pchSeq, params, ao, osNowhere, err);
  const int32_t N = static_cast<int32_t>(r.pchSeq.size());
  AddPassModel(a.forward.segFinal, N, r.pchSeq, r.vPredictorForward);
  // The copy is taken after the forward pass and before the reverse one, so vPredictorForward
  // stays free of reverse models while vPredictorBoth holds the models of both passes.
  r.vPredictorBoth = r.vPredictorForward;
  if (a.reverse) AddPassModel(a.reverse->segFinal, N, r.pchSeq, r.vPredictorBoth);
  return r;
}

// Builds the intronless copy of an entry: everything from the first exon's start to the last
// exon's end is replaced by the joined coding sequence, with both flanks kept. The entry must have
// at least one exon. The predictor is not run, so both predictor lists stay empty.
AssemblyRecord MakeProcessedRecord(const TrainEntry& entry, const Parameters& params,
                                   std::ostream& err) {
  AssemblyRecord r;
  r.strName = entry.strFile + " (processed)";
  const int32_t lFirst = entry.Exon(0).lStart;
  const int32_t lLast = entry.Exon(entry.ExonCount() - 1).lEnd;
  // With positions counted from 1, the left flank ends at lFirst - 1 and the right flank starts at
  // lLast + 1, which is index lLast of the string.
  r.pchSeq = entry.pchSeq.substr(0, std::size_t(lFirst - 1)) + entry.strCds +
             entry.pchSeq.substr(std::size_t(lLast));
  AnnotatedGene g;
  // The gene is now a single exon: a coding sequence of 900 bases starting at 201 gives 201 to
  // 1100, in phase 0.
  g.vExons.push_back({lFirst, static_cast<int32_t>(lFirst - 1 + int32_t(entry.strCds.size())), 0});
  r.vGenes.push_back(g);
  r.vCand = FindAssemblyCandidates(r.pchSeq, params, true, true, err);
  return r;
}

// Lays records end to end as one sequence, every second one reverse-complemented, so that the
// result has genes on both strands. Genes, candidates and models are moved along with their bases.
// vPredictorForward is not filled, so a joined record suits only the two-strand predictor
// comparison.
AssemblyRecord JoinRecords(const std::vector<const AssemblyRecord*>& vRecords) {
  AssemblyRecord out;
  int32_t lOffset = 0;
  for (std::size_t k = 0; k < vRecords.size(); ++k) {
    const AssemblyRecord& r = *vRecords[k];
    const bool bRev = k % 2 == 1;
    const int32_t L = static_cast<int32_t>(r.pchSeq.size());
    out.strName += (k ? "+" : "") + r.strName;
    std::string s = r.pchSeq;
    if (bRev) ReverseComplement(s);
    out.pchSeq += s;
    // Moves a span into the joined sequence. Reversal exchanges the ends, which keeps begin at or
    // below end: at offset 1000 in a 500-base record, 101 to 200 becomes 1301 to 1400.
    auto Span = [&](int32_t& lBegin, int32_t& lEnd) {
      const int32_t b = Place(bRev ? lEnd : lBegin, lOffset, L, bRev);
      const int32_t e = Place(bRev ? lBegin : lEnd, lOffset, L, bRev);
      lBegin = b;
      lEnd = e;
    };
    for (AnnotatedGene g : r.vGenes) {
      g.chStrand = Flip(g.chStrand, bRev);
      for (AnnotatedExon& e : g.vExons) Span(e.lBegin, e.lEnd);
      // Reversal leaves the exons in descending order, and CompareGenes matches annotated exons by
      // index against an ascending list.
      std::sort(g.vExons.begin(), g.vExons.end(),
                [](const AnnotatedExon& a, const AnnotatedExon& b) { return a.lBegin < b.lBegin; });
      out.vGenes.push_back(g);
    }
    // Phases need no change here: they are read along the exon's own strand, which is flipped
    // together with the sequence.
    for (ExonCandidate c : r.vCand) {
      c.chStrand = Flip(c.chStrand, bRev);
      Span(c.lBegin, c.lEnd);
      out.vCand.push_back(c);
    }
    // The stored coding text and protein also stay valid, since strand and sequence turn together.
    for (GeneModel g : r.vPredictorBoth) {
      g.chStrand = Flip(g.chStrand, bRev);
      for (GeneExon& e : g.vExons) Span(e.lBegin, e.lEnd);
      out.vPredictorBoth.push_back(g);
    }
    // Advanced last, because Span reads lOffset by reference and everything of this record must be
    // placed from its own start.
    lOffset += L;
  }
  return out;
}

// Joins consecutive records in groups of nPerRecord, which must be at least 1 for the loop to
// advance. Ten records in groups of four give 4, 4 and 2. The alternation of strands starts afresh
// in each group, so a group of one stays forward.
std::vector<AssemblyRecord> MultiGeneRecords(const std::vector<const AssemblyRecord*>& vRecords,
                                             std::size_t nPerRecord) {
  std::vector<AssemblyRecord> v;
  for (std::size_t i = 0; i < vRecords.size(); i += nPerRecord) {
    const std::size_t j = std::min(vRecords.size(), i + nPerRecord);
    v.push_back(JoinRecords({vRecords.begin() + std::ptrdiff_t(i), vRecords.begin() + std::ptrdiff_t(j)}));
  }
  return v;
}

// Base, exon and gene counts are pooled, while the dSum fields with their n counters serve
// per-record means. Those counters grow only for records where the figure was defined, so an
// undefined one does not pull a mean down.
void AssemblyFigures::Add(const AssemblyFigures& f) {
  lTP += f.lTP, lFP += f.lFP, lFN += f.lFN, lTN += f.lTN;
  dSumSn += f.dSumSn, dSumSp += f.dSumSp, dSumAc += f.dSumAc;
  nSn += f.nSn, nSp += f.nSp, nAc += f.nAc, nRecords += f.nRecords;
  lExonsKnown += f.lExonsKnown, lExonsPredicted += f.lExonsPredicted;
  lExonsExact += f.lExonsExact, lExonsMissing += f.lExonsMissing, lExonsWrong += f.lExonsWrong;
  lGenesKnown += f.lGenesKnown, lGenesPredicted += f.lGenesPredicted;
  lGenesExact += f.lGenesExact, lGenesWithStop += f.lGenesWithStop;
}

// Pooled over all bases added so far, so long records weigh more here than in the per-record
// means.
double AssemblyFigures::Sn() const { return Ratio(lTP, lTP + lFN); }
double AssemblyFigures::Sp() const { return Ratio(lTP, lTP + lFP); }
double AssemblyFigures::Ac() const {
  double d = 0;
  return ApproximateCorrelation(lTP, lFP, lFN, lTN, d) ? d : 0.0;
}
// The counts become doubles before they are multiplied: four sums of a million each already give
// 1e24, beyond a 64-bit integer. The result is 0 when a whole row or column of the table is empty.
double AssemblyFigures::Cc() const {
  const double tp = double(lTP), fp = double(lFP), fn = double(lFN), tn = double(lTN);
  const double d = std::sqrt((tp + fn) * (tn + fp) * (tp + fp) * (tn + fn));
  return d > 0 ? (tp * tn - fn * fp) / d : 0.0;
}

// Compares models with a record's annotation at three levels: bases by strand, exons by exact ends
// and by overlap, and whole genes. The result covers one record, ready to be pooled with Add.
AssemblyFigures CompareGenes(const AssemblyRecord& r, const std::vector<GeneModel>& vModels) {
  AssemblyFigures f;
  f.nRecords = 1;
  const std::size_t N = r.pchSeq.size();
  // Per base: annotated strand (0 none, 1 '+', 2 '-'); predicted on each strand.
  std::vector<uint8_t> vAnn(N, 0), vPred(N, 0);
  // Marks positions b to e, clipped to the record. Predictions are combined by OR so a base can
  // carry both strands, while the annotation keeps one strand for a base, the last one written.
  auto Mark = [&](std::vector<uint8_t>& v, int32_t b, int32_t e, uint8_t m, bool bOr) {
    for (int64_t p = std::max<int64_t>(b, 1); p <= e && p <= int64_t(N); ++p)
      v[std::size_t(p - 1)] = bOr ? uint8_t(v[std::size_t(p - 1)] | m) : m;
  };
  // The sets answer exact matches and the vectors are scanned for overlaps. Predicted exons enter
  // their vector once even when several models share them; annotated exons are listed as often as
  // they occur.
  std::set<ExonKey> setKnown, setPred;
  std::vector<ExonKey> vKnown, vPredicted;
  for (const AnnotatedGene& g : r.vGenes)
    for (const AnnotatedExon& e : g.vExons) {
      Mark(vAnn, e.lBegin, e.lEnd, g.chStrand == '+' ? 1 : 2, false);
      setKnown.insert({g.chStrand, e.lBegin, e.lEnd});
      vKnown.push_back({g.chStrand, e.lBegin, e.lEnd});
    }
  for (const GeneModel& g : vModels)
    for (const GeneExon& e : g.vExons) {
      Mark(vPred, e.lBegin, e.lEnd, g.chStrand == '+' ? 1 : 2, true);
      if (setPred.insert({g.chStrand, e.lBegin, e.lEnd}).second)
        vPredicted.push_back({g.chStrand, e.lBegin, e.lEnd});
    }
  for (std::size_t p = 0; p < N; ++p) {
    const uint8_t a = vAnn[p], q = vPred[p];
    if (a && (q & a)) ++f.lTP;
    if (a && !(q & a)) ++f.lFN;
    // A prediction on a strand without annotation is false for that strand. For a base annotated
    // '+' and predicted on both, this gives one true and one false positive; an unannotated base
    // predicted on both gives two false ones. The four counts can therefore add up to more than N.
    if (q & ~a & 3) f.lFP += (q & ~a & 1 ? 1 : 0) + (q & ~a & 2 ? 1 : 0);
    if (!a && !q) ++f.lTN;
  }
  // The per-record value is entered only when its denominator is not empty; otherwise its counter
  // stays 0 and the record is left out of the mean.
  if (f.lTP + f.lFN > 0) f.dSumSn = f.Sn(), f.nSn = 1;
  if (f.lTP + f.lFP > 0) f.dSumSp = f.Sp(), f.nSp = 1;
  double dAc = 0;
  if (ApproximateCorrelation(f.lTP, f.lFP, f.lFN, f.lTN, dAc)) f.dSumAc = dAc, f.nAc = 1;

  // Spans overlap when they lie on the same strand and share at least one base; touching
  // neighbours such as 1 to 100 and 101 to 200 do not.
  auto Overlaps = [](const std::vector<ExonKey>& v, const ExonKey& k) {
    for (const ExonKey& o : v)
      if (std::get<0>(o) == std::get<0>(k) && std::get<1>(o) <= std::get<2>(k) &&
          std::get<1>(k) <= std::get<2>(o))
        return true;
    return false;
  };
  f.lExonsKnown = int64_t(vKnown.size());
  f.lExonsPredicted = int64_t(vPredicted.size());
  // A predicted exon that overlaps an annotated one but differs at an end is neither exact nor
  // wrong.
  for (const ExonKey& k : vPredicted) {
    if (setKnown.count(k)) ++f.lExonsExact;
    if (!Overlaps(vKnown, k)) ++f.lExonsWrong;
  }
  for (const ExonKey& k : vKnown)
    if (!Overlaps(vPredicted, k)) ++f.lExonsMissing;

  f.lGenesKnown = int64_t(r.vGenes.size());
  for (const GeneModel& g : vModels) {
    if (g.vExons.empty()) continue;
    ++f.lGenesPredicted;
    if (g.strProtein.find('*') != std::string::npos) ++f.lGenesWithStop;
    std::vector<std::pair<int32_t, int32_t>> vp;
    for (const GeneExon& e : g.vExons) vp.push_back({e.lBegin, e.lEnd});
    // Models list exons from 5' to 3', which is descending on the minus strand, while the
    // annotation is ascending; both must run the same way for the index-by-index test.
    std::sort(vp.begin(), vp.end());
    for (const AnnotatedGene& a : r.vGenes) {
      if (a.chStrand != g.chStrand || a.vExons.size() != vp.size()) continue;
      bool bSame = true;
      for (std::size_t j = 0; j < vp.size() && bSame; ++j)
        bSame = a.vExons[j].lBegin == vp[j].first && a.vExons[j].lEnd == vp[j].second;
      if (bSame) {
        ++f.lGenesExact;
        // One match is enough, so a model cannot count as exact twice.
        break;
      }
    }
  }
  return f;
}

// Reassembles every record's stored candidates under ap and pools the comparison. AssembleGenes is
// handed a copy, which leaves the pool intact for the many calls the fit makes on the same
// records.
AssemblyFigures EvaluateAssembler(const std::vector<const AssemblyRecord*>& vRecords,
                                  const AssemblyParameters& ap, bool bForwardOnly) {
  AssemblyFigures f;
  for (const AssemblyRecord* pr : vRecords) {
    std::vector<ExonCandidate> v;
    v.reserve(pr->vCand.size());
    // Dropping the minus candidates does not drop the minus annotation, so with bForwardOnly any
    // annotated minus gene counts as missed.
    for (const ExonCandidate& c : pr->vCand)
      if (!bForwardOnly || c.chStrand == '+') v.push_back(c);
    f.Add(CompareGenes(*pr, AssembleGenes(std::move(v), pr->pchSeq, ap)));
  }
  return f;
}

AssemblyFigures EvaluatePredictor(const std::vector<const AssemblyRecord*>& vRecords,
                                  bool bForwardOnly) {
  AssemblyFigures f;
  for (const AssemblyRecord* pr : vRecords)
    f.Add(CompareGenes(*pr, bForwardOnly ? pr->vPredictorForward : pr->vPredictorBoth));
  return f;
}

namespace {

// Starting value for a maximum search, low enough for the first trial to replace it.
constexpr double kNoValue = -1e300;
constexpr double kSingleRidge = 10.0;
constexpr double kShortRidge = 1.0;
// A single-exon fit with any weight of this size or more is rejected.
constexpr double kSingleWeightMax = 1e3;
constexpr double kStepMax = 5.0;

// The classes of spliced genes the pool holds.
std::vector<std::size_t> SplicedClasses(const AssemblyParameters& ap) {
  // The short classes join only when the parameters allow short exons; otherwise their calibration
  // and offsets stay as they came in.
  std::vector<std::size_t> v{kAsmFirst, kAsmInternal, kAsmTerminal};
  if (ap.bShortExons) v.insert(v.end(), {kAsmShortFirst, kAsmShortInternal, kAsmShortTerminal});
  return v;
}
// Indices 7, 15, 23 and so on of the mixed set are intronless.
constexpr std::size_t kSingleEvery = 8;

// Logistic regression by Newton steps, ridge on every weight but the bias.
std::array<double, kCalibFeatures> FitLogistic(
    const std::vector<std::array<double, kCalibFeatures>>& vx, const std::vector<uint8_t>& vy,
    std::array<double, kCalibFeatures> w, double dRidge) {
  constexpr std::size_t K = kCalibFeatures;
  // A class without candidates keeps the weights it came with.
  if (vx.empty()) return w;
  for (int it = 0; it < 200; ++it) {
    std::array<double, K> g{};
    std::array<std::array<double, K>, K> H{};
    for (std::size_t n = 0; n < vx.size(); ++n) {
      double z = 0;
      for (std::size_t j = 0; j < K; ++j) z += w[j] * vx[n][j];
      const double p = 1.0 / (1.0 + std::exp(-z));
      // The floor on q keeps the curvature from vanishing when the predictions saturate near 0 or
      // 1.
      const double r = double(vy[n]) - p, q = std::max(p * (1 - p), 1e-9);
      for (std::size_t j = 0; j < K; ++j) {
        // g gathers the gradient of the log-likelihood and H its negated second derivatives, so
        // that the solution of H d = g points uphill.
        g[j] += r * vx[n][j];
        for (std::size_t k = 0; k < K; ++k) H[j][k] += q * vx[n][j] * vx[n][k];
      }
    }
    const double dScale = dRidge;
    // The ridge is not scaled by the number of samples, so it holds back a class with few
    // candidates more strongly than one with many.
    for (std::size_t j = 1; j < K; ++j) g[j] -= dScale * w[j], H[j][j] += dScale;
    // The bias has no ridge; this tiny term keeps its diagonal above zero without noticeably
    // moving the fit.
    H[0][0] += 1e-9 * double(vx.size());
    // Solve H d = g (Gauss-Jordan with partial pivoting, K is tiny).
    std::array<double, K> d = g;
    for (std::size_t c = 0; c < K; ++c) {
      std::size_t piv = c;
      for (std::size_t r2 = c + 1; r2 < K; ++r2)
        if (std::fabs(H[r2][c]) > std::fabs(H[piv][c])) piv = r2;
      std::swap(H[c], H[piv]);
      std::swap(d[c], d[piv]);
      // With a singular system the weights of the last completed step are returned.
      if (std::fabs(H[c][c]) < 1e-300) return w;
      // Rows above and below the pivot are cleared alike, so H ends up diagonal and needs no back
      // substitution.
      for (std::size_t r2 = 0; r2 < K; ++r2) {
        if (r2 == c) continue;
        const double m = H[r2][c] / H[c][c];
        for (std::size_t k = c; k < K; ++k) H[r2][k] -= m * H[c][k];
        d[r2] -= m * d[c];
      }
    }
    // Newton steps, shortened to at most kStepMax in any weight: a nearly
    // separable class would otherwise throw the weights far out.
    std::array<double, K> step{};
    double dMax = 0;
    for (std::size_t j = 0; j < K; ++j) {
      step[j] = d[j] / H[j][j];
      dMax = std::max(dMax, std::fabs(step[j]));
    }
    // All weights shrink by the same factor, which keeps the step's direction: a largest change of
    // 20 gives a factor of 0.25.
    const double dShrink = dMax > kStepMax ? kStepMax / dMax : 1.0;
    for (std::size_t j = 0; j < K; ++j) w[j] += dShrink * step[j];
    // Convergence is judged on the full step, not the shortened one.
    if (dMax < 1e-7) break;
  }
  return w;
}


}  // namespace

// Fits in a fixed order: calibration weights per class, then offsets and costs through the
// assembler, and last the single-exon offset with everything else held. Each stage takes the
// results of the earlier ones as given. The incoming ap supplies the starting weights and search
// positions.
AssemblyParameters FitAssembly(const std::vector<const AssemblyRecord*>& vTrain,
                               const std::vector<const AssemblyRecord*>& vSingles,
                               AssemblyParameters ap, const AssemblyFitOptions& opt,
                               std::ostream& err) {
  // Calibration: a candidate is true when its strand, ends and phase are an
  // annotated exon's.
  std::array<std::vector<std::array<double, kCalibFeatures>>, kAsmClasses> avX;
  // Labels run parallel to avX: entry n of a class describes the same candidate in both.
  std::array<std::vector<uint8_t>, kAsmClasses> avY;
  for (const AssemblyRecord* pr : vTrain) {
    // Built afresh for each record, since positions have meaning only within their own sequence.
    std::set<std::tuple<char, int32_t, int32_t, int16_t>> setTrue;
    for (const AnnotatedGene& g : pr->vGenes)
      for (const AnnotatedExon& e : g.vExons) setTrue.insert({g.chStrand, e.lBegin, e.lEnd, e.iStartPhase});
    for (const ExonCandidate& c : pr->vCand) {
      const std::size_t k = AssemblyClassIndex(c);
      // Single-exon candidates have their own rule for what is true and are fitted separately
      // below.
      if (k == kAsmSingle) continue;
      avX[k].push_back(ExonFeatures(c));
      avY[k].push_back(setTrue.count({c.chStrand, c.lBegin, c.lEnd, c.iStartPhase}) ? 1 : 0);
    }
  }
  for (std::size_t k : SplicedClasses(ap)) {
    // Short exons are few and their composition measures defaults: a firmer
    // ridge.
    const double dRidge = k >= kAsmLongClasses ? kShortRidge : opt.dRidge;
    ap.aCalib[k].adWeight = FitLogistic(avX[k], avY[k], ap.aCalib[k].adWeight, dRidge);
    if (opt.bVerbose)
      err << "assembly fit: class " << k << ", " << avX[k].size() << " candidates, "
          << std::count(avY[k].begin(), avY[k].end(), uint8_t{1}) << " true\n";
  }
  // Gives the single-exon fit its starting weights, and is also what remains when that fit is
  // rejected.
  ap.aCalib[kAsmSingle] = ap.aCalib[kAsmFirst];
  if (!vSingles.empty()) {
    // Single-exon candidates: true only as the processed genes' own ORF.
    std::vector<std::array<double, kCalibFeatures>> vX;
    std::vector<uint8_t> vY;
    // Both sets supply examples: in a processed record the candidate matching the gene is true,
    // while in a spliced record every single-exon candidate is false.
    for (const auto* pv : {&vSingles, &vTrain})
      for (const AssemblyRecord* pr : *pv) {
        const bool bProcessed = pv == &vSingles;
        for (const ExonCandidate& c : pr->vCand) {
          if (c.chClass != 's') continue;
          bool bTrue = false;
          if (bProcessed)
            for (const AnnotatedGene& g : pr->vGenes)
              bTrue = bTrue || (g.chStrand == c.chStrand && g.vExons.size() == 1 &&
                                g.vExons[0].lBegin == c.lBegin && g.vExons[0].lEnd == c.lEnd);
          vX.push_back(ExonFeatures(c));
          vY.push_back(bTrue ? 1 : 0);
        }
      }
    // Few true ones, nearly separable: a firm ridge, and the first-exon
    // calibration kept when the fit runs away all the same.
    const std::array<double, kCalibFeatures> w =
        FitLogistic(vX, vY, ap.aCalib[kAsmSingle].adWeight, kSingleRidge);
    bool bSound = true;
    // A NaN or infinite weight fails the test just as an oversized one does.
    for (double d : w) bSound = bSound && std::isfinite(d) && std::fabs(d) < kSingleWeightMax;
    if (bSound) ap.aCalib[kAsmSingle].adWeight = w;
    if (opt.bVerbose) {
      err << "assembly fit: single-exon calibration" << (bSound ? "" : " (not kept)") << ", " << vX.size() << " candidates:";
      for (double d : w) err << " " << d;
      err << "\n";
    }
    // Its offset comes last; until then no single exon may take a gene.
    ap.adOffset[kAsmSingle] = -100.0;
  }

  // Offsets and costs through the assembler on multi-gene records.
  const std::vector<AssemblyRecord> vMulti = MultiGeneRecords(vTrain, opt.nGenesPerRecord);
  // These pointers refer to vMulti's elements, so vMulti must stay alive and unchanged throughout
  // the search.
  std::vector<const AssemblyRecord*> vp;
  for (const AssemblyRecord& r : vMulti) vp.push_back(&r);
  // One parameter the search may move: where it is stored, its step in the first round and its
  // lower limit. There is no upper limit.
  struct Axis {
    double* pd;
    double dStep;
    double dLo;
  };
  // The search changes cur in place through the pointers that Axes returns.
  AssemblyParameters cur = ap;
  auto Axes = [](AssemblyParameters& a) {
    std::vector<Axis> v;
    for (std::size_t k : SplicedClasses(a)) v.push_back({&a.adOffset[k], 1.0, -20});
    v.insert(v.end(), {{&a.dIntronCost, 1.0, -20},
                       {&a.dGeneCost, 2.0, -20},
                       {&a.dIntronPerKb, 0.25, 0.0},
                       {&a.dCodingWeight, 0.05, 0.0}});
    for (double& d : a.adCodingAddition) v.push_back({&d, 0.025, -0.5});
    return v;
  };
  // The calibrated log-odds hold the pool's low share of true exons: first
  // a common offset of the three classes, on a coarse scan.
  double dBest = EvaluateAssembler(vp, cur, false).Objective();
  {
    // Trials are set from these saved offsets, so the shifts do not pile up from one trial to the
    // next.
    const std::array<double, kAsmClasses> adStart = cur.adOffset;
    double dBestShift = 0.0;
    for (double dShift = -6.0; dShift <= 12.0; dShift += 1.0) {
      // A shift of 0 was already measured as the starting dBest.
      if (dShift == 0.0) continue;
      for (std::size_t k : SplicedClasses(cur)) cur.adOffset[k] = adStart[k] + dShift;
      const double d = EvaluateAssembler(vp, cur, false).Objective();
      // The small margin ignores rounding noise and leaves ties with the earlier setting, at first
      // the unshifted one.
      if (d > dBest + 1e-9) dBest = d, dBestShift = dShift;
    }
    // The scan leaves cur at its last trial, +12, so the best shift has to be put back.
    for (std::size_t k : SplicedClasses(cur)) cur.adOffset[k] = adStart[k] + dBestShift;
  }
  // Coordinate search: one parameter moves at a time while the others stay at their current best,
  // and each trial reassembles all the joined records.
  for (int iRound = 0; iRound < opt.iRounds; ++iRound) {
    // The steps halve each round: a first step of 1.0 becomes 0.5, then 0.25.
    const double dFactor = std::ldexp(1.0, -iRound);
    std::vector<Axis> vAxes = Axes(cur);
    for (Axis& ax : vAxes) {
      for (double dDir : {1.0, -1.0}) {
        // Walk while it helps.
        for (int iStep = 0; iStep < 8; ++iStep) {
          const double dOld = *ax.pd;
          const double dNew = std::max(ax.dLo, dOld + dDir * ax.dStep * dFactor);
          // The parameter already sits at its lower limit, so another trial would only repeat the
          // last result.
          if (dNew == dOld) break;
          *ax.pd = dNew;
          const double d = EvaluateAssembler(vp, cur, false).Objective();
          if (d > dBest + 1e-9) {
            dBest = d;
          } else {
            *ax.pd = dOld;
            break;
          }
        }
      }
    }
    if (opt.bVerbose) err << "assembly fit: round " << iRound + 1 << ", objective " << dBest << "\n";
  }
  if (vSingles.empty()) {
    // Single exons, measured as first exons with a stand-in donor, score as
    // first exons (on multi-exon genes alone no more can be learnt of them).
    cur.aCalib[kAsmSingle] = cur.aCalib[kAsmFirst];
    cur.adOffset[kAsmSingle] = cur.adOffset[kAsmFirst];
    return cur;
  }
  // The single-exon offset on multi-gene records in which one gene in
  // kSingleEvery is intronless (about the human share), so that it is paid
  // for in both kinds.
  std::vector<const AssemblyRecord*> vMix;
  // The intronless copy at an index replaces the spliced record at that index, so the two lists
  // are expected in the same entry order. The shorter list sets the length.
  for (std::size_t i = 0; i < vTrain.size() && i < vSingles.size(); ++i)
    vMix.push_back(i % kSingleEvery == kSingleEvery - 1 ? vSingles[i] : vTrain[i]);
  const std::vector<AssemblyRecord> vMixed = MultiGeneRecords(vMix, opt.nGenesPerRecord);
  const std::vector<const AssemblyRecord*> vpMixed = Pointers(vMixed);
  double dBestMix = kNoValue;
  double dBestOffset = cur.adOffset[kAsmFirst];
  // Scans 51 offsets from -10 to 15. Too low an offset loses the intronless genes, too high a one
  // lets single exons displace spliced genes, and the mixed records show both costs.
  for (double d = -10.0; d <= 15.0; d += 0.5) {
    cur.adOffset[kAsmSingle] = d;
    const double dObj = EvaluateAssembler(vpMixed, cur, false).Objective();
    // Among equal results the lowest offset wins, since a later trial must be strictly better.
    if (dObj > dBestMix + 1e-9) dBestMix = dObj, dBestOffset = d;
  }
  // The loop ends with the offset at 15, so the best one is restored.
  cur.adOffset[kAsmSingle] = dBestOffset;
  if (opt.bVerbose)
    err << "assembly fit: single-exon offset " << dBestOffset << ", objective " << dBestMix << "\n";
  return cur;
}

void AssemblyComparison::Add(const AssemblyComparison& c) {
  asmBoth.Add(c.asmBoth), asmForward.Add(c.asmForward), asmMulti.Add(c.asmMulti);
  asmSingle.Add(c.asmSingle);
  predBoth.Add(c.predBoth), predForward.Add(c.predForward), predMulti.Add(c.predMulti);
}

// Measures assembler and predictor on the same test records: both strands, forward only, and
// joined into multi-gene sequences. The assembler works anew on the joined candidates, whereas the
// predictor's figures there come from its stored single-record models moved into place.
AssemblyComparison CompareOn(const std::vector<const AssemblyRecord*>& vTest,
                             const std::vector<const AssemblyRecord*>& vTestSingles,
                             const AssemblyParameters& ap, std::size_t nGenesPerRecord) {
  AssemblyComparison c;
  c.asmSingle = EvaluateAssembler(vTestSingles, ap, false);
  c.asmBoth = EvaluateAssembler(vTest, ap, false);
  c.asmForward = EvaluateAssembler(vTest, ap, true);
  c.predBoth = EvaluatePredictor(vTest, false);
  c.predForward = EvaluatePredictor(vTest, true);
  const std::vector<AssemblyRecord> vMulti = MultiGeneRecords(vTest, nGenesPerRecord);
  std::vector<const AssemblyRecord*> vp;
  for (const AssemblyRecord& r : vMulti) vp.push_back(&r);
  c.asmMulti = EvaluateAssembler(vp, ap, false);
  c.predMulti = EvaluatePredictor(vp, false);
  return c;
}

namespace {

// The comparison's rows: the table's label, the report's, and the figures
// (the intronless copies only when there were any).
struct ComparisonRow {
  const char* szText;
  const char* szHtml;
  // A pointer to member lets the text and HTML tables share one list, so a new row is added in one
  // place and shown in both.
  AssemblyFigures AssemblyComparison::*pFigures;
};
constexpr ComparisonRow kComparisonRows[] = {
    {"assembler -r", "assembler, both strands", &AssemblyComparison::asmBoth},
    {"predictor -r", "predictor -r", &AssemblyComparison::predBoth},
    {"assembler fwd", "assembler, forward strand", &AssemblyComparison::asmForward},
    {"predictor -v", "predictor -v (forward)", &AssemblyComparison::predForward},
    {"assembler multi", "assembler, multi-gene records", &AssemblyComparison::asmMulti},
    {"predictor multi", "predictor -r, same genes", &AssemblyComparison::predMulti},
    {"assembler single", "assembler, intronless copies of the genes", &AssemblyComparison::asmSingle}};

bool RowShown(const ComparisonRow& row, const AssemblyComparison& c) {
  // The intronless row is hidden when no such record was evaluated; all other rows are shown in
  // any case.
  return row.pFigures != &AssemblyComparison::asmSingle || c.asmSingle.nRecords > 0;
}

}  // namespace

void PrintComparison(const std::string& strWhat, const AssemblyComparison& c, std::ostream& out) {
  out << strWhat << "\n";
  // The column widths match the format string in Row below, so a change to one needs the same
  // change in the other.
  out << "                      Sn    Sp    AC    CC  mSn   mSp   mAC  exSn  exSp  miss wrong"
         "  genes exact stop\n";
  auto Row = [&](const char* szName, const AssemblyFigures& f) {
    char sz[256];
    // The counts are cast because int64_t need not be long long on every platform, while %lld
    // expects exactly that.
    std::snprintf(sz, sizeof sz,
                  "  %-18s %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %5lld %5lld %6lld %5lld %4lld\n",
                  szName, f.Sn(), f.Sp(), f.Ac(), f.Cc(), f.MeanSn(), f.MeanSp(), f.MeanAc(),
                  f.ExonSn(), f.ExonSp(), static_cast<long long>(f.lExonsMissing),
                  static_cast<long long>(f.lExonsWrong), static_cast<long long>(f.lGenesPredicted),
                  static_cast<long long>(f.lGenesExact), static_cast<long long>(f.lGenesWithStop));
    out << sz;
  };
  for (const ComparisonRow& row : kComparisonRows)
    if (RowShown(row, c)) Row(row.szText, c.*row.pFigures);
}

// Builds the same rows as PrintComparison as an HTML table. The cells in Row must keep the order
// of the header cells, and the exact column also shows the number of annotated genes.
std::string ComparisonHtml(const std::string& strCaption, const AssemblyComparison& c) {
  auto N3 = [](double d) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.3f", d);
    return std::string(sz);
  };
  std::string s = "<table><caption>" + strCaption +
                  "</caption><tr><th></th><th>Sn</th><th>Sp</th><th>AC</th><th>CC</th>"
                  "<th>mean Sn</th><th>mean Sp</th><th>mean AC</th><th>exon Sn</th>"
                  "<th>exon Sp</th><th>missing exons</th><th>wrong exons</th><th>genes</th>"
                  "<th>exact</th><th>with a stop</th></tr>\n";
  auto Row = [&](const char* szName, const AssemblyFigures& f) {
    s += "<tr><td>" + std::string(szName) + "</td><td>" + N3(f.Sn()) + "</td><td>" + N3(f.Sp()) +
         "</td><td>" + N3(f.Ac()) + "</td><td>" + N3(f.Cc()) + "</td><td>" + N3(f.MeanSn()) +
         "</td><td>" + N3(f.MeanSp()) + "</td><td>" + N3(f.MeanAc()) + "</td><td>" +
         N3(f.ExonSn()) + "</td><td>" + N3(f.ExonSp()) + "</td><td>" +
         std::to_string(f.lExonsMissing) + "</td><td>" + std::to_string(f.lExonsWrong) +
         "</td><td>" + std::to_string(f.lGenesPredicted) + "</td><td>" +
         std::to_string(f.lGenesExact) + " of " + std::to_string(f.lGenesKnown) + "</td><td>" +
         std::to_string(f.lGenesWithStop) + "</td></tr>\n";
  };
  for (const ComparisonRow& row : kComparisonRows)
    if (RowShown(row, c)) Row(row.szHtml, c.*row.pFigures);
  return s + "</table>\n";
}

// Makes the records of all entries under one set of trained models. The models are written to a
// scratch directory and loaded back, so the searches use them as they come from parameter files.
// vProcessed is overwritten with the intronless copies.
std::vector<AssemblyRecord> RecordsUnder(const TrainedParams& tp,
                                         const std::vector<const TrainEntry*>& vEntries,
                                         const AssemblyParameters& apPool,
                                         const ScratchDir& scratch, std::ostream& err,
                                         std::vector<AssemblyRecord>& vProcessed) {
  const std::filesystem::path dir = scratch.Path() / "assembly";
  std::error_code ec;
  // Clears whatever an earlier call left behind, so that no old parameter file is read with the
  // new ones. The error code form keeps a missing directory from throwing.
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  WriteParameterFiles(tp, dir.string(), err);
  const std::unique_ptr<Parameters> pParams = LoadParameters(dir.string(), err);
  pParams->assembly = apPool;  // the pool searched is the one being fitted
  std::vector<AssemblyRecord> v;
  v.reserve(vEntries.size());
  vProcessed.clear();
  vProcessed.reserve(vEntries.size());
  // Both lists gain one record per entry, so index i means the same entry in vEntries, v and
  // vProcessed; UseHeldOutLogOdds depends on this.
  for (const TrainEntry* pe : vEntries) {
    v.push_back(MakeAssemblyRecord(*pe, *pParams, err));
    vProcessed.push_back(MakeProcessedRecord(*pe, *pParams, err));
  }
  std::filesystem::remove_all(dir, ec);
  return v;
}

// Replaces the log-odds of each entry's candidates with those of coding and site models trained
// without that entry, so the assembly fit does not see scores flattered by their own training
// genes. The three lists must be parallel.
void UseHeldOutLogOdds(const std::vector<const TrainEntry*>& vEntries,
                       const std::vector<AssemblyRecord*>& vRecords,
                       const std::vector<AssemblyRecord*>& vProcessed, std::size_t nFolds) {
  // With fewer than two folds, or fewer than two entries per fold, the log-odds stay as they are:
  // five folds need at least ten entries.
  if (nFolds < 2 || vEntries.size() < 2 * nFolds) return;
  for (std::size_t k = 0; k < nFolds; ++k) {
    std::vector<const TrainEntry*> vIn;
    for (std::size_t i = 0; i < vEntries.size(); ++i)
      if (i % nFolds != k) vIn.push_back(vEntries[i]);
    const CodingModel coding = TrainCodingModel(vIn);
    const SiteModels sites = TrainSiteModels(vIn);
    // Visits exactly the entries left out of vIn: for k = 1 of 5 folds, indices 1, 6, 11 and so
    // on. An entry's processed copy is rescored with it because it carries the same coding
    // sequence.
    for (std::size_t i = k; i < vEntries.size(); i += nFolds)
      for (AssemblyRecord* pr : {vRecords[i], vProcessed[i]})
        SetModelLogOdds(pr->vCand, pr->pchSeq, coding, sites);
  }
}

// The pointers hold until the vector is resized or destroyed; changes made through them reach the
// records themselves.
std::vector<AssemblyRecord*> MutablePointers(std::vector<AssemblyRecord>& v) {
  std::vector<AssemblyRecord*> vp;
  vp.reserve(v.size());
  for (AssemblyRecord& r : v) vp.push_back(&r);
  return vp;
}

// The read-only counterpart, with the same limit on the pointers' lifetime: the vector must
// outlive them, so a temporary must not be passed.
std::vector<const AssemblyRecord*> Pointers(const std::vector<AssemblyRecord>& v) {
  std::vector<const AssemblyRecord*> vp;
  vp.reserve(v.size());
  for (const AssemblyRecord& r : v) vp.push_back(&r);
  return vp;
}
