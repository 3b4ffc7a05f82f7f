// The gene assembler in peltari-train: records with their candidate pools,
// the predictor's and the assembler's genes compared with the annotation
// (Burset & Guigo measures, gene counts), and the fit of the assembly
// parameters through the whole assembler.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/gene_assembly.h"
#include "analysis/gene_model.h"
#include "analysis/parameters.h"
#include "tools/train_data.h"
#include "tools/train_eval.h"
#include "tools/train_params.h"

struct AnnotatedExon {
  int32_t lBegin = 0;  // forward-strand positions
  int32_t lEnd = 0;
  int16_t iStartPhase = 0;  // on the gene's strand, as a candidate's
};
struct AnnotatedGene {
  char chStrand = '+';
  std::vector<AnnotatedExon> vExons;  // in forward position order
};

// One record: its text, annotation, the assembler's candidate pool and the
// predictor's own prediction made into one "gene" per strand pass.
struct AssemblyRecord {
  std::string strName;
  std::string pchSeq;
  std::vector<AnnotatedGene> vGenes;
  std::vector<ExonCandidate> vCand;
  std::vector<GeneModel> vPredictorForward;  // the forward pass
  std::vector<GeneModel> vPredictorBoth;     // with -r: both passes
};

// The record of a training entry under params (pool of both strands; the
// predictor's passes as AnalyseLocus makes them).
AssemblyRecord MakeAssemblyRecord(const TrainEntry& entry, Parameters& params, std::ostream& err);

// The entry with its introns taken out (5' flank, coding sequence, 3'
// flank) as a record with one single-exon gene: a stand-in for intronless
// genes, which the training set lacks. No predictor figures.
AssemblyRecord MakeProcessedRecord(const TrainEntry& entry, const Parameters& params,
                                   std::ostream& err);

// The records laid end to end, every second one reverse-complemented, as one
// record (candidates and predictions carried over, not searched again).
AssemblyRecord JoinRecords(const std::vector<const AssemblyRecord*>& vRecords);
// Groups of up to nPerRecord consecutive records, each joined.
std::vector<AssemblyRecord> MultiGeneRecords(const std::vector<const AssemblyRecord*>& vRecords,
                                             std::size_t nPerRecord);

// Agreement of predicted genes with the annotation, strand-aware: a base is
// a true positive when coding on the annotated strand and predicted there.
struct AssemblyFigures {
  int64_t lTP = 0, lFP = 0, lFN = 0, lTN = 0;  // pooled bases
  double dSumSn = 0, dSumSp = 0, dSumAc = 0;    // per-record values, where defined
  int32_t nSn = 0, nSp = 0, nAc = 0, nRecords = 0;
  int64_t lExonsKnown = 0, lExonsPredicted = 0, lExonsExact = 0;
  int64_t lExonsMissing = 0, lExonsWrong = 0;  // no overlap with the other side, same strand
  int64_t lGenesKnown = 0, lGenesPredicted = 0, lGenesExact = 0;
  int64_t lGenesWithStop = 0;  // predicted proteins with a stop inside

  void Add(const AssemblyFigures& f);
  double Sn() const;
  double Sp() const;
  double Ac() const;  // approximate correlation of the pooled counts
  double Cc() const;
  double MeanSn() const { return nSn ? dSumSn / nSn : 0.0; }
  double MeanSp() const { return nSp ? dSumSp / nSp : 0.0; }
  double MeanAc() const { return nAc ? dSumAc / nAc : 0.0; }
  double ExonSn() const { return lExonsKnown ? double(lExonsExact) / double(lExonsKnown) : 0.0; }
  double ExonSp() const {
    return lExonsPredicted ? double(lExonsExact) / double(lExonsPredicted) : 0.0;
  }
  double GeneShare() const { return lGenesKnown ? double(lGenesExact) / double(lGenesKnown) : 0.0; }
  // What the fit maximises: mean AC + (exon Sn + Sp) / 2 + share of genes exact.
  double Objective() const { return MeanAc() + 0.5 * (ExonSn() + ExonSp()) + GeneShare(); }
};

AssemblyFigures CompareGenes(const AssemblyRecord& r, const std::vector<GeneModel>& vPred);

// The assembler on each record (forward-strand candidates only with
// bForwardOnly), compared.
AssemblyFigures EvaluateAssembler(const std::vector<const AssemblyRecord*>& vRecords,
                                  const AssemblyParameters& ap, bool bForwardOnly);
// The predictor's prediction of each record, -r (both passes) or forward.
AssemblyFigures EvaluatePredictor(const std::vector<const AssemblyRecord*>& vRecords,
                                  bool bForwardOnly);

struct AssemblyFitOptions {
  // The pool and the minimum intron are kept from it; short exons are in.
  AssemblyParameters start = [] {
    AssemblyParameters a;
    a.bShortExons = true;
    return a;
  }();
  std::size_t nGenesPerRecord = 8;  // multi-gene records the gene-level terms are fitted on
  int iRounds = 3;                  // coordinate rounds, each with half the steps
  double dRidge = 0.001;            // of the logistic calibration (on the summed log-likelihood)
  bool bVerbose = false;
};

// The calibration (per class, from the pool's true and false candidates)
// and then the offsets and costs by coordinate search through the whole
// assembler on multi-gene records of vTrain. The single-exon class cannot
// be fitted on multi-exon genes: it takes the first-exon calibration and
// offset. With vSingles (the processed records of the entries of vTrain,
// in the same order) the single-exon class gets a calibration of its own,
// from their single-exon candidates against those of vTrain, and an offset
// scanned on multi-gene records in which one gene in 8 is processed.
// Pool settings and the minimum intron are kept from ap.
AssemblyParameters FitAssembly(const std::vector<const AssemblyRecord*>& vTrain,
                               const std::vector<const AssemblyRecord*>& vSingles,
                               AssemblyParameters ap, const AssemblyFitOptions& opt,
                               std::ostream& err);

// The assembler's cross-validation and held-out figures beside the
// predictor's on the same entries.
struct AssemblyComparison {
  AssemblyFigures asmBoth, asmForward, asmMulti;
  AssemblyFigures asmSingle;  // on the processed (intronless) copies, both strands
  AssemblyFigures predBoth, predForward, predMulti;
  void Add(const AssemblyComparison& c);
};
AssemblyComparison CompareOn(const std::vector<const AssemblyRecord*>& vTest,
                             const std::vector<const AssemblyRecord*>& vTestSingles,
                             const AssemblyParameters& ap, std::size_t nGenesPerRecord);

// A table of the comparison, one line per figure set.
void PrintComparison(const std::string& strWhat, const AssemblyComparison& c, std::ostream& out);

// An HTML table of the comparison, with its caption.
std::string ComparisonHtml(const std::string& strCaption, const AssemblyComparison& c);

// The records of the entries under tp (the pair written to a run directory
// under scratch and loaded as the predictor loads it) with the pool of
// apPool, and their processed records into vProcessed, in the same order.
std::vector<AssemblyRecord> RecordsUnder(const TrainedParams& tp,
                                         const std::vector<const TrainEntry*>& vEntries,
                                         const AssemblyParameters& apPool,
                                         const ScratchDir& scratch, std::ostream& err,
                                         std::vector<AssemblyRecord>& vProcessed);

// The coding and site log-odds of the candidates of vRecords[i] and
// vProcessed[i], the records of vEntries[i], under coding and site models
// trained without that entry: the entries in nFolds folds (entry i in fold
// i mod nFolds), so that the fit weighs the log-odds as they come out on
// genes the models have not seen. Fewer than 2 * nFolds entries: left as
// they are.
void UseHeldOutLogOdds(const std::vector<const TrainEntry*>& vEntries,
                       const std::vector<AssemblyRecord*>& vRecords,
                       const std::vector<AssemblyRecord*>& vProcessed, std::size_t nFolds);

// Pointers to the records, for the functions above.
std::vector<const AssemblyRecord*> Pointers(const std::vector<AssemblyRecord>& v);
std::vector<AssemblyRecord*> MutablePointers(std::vector<AssemblyRecord>& v);
