// The training report: one self-contained HTML page with inline SVG charts.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/train.h"
#include "tools/train_assembly.h"
#include "tools/train_eval.h"

struct FoldResult {
  int iFold = 0;
  std::size_t nTrain = 0, nTest = 0;
  PredictorFigures pf;
  double dSeconds = 0;
};

struct ReportData {
  std::string strList;
  std::vector<SkipNote> vSkipped;
  TrainSummary sum;
  TrainedParams tp;
  std::vector<FoldResult> vFolds;
  PredictorFigures cvPooled;  // match counts summed, Sn/PPV/CC averaged over folds
  std::string strDev;
  PredictorFigures dev;
  // The gene assembler beside the predictor: each fold, summed, held out.
  std::vector<AssemblyComparison> vAsmFolds;
  std::optional<AssemblyComparison> asmCv, asmDev;
};

PredictorFigures PoolFolds(const std::vector<FoldResult>& vFolds);

std::string ReportHtml(const ReportData& rd);
// Writes the page; "peltari-train: cannot write <path>\n" and Fatal{1} on failure.
void WriteReport(const ReportData& rd, const std::string& strPath, std::ostream& err);
