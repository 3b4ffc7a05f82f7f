// The assembler's parameters, its candidate pool and the dynamic programme
// over the pool.
#include "analysis/gene_assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "analysis/parameters.h"
#include "analysis/strand_scratch.h"
#include "common/basics.h"
#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "exon/model_codes.h"
#include "exon/vuma.h"
#include "search/search_pass.h"
#include "seqfile/readers.h"

namespace {

// ---- parameters ---------------------------------------------------------

std::vector<double> AssemblyValues(const AssemblyParameters& ap) {
  std::vector<double> v{ap.afPoolScore[0],    ap.afPoolScore[1],   ap.afPoolScore[2],
                        ap.fPoolSignalDrop,   ap.fPoolHexamerDrop, ap.fPoolFrameFactor,
                        double(ap.lSingleMin), ap.fSinglePoolScore};
  for (const ExonCalibration& c : ap.aCalib) v.insert(v.end(), c.adWeight.begin(), c.adWeight.end());
  for (double d : ap.adOffset) v.push_back(d);
  v.insert(v.end(), {ap.dIntronCost, ap.dIntronPerKb, ap.dGeneCost, double(ap.lIntronMin),
                     double(ap.lGeneGapMin)});
  return v;
}

AssemblyParameters FromValues(const std::vector<float>& v) {
  AssemblyParameters ap;
  std::size_t k = 0;
  for (float& f : ap.afPoolScore) f = v[k++];
  ap.fPoolSignalDrop = v[k++];
  ap.fPoolHexamerDrop = v[k++];
  ap.fPoolFrameFactor = v[k++];
  ap.lSingleMin = static_cast<int32_t>(std::lround(v[k++]));
  ap.fSinglePoolScore = v[k++];
  for (ExonCalibration& c : ap.aCalib)
    for (double& d : c.adWeight) d = v[k++];
  for (double& d : ap.adOffset) d = v[k++];
  ap.dIntronCost = v[k++];
  ap.dIntronPerKb = v[k++];
  ap.dGeneCost = v[k++];
  ap.lIntronMin = static_cast<int32_t>(std::lround(v[k++]));
  ap.lGeneGapMin = static_cast<int32_t>(std::lround(v[k++]));
  return ap;
}

// ---- bases on a gene's strand -------------------------------------------

char Complement(char ch) {
  switch (ch) {
    case 'a': return 't';
    case 'c': return 'g';
    case 'g': return 'c';
    case 't': return 'a';
    default: return 'n';
  }
}

// Base k (from 0) of c read 5' to 3' on its own strand.
char StrandBase(const ExonCandidate& c, const std::string& pchSeq, int64_t k) {
  if (c.chStrand == '+') return pchSeq[static_cast<std::size_t>(c.lBegin - 1 + k)];
  return Complement(pchSeq[static_cast<std::size_t>(c.lEnd - 1 - k)]);
}

int64_t Length(const ExonCandidate& c) { return int64_t{c.lEnd} - c.lBegin + 1; }

// Bases of c's split codon at its 5' end that lie in c.
int64_t LeadBases(const ExonCandidate& c) { return (3 - c.iStartPhase) % 3; }

bool IsStop(char a, char b, char c) {
  return a == 't' && ((b == 'a' && (c == 'a' || c == 'g')) || (b == 'g' && c == 'a'));
}

// A candidate the programme can take: inside the text, a class and strand it
// knows, phases that fit its length, no stop codon in its own frame before
// its last codon (which a terminal or single exon ends with).
bool Consistent(const ExonCandidate& c, const std::string& pchSeq) {
  if (c.lBegin < 1 || c.lEnd < c.lBegin || int64_t{c.lEnd} > int64_t(pchSeq.size())) return false;
  if (c.chStrand != '+' && c.chStrand != '-') return false;
  if (c.chClass != 'f' && c.chClass != 'i' && c.chClass != 't' && c.chClass != 's') return false;
  if (c.iStartPhase < 0 || c.iStartPhase > 2 || c.iEndPhase < 0 || c.iEndPhase > 2) return false;
  const bool bOpens = c.chClass == 'f' || c.chClass == 's';
  const bool bCloses = c.chClass == 't' || c.chClass == 's';
  if (bOpens && c.iStartPhase != 0) return false;
  if (bCloses && c.iEndPhase != 0) return false;
  const int64_t s = LeadBases(c);
  const int64_t lCoding = Length(c) - s - c.iEndPhase;
  if (lCoding < 3 || (Length(c) - s) % 3 != c.iEndPhase) return false;
  const int64_t lCodons = lCoding / 3 - (bCloses ? 1 : 0);
  for (int64_t j = 0; j < lCodons; ++j) {
    const int64_t k = s + 3 * j;
    if (IsStop(StrandBase(c, pchSeq, k), StrandBase(c, pchSeq, k + 1),
               StrandBase(c, pchSeq, k + 2)))
      return false;
  }
  if (bCloses) {
    const int64_t k = Length(c) - 3;
    if (!IsStop(StrandBase(c, pchSeq, k), StrandBase(c, pchSeq, k + 1),
                StrandBase(c, pchSeq, k + 2)))
      return false;
  }
  return true;
}

// ---- the programme -------------------------------------------------------

// The state after an exon whose gene goes on across an intron is its strand,
// its phase and the bases of the split codon already placed (at most two,
// coded in base 5 with 4 for anything but a c g t): 25 slots per phase.
constexpr int kSlotsPerPhase = 25;
constexpr int kSlots = 3 * kSlotsPerPhase;
constexpr double kNone = -std::numeric_limits<double>::infinity();

int BaseCode(char ch) {
  const int v = BaseIndex(ch);
  return v < 0 ? 4 : v;
}
char CodeBase(int v) { return v == 4 ? 'n' : "acgt"[v]; }

struct Best {
  double dValue = kNone;
  int32_t iCand = -1;  // -1: the start of the text (closed) or none
  void Offer(double d, int32_t i) {
    if (d > dValue) {
      dValue = d;
      iCand = i;
    }
  }
};

struct Node {
  ExonCandidate c;
  double dScore = 0.0;
  double dValue = kNone;  // best assembly ending with this exon
  int32_t iPred = -1;     // the exon before it: same gene, or the previous gene's last
  bool bPredIntron = false;
  int iStrand = 0;  // 0 '+', 1 '-'
  // Base codes (BaseCode) of its first and last two bases on its strand.
  std::array<int, 2> aiLead{};
  std::array<int, 2> aiTrail{};
};

// Which way an exon enters and leaves the programme, read left to right in
// forward coordinates: a '-' gene meets its terminal exon first.
bool EntersFromGap(const Node& n) {
  const char ch = n.c.chClass;
  return ch == 's' || (n.iStrand == 0 ? ch == 'f' : ch == 't');
}
bool LeavesToGap(const Node& n) {
  const char ch = n.c.chClass;
  return ch == 's' || (n.iStrand == 0 ? ch == 't' : ch == 'f');
}

// The slot an exon leaves open: '+' its trailing iEndPhase bases; '-' its
// leading bases on its own strand, the phase being its iStartPhase.
int LeaveSlot(const Node& n) {
  if (n.iStrand == 0) {
    const int p = n.c.iEndPhase;
    const int iCode = p == 0 ? 0 : p == 1 ? n.aiTrail[1] : n.aiTrail[0] * 5 + n.aiTrail[1];
    return p * kSlotsPerPhase + iCode;
  }
  const int p = n.c.iStartPhase;
  const int iCode = p == 0 ? 0 : p == 1 ? n.aiLead[0] * 5 + n.aiLead[1] : n.aiLead[0];
  return p * kSlotsPerPhase + iCode;
}

// The phase of the slots exon n can follow (in forward order) on its strand.
int EntryPhase(const Node& n) { return n.iStrand == 0 ? n.c.iStartPhase : n.c.iEndPhase; }

// Whether n can follow the slot of code iCode in its entry phase: the codon
// split by the intron is no stop.
bool JoinsSlot(const Node& n, int iCode) {
  const int p = EntryPhase(n);
  if (p == 0) return true;
  auto B = [](int v) { return CodeBase(v); };
  if (n.iStrand == 0) {
    // p bases placed, then the 3 - p leading bases of n.
    if (p == 1) return !IsStop(B(iCode % 5), B(n.aiLead[0]), B(n.aiLead[1]));
    return !IsStop(B(iCode / 5), B(iCode % 5), B(n.aiLead[0]));
  }
  // n's p trailing bases, then the 3 - p bases placed.
  if (p == 1) return !IsStop(B(n.aiTrail[1]), B(iCode / 5), B(iCode % 5));
  return !IsStop(B(n.aiTrail[0]), B(n.aiTrail[1]), B(iCode % 5));
}

bool CandidateLess(const Node& a, const Node& b) {
  const ExonCandidate& x = a.c;
  const ExonCandidate& y = b.c;
  if (x.lBegin != y.lBegin) return x.lBegin < y.lBegin;
  if (x.lEnd != y.lEnd) return x.lEnd < y.lEnd;
  if (x.chStrand != y.chStrand) return x.chStrand < y.chStrand;
  if (x.chClass != y.chClass) return x.chClass < y.chClass;
  if (x.iStartPhase != y.iStartPhase) return x.iStartPhase < y.iStartPhase;
  return x.iEndPhase < y.iEndPhase;
}

GeneModel BuildModel(const std::vector<Node>& vNodes, const std::vector<int32_t>& viForward,
                     const std::string& pchSeq, const AssemblyParameters& ap) {
  GeneModel g;
  g.chStrand = vNodes[static_cast<std::size_t>(viForward.front())].c.chStrand;
  std::vector<int32_t> vi = viForward;
  if (g.chStrand == '-') std::reverse(vi.begin(), vi.end());
  g.dScore = -ap.dGeneCost;
  for (std::size_t j = 0; j < vi.size(); ++j) {
    const Node& n = vNodes[static_cast<std::size_t>(vi[j])];
    GeneExon e;
    e.chClass = n.c.chClass;
    e.lBegin = n.c.lBegin;
    e.lEnd = n.c.lEnd;
    e.iPhase = static_cast<int16_t>(LeadBases(n.c));
    e.dScore = n.dScore;
    e.dConfidence = ExonProbability(n.c, ap);
    g.dScore += n.dScore;
    for (int64_t k = 0; k < Length(n.c); ++k) g.strCds.push_back(StrandBase(n.c, pchSeq, k));
    if (j > 0) {
      const Node& m = vNodes[static_cast<std::size_t>(vi[j - 1])];
      const int64_t lIntron = g.chStrand == '+' ? int64_t{n.c.lBegin} - m.c.lEnd - 1
                                                : int64_t{m.c.lBegin} - n.c.lEnd - 1;
      g.dScore -= ap.dIntronCost + ap.dIntronPerKb * 0.001 * double(lIntron);
    }
    g.vExons.push_back(e);
  }
  g.strProtein = TranslateCds(g.strCds, 0);
  return g;
}

}  // namespace

std::string StrandText(char chStrand, int32_t lBegin, int32_t lEnd, const std::string& pchSeq) {
  ExonCandidate c;
  c.chStrand = chStrand;
  c.lBegin = lBegin;
  c.lEnd = lEnd;
  std::string s;
  if (lBegin < 1 || lEnd < lBegin || int64_t{lEnd} > int64_t(pchSeq.size())) return s;
  for (int64_t k = 0; k < Length(c); ++k) s.push_back(StrandBase(c, pchSeq, k));
  return s;
}

std::string TranslateCds(const std::string& strCds, std::size_t iOffset) {
  if (iOffset >= strCds.size()) return "";
  VUMA r;
  r.lStart = 1;
  r.lEnd = static_cast<int32_t>(strCds.size() - iOffset);
  r.iStartPhase = 0;
  r.Translate(std::string_view(strCds).substr(iOffset));
  std::string strAA = r.pchAA.value_or("");
  if (!strAA.empty() && strAA.back() == '*') strAA.pop_back();
  return strAA;
}

AssemblyParameters ReadAssemblyParameters(ConfigFile& cfg, std::ostream& err) {
  if (!cfg.FindSection(kAssemblySection)) return AssemblyParameters{};
  std::vector<float> v = cfg.ReadFloatVector(kAssemblySection, err);
  if (v.size() < kAssemblyValues) {
    cfg.Fail(kAssemblySection,
             "it holds " + std::to_string(v.size()) + " values, " +
                 std::to_string(kAssemblyValues) + " are needed",
             err);
  }
  for (std::size_t i = 0; i < v.size(); ++i)
    cfg.CheckMagnitude(v[i], kAssemblySection, i + 1, v.size(), err);
  return FromValues(v);
}

std::string AssemblySectionText(const AssemblyParameters& ap) {
  std::ostringstream os;
  const std::vector<double> v = AssemblyValues(ap);
  os << kAssemblySection
     << " gene assembler: pool score f i t, signal and hexamer drop, frame factor, single"
        " min length and score; calibration f i t s (bias, ln length, measures 0-15);"
        " offsets f i t s; intron cost, per kb; gene cost; min intron; gene gap\n"
     << v.size() << "\n";
  for (std::size_t i = 0; i < v.size(); ++i)
    os << RealText(static_cast<float>(v[i])) << ((i + 1) % 8 == 0 || i + 1 == v.size() ? "\n" : " ");
  return os.str();
}

std::size_t AssemblyClassIndex(char chClass) {
  switch (chClass) {
    case 'f': return kAsmFirst;
    case 'i': return kAsmInternal;
    case 't': return kAsmTerminal;
    default: return kAsmSingle;
  }
}

std::array<double, kCalibFeatures> ExonFeatures(const ExonCandidate& c) {
  std::array<double, kCalibFeatures> x{};
  x[0] = 1.0;
  x[1] = std::log(double(std::max<int64_t>(Length(c), 1)));
  for (std::size_t j = 0; j < c.afMeasure.size(); ++j) x[2 + j] = c.afMeasure[j];
  return x;
}

namespace {

double Logit(const ExonCandidate& c, const AssemblyParameters& ap) {
  const ExonCalibration& k = ap.aCalib[AssemblyClassIndex(c.chClass)];
  const std::array<double, kCalibFeatures> x = ExonFeatures(c);
  double d = 0.0;
  for (std::size_t j = 0; j < kCalibFeatures; ++j) d += k.adWeight[j] * x[j];
  return d;
}

}  // namespace

double ExonProbability(const ExonCandidate& c, const AssemblyParameters& ap) {
  return 1.0 / (1.0 + std::exp(-Logit(c, ap)));
}

double ExonScore(const ExonCandidate& c, const AssemblyParameters& ap) {
  return Logit(c, ap) + ap.adOffset[AssemblyClassIndex(c.chClass)];
}

std::vector<GeneModel> AssembleGenes(std::vector<ExonCandidate> vCand, const std::string& pchSeq,
                                     const Parameters& params) {
  return AssembleGenes(std::move(vCand), pchSeq, params.assembly);
}

std::vector<GeneModel> AssembleGenes(std::vector<ExonCandidate> vCand, const std::string& pchSeq,
                                     const AssemblyParameters& ap) {
  std::vector<Node> vNodes;
  vNodes.reserve(vCand.size());
  for (const ExonCandidate& c : vCand) {
    if (!Consistent(c, pchSeq)) continue;
    Node n;
    n.c = c;
    n.iStrand = c.chStrand == '+' ? 0 : 1;
    n.dScore = ExonScore(c, ap);
    const int64_t L = Length(c);
    n.aiLead = {BaseCode(StrandBase(c, pchSeq, 0)), BaseCode(StrandBase(c, pchSeq, 1))};
    n.aiTrail = {BaseCode(StrandBase(c, pchSeq, L - 2)), BaseCode(StrandBase(c, pchSeq, L - 1))};
    vNodes.push_back(n);
  }
  // Stable: equal candidates keep their input order.
  std::stable_sort(vNodes.begin(), vNodes.end(), CandidateLess);
  const int32_t cNodes = static_cast<int32_t>(vNodes.size());

  // An exon becomes a predecessor once the candidates begin far enough to
  // its right: past an intron of lIntronMin bases, or past a gene gap.
  struct Release {
    int64_t lAt;
    int32_t iCand;
  };
  std::vector<Release> vRelease;
  vRelease.reserve(vNodes.size());
  for (int32_t i = 0; i < cNodes; ++i) {
    const Node& n = vNodes[static_cast<std::size_t>(i)];
    const int64_t lGap = LeavesToGap(n) ? ap.lGeneGapMin : ap.lIntronMin;
    vRelease.push_back({int64_t{n.c.lEnd} + lGap + 1, i});
  }
  std::stable_sort(vRelease.begin(), vRelease.end(),
                   [](const Release& a, const Release& b) { return a.lAt < b.lAt; });

  // Intron values are stored as value + perBase * end, so that the cost of
  // the intron's length, perBase * (begin - 1 - end), is added on use.
  const double dPerBase = ap.dIntronPerKb * 0.001;
  Best closed;
  closed.Offer(0.0, -1);
  std::array<std::array<Best, kSlots>, 2> aSlots{};
  std::size_t iNext = 0;
  auto ReleaseUpTo = [&](int64_t lPos) {
    for (; iNext < vRelease.size() && vRelease[iNext].lAt <= lPos; ++iNext) {
      const int32_t i = vRelease[iNext].iCand;
      const Node& n = vNodes[static_cast<std::size_t>(i)];
      if (n.dValue == kNone) continue;
      if (LeavesToGap(n))
        closed.Offer(n.dValue, i);
      else
        aSlots[static_cast<std::size_t>(n.iStrand)][static_cast<std::size_t>(LeaveSlot(n))]
            .Offer(n.dValue + dPerBase * double(n.c.lEnd), i);
    }
  };

  for (int32_t i = 0; i < cNodes; ++i) {
    Node& n = vNodes[static_cast<std::size_t>(i)];
    ReleaseUpTo(n.c.lBegin);
    if (EntersFromGap(n)) {
      n.dValue = closed.dValue - ap.dGeneCost + n.dScore;
      n.iPred = closed.iCand;
      n.bPredIntron = false;
      continue;
    }
    const double dEntry = -dPerBase * double(int64_t{n.c.lBegin} - 1) - ap.dIntronCost;
    Best best;
    const auto& aStrand = aSlots[static_cast<std::size_t>(n.iStrand)];
    const int iPhase = EntryPhase(n);
    const int cCodes = iPhase == 0 ? 1 : kSlotsPerPhase;
    for (int iCode = 0; iCode < cCodes; ++iCode) {
      const Best& b = aStrand[static_cast<std::size_t>(iPhase * kSlotsPerPhase + iCode)];
      if (b.dValue == kNone || !JoinsSlot(n, iCode)) continue;
      best.Offer(b.dValue + dEntry, b.iCand);
    }
    if (best.iCand < 0) continue;
    n.dValue = best.dValue + n.dScore;
    n.iPred = best.iCand;
    n.bPredIntron = true;
  }
  ReleaseUpTo(std::numeric_limits<int64_t>::max());

  std::vector<GeneModel> vGenes;
  for (int32_t iLast = closed.iCand; iLast >= 0;) {
    std::vector<int32_t> vi;
    int32_t i = iLast;
    for (;;) {
      vi.push_back(i);
      const Node& n = vNodes[static_cast<std::size_t>(i)];
      if (!n.bPredIntron) {
        iLast = n.iPred;
        break;
      }
      i = n.iPred;
    }
    std::reverse(vi.begin(), vi.end());
    vGenes.push_back(BuildModel(vNodes, vi, pchSeq, ap));
  }
  std::reverse(vGenes.begin(), vGenes.end());
  return vGenes;
}

// ---- the pool ------------------------------------------------------------

namespace {

ExonThresholds PoolThresholds(const ExonThresholds& thr, const AssemblyParameters& ap) {
  ExonThresholds t = thr;
  t.pfFirstThr[kThrScore] = ap.afPoolScore[0];
  t.pfInternalThr[kThrScore] = ap.afPoolScore[1];
  t.pfTerminalThr[kThrScore] = ap.afPoolScore[2];
  for (std::vector<float>* pf : {&t.pfFirstThr, &t.pfInternalThr, &t.pfTerminalThr}) {
    (*pf)[kThrStartSignal] -= ap.fPoolSignalDrop;
    (*pf)[kThrHexamer] -= ap.fPoolHexamerDrop;
  }
  t.pfFirstThr[kThrDonorSignal] -= ap.fPoolSignalDrop;
  t.pfInternalThr[kThrDonorSignal] -= ap.fPoolSignalDrop;
  t.pfInternalThr[kThrUpstreamFrameMax] *= ap.fPoolFrameFactor;
  return t;
}

ExonCandidate ToCandidate(const VUMA& r, char chClass, char chStrand, int32_t N) {
  ExonCandidate c;
  c.chStrand = chStrand == 'F' ? '+' : '-';
  c.chClass = chClass;
  c.lBegin = chStrand == 'F' ? r.lStart : N - r.lEnd + 1;
  c.lEnd = chStrand == 'F' ? r.lEnd : N - r.lStart + 1;
  c.iStartPhase = r.iStartPhase;
  c.iEndPhase = r.iEndPhase;
  c.afMeasure = r.fMeasure;
  return c;
}

// Start codon to the stop codon of its frame, at least lSingleMin bases,
// measured and scored as a first exon whose donor scores fDonorStandIn (the
// predictor's first-exon donor threshold: the weakest donor a first exon may
// have), so that its score and calibration read as a first exon's; the
// first-exon tests of the pool apply, but not the donor's.
void AddSingleCandidates(ExonContext& ctx, const AssemblyParameters& ap, float fDonorStandIn,
                         char chStrand, std::vector<ExonCandidate>& vOut) {
  const std::string& s = ctx.pchSeq;
  const int32_t N = ctx.N();
  // lNextStop[i]: index of the first stop codon at i, i + 3, ..., or -1.
  std::vector<int32_t> lNextStop(static_cast<std::size_t>(N) + 3, -1);
  for (int32_t i = N - 3; i >= 0; --i) {
    const std::size_t u = static_cast<std::size_t>(i);
    lNextStop[u] = IsStop(s[u], s[u + 1], s[u + 2]) ? i : lNextStop[u + 3];
  }
  VUMA r;
  r.chStrand = chStrand;
  r.chClass = 'f';
  for (int32_t a = 0; a + 3 <= N; ++a) {
    const std::size_t u = static_cast<std::size_t>(a);
    if (s[u] != 'a' || s[u + 1] != 't' || s[u + 2] != 'g') continue;
    const int32_t x = lNextStop[u];
    if (x < 0 || x + 3 - a < ap.lSingleMin) continue;
    const float fAtg = static_cast<float>(ctx.sigAtg.Score(s, a));
    if (fAtg < ctx.thr.pfFirstThr[kThrStartSignal]) continue;
    r.fMeasure = VUMA::MeasuresUnset();
    r.fMeasure[kMeasureStartSignal] = fAtg;
    r.fMeasure[kMeasureDonorSignal] = fDonorStandIn;
    r.lStart = a + 1;
    r.lEnd = x + 3;
    r.iStartPhase = 0;
    r.iEndPhase = 0;
    if (r.Measure(ctx) != 0) continue;
    if (ctx.discriminant.DotProd(r, 0) <= ap.fSinglePoolScore) continue;
    vOut.push_back(ToCandidate(r, 's', chStrand, N));
  }
}

}  // namespace

float PoolUpstreamFrameMax(const Parameters& params) {
  return PoolThresholds(params.thr, params.assembly).pfInternalThr[kThrUpstreamFrameMax];
}

std::vector<ExonCandidate> FindAssemblyCandidates(const std::string& pchSeq,
                                                  const Parameters& params, bool bForward,
                                                  bool bReverse, std::ostream& err) {
  constexpr std::size_t kSearchMax = 32767;
  if (pchSeq.size() > kSearchMax) {
    err << "Sequence of " << pchSeq.size() << " bases: the candidate search takes at most "
        << kSearchMax << "\n";
    throw Fatal{255};
  }
  const AssemblyParameters& ap = params.assembly;
  const ExonThresholds thr = PoolThresholds(params.thr, ap);
  const int32_t N = static_cast<int32_t>(pchSeq.size());
  Locus locus;  // no annotation: the candidates' types are not used here
  std::ostream osNowhere(nullptr);
  std::vector<ExonCandidate> vOut;
  for (char chStrand : {'F', 'R'}) {
    if ((chStrand == 'F' && !bForward) || (chStrand == 'R' && !bReverse)) continue;
    std::string strText = pchSeq;
    if (chStrand == 'R') ReverseComplement(strText);
    StrandScratch s;
    BuildSiteIndexes(s.hashAtg, s.hashGt, s.hashAg, strText, N, err);
    ExonContext ctx{locus,          strText,        thr,           params.sigAtg,
                    params.sigAcceptor, params.sigDonor, params.hexamer, params.composition,
                    params.discriminant, s.hashAtg,     s.hashAg,      s.hashGt,
                    s.sfMeasure,    osNowhere,      err};
    VUMASEG seg;
    seg.pErr = &err;
    SearchCandidates(ctx, s.sfSearch, SearchOptions{}, chStrand, seg);
    for (int16_t k = 0; k < seg.iCount; ++k) {
      const VUMA& r = seg.Vuma[static_cast<std::size_t>(k)];
      if (r.lEnd > N) continue;  // a frame open to the end of the text
      vOut.push_back(ToCandidate(r, r.chClass, chStrand, N));
    }
    AddSingleCandidates(ctx, ap, params.thr.pfFirstThr[kThrDonorSignal], chStrand, vOut);
  }
  return vOut;
}
