// Gene models from scored candidate exons: the candidate pool of both strands
// and the dynamic programme that assembles it into non-overlapping genes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/coding_model.h"
#include "analysis/site_model.h"
#include "analysis/gene_model.h"
#include "config/config_file.h"

struct Parameters;

// Classes in the order of the per-class parameters: the short ones are the
// exons the predictor's search never proposes (IsShortExon).
enum AssemblyClass : std::size_t {
  kAsmFirst = 0,
  kAsmInternal = 1,
  kAsmTerminal = 2,
  kAsmSingle = 3,
  kAsmShortFirst = 4,
  kAsmShortInternal = 5,
  kAsmShortTerminal = 6
};
inline constexpr std::size_t kAsmClasses = 7;
// The classes of a section written before the short ones were added.
inline constexpr std::size_t kAsmLongClasses = 4;

// Exons shorter than this (in bases) are short: first exons (the search's
// start codon to donor span of 22), internal exons (its 56 bases from the
// acceptor's AG to the donor) and terminal exons (its 54 coding bases
// before the stop codon).
inline constexpr int32_t kShortFirstMax = 22;
inline constexpr int32_t kShortInternalMax = 54;
inline constexpr int32_t kShortTerminalMax = 57;

// Logistic map of a candidate to the probability that it is a real exon,
// p = 1 / (1 + exp(-(w . x))), over the features x of ExonFeatures.
inline constexpr std::size_t kCalibFeatures = 24;
// The last two, the site models' log-odds, are stored apart (below).
inline constexpr std::size_t kSiteCalibFeatures = 2;
inline constexpr std::size_t kBlockCalibFeatures = kCalibFeatures - kSiteCalibFeatures;
// A section written before the site margins were added weighs the first 18.
inline constexpr std::size_t kLongCalibFeatures = 18;
struct ExonCalibration {
  // bias, ln(length), the candidate's 16 measures (the discriminant score
  // first), its start and end site margins, its in-frame hexamer log-odds
  // summed over its length, its coding sum, and its start and end sites'
  // log-odds under the site models: by default the score alone.
  std::array<double, kCalibFeatures> adWeight{-4.0, 0.0, 8.0};
};
struct AssemblyParameters {
  // The pool: the search run with its discriminant thresholds (first,
  // internal, terminal) replaced, the signal and hexamer thresholds lowered
  // and the upstream open-frame limit multiplied.
  std::array<float, 3> afPoolScore{0.0f, 0.0f, 0.0f};
  float fPoolSignalDrop = 0.2f;
  float fPoolHexamerDrop = 0.2f;
  float fPoolFrameFactor = 3.0f;
  // Single-exon candidates: start codon to in-frame stop, at least this long
  // (stop included), kept when their first-exon score is above the threshold.
  int32_t lSingleMin = 300;
  float fSinglePoolScore = 0.0f;
  // Exon score = logit of the calibrated probability + the class's offset
  // + its coding weight * the exon's coding log-odds. The last term is the
  // content term of a gene model: a stretch earns its log-odds when an exon
  // covers it in its frame, and nothing as intron or intergenic bases. The
  // coding weight is dCodingWeight, plus for first, internal and terminal
  // exons (short ones too) that class's addition.
  std::array<ExonCalibration, kAsmClasses> aCalib{};
  std::array<double, kAsmClasses> adOffset{};
  double dCodingWeight = 0.0;
  std::array<double, 3> adCodingAddition{};  // first, internal, terminal
  double dIntronCost = 0.0;   // per intron
  double dIntronPerKb = 0.0;  // per 1000 intron bases
  double dGeneCost = 2.0;     // per gene
  int32_t lIntronMin = 60;    // shortest intron, in bases
  int32_t lGeneGapMin = 0;    // fewest bases between two genes
  // Short exons in the pool; off for a section that has no short classes.
  bool bShortExons = false;
};

// The "[Assembly]" section: a float vector in the order of the members
// above, the four long classes first (calibration class by class, offsets)
// and the costs; then the short classes' calibrations and offsets, the
// short-exon switch (1 on, 0 off), the coding weight and its additions;
// every calibration of kBlockCalibFeatures values; last, the site-model
// weights (kSiteCalibFeatures) of every class. Older sections: one of
// kAssemblyCodingValues lacks the site-model weights (0); one of
// kAssemblyShortValues the coding weights too (0); one of
// kAssemblyLongValues holds the first part alone, with kLongCalibFeatures
// a class, and has neither short exons nor site margins.
inline constexpr std::size_t kAssemblyLongValues =
    8 + kAsmLongClasses * kLongCalibFeatures + kAsmLongClasses + 5;
inline constexpr std::size_t kAssemblyShortValues =
    8 + kAsmLongClasses * kBlockCalibFeatures + kAsmLongClasses + 5 +
    (kAsmClasses - kAsmLongClasses) * (kBlockCalibFeatures + 1) + 1;
inline constexpr std::size_t kAssemblyCodingValues = kAssemblyShortValues + 4;
inline constexpr std::size_t kAssemblyValues =
    kAssemblyCodingValues + kAsmClasses * kSiteCalibFeatures;
inline constexpr const char* kAssemblySection = "[Assembly]";
// The section's values, or the defaults when cfg has no such section. A
// damaged section (too few values, not numbers) fails as ConfigFile::Fail.
AssemblyParameters ReadAssemblyParameters(ConfigFile& cfg, std::ostream& err);
// The section's text, header and values, as ReadAssemblyParameters reads it.
std::string AssemblySectionText(const AssemblyParameters& ap);

// The features of c that the calibration weighs (the first is 1).
std::array<double, kCalibFeatures> ExonFeatures(const ExonCandidate& c);
// Whether c is shorter than the search's length rules allow for its class.
bool IsShortExon(const ExonCandidate& c);
// The candidate's index in the per-class parameters.
std::size_t AssemblyClassIndex(const ExonCandidate& c);
// The calibrated probability that c is a real exon, and its score.
double ExonProbability(const ExonCandidate& c, const AssemblyParameters& ap);
double ExonScore(const ExonCandidate& c, const AssemblyParameters& ap);

// The longest open frame upstream of a first, terminal or single exon that
// the pool admits: how far back from a candidate its measures read.
float PoolUpstreamFrameMax(const Parameters& params);

// The candidates of both strands (or the strands asked for) of pchSeq, at
// most 32767 bases, in its forward coordinates, in no particular order: the
// predictor's search with the pool thresholds, and the single-exon
// candidates. A longer text writes a message on err and throws Fatal{255}.
// With starts, only the candidates that begin there: each is the same as
// in the whole search, and the start sites outside are not searched.
std::vector<ExonCandidate> FindAssemblyCandidates(const std::string& pchSeq,
                                                  const Parameters& params, bool bForward,
                                                  bool bReverse, std::ostream& err,
                                                  const CandidateStarts& starts = {});

// Each candidate's coding and site log-odds again, under other models (the
// trainer measures its training genes under models that have not seen them).
void SetModelLogOdds(std::vector<ExonCandidate>& vCand, const std::string& pchSeq,
                     const CodingModel& coding, const SiteModels& sites);

// The bases of lBegin ... lEnd (forward positions) read 5' to 3' on strand
// chStrand ('+' or '-'), and the translation of a coding text from base
// iOffset on, without a final stop.
std::string StrandText(char chStrand, int32_t lBegin, int32_t lEnd, const std::string& pchSeq);
std::string TranslateCds(const std::string& strCds, std::size_t iOffset);

// The highest-scoring set of non-overlapping genes over vCand in pchSeq (any
// length: a whole record), sorted by position, CDS and protein filled.
//
// Each gene is f i* t on '+' (s alone), read 5' to 3' on its strand; introns
// hold at least lIntronMin bases; the phase continues across each intron and
// the codon split by it is no stop; genes lie more than lGeneGapMin bases
// apart. Candidates that are inconsistent (out of the text, phases that do
// not fit their length, an in-frame stop before their end) are dropped.
//
// Ties: a choice is changed only by a strictly higher score, so among equal
// assemblies the one whose pieces end first (in position, then in candidate
// order: begin, end, strand, class, phases, input order) is kept, and no gene
// beats genes of total score 0.
std::vector<GeneModel> AssembleGenes(const std::vector<ExonCandidate>& vCand,
                                     const std::string& pchSeq, const Parameters& params);
// The same with the assembly parameters given directly (tests, the trainer).
std::vector<GeneModel> AssembleGenes(const std::vector<ExonCandidate>& vCand,
                                     const std::string& pchSeq, const AssemblyParameters& ap);

// What the assembly reads of a consistent candidate (32 bytes where the
// candidate takes 104): a function of the candidate and the text around it
// alone, so a long record makes it once per candidate, where it is found,
// and its blocks gather these instead of candidates.
struct AssemblyNode {
  int32_t lBegin = 0;  // as the candidate's
  int32_t lEnd = 0;
  double dScore = 0.0;  // ExonScore
  double dLogit = 0.0;  // its calibration's w . x: ExonProbability's logit
  uint32_t uJoins = 0;  // bit k: it may follow the open slot of code k in its entry phase
  uint8_t iEntry = 0;   // strand * 3 + the phase of the slots it may follow
  uint8_t iLeave = 0;   // the slot it leaves open: (strand * 3 + phase) * 25 + code
  bool bEntersFromGap = false;
  bool bLeavesToGap = false;
};
// The candidate's strand, class and phases, read back from its node.
char NodeStrand(const AssemblyNode& n);
char NodeClass(const AssemblyNode& n);
int NodeStartPhase(const AssemblyNode& n);
int NodeEndPhase(const AssemblyNode& n);
// Sort order of node sets: that of their candidates (CandidateBefore).
// Inline, on the positions packed into one word: merges and sorts of
// blocks compare nodes that almost always differ there, and the rest of the
// key (NodeTieBefore) is decoded from the node only on a tie.
bool NodeTieBefore(const AssemblyNode& a, const AssemblyNode& b);
inline uint64_t NodePositions(const AssemblyNode& n) {
  // Offset so that unsigned order is the signed one.
  return uint64_t(uint32_t(n.lBegin) ^ 0x80000000u) << 32 | (uint32_t(n.lEnd) ^ 0x80000000u);
}
inline bool NodeBefore(const AssemblyNode& a, const AssemblyNode& b) {
  const uint64_t ua = NodePositions(a), ub = NodePositions(b);
  return ua != ub ? ua < ub : NodeTieBefore(a, b);
}

// The consistent candidates of vCand (see AssembleGenes) as nodes, in
// candidate order (ties in input order).
std::vector<AssemblyNode> AssemblyNodes(const std::vector<ExonCandidate>& vCand,
                                        const std::string& pchSeq, const AssemblyParameters& ap);
// The same for vCand[viOrder[0]], vCand[viOrder[1]], ...: a window's kept
// candidates, taken where its search left them.
std::vector<AssemblyNode> AssemblyNodes(const std::vector<ExonCandidate>& vCand,
                                        const std::vector<uint32_t>& viOrder,
                                        const std::string& pchSeq, const AssemblyParameters& ap);
// AssembleGenes over nodes of pchSeq in NodeBefore order without repeats:
// those of AssemblyNodes, or sets of them made apart and merged.
std::vector<GeneModel> AssembleNodes(const std::vector<AssemblyNode>& vNodes,
                                     const std::string& pchSeq, const AssemblyParameters& ap);

