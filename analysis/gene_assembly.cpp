// The assembler's parameters, its candidate pool and the dynamic programme
// over the pool.
#include "analysis/gene_assembly.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>

#include "analysis/parameters.h"
#include "analysis/strand_scratch.h"
#include "config/hexamer.h"
#include "common/basics.h"
#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "exon/measure_cache.h"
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
  auto AddClasses = [&](std::size_t kFrom, std::size_t kTo) {
    for (std::size_t k = kFrom; k < kTo; ++k)
      v.insert(v.end(), ap.aCalib[k].adWeight.begin(),
               ap.aCalib[k].adWeight.begin() + std::ptrdiff_t(kBlockCalibFeatures));
    for (std::size_t k = kFrom; k < kTo; ++k) v.push_back(ap.adOffset[k]);
  };
  AddClasses(0, kAsmLongClasses);
  v.insert(v.end(), {ap.dIntronCost, ap.dIntronPerKb, ap.dGeneCost, double(ap.lIntronMin),
                     double(ap.lGeneGapMin)});
  AddClasses(kAsmLongClasses, kAsmClasses);
  v.push_back(ap.bShortExons ? 1.0 : 0.0);
  v.push_back(ap.dCodingWeight);
  v.insert(v.end(), ap.adCodingAddition.begin(), ap.adCodingAddition.end());
  for (const ExonCalibration& k : ap.aCalib)
    v.insert(v.end(), k.adWeight.begin() + std::ptrdiff_t(kBlockCalibFeatures), k.adWeight.end());
  return v;
}

AssemblyParameters FromValues(const std::vector<float>& v) {
  AssemblyParameters ap;
  const bool bExtended = v.size() >= kAssemblyShortValues;
  const std::size_t nFeatures = bExtended ? kBlockCalibFeatures : kLongCalibFeatures;
  std::size_t k = 0;
  for (float& f : ap.afPoolScore) f = v[k++];
  ap.fPoolSignalDrop = v[k++];
  ap.fPoolHexamerDrop = v[k++];
  ap.fPoolFrameFactor = v[k++];
  ap.lSingleMin = static_cast<int32_t>(std::lround(v[k++]));
  ap.fSinglePoolScore = v[k++];
  auto ReadWeights = [&](std::array<double, kCalibFeatures>& ad) {
    for (std::size_t j = 0; j < nFeatures; ++j) ad[j] = v[k++];
    std::fill(ad.begin() + std::ptrdiff_t(nFeatures), ad.end(), 0.0);
  };
  auto ReadClasses = [&](std::size_t kFrom, std::size_t kTo) {
    for (std::size_t c = kFrom; c < kTo; ++c) ReadWeights(ap.aCalib[c].adWeight);
    for (std::size_t c = kFrom; c < kTo; ++c) ap.adOffset[c] = v[k++];
  };
  ReadClasses(0, kAsmLongClasses);
  ap.dIntronCost = v[k++];
  ap.dIntronPerKb = v[k++];
  ap.dGeneCost = v[k++];
  ap.lIntronMin = static_cast<int32_t>(std::lround(v[k++]));
  ap.lGeneGapMin = static_cast<int32_t>(std::lround(v[k++]));
  if (!bExtended) return ap;
  ReadClasses(kAsmLongClasses, kAsmClasses);
  ap.bShortExons = v[k++] != 0.0f;
  if (v.size() < kAssemblyCodingValues) return ap;
  ap.dCodingWeight = v[k++];
  for (double& d : ap.adCodingAddition) d = v[k++];
  if (v.size() < kAssemblyValues) return ap;
  for (ExonCalibration& c : ap.aCalib)
    for (std::size_t j = kBlockCalibFeatures; j < kCalibFeatures; ++j) c.adWeight[j] = v[k++];
  return ap;
}

}  // namespace

namespace {

// ---- bases on a gene's strand -------------------------------------------

// A table, not a switch: the assembler complements the boundary bases of
// every '-' candidate, and their order is no branch predictor's.
inline constexpr std::array<char, 256> kComplement = [] {
  std::array<char, 256> a{};
  a.fill('n');
  a['a'] = 't';
  a['c'] = 'g';
  a['g'] = 'c';
  a['t'] = 'a';
  return a;
}();
char Complement(char ch) { return kComplement[static_cast<unsigned char>(ch)]; }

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

// What a class letter decides, by table: the candidates' classes come in
// no order a branch could predict.
struct ClassRule {
  bool bKnown = false;
  bool bOpens = false;   // begins at a start codon
  bool bCloses = false;  // ends with a stop codon
  uint8_t iLong = kAsmSingle;   // its AssemblyClassIndex (ClassIndexOf) ...
  uint8_t iShort = kAsmSingle;  // ... and that when shorter than lShortMax
  int32_t lShortMax = 0;
};
inline constexpr std::array<ClassRule, 256> kClassRules = [] {
  std::array<ClassRule, 256> a{};
  a['f'] = {true, true, false, kAsmFirst, kAsmShortFirst, kShortFirstMax};
  a['i'] = {true, false, false, kAsmInternal, kAsmShortInternal, kShortInternalMax};
  a['t'] = {true, false, true, kAsmTerminal, kAsmShortTerminal, kShortTerminalMax};
  a['s'] = {true, true, true, kAsmSingle, kAsmSingle, 0};
  return a;
}();
const ClassRule& RuleOf(const ExonCandidate& c) {
  return kClassRules[static_cast<uint8_t>(c.chClass)];
}

// Per forward position u (from 0) and strand, how far the nearest stop codon
// at u, u + 3, ... lies (by the codon's lowest base: on '-' the forward
// bases of a stop read backwards). A distance d < kFar means a stop there;
// kFar only that none lies nearer. One byte per base and strand; a frame
// check hops over kFar bases at a time, from its lowest codon up on either
// strand. Only the span the candidates cover is mapped (lFrom ... lFrom +
// size - 1), so that a genome window maps the span of its own candidates
// alone.
struct StopMap {
  static constexpr int kFar = 255;  // a multiple of 3
  std::size_t lFrom = 0;
  std::vector<uint8_t> vPlus;
  std::vector<uint8_t> vMinus;
};

// The three bases from u as one integer, for comparing whole codons.
constexpr uint32_t Triplet(char a, char b, char c) {
  return uint32_t(uint8_t(a)) << 16 | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c));
}

// A position's distances on both strands.
struct FrameDistance {
  uint8_t dPlus = StopMap::kFar;
  uint8_t dMinus = StopMap::kFar;
};

// Maps lFrom ... lTo - 1 (from 0), both strands at once and without a
// branch per base: IsStop on '+', and on '-' the reverse complements tta
// cta tca of taa tag tga (anything but a c g t is no stop). The distances
// of the three frames stay in registers, not in the map, from one codon to
// the next. A frame check reads only its candidate's bases, and within the
// span a stop is found wherever it lies, so the span's end may read as
// none near.
StopMap MapStops(const std::string& pchSeq, std::size_t lFrom, std::size_t lTo) {
  const std::size_t N = pchSeq.size();
  StopMap m;
  if (lFrom >= lTo) return m;
  m.lFrom = lFrom;
  const std::size_t n = lTo - lFrom;
  m.vPlus.assign(n, StopMap::kFar);
  m.vMinus.assign(n, StopMap::kFar);
  if (lFrom + 3 > N) return m;
  // Codons that would run past the text are none: mapped from the last
  // whole one down.
  const std::size_t nCodons = std::min(n, N - 2 - lFrom);
  // First the stops themselves (1, else 0), in a loop without a carried
  // value that vectorises, then the distances from them.
  const char* pch = pchSeq.data() + lFrom;
  uint8_t* pPlus = m.vPlus.data();
  uint8_t* pMinus = m.vMinus.data();
  for (std::size_t i = 0; i < nCodons; ++i) {
    const auto Is = [](char ch, char chWant) { return static_cast<uint8_t>(ch == chWant); };
    const char a = pch[i], b = pch[i + 1], c = pch[i + 2];
    pPlus[i] = Is(a, 't') & ((Is(b, 'a') & (Is(c, 'a') | Is(c, 'g'))) | (Is(b, 'g') & Is(c, 'a')));
    pMinus[i] = Is(c, 'a') & ((Is(b, 't') & (Is(a, 't') | Is(a, 'c'))) | (Is(b, 'c') & Is(a, 't')));
  }
  // A mask, not a branch: stops come too irregularly to predict.
  auto Step = [](uint8_t uStop, uint8_t d) {
    const auto uKeep = static_cast<uint8_t>(uStop - 1);
    return static_cast<uint8_t>(std::min(StopMap::kFar, d + 3) & uKeep);
  };
  // The distances at i + 1, i + 2 and i + 3 (i's frame), rotated each base.
  FrameDistance d1, d2, d3;
  for (std::size_t i = nCodons; i-- > 0;) {
    const FrameDistance d{Step(pPlus[i], d3.dPlus), Step(pMinus[i], d3.dMinus)};
    pPlus[i] = d.dPlus;
    pMinus[i] = d.dMinus;
    d3 = d2;
    d2 = d1;
    d1 = d;
  }
  return m;
}

// The codons of a candidate's own frame that may not be stops: cCodons
// codons whose lowest bases are the forward positions lLow, lLow + 3, ...
// (from 0), read on '+' (bPlus) or on '-'.
struct FrameCodons {
  int32_t lLow = 0;
  int32_t cCodons = 0;
};

bool FrameHasStop(const FrameCodons& f, bool bPlus, const StopMap& stops) {
  const int64_t lHigh = int64_t{f.lLow} + 3 * (int64_t{f.cCodons} - 1);
  const std::vector<uint8_t>& v = bPlus ? stops.vPlus : stops.vMinus;
  for (int64_t u = f.lLow; u <= lHigh;) {
    const int d = v[static_cast<std::size_t>(u) - stops.lFrom];
    if (d == 0) return true;
    u += d;
  }
  return false;
}

// Whether c's last codon on its strand is a stop, from its forward bases:
// on '-' those of lBegin - 1 ... lBegin + 1 (from 0) read tta cta tca.
// Without a branch on the strand, which changes from candidate to
// candidate.
bool EndsInStop(const ExonCandidate& c, const std::string& pchSeq) {
  const bool bPlus = c.chStrand == '+';
  const std::size_t u = static_cast<std::size_t>(bPlus ? c.lEnd - 3 : c.lBegin - 1);
  const uint32_t t = Triplet(pchSeq[u], pchSeq[u + 1], pchSeq[u + 2]);
  const bool bPlusStop = (int{t == Triplet('t', 'a', 'a')} | int{t == Triplet('t', 'a', 'g')} |
                          int{t == Triplet('t', 'g', 'a')}) != 0;
  const bool bMinusStop = (int{t == Triplet('t', 't', 'a')} | int{t == Triplet('c', 't', 'a')} |
                           int{t == Triplet('t', 'c', 'a')}) != 0;
  return bPlus ? bPlusStop : bMinusStop;
}

// A candidate the programme can take: inside the text, a class and strand it
// knows, phases that fit its length, and no stop codon in its own frame
// before its last codon (which a terminal or single exon ends with). All
// but the frame's stops are checked here, and *pFrame says which codons
// FrameHasStop is to check: the candidates are read once, before the span
// that the stop map covers is known.
bool ConsistentBarFrame(const ExonCandidate& c, const std::string& pchSeq, FrameCodons* pFrame) {
  if (c.lBegin < 1 || c.lEnd < c.lBegin || int64_t{c.lEnd} > int64_t(pchSeq.size())) return false;
  if (c.chStrand != '+' && c.chStrand != '-') return false;
  const ClassRule& r = RuleOf(c);
  if (!r.bKnown) return false;
  if (c.iStartPhase < 0 || c.iStartPhase > 2 || c.iEndPhase < 0 || c.iEndPhase > 2) return false;
  // The class's rules are combined, not branched on: | and & rather than
  // || and &&.
  const bool bCloses = r.bCloses;
  if ((r.bOpens & (c.iStartPhase != 0)) | (bCloses & (c.iEndPhase != 0))) return false;
  const int64_t s = LeadBases(c);
  const int64_t lCoding = Length(c) - s - c.iEndPhase;
  if (lCoding < 3 || (Length(c) - s) % 3 != c.iEndPhase) return false;
  // Read for every class (it has three bases at least), used by the closing
  // ones.
  const bool bStopEnd = EndsInStop(c, pchSeq);
  if (bCloses & !bStopEnd) return false;
  // The frame from base s on its strand: on '+' forward position
  // lBegin - 1 + s; on '-' base s is forward position lEnd - 1 - s, its
  // codon's lowest base lEnd - 3 - s, and the frame runs down from there.
  const int64_t cCodons = lCoding / 3 - (bCloses ? 1 : 0);
  const int64_t lLow =
      c.chStrand == '+' ? int64_t{c.lBegin} - 1 + s : int64_t{c.lEnd} - 3 - s - 3 * (cCodons - 1);
  pFrame->cCodons = static_cast<int32_t>(cCodons);
  pFrame->lLow = static_cast<int32_t>(lLow);
  return true;
}

// ---- the programme -------------------------------------------------------

// The state after an exon whose gene goes on across an intron is its strand,
// its phase and the bases of the split codon already placed (at most two,
// coded in base 5 with 4 for anything but a c g t): 25 slots per phase, 75
// per strand; slot strand * kSlots + phase * kSlotsPerPhase + code.
constexpr int kSlotsPerPhase = 25;
constexpr int kSlots = 3 * kSlotsPerPhase;
constexpr double kNone = -std::numeric_limits<double>::infinity();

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

using Node = AssemblyNode;

// What the programme finds per node.
struct Link {
  double dValue = kNone;  // best assembly ending with this exon
  int32_t iPred = -1;     // the exon before it: same gene, or the previous gene's last
  bool bPredIntron = false;
};

// The slots exon c can follow, for the codes of all 25 slots of its entry
// phase: the codon split by the intron is no stop. The phase and the two
// boundary bases decide: those it starts with on '+', ends with on '-'.
uint32_t JoinMask(bool bPlus, int iPhase, int iFirst, int iSecond) {
  if (iPhase == 0) return 1;  // phase 0 has the one slot of code 0
  auto B = [](int v) { return CodeBase(v); };
  uint32_t u = 0;
  for (int iCode = 0; iCode < kSlotsPerPhase; ++iCode) {
    bool bStop = false;
    if (bPlus) {
      // p bases placed, then the 3 - p leading bases of the exon.
      bStop = iPhase == 1 ? IsStop(B(iCode % 5), B(iFirst), B(iSecond))
                          : IsStop(B(iCode / 5), B(iCode % 5), B(iFirst));
    } else {
      // The exon's p trailing bases, then the 3 - p bases placed.
      bStop = iPhase == 1 ? IsStop(B(iSecond), B(iCode / 5), B(iCode % 5))
                          : IsStop(B(iFirst), B(iSecond), B(iCode % 5));
    }
    if (!bStop) u |= 1u << iCode;
  }
  return u;
}

// JoinMask for every strand, phase and pair of boundary base codes.
const std::array<uint32_t, 2 * 3 * 25>& JoinMasks() {
  static const std::array<uint32_t, 2 * 3 * 25> au = [] {
    std::array<uint32_t, 2 * 3 * 25> a{};
    for (int iStrand = 0; iStrand < 2; ++iStrand)
      for (int p = 0; p < 3; ++p)
        for (int x = 0; x < 25; ++x)
          a[static_cast<std::size_t>((iStrand * 3 + p) * 25 + x)] = JoinMask(iStrand == 0, p, x / 5, x % 5);
    return a;
  }();
  return au;
}

// Base codes (0 ... 3 for a c g t, 4 for anything else) on '+', and of the
// complement on '-'.
inline constexpr std::array<std::array<uint8_t, 256>, 2> kStrandCodes = [] {
  std::array<std::array<uint8_t, 256>, 2> a{};
  for (std::size_t ch = 0; ch < 256; ++ch) {
    const int v = kBaseIndex[ch];
    a[0][ch] = static_cast<uint8_t>(v < 0 ? 4 : v);
    a[1][ch] = static_cast<uint8_t>(v < 0 ? 4 : 3 - v);
  }
  return a;
}();

// The node of a consistent candidate, all but its score. Read left to right
// in forward coordinates, a '-' gene meets its terminal exon first, and an
// exon's boundary bases on its own strand decide the slot it leaves open
// ('+' its trailing iEndPhase bases; '-' its leading bases, the phase being
// its iStartPhase) and the slots it may follow. Without a branch on the
// strand: the exon's two lowest and two highest forward bases, coded for
// its strand, are its boundary bases on '+' (lead f0 f1, trail g0 g1) and
// on '-' (lead g1 g0, trail f1 f0). Filled in place: a node built apart and
// copied in stalls on its narrow stores.
void FillNode(Node& n, const ExonCandidate& c, const std::string& pchSeq) {
  const bool bPlus = c.chStrand == '+';
  const int iStrand = bPlus ? 0 : 1;
  n.lBegin = c.lBegin;
  n.lEnd = c.lEnd;
  const std::array<uint8_t, 256>& aCode = kStrandCodes[static_cast<std::size_t>(iStrand)];
  auto Code = [&](int64_t u) {
    return int{aCode[static_cast<uint8_t>(pchSeq[static_cast<std::size_t>(u)])]};
  };
  const int f0 = Code(c.lBegin - 1), f1 = Code(c.lBegin);
  const int g0 = Code(c.lEnd - 2), g1 = Code(c.lEnd - 1);
  // It enters at its 5' end on '+', at its 3' end on '-': f0 f1 read on its
  // strand; it leaves at the other, g0 g1 read on its strand (x0 x1).
  const int iEntryPhase = bPlus ? c.iStartPhase : c.iEndPhase;
  const int iEntryBases = bPlus ? f0 * 5 + f1 : f1 * 5 + f0;
  n.iEntry = static_cast<uint8_t>(iStrand * 3 + iEntryPhase);
  n.uJoins = JoinMasks()[static_cast<std::size_t>(n.iEntry * 25 + iEntryBases)];
  const int x0 = bPlus ? g0 : g1;
  const int x1 = bPlus ? g1 : g0;
  // The bases placed of the codon it leaves split: '+' its trailing p
  // bases (x1, or x0 x1), '-' its leading ones (x0 x1, or x0).
  const int p = bPlus ? c.iEndPhase : c.iStartPhase;
  const int iOne = bPlus ? x1 : x0;
  const int iCode = p == 0 ? 0 : (bPlus == (p == 1) ? iOne : x0 * 5 + x1);
  n.iLeave = static_cast<uint8_t>(iStrand * kSlots + p * kSlotsPerPhase + iCode);
  const ClassRule& r = RuleOf(c);
  n.bEntersFromGap = bPlus ? r.bOpens : r.bCloses;
  n.bLeavesToGap = bPlus ? r.bCloses : r.bOpens;
}

}  // namespace

// A node holds its candidate's strand in iEntry, its class in what it
// enters from and leaves to, and its phases in its entry and leave slots
// ('+' enters at its 5' end, '-' at its 3' end).
char NodeStrand(const AssemblyNode& n) { return n.iEntry < 3 ? '+' : '-'; }

char NodeClass(const AssemblyNode& n) {
  const bool bPlus = n.iEntry < 3;
  const bool bOpens = bPlus ? n.bEntersFromGap : n.bLeavesToGap;
  const bool bCloses = bPlus ? n.bLeavesToGap : n.bEntersFromGap;
  return bOpens ? (bCloses ? 's' : 'f') : (bCloses ? 't' : 'i');
}

int NodeStartPhase(const AssemblyNode& n) {
  return n.iEntry < 3 ? n.iEntry % 3 : (n.iLeave % kSlots) / kSlotsPerPhase;
}

int NodeEndPhase(const AssemblyNode& n) {
  return n.iEntry < 3 ? (n.iLeave % kSlots) / kSlotsPerPhase : n.iEntry % 3;
}

bool NodeTieBefore(const AssemblyNode& a, const AssemblyNode& b) {
  auto Key = [](const AssemblyNode& n) {
    return std::make_tuple(NodeStrand(n), NodeClass(n), NodeStartPhase(n), NodeEndPhase(n));
  };
  return Key(a) < Key(b);
}

namespace {

// ---- exon scores ---------------------------------------------------------

// A candidate's AssemblyClassIndex by its class's rule.
std::size_t ClassIndexOf(const ClassRule& r, const ExonCandidate& c) {
  return Length(c) < r.lShortMax ? r.iShort : r.iLong;
}

// What a score takes from its candidate's class.
struct ClassTerms {
  const double* pdWeight = nullptr;  // the class's calibration weights
  double dOffset = 0.0;
  double dCodingWeight = 0.0;
};

ClassTerms ClassTermsOf(const AssemblyParameters& ap, std::size_t k) {
  // The short classes take the additions of their long ones.
  const std::size_t kSpliced = k >= kAsmLongClasses ? k - kAsmLongClasses : k;
  return {ap.aCalib[k].adWeight.data(), ap.adOffset[k],
          ap.dCodingWeight + (kSpliced < kAsmSingle ? ap.adCodingAddition[kSpliced] : 0.0)};
}

// Every class's terms, worked out once per assembly instead of once per
// candidate.
using ClassTable = std::array<ClassTerms, kAsmClasses>;
ClassTable ClassTableOf(const AssemblyParameters& ap) {
  ClassTable a;
  for (std::size_t k = 0; k < kAsmClasses; ++k) a[k] = ClassTermsOf(ap, k);
  return a;
}

// The logits w . x of kLanes candidates at once, x their ExonFeatures, each
// summed from 0 feature by feature. The lanes' chains of additions are
// independent and overlap, where one candidate's chain alone waits on each
// addition in turn; a lane's own sum takes the very same steps as alone.
template <std::size_t kLanes>
std::array<double, kLanes> Logits(const std::array<const ExonCandidate*, kLanes>& apc,
                                  const std::array<const double*, kLanes>& apw) {
  std::array<std::array<double, kCalibFeatures>, kLanes> ax;
  for (std::size_t l = 0; l < kLanes; ++l) ax[l] = ExonFeatures(*apc[l]);
  std::array<double, kLanes> ad{};
  for (std::size_t j = 0; j < kCalibFeatures; ++j)
    for (std::size_t l = 0; l < kLanes; ++l) ad[l] += apw[l][j] * ax[l][j];
  return ad;
}

// The score: the logit, the class's offset and its coding term.
double ScoreOf(double dLogit, const ClassTerms& t, const ExonCandidate& c) {
  return dLogit + t.dOffset + t.dCodingWeight * c.fCodingLogOdds;
}

// The calibrated probability of a logit.
double Probability(double dLogit) { return 1.0 / (1.0 + std::exp(-dLogit)); }

// The logits of kLanes candidates under their class terms *apt[l]: their
// nodes keep these and the scores made from them.
template <std::size_t kLanes>
void ScoreNodes(const std::array<const ExonCandidate*, kLanes>& apc,
                const std::array<const ClassTerms*, kLanes>& apt, Node* pNodes) {
  std::array<const double*, kLanes> apw{};
  for (std::size_t l = 0; l < kLanes; ++l) apw[l] = apt[l]->pdWeight;
  const std::array<double, kLanes> ad = Logits(apc, apw);
  for (std::size_t l = 0; l < kLanes; ++l) {
    pNodes[l].dLogit = ad[l];
    pNodes[l].dScore = ScoreOf(ad[l], *apt[l], *apc[l]);
  }
}

// Candidate order: begin, end, strand, class, phases, input order, as two
// integers: lBegin << 32 | lEnd, then strand, class and phases as bytes
// (which order like the fields) << 32 | the node's index in input order.
struct SortKey {
  uint64_t uPos;
  uint64_t uTie;
};

SortKey KeyOf(const Node& n, std::size_t iNode) {
  const uint64_t uFields = uint64_t(uint8_t(NodeStrand(n))) << 24 |
                           uint64_t(uint8_t(NodeClass(n))) << 16 |
                           uint64_t(NodeStartPhase(n)) << 8 | uint64_t(NodeEndPhase(n));
  return {uint64_t(uint32_t(n.lBegin)) << 32 | uint32_t(n.lEnd), uFields << 32 | iNode};
}

// Nodes waiting for their scores, kLanes at a time: scored while their
// candidates are at hand, in lanes whose chains of additions overlap.
class PendingScores {
 public:
  static constexpr std::size_t kLanes = 8;
  explicit PendingScores(const AssemblyParameters& ap) : terms_(ClassTableOf(ap)) {}
  // c's node is the last of vNodes.
  void Add(const ExonCandidate& c, std::vector<Node>& vNodes) {
    apt_[cPending_] = &terms_[ClassIndexOf(RuleOf(c), c)];
    apc_[cPending_++] = &c;
    if (cPending_ < kLanes) return;
    ScoreNodes(apc_, apt_, &vNodes[vNodes.size() - kLanes]);
    cPending_ = 0;
  }
  // The last nodes, fewer than kLanes, one at a time.
  void Finish(std::vector<Node>& vNodes) {
    for (std::size_t l = 0; l < cPending_; ++l)
      ScoreNodes<1>({apc_[l]}, {apt_[l]}, &vNodes[vNodes.size() - cPending_ + l]);
    cPending_ = 0;
  }

 private:
  const ClassTable terms_;
  std::array<const ExonCandidate*, kLanes> apc_{};
  std::array<const ClassTerms*, kLanes> apt_{};
  std::size_t cPending_ = 0;
};

bool KeyLess(const SortKey& a, const SortKey& b) {
  return a.uPos != b.uPos ? a.uPos < b.uPos : a.uTie < b.uTie;
}

// The nodes whose frame (vFrames, node by node) holds a stop go; the others
// keep their order.
void DropFramesWithStops(std::vector<Node>& vNodes, const std::vector<FrameCodons>& vFrames,
                         const StopMap& stops) {
  std::size_t cKept = 0;
  for (std::size_t i = 0; i < vNodes.size(); ++i) {
    // Entries 0 ... 2 are those of '+'.
    if (FrameHasStop(vFrames[i], vNodes[i].iEntry < 3, stops)) continue;
    if (cKept != i) vNodes[cKept] = vNodes[i];
    ++cKept;
  }
  vNodes.resize(cKept);
}

// The nodes (in input order) in candidate order, by their keys. Sorting
// keys of 16 bytes and placing the nodes after costs less than sorting the
// nodes.
std::vector<Node> InCandidateOrder(const std::vector<Node>& vNodes) {
  std::vector<SortKey> vKeys;
  vKeys.reserve(vNodes.size());
  for (std::size_t i = 0; i < vNodes.size(); ++i) vKeys.push_back(KeyOf(vNodes[i], i));
  std::sort(vKeys.begin(), vKeys.end(), KeyLess);
  std::vector<Node> vSorted;
  vSorted.reserve(vNodes.size());
  for (const SortKey& k : vKeys) vSorted.push_back(vNodes[k.uTie & 0xffffffffu]);
  return vSorted;
}

}  // namespace

// The keys are distinct (the node's index is one), so their order is the
// one sorted order: candidates given in it (a genome window keeps its own
// so) need no sort.
std::vector<AssemblyNode> AssemblyNodes(const std::vector<ExonCandidate>& vCand,
                                        const std::string& pchSeq, const AssemblyParameters& ap) {
  std::vector<uint32_t> vi(vCand.size());
  for (std::size_t i = 0; i < vi.size(); ++i) vi[i] = static_cast<uint32_t>(i);
  return AssemblyNodes(vCand, vi, pchSeq, ap);
}

std::vector<AssemblyNode> AssemblyNodes(const std::vector<ExonCandidate>& vCand,
                                        const std::vector<uint32_t>& viOrder,
                                        const std::string& pchSeq, const AssemblyParameters& ap) {
  std::vector<Node> vNodes;
  std::vector<FrameCodons> vFrames;
  vNodes.reserve(viOrder.size());
  vFrames.reserve(viOrder.size());
  // One pass over the candidates, which are large: nodes are made and
  // scored, and the span is found that the stop map is to cover.
  PendingScores scores(ap);
  std::size_t lFrom = pchSeq.size(), lTo = 0;
  FrameCodons frame;
  // Whether the candidates come in candidate order (the keys rise).
  bool bSorted = true;
  SortKey last{0, 0};
  for (const uint32_t i : viOrder) {
    const ExonCandidate& c = vCand[i];
    if (!ConsistentBarFrame(c, pchSeq, &frame)) continue;
    lFrom = std::min(lFrom, static_cast<std::size_t>(c.lBegin - 1));
    lTo = std::max(lTo, static_cast<std::size_t>(c.lEnd));
    vFrames.push_back(frame);
    FillNode(vNodes.emplace_back(), c, pchSeq);
    const SortKey key = KeyOf(vNodes.back(), vNodes.size() - 1);
    bSorted = bSorted && KeyLess(last, key);
    last = key;
    scores.Add(c, vNodes);
  }
  scores.Finish(vNodes);
  DropFramesWithStops(vNodes, vFrames, MapStops(pchSeq, lFrom, lTo));
  // Dropping nodes keeps sorted ones sorted.
  return bSorted ? vNodes : InCandidateOrder(vNodes);
}

namespace {

// An exon becomes a predecessor once the candidates begin far enough to its
// right: past lGap bases (the intron minimum or the gene gap) after its end.
// Releases go by end, then by node; keys lEnd << 32 | node.
struct ReleaseQueue {
  std::vector<uint64_t> vKey;
  std::size_t iNext = 0;
  int64_t lGap = 0;
  // The next node released by position lPos, or -1.
  int32_t Next(int64_t lPos) {
    if (iNext == vKey.size()) return -1;
    const uint64_t u = vKey[iNext];
    if (int64_t(u >> 32) + lGap + 1 > lPos) return -1;
    ++iNext;
    return static_cast<int32_t>(u & 0xffffffffu);
  }
};

// Sorts keys lEnd << 32 | node (distinct, pushed in node order) by end and
// node: a stable radix sort by the end alone, 11 bits a pass, keeps the node
// order within an end, which is the keys' one sorted order.
void SortByEnd(std::vector<uint64_t>& vKey) {
  if (vKey.size() < 64) {
    std::sort(vKey.begin(), vKey.end());
    return;
  }
  uint32_t uLo = std::numeric_limits<uint32_t>::max(), uHi = 0;
  for (uint64_t u : vKey) {
    uLo = std::min(uLo, uint32_t(u >> 32));
    uHi = std::max(uHi, uint32_t(u >> 32));
  }
  constexpr int kBits = 11;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  std::vector<uint64_t> vTmp(vKey.size());
  for (int iShift = 0; iShift < 32 && ((uHi - uLo) >> iShift) != 0; iShift += kBits) {
    std::array<uint32_t, kMask + 2> ai{};
    auto Digit = [&](uint64_t u) { return ((uint32_t(u >> 32) - uLo) >> iShift) & kMask; };
    for (uint64_t u : vKey) ++ai[Digit(u) + 1];
    for (std::size_t k = 1; k < ai.size(); ++k) ai[k] += ai[k - 1];
    for (uint64_t u : vKey) vTmp[ai[Digit(u)]++] = u;
    vKey.swap(vTmp);
  }
}

void FillQueues(const std::vector<Node>& vNodes, ReleaseQueue& gap, ReleaseQueue& intron) {
  for (std::size_t i = 0; i < vNodes.size(); ++i) {
    const uint64_t u = uint64_t(uint32_t(vNodes[i].lEnd)) << 32 | uint64_t(i);
    (vNodes[i].bLeavesToGap ? gap : intron).vKey.push_back(u);
  }
  SortByEnd(gap.vKey);
  SortByEnd(intron.vKey);
}

// The best predecessor across an intron of each slot, and which slots of
// each strand and phase hold one.
struct SlotTable {
  std::array<Best, 2 * kSlots> aBest{};
  std::array<uint32_t, 2 * 3> auFilled{};
  void Offer(int iSlot, double d, int32_t i) {
    Best& b = aBest[static_cast<std::size_t>(iSlot)];
    b.Offer(d, i);
    if (b.dValue != kNone)
      auFilled[static_cast<std::size_t>(iSlot / kSlotsPerPhase)] |= 1u << (iSlot % kSlotsPerPhase);
  }
  // The best of the slots n may follow, in code order, each plus dEntry.
  Best Entry(const Node& n, double dEntry) const {
    Best best;
    for (uint32_t u = n.uJoins & auFilled[n.iEntry]; u != 0; u &= u - 1) {
      const int iCode = std::countr_zero(u);
      const Best& b = aBest[static_cast<std::size_t>(n.iEntry * kSlotsPerPhase + iCode)];
      best.Offer(b.dValue + dEntry, b.iCand);
    }
    return best;
  }
};

// The gene of the nodes viForward (in forward order): all it says is read
// from them and the text.
GeneModel BuildModel(const std::vector<Node>& vNodes, const std::vector<int32_t>& viForward,
                     const std::string& pchSeq, const AssemblyParameters& ap) {
  auto NodeAt = [&](int32_t i) -> const Node& { return vNodes[static_cast<std::size_t>(i)]; };
  GeneModel g;
  g.chStrand = NodeStrand(NodeAt(viForward.front()));
  std::vector<int32_t> vi = viForward;
  if (g.chStrand == '-') std::reverse(vi.begin(), vi.end());
  g.dScore = -ap.dGeneCost;
  for (std::size_t j = 0; j < vi.size(); ++j) {
    const Node& c = NodeAt(vi[j]);
    GeneExon e;
    e.chClass = NodeClass(c);
    e.lBegin = c.lBegin;
    e.lEnd = c.lEnd;
    e.iPhase = static_cast<int16_t>((3 - NodeStartPhase(c)) % 3);
    e.dScore = c.dScore;
    e.dConfidence = Probability(c.dLogit);
    g.dScore += c.dScore;
    g.strCds += StrandText(g.chStrand, c.lBegin, c.lEnd, pchSeq);
    if (j > 0) {
      const Node& m = NodeAt(vi[j - 1]);
      const int64_t lIntron = g.chStrand == '+' ? int64_t{c.lBegin} - m.lEnd - 1
                                                : int64_t{m.lBegin} - c.lEnd - 1;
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
  if (v.size() < kAssemblyLongValues) {
    cfg.Fail(kAssemblySection,
             "it holds " + std::to_string(v.size()) + " values, " +
                 std::to_string(kAssemblyLongValues) + " are needed",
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
        " offsets f i t s; intron cost, per kb; gene cost; min intron; gene gap; short"
        " f i t: calibration, offsets; short exons on; coding weight, its additions f i t;"
        " site-model weights f i t s, short f i t (features: bias, ln length, measures"
        " 0-15, site margins, hexamer sum, coding sum; then start and end site log-odds)\n"
     << v.size() << "\n";
  for (std::size_t i = 0; i < v.size(); ++i)
    os << RealText(static_cast<float>(v[i])) << ((i + 1) % 8 == 0 || i + 1 == v.size() ? "\n" : " ");
  return os.str();
}

std::size_t AssemblyClassIndex(const ExonCandidate& c) { return ClassIndexOf(RuleOf(c), c); }

bool IsShortExon(const ExonCandidate& c) { return AssemblyClassIndex(c) >= kAsmLongClasses; }

std::array<double, kCalibFeatures> ExonFeatures(const ExonCandidate& c) {
  std::array<double, kCalibFeatures> x{};
  x[0] = 1.0;
  x[1] = std::log(double(std::max<int64_t>(Length(c), 1)));
  for (std::size_t j = 0; j < c.afMeasure.size(); ++j) x[2 + j] = c.afMeasure[j];
  x[18] = c.fStartMargin;
  x[19] = c.fEndMargin;
  // The hexamer measure is a mean byte over 256: as a sum of log-odds, per
  // hundred bases, so that evidence grows with the exon's length.
  x[20] = 0.01 * double(Length(c)) * (double(c.afMeasure[kMeasureHexamer]) - 0.5);
  x[21] = c.fCodingSum;
  x[22] = c.fStartSiteLogOdds;
  x[23] = c.fEndSiteLogOdds;
  return x;
}

namespace {

double Logit(const ExonCandidate& c, const ExonCalibration& k) {
  return Logits<1>({&c}, {k.adWeight.data()})[0];
}

}  // namespace

double ExonProbability(const ExonCandidate& c, const AssemblyParameters& ap) {
  return Probability(Logit(c, ap.aCalib[AssemblyClassIndex(c)]));
}

double ExonScore(const ExonCandidate& c, const AssemblyParameters& ap) {
  const ClassTerms t = ClassTermsOf(ap, AssemblyClassIndex(c));
  Node n;
  ScoreNodes<1>({&c}, {&t}, &n);
  return n.dScore;
}

std::vector<GeneModel> AssembleGenes(const std::vector<ExonCandidate>& vCand,
                                     const std::string& pchSeq, const Parameters& params) {
  return AssembleGenes(vCand, pchSeq, params.assembly);
}

std::vector<GeneModel> AssembleGenes(const std::vector<ExonCandidate>& vCand,
                                     const std::string& pchSeq, const AssemblyParameters& ap) {
  return AssembleNodes(AssemblyNodes(vCand, pchSeq, ap), pchSeq, ap);
}

std::vector<GeneModel> AssembleNodes(const std::vector<AssemblyNode>& vNodes,
                                     const std::string& pchSeq, const AssemblyParameters& ap) {
  const int32_t cNodes = static_cast<int32_t>(vNodes.size());
  std::vector<Link> vLinks(vNodes.size());
  ReleaseQueue gapQueue;
  gapQueue.lGap = ap.lGeneGapMin;
  ReleaseQueue intronQueue;
  intronQueue.lGap = ap.lIntronMin;
  FillQueues(vNodes, gapQueue, intronQueue);

  // Intron values are stored as value + perBase * end, so that the cost of
  // the intron's length, perBase * (begin - 1 - end), is added on use.
  const double dPerBase = ap.dIntronPerKb * 0.001;
  Best closed;
  closed.Offer(0.0, -1);
  SlotTable slots;
  // A node released before its own turn (a negative gap) is never offered.
  auto ReleaseUpTo = [&](int64_t lPos) {
    for (int32_t i = gapQueue.Next(lPos); i >= 0; i = gapQueue.Next(lPos)) {
      const Link& k = vLinks[static_cast<std::size_t>(i)];
      if (k.dValue != kNone) closed.Offer(k.dValue, i);
    }
    for (int32_t i = intronQueue.Next(lPos); i >= 0; i = intronQueue.Next(lPos)) {
      const Node& n = vNodes[static_cast<std::size_t>(i)];
      const Link& k = vLinks[static_cast<std::size_t>(i)];
      if (k.dValue != kNone) slots.Offer(n.iLeave, k.dValue + dPerBase * double(n.lEnd), i);
    }
  };

  for (int32_t i = 0; i < cNodes; ++i) {
    const Node& n = vNodes[static_cast<std::size_t>(i)];
    Link& k = vLinks[static_cast<std::size_t>(i)];
    ReleaseUpTo(n.lBegin);
    if (n.bEntersFromGap) {
      k.dValue = closed.dValue - ap.dGeneCost + n.dScore;
      k.iPred = closed.iCand;
      k.bPredIntron = false;
      continue;
    }
    const double dEntry = -dPerBase * double(int64_t{n.lBegin} - 1) - ap.dIntronCost;
    const Best best = slots.Entry(n, dEntry);
    if (best.iCand < 0) continue;
    k.dValue = best.dValue + n.dScore;
    k.iPred = best.iCand;
    k.bPredIntron = true;
  }
  ReleaseUpTo(std::numeric_limits<int64_t>::max());

  std::vector<GeneModel> vGenes;
  for (int32_t iLast = closed.iCand; iLast >= 0;) {
    std::vector<int32_t> vi;
    int32_t i = iLast;
    for (;;) {
      vi.push_back(i);
      const Link& k = vLinks[static_cast<std::size_t>(i)];
      if (!k.bPredIntron) {
        iLast = k.iPred;
        break;
      }
      i = k.iPred;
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

// r as a candidate at the end of v. Built where it stays: a candidate built
// apart and copied in stalls on its narrow stores read back wide.
void AddCandidate(const VUMA& r, char chClass, char chStrand, int32_t N,
                  std::vector<ExonCandidate>& v) {
  ExonCandidate& c = v.emplace_back();
  c.chStrand = chStrand == 'F' ? '+' : '-';
  c.chClass = chClass;
  c.lBegin = chStrand == 'F' ? r.lStart : N - r.lEnd + 1;
  c.lEnd = chStrand == 'F' ? r.lEnd : N - r.lStart + 1;
  c.iStartPhase = r.iStartPhase;
  c.iEndPhase = r.iEndPhase;
  c.afMeasure = r.fMeasure;
}

// One kind's sites on a strand text: each site's score by text index (0
// where there is none), scored once here for the search, the single and
// short candidates and the margins alike; and, for the sites that
// candidates begin or end at (a third of all), their margins and site
// model log-odds, found at a candidate's first request.
struct SiteFeatures {
  // The score less the best other site's of the kind within
  // kSiteMarginSpan bases, or less 0; and the site model's log-odds.
  float fMargin = 0.0f;
  float fLogOdds = std::numeric_limits<float>::quiet_NaN();  // NaN: not yet found
};
// The features are kept per site, not per text index: a sixteenth of the
// size, so that the candidates' look-ups, which come in no order, stay in
// cache. aiSite maps a site's text index to its place in the index; at
// other text indexes it holds anything (it is not cleared), so a look-up
// checks that the place it names is that site.
struct SiteTrack {
  std::vector<float> afScore;
  const SiteModel* pModel = nullptr;
  const HASH* pHash = nullptr;
  std::vector<int16_t> aiSite;
  std::vector<SiteFeatures> aFeatures;
};

SiteTrack TrackSites(const HASH& hash, const SIGNAL& sig, const SiteModel& model,
                     const std::string& s) {
  SiteTrack t;
  t.afScore.assign(s.size(), 0.0f);
  t.pModel = &model;
  t.pHash = &hash;
  const std::size_t n = static_cast<std::size_t>(hash.iCount);
  t.aiSite = std::vector<int16_t>(s.size());
  t.aFeatures.assign(n, SiteFeatures{});
  for (std::size_t i = 0; i < n; ++i) {
    const auto p = static_cast<std::size_t>(hash.iPos[i]);
    t.afScore[p] = static_cast<float>(sig.Score(s, hash.iPos[i]));
    t.aiSite[p] = static_cast<int16_t>(i);
  }
  return t;
}

// The features of text index p (inside the text) worked out. Scores are 0
// where no site is and the margin's best starts at 0, so the best other
// site is the best score of the span but p's own.
SiteFeatures SiteFeaturesOf(const SiteTrack& t, const std::string& s, int64_t p) {
  const int64_t N = static_cast<int64_t>(t.afScore.size());
  const float* pf = t.afScore.data();
  float fBest = 0.0f;
  for (int64_t q = std::max<int64_t>(p - kSiteMarginSpan, 0); q < p; ++q) fBest = std::max(fBest, pf[q]);
  for (int64_t q = p + 1; q <= std::min<int64_t>(p + kSiteMarginSpan, N - 1); ++q)
    fBest = std::max(fBest, pf[q]);
  return {pf[p] - fBest, static_cast<float>(t.pModel->Nats(s, p))};
}

// The features of the site at text index p of s, found once per site (none
// outside the text: 0; a text index that is no site is worked out afresh).
SiteFeatures FeaturesAt(SiteTrack& t, const std::string& s, int64_t p) {
  const int64_t N = static_cast<int64_t>(t.afScore.size());
  if (p < 0 || p >= N) return {0.0f, 0.0f};
  const int16_t iSite = t.aiSite[static_cast<std::size_t>(p)];
  const bool bSite = iSite >= 0 && iSite < t.pHash->iCount &&
                     t.pHash->iPos[static_cast<std::size_t>(iSite)] == p;
  if (!bSite) return SiteFeaturesOf(t, s, p);
  SiteFeatures& x = t.aFeatures[static_cast<std::size_t>(iSite)];
  if (std::isnan(x.fLogOdds)) x = SiteFeaturesOf(t, s, p);
  return x;
}

struct StrandSites {
  SiteTrack atg, acceptor, donor;
};

int16_t SitePos(int64_t l) {
  return static_cast<int16_t>(std::clamp<int64_t>(l, INT16_MIN, INT16_MAX));
}

// A strand's bounds from forward positions: on 'R' a candidate's forward
// lEnd e is lStart N - e + 1 of the reverse text.
StartBounds StrandStartBounds(const CandidateStarts& starts, char chStrand, int32_t N) {
  if (chStrand == 'F') return {starts.plus.lFrom, starts.plus.lTo};
  auto To32 = [](int64_t l) {
    return static_cast<int32_t>(std::clamp<int64_t>(l, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  };
  return {To32(int64_t{N} - starts.minus.lTo + 1), To32(int64_t{N} - starts.minus.lFrom + 1)};
}

StrandSites TrackStrandSites(const ExonContext& ctx, const SiteModels& models) {
  return {TrackSites(ctx.hashAtg, ctx.sigAtg, models.atg, ctx.pchSeq),
          TrackSites(ctx.hashAg, ctx.sigAcceptor, models.acceptor, ctx.pchSeq),
          TrackSites(ctx.hashGt, ctx.sigDonor, models.donor, ctx.pchSeq)};
}

// FindStops(text, s, s, hi, sf, 'F') on ctx's text, from the strand's stop
// table where its cache serves: a few look-ups instead of a walk.
void ForwardStops(ExonContext& ctx, int32_t s, int32_t hi, StopFrames& sf) {
  if (ctx.pMeasureCache && ctx.pMeasureCache->Serves(ctx))
    ctx.pMeasureCache->Stops(s, s, hi, 'F', sf);
  else
    FindStops(ctx.pchSeq, s, s, hi, sf, 'F');
}

// Start codon to the stop codon of its frame, at least lSingleMin bases,
// measured and scored as a first exon whose donor scores fDonorStandIn (the
// predictor's first-exon donor threshold: the weakest donor a first exon may
// have), so that its score and calibration read as a first exon's; the
// first-exon tests of the pool apply, but not the donor's.
void AddSingleCandidates(ExonContext& ctx, const StrandSites& sites, const AssemblyParameters& ap,
                         float fDonorStandIn, char chStrand, const StartBounds& starts,
                         std::vector<ExonCandidate>& vOut) {
  const int32_t N = ctx.N();
  // The strand's cache: its stop table is the search's, its windows are
  // shared with the search's candidates.
  const MeasureCacheScope cache(ctx);
  StopFrames sf;
  VUMA r;
  r.chStrand = chStrand;
  r.chClass = 'f';
  for (int16_t i = 0; i < ctx.hashAtg.iCount; ++i) {
    const int32_t a = ctx.hashAtg.iPos[static_cast<std::size_t>(i)];
    if (!starts.Holds(a + 1)) continue;
    // The first stop codon at a, a + 3, ... (N when there is none).
    ForwardStops(ctx, a, N, sf);
    const int32_t x = sf.al[0];
    if (x + 3 > N || x + 3 - a < ap.lSingleMin) continue;
    const float fAtg = sites.atg.afScore[static_cast<std::size_t>(a)];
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
    AddCandidate(r, 's', chStrand, N, vOut);
  }
}


// The exon lStart ... lEnd (from 1) of class chClass with its site scores
// known (no donor for a terminal exon), measured, scored and kept.
struct ShortExon {
  char chClass;
  int32_t lStart, lEnd;
  int16_t iStartPhase, iEndPhase;
  float fStartSignal, fDonorSignal;
};
void AddMeasured(ExonContext& ctx, const ShortExon& x, char chStrand,
                 std::vector<ExonCandidate>& vOut) {
  VUMA r;
  r.chStrand = chStrand;
  r.chClass = x.chClass;
  r.lStart = x.lStart;
  r.lEnd = x.lEnd;
  r.iStartPhase = x.iStartPhase;
  r.iEndPhase = x.iEndPhase;
  r.fMeasure[kMeasureStartSignal] = x.fStartSignal;
  if (x.chClass != 't') r.fMeasure[kMeasureDonorSignal] = x.fDonorSignal;
  if (r.Measure(ctx) != 0) return;
  ctx.discriminant.DotProd(r, 0);
  AddCandidate(r, r.chClass, chStrand, ctx.N(), vOut);
}

// The exons the search's length rules leave out (IsShortExon). One exon in
// thirteen of the training genes is that short and a third of the genes
// hold one, which cannot be assembled without it. Their composition says
// little, so no score threshold applies (the short classes' calibration
// weighs them), and their sites must pass the predictor's own thresholds
// (thr), not the pool's lower ones: that keeps 135 of the 145 short exons
// of the training genes among a seventh of the candidates.
void AddShortCandidates(ExonContext& ctx, const StrandSites& sites, const ExonThresholds& thr,
                        char chStrand, const StartBounds& starts,
                        std::vector<ExonCandidate>& vOut) {
  auto Score = [](const SiteTrack& t, int32_t p) { return t.afScore[static_cast<std::size_t>(p)]; };
  const int32_t N = ctx.N();
  const MeasureCacheScope cache(ctx);
  StopFrames sf;
  ctx.hashAtg.First(starts.SitesFrom(0, 1), starts.SitesTo(N, 1));
  for (int32_t a = ctx.hashAtg.Next(); a != 0; a = ctx.hashAtg.Next()) {
    const float fAtg = Score(sites.atg, a);
    if (fAtg < thr.pfFirstThr[kThrStartSignal]) continue;
    ForwardStops(ctx, a, std::min(N, a + kShortFirstMax), sf);
    ctx.hashGt.First(SitePos(a + 3), SitePos(std::min(a + kShortFirstMax - 1, sf.al[0])));
    for (int32_t c = ctx.hashGt.Next(); c != 0; c = ctx.hashGt.Next()) {
      const float fDonor = Score(sites.donor, c);
      if (fDonor < thr.pfFirstThr[kThrDonorSignal]) continue;
      const auto iEndPhase = static_cast<int16_t>((c - a) % 3);
      AddMeasured(ctx, {'f', a + 1, c, 0, iEndPhase, fAtg, fDonor}, chStrand, vOut);
    }
  }
  ctx.hashAg.First(starts.SitesFrom(0, 3), starts.SitesTo(N, 3));
  for (int32_t a = ctx.hashAg.Next(); a != 0; a = ctx.hashAg.Next()) {
    const float fAcceptor = Score(sites.acceptor, a);
    if (fAcceptor < thr.pfInternalThr[kThrStartSignal]) continue;
    // Exon bases from a + 2; stops of the three frames up to the longest
    // short exon.
    ForwardStops(ctx, a + 2, std::min(N, a + 2 + kShortTerminalMax), sf);
    if (fAcceptor >= thr.pfTerminalThr[kThrStartSignal]) {
      for (int16_t k = 0; k < 3; ++k) {
        const int32_t x = sf.al[static_cast<std::size_t>(k)];
        if (x + 3 > N || x + 3 - (a + 2) >= kShortTerminalMax) continue;
        const auto iStartPhase = static_cast<int16_t>((3 - k) % 3);
        AddMeasured(ctx, {'t', a + 3, x + 3, iStartPhase, 0, fAcceptor, 0.0f}, chStrand, vOut);
      }
    }
    ctx.hashGt.First(SitePos(a + 5), SitePos(std::min(a + kShortInternalMax + 1, N)));
    for (int32_t c = ctx.hashGt.Next(); c != 0; c = ctx.hashGt.Next()) {
      const float fDonor = Score(sites.donor, c);
      if (fDonor < thr.pfInternalThr[kThrDonorSignal]) continue;
      for (int16_t k = 0; k < 3; ++k) {
        // The exon's own frame must stay open up to the donor.
        if (sf.al[static_cast<std::size_t>(k)] < c) continue;
        const auto iStartPhase = static_cast<int16_t>((3 - k) % 3);
        const auto iEndPhase = static_cast<int16_t>((c - (a + 2) - k) % 3);
        AddMeasured(ctx, {'i', a + 3, c, iStartPhase, iEndPhase, fAcceptor, fDonor}, chStrand,
                    vOut);
      }
    }
  }
}

// Per text index i, the sum of the hexamer bytes less 128 of the hexamers
// starting before i (those holding anything but a c g t count 0). A search
// text's 32767 bases keep it within 32 bits, which halves the table the
// candidates read at random; the running sum stays in a register.
std::vector<int32_t> CodingPrefix(const std::string& s, const HexamerTable& hexamer) {
  const std::size_t N = s.size();
  std::vector<int32_t> al(N + 1, 0);
  int32_t lSum = 0;
  ForEachHexamer(hexamer, s, [&](std::size_t p, int iByte) {
    lSum += iByte >= 0 ? iByte - 128 : 0;
    al[p + 1] = lSum;
  });
  for (std::size_t i = N >= 5 ? N - 4 : 1; i <= N; ++i) al[i] = al[i - 1];
  return al;
}

// Positions lStart ... lEnd of c on the text of its strand ('F' the record
// as read, 'R' its reverse complement) of N bases.
std::pair<int64_t, int64_t> StrandSpan(const ExonCandidate& c, char chStrand, int64_t N) {
  if (chStrand == 'F') return {c.lBegin, c.lEnd};
  return {N - c.lEnd + 1, N - c.lBegin + 1};
}

// The text indexes, on the text of its strand where it spans lStart ...
// lEnd, of c's 5' site (the a of its start codon or of its acceptor's AG)
// and of its donor's g (-1 when it ends in a stop codon).
bool StartsAtCodon(const ExonCandidate& c) { return c.chClass == 'f' || c.chClass == 's'; }
std::pair<int64_t, int64_t> SiteIndexes(const ExonCandidate& c, int64_t lStart, int64_t lEnd) {
  return {StartsAtCodon(c) ? lStart - 1 : lStart - 3,
          c.chClass == 'f' || c.chClass == 'i' ? lEnd : -1};
}

// c's site log-odds under m, read on strText, the text of its strand, where
// it spans lStart ... lEnd.
void ScoreSites(ExonCandidate& c, const std::string& strText, int64_t lStart, int64_t lEnd,
                const SiteModels& m) {
  const auto [lSite, lDonor] = SiteIndexes(c, lStart, lEnd);
  c.fStartSiteLogOdds = static_cast<float>((StartsAtCodon(c) ? m.atg : m.acceptor).Nats(strText, lSite));
  c.fEndSiteLogOdds = lDonor >= 0 ? static_cast<float>(m.donor.Nats(strText, lDonor)) : 0.0f;
}

// The site margins, coding sums and site log-odds of the candidates
// vCand[iFrom...] found on strand chStrand of ctx's text.
void AddContextFeatures(ExonContext& ctx, StrandSites& sites, const Parameters& params,
                        char chStrand, std::vector<ExonCandidate>& vCand, std::size_t iFrom) {
  const int32_t N = ctx.N();
  const std::vector<int32_t> alCoding = CodingPrefix(ctx.pchSeq, ctx.hexamer);
  const CodingSums codingSums(params.coding, ctx.pchSeq);
  // Hexamers starting at lFrom - 1 ... lTo - 6 lie in lFrom ... lTo.
  auto Sum = [](const std::vector<int32_t>& al, int64_t lFrom, int64_t lTo) {
    const int64_t lLast = std::max<int64_t>(lTo - 5, lFrom - 1);
    return static_cast<float>(
        double(al[static_cast<std::size_t>(lLast)] - al[static_cast<std::size_t>(lFrom - 1)]) /
        25600.0);
  };
  for (std::size_t i = iFrom; i < vCand.size(); ++i) {
    ExonCandidate& c = vCand[i];
    const auto [lStart, lEnd] = StrandSpan(c, chStrand, N);
    const auto [lSite, lDonor] = SiteIndexes(c, lStart, lEnd);
    const SiteFeatures start =
        FeaturesAt(StartsAtCodon(c) ? sites.atg : sites.acceptor, ctx.pchSeq, lSite);
    const SiteFeatures end = FeaturesAt(sites.donor, ctx.pchSeq, lDonor);
    c.fStartMargin = start.fMargin;
    c.fStartSiteLogOdds = start.fLogOdds;
    c.fEndMargin = end.fMargin;
    c.fEndSiteLogOdds = end.fLogOdds;
    c.fCodingSum = Sum(alCoding, lStart, lEnd);
    c.fCodingLogOdds = static_cast<float>(codingSums.Nats(lStart, lEnd, c.iStartPhase));
  }
}

}  // namespace

float PoolUpstreamFrameMax(const Parameters& params) {
  return PoolThresholds(params.thr, params.assembly).pfInternalThr[kThrUpstreamFrameMax];
}

std::vector<ExonCandidate> FindAssemblyCandidates(const std::string& pchSeq,
                                                  const Parameters& params, bool bForward,
                                                  bool bReverse, std::ostream& err,
                                                  const CandidateStarts& starts) {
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
  // One store for both strands. A search keeps about one candidate in ten
  // bases: room for that from the start, so that the store grows by moving
  // its records only on a text richer in candidates.
  VUMASEG seg;
  seg.pErr = &err;
  seg.Vuma.reserve(pchSeq.size() / 8);
  for (char chStrand : {'F', 'R'}) {
    if ((chStrand == 'F' && !bForward) || (chStrand == 'R' && !bReverse)) continue;
    std::string strText = pchSeq;
    if (chStrand == 'R') ReverseComplement(strText);
    StrandScratch s;
    BuildSiteIndexes(s.hashAtg, s.hashGt, s.hashAg, strText, N, err);
    const std::size_t iStrandFrom = vOut.size();
    ExonContext ctx{locus,          strText,        thr,           params.sigAtg,
                    params.sigAcceptor, params.sigDonor, params.hexamer, params.composition,
                    params.discriminant, s.hashAtg,     s.hashAg,      s.hashGt,
                    s.sfMeasure,    osNowhere,      err};
    // One cache for all of the strand's candidates (the text stays as it is).
    const MeasureCacheScope cache(ctx);
    // Every site is scored once, for the search, the margins and the
    // single and short candidates alike.
    StrandSites sites = TrackStrandSites(ctx, params.sites);
    const SiteScores scores{sites.atg.afScore, sites.acceptor.afScore, sites.donor.afScore};
    ctx.pSiteScores = &scores;
    SearchOptions opt;
    opt.starts = StrandStartBounds(starts, chStrand, N);
    const StartBounds& bounds = opt.starts;
    SearchCandidates(ctx, s.sfSearch, opt, chStrand, seg);
    // The search finds four in five of a strand's candidates and the short
    // ones most of the rest: room for them, and for the other strand's
    // alike, so that the candidates are copied once.
    const std::size_t cStrandsLeft = chStrand == 'F' && bReverse ? 2 : 1;
    vOut.reserve(vOut.size() + cStrandsLeft * (std::size_t(seg.iCount) * 3 / 2));
    for (int16_t k = 0; k < seg.iCount; ++k) {
      const VUMA& r = seg.Vuma[static_cast<std::size_t>(k)];
      if (r.lEnd > N) continue;  // a frame open to the end of the text
      AddCandidate(r, r.chClass, chStrand, N, vOut);
    }
    AddSingleCandidates(ctx, sites, ap, params.thr.pfFirstThr[kThrDonorSignal], chStrand, bounds,
                        vOut);
    if (ap.bShortExons) AddShortCandidates(ctx, sites, params.thr, chStrand, bounds, vOut);
    AddContextFeatures(ctx, sites, params, chStrand, vOut, iStrandFrom);
  }
  return vOut;
}

void SetModelLogOdds(std::vector<ExonCandidate>& vCand, const std::string& pchSeq,
                     const CodingModel& coding, const SiteModels& sites) {
  std::string strReverse = pchSeq;
  ReverseComplement(strReverse);
  const CodingSums forward(coding, pchSeq), reverse(coding, strReverse);
  const int64_t N = static_cast<int64_t>(pchSeq.size());
  for (ExonCandidate& c : vCand) {
    const bool bForward = c.chStrand == '+';
    const auto [lStart, lEnd] = StrandSpan(c, bForward ? 'F' : 'R', N);
    c.fCodingLogOdds = static_cast<float>(
        (bForward ? forward : reverse).Nats(lStart, lEnd, c.iStartPhase));
    ScoreSites(c, bForward ? pchSeq : strReverse, lStart, lEnd, sites);
  }
}
