// peltari-train options, the run and its summary on standard output.
#include "tools/train_cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/basics.h"
#include "tools/train.h"
#include "tools/train_assembly.h"
#include "tools/train_eval.h"
#include "tools/train_report.h"

namespace {

// Inner folds of the coding and site models' held-out log-odds in the
// assembler's fit.
constexpr std::size_t kHeldOutFolds = 5;

constexpr const char* kUsage =
    "usage: peltari-train [-o DIR] [-r REPORT] [-c FOLDS] [-d LIST] [-x NAME=VALUE] [-v] LIST\n"
    "  LIST    annotated GenBank entries, one file name per line, read as peltari -l\n"
    "          reads its list: a line starting with ';' is a comment, an empty first\n"
    "          line is skipped and the first empty line after it ends the list; a\n"
    "          name is found from the current directory, else from the list's own\n"
    "          directory (-d LIST the same)\n"
    "  -o DIR  where peltari.cfg and DwCNC.hex are written (default: .)\n"
    "  -r FILE training report, HTML (default: DIR/training-report.html)\n"
    "  -c K    K-fold cross-validation, each fold scored by the predictor itself\n"
    "  -d LIST entries to score the trained parameters on (e.g. a held-out set)\n"
    "  -x N=V  override one training option (developer knob, see docs/training.md)\n"
    "  -v      progress on standard error\n"
    "  -h      this text on standard output\n";

// Returns the exit status so that option errors can be answered with "return Usage(err)". The -h
// option prints the same text on standard output and returns 0 instead.
int Usage(std::ostream& err) {
  err << kUsage;
  return 1;
}

// snprintf cuts off whatever does not fit the 32 bytes, so a huge value is shortened rather than
// overrunning the buffer. 0.98765 gives "0.988".
std::string Fixed3(double d) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "%.3f", d);
  return sz;
}

// A figure as the predictor writes it: three decimals, or "undefined".
std::string Figure(const std::optional<double>& d) { return d ? Fixed3(*d) : "undefined"; }

// The two early returns keep a failed run, and a run that scored nothing, from being printed as
// figures. The failure flag is tested first, so the count is looked at only after a run that
// worked.
void PrintFigures(const std::string& strWhat, const PredictorFigures& pf, std::ostream& out) {
  out << strWhat << ": ";
  if (!pf.bOk) {
    out << "no figures (the predictor run failed)\n";
    return;
  }
  if (pf.lScored() == 0) {
    out << "no figures (no entry with annotated coding exons was scored)\n";
    return;
  }
  // Each match count is exact over annotated, e.g. "12/15 first", and the share in brackets sums
  // up the three exon kinds.
  out << "Sn " << Figure(pf.dSn) << "  PPV " << Figure(pf.dPpv) << "  CC " << Figure(pf.dCc)
      << "  exact " << pf.ms.iFirstComplete << "/" << pf.ms.iKnownFirst << " first, "
      << pf.ms.iInternalComplete << "/" << pf.ms.iKnownInternal << " internal, "
      << pf.ms.iTerminalComplete << "/" << pf.ms.iKnownTerminal << " terminal ("
      << Fixed3(pf.ExactShare()) << ")\n";
}

// Splits NAME=VALUE at the first '=' and tries the matrix, assembler and remaining names in turn.
// False means no '=', no number after it, or an unknown name; opt is then unchanged, since nothing
// is written before the name has matched.
bool SetKnob(TrainOptions& opt, const std::string& strKv) {
  const std::size_t i = strKv.find('=');
  if (i == std::string::npos) return false;
  const std::string k = strKv.substr(0, i);
  double d = 0;
  try {
    d = std::stod(strKv.substr(i + 1));
  } catch (...) {
    return false;
  }
  // Matrix options: sig.NAME for all three matrices, sig.NAME.d (donor),
  // .a (acceptor) or .s (start) for one.
  if (k.rfind("sig.", 0) == 0) {
    std::string strName = k.substr(4);
    std::size_t iFrom = 0, iTo = 3;
    const std::size_t iDot = strName.find('.');
    if (iDot != std::string::npos) {
      const std::string strKind = strName.substr(iDot + 1);
      strName = strName.substr(0, iDot);
      // 0, 1 and 2 are the places of donor, acceptor and start in aSig, and 3 marks an unknown
      // letter. "sig.cap.a" gives strName "cap", iFrom 1 and iTo 2, so the loop below sets the
      // acceptor's cap alone.
      iFrom = strKind == "d" ? 0 : strKind == "a" ? 1 : strKind == "s" ? 2 : 3;
      if (iFrom == 3) return false;
      iTo = iFrom + 1;
    }
    for (std::size_t j = iFrom; j < iTo; ++j) {
      SignalOptions& so = opt.aSig[j];
      // The name is looked up afresh for each matrix but does not depend on j, so an unknown name
      // fails on the first pass, before a value is stored.
      double* pd = strName == "pseudo" ? &so.dPseudo : strName == "cap" ? &so.dCap
                   : strName == "norm" ? &so.dNormQuantile
                   : strName == "disc" ? &so.dDiscriminative : nullptr;
      if (!pd) return false;
      *pd = d;
    }
    return true;
  }
  // The gene assembler's pool and fit.
  AssemblyParameters& as = opt.asmFit.start;
  // The table below needs pointers to double, so fields of other types are copied into doubles
  // here and copied back after a match. The ridge is a double already and is set directly.
  double dImin = as.lIntronMin, dGenes = double(opt.asmFit.nGenesPerRecord);
  double dSig = as.fPoolSignalDrop, dHex = as.fPoolHexamerDrop, dFrame = as.fPoolFrameFactor;
  double dShort = as.bShortExons ? 1.0 : 0.0;
  const std::pair<const char*, double*> aAsmKnob[] = {
      {"asm.sig", &dSig},     {"asm.hex", &dHex},     {"asm.frame", &dFrame},
      {"asm.imin", &dImin},   {"asm.genes", &dGenes}, {"asm.ridge", &opt.asmFit.dRidge},
      {"asm.short", &dShort}};
  for (const auto& [name, pd] : aAsmKnob)
    if (k == name) {
      *pd = d;
      // All copies are written back, whichever one was set. The others still hold the values read
      // from opt above, so they come back unchanged.
      as.fPoolSignalDrop = static_cast<float>(dSig);
      as.fPoolHexamerDrop = static_cast<float>(dHex);
      as.fPoolFrameFactor = static_cast<float>(dFrame);
      as.lIntronMin = static_cast<int32_t>(dImin);
      as.bShortExons = dShort != 0.0;
      // At least one gene per record is kept: asm.genes=0 gives 1, and asm.genes=4.7 is cut to 4.
      opt.asmFit.nGenesPerRecord = static_cast<std::size_t>(std::max(1.0, dGenes));
      return true;
    }
  double dInner = opt.iInnerFolds;
  double dWRounds = opt.sel.iWeightRounds;
  // Window lengths sit at even places and site offsets at odd ones, in the order donor, acceptor,
  // start. "win.asite" is adWin[3], which goes back to aWindow[1].iSite.
  std::array<double, 6> adWin;
  for (std::size_t j = 0; j < 3; ++j)
    adWin[2 * j] = opt.aWindow[j].iLen, adWin[2 * j + 1] = opt.aWindow[j].iSite;
  const std::pair<const char*, double*> aKnob[] = {
      {"hex.pseudo", &opt.hex.dPseudo}, {"hex.off", &opt.hex.dOffFrame},
      {"hex.cand", &opt.hex.dCandidateShare}, {"hex.centre", &opt.hex.dCentre},
      {"hex.spread", &opt.hex.dSpread}, {"comp.lo", &opt.comp.dLoQuantile},
      {"comp.hi", &opt.comp.dHiQuantile}, {"q.atg", &opt.dAtgQuantile},
      {"q.acceptor", &opt.dAcceptorQuantile}, {"q.donor", &opt.dDonorQuantile},
      {"sel.ridge", &opt.sel.dRidge}, {"sel.span", &opt.sel.dSpan},
      {"sel.exact", &opt.sel.dExactWeight}, {"wrounds", &dWRounds}, {"inner", &dInner},
      {"win.dlen", &adWin[0]}, {"win.dsite", &adWin[1]}, {"win.alen", &adWin[2]},
      {"win.asite", &adWin[3]}, {"win.slen", &adWin[4]}, {"win.ssite", &adWin[5]}};
  for (const auto& [name, pd] : aKnob)
    if (k == name) {
      *pd = d;
      // The casts cut fractions off, so inner=3.9 sets 3 folds.
      opt.iInnerFolds = static_cast<int>(dInner);
      opt.sel.iWeightRounds = static_cast<int>(dWRounds);
      for (std::size_t j = 0; j < 3; ++j) {
        opt.aWindow[j].iLen = static_cast<int16_t>(adWin[2 * j]);
        opt.aWindow[j].iSite = static_cast<int16_t>(adWin[2 * j + 1]);
      }
      return true;
    }
  return false;
}

}  // namespace

// Parses the options, trains on the whole list, fits the assembler under the trained pair and
// writes the parameter files. Cross-validation and the held-out list come after that and only
// measure: neither changes tp. rd gathers the results of every stage for the report, which is
// written last.
int RunTrainer(const std::vector<std::string>& vArgs, std::ostream& out, std::ostream& err) {
  std::string strDir = ".", strReport, strList, strDev;
  int iFolds = 0;
  TrainOptions opt;
  for (std::size_t i = 0; i < vArgs.size(); ++i) {
    const std::string& a = vArgs[i];
    // Captures i by reference and moves it on, so the option loop does not meet the value again as
    // an argument of its own. Empty when the option is the last argument.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= vArgs.size()) return std::nullopt;
      return vArgs[++i];
    };
    if (a == "-h" || a == "--help") {
      out << kUsage;
      return 0;
    }
    if (a == "-o" || a == "-r" || a == "-c" || a == "-d") {
      std::optional<std::string> v = value();
      if (!v) return Usage(err);
      if (a == "-o") strDir = *v;
      if (a == "-r") strReport = *v;
      if (a == "-d") strDev = *v;
      if (a == "-c") {
        try {
          // stoi throws on text that is no number and on one too large for an int; both end as
          // usage errors.
          iFolds = std::stoi(*v);
        } catch (...) {
          return Usage(err);
        }
        // One fold would put every entry in the test part, as i mod 1 is 0 for all i, and leave
        // none to train on.
        if (iFolds < 2 || iFolds > 20) return Usage(err);
      }
    } else if (a == "-x") {
      // Developer knob: -x name=value overrides one training option.
      std::optional<std::string> v = value();
      if (!v || !SetKnob(opt, *v)) return Usage(err);
    } else if (a == "-v") {
      // The selection and the assembler's fit carry their own flags, so -v has to set all three.
      opt.bVerbose = true;
      opt.sel.bVerbose = true;
      opt.asmFit.bVerbose = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(err);
    } else if (strList.empty()) {
      strList = a;
    } else {
      return Usage(err);
    }
  }
  if (strList.empty()) return Usage(err);
  // Done after the loop because the default depends on -o, which may stand anywhere on the command
  // line.
  if (strReport.empty()) strReport = (std::filesystem::path(strDir) / "training-report.html").string();

  TrainSet set = LoadTrainSet(strList, err);
  for (const SkipNote& s : set.vSkipped)
    err << "peltari-train: skipped " << s.strFile << ": " << s.strReason << "\n";
  if (set.vEntries.empty()) {
    err << "peltari-train: no usable entries in " << strList << "\n";
    return 1;
  }
  // These pointers lead into set.vEntries, so set must neither change nor go away while they are
  // in use. Their order is the list's order, which decides the folds.
  std::vector<const TrainEntry*> vAll;
  for (const TrainEntry& e : set.vEntries) vAll.push_back(&e);

  // The held-out list and the scratch directory of the predictor runs are
  // checked before the training, not minutes after it.
  std::vector<std::string> vDevFiles;
  // Read without checking the entries: the predictor does.
  if (!strDev.empty()) vDevFiles = ListedFiles(strDev, err);
  std::optional<ScratchDir> scratch;
  scratch.emplace(err);  // the assembler's fit loads the trained pair too

  ReportData rd;
  rd.strList = strList;
  rd.vSkipped = set.vSkipped;
  TrainedParams tp = Train(vAll, opt, rd.sum, err);
  {
    // The block frees the records, with their sequences and candidate pools, before
    // cross-validation builds its own.
    std::vector<AssemblyRecord> vProc;
    std::vector<AssemblyRecord> vRec = RecordsUnder(tp, vAll, opt.asmFit.start, *scratch, err, vProc);
    // Must come before the fit: it changes the candidates' log-odds in place, and FitAssembly then
    // reads the same records through const pointers.
    UseHeldOutLogOdds(vAll, MutablePointers(vRec), MutablePointers(vProc), kHeldOutFolds);
    tp.assembly = FitAssembly(Pointers(vRec), Pointers(vProc), opt.asmFit.start, opt.asmFit, err);
  }
  WriteParameterFiles(tp, strDir, err);
  // The seconds were filled in by Train, before the assembler's fit, and so do not include that
  // fit.
  out << "Trained on " << vAll.size() << " entries (" << set.vSkipped.size() << " skipped), "
      << rd.sum.nCandidates << " candidates, in " << Fixed3(rd.sum.dSeconds) << " s\n";
  out << "Training-set accuracy (in memory): CC " << Fixed3(rd.sum.accTrain.dCc) << ", exact "
      << Fixed3(rd.sum.accTrain.ExactShare()) << "\n";
  out << "Wrote " << (std::filesystem::path(strDir) / "peltari.cfg").string() << " and "
      << (std::filesystem::path(strDir) / "DwCNC.hex").string() << "\n";

  if (iFolds > 0) {
    // Fold of entry i (list order of the usable entries): i mod K.
    for (int k = 0; k < iFolds; ++k) {
      std::vector<const TrainEntry*> vTrain;
      std::vector<std::string> vTest;
      std::vector<bool> vbTest;
      for (std::size_t i = 0; i < vAll.size(); ++i) {
        // With 5 folds, entries 0, 5 and 10 are tested in the first fold. vbTest keeps one flag
        // per entry of vAll, and the split of the records below relies on that.
        vbTest.push_back(static_cast<int>(i % static_cast<std::size_t>(iFolds)) == k);
        if (vbTest.back())
          vTest.push_back(vAll[i]->strFile);
        else
          vTrain.push_back(vAll[i]);
      }
      TrainOptions fopt = opt;
      TrainSummary fsum;
      TrainedParams ftp = Train(vTrain, fopt, fsum, err);
      PredictorFigures pf = ScoreWithPredictor(ftp, vTest, *scratch, err);
      // The fields are filled by position: the fold number counted from 1, the training and test
      // counts, the predictor's figures and the training time.
      FoldResult fr{k + 1, vTrain.size(), vTest.size(), pf, fsum.dSeconds};
      rd.vFolds.push_back(fr);
      PrintFigures("Fold " + std::to_string(k + 1), pf, out);
      // The assembler of the fold: fitted on its training entries under the
      // fold's pair, measured on its held-out entries.
      // The held-out entries' candidates are measured under the fold's coding
      // and site models, the training entries' under models without them.
      std::vector<AssemblyRecord> vProc;
      // Records are made for all entries, held-out ones included, so that vRec[i] and vProc[i]
      // belong to vAll[i] and vbTest[i] applies to them.
      std::vector<AssemblyRecord> vRec = RecordsUnder(ftp, vAll, opt.asmFit.start, *scratch, err, vProc);
      std::vector<const AssemblyRecord*> vAsmTrain, vAsmTest, vProcTrain, vProcTest;
      std::vector<AssemblyRecord*> vFitRecords, vFitProcessed;
      for (std::size_t i = 0; i < vRec.size(); ++i) {
        (vbTest[i] ? vAsmTest : vAsmTrain).push_back(&vRec[i]);
        (vbTest[i] ? vProcTest : vProcTrain).push_back(&vProc[i]);
        // vFitRecords has to match vTrain place by place, as UseHeldOutLogOdds pairs them by
        // index. Both leave out the test entries while walking vAll in the same order.
        if (!vbTest[i]) vFitRecords.push_back(&vRec[i]), vFitProcessed.push_back(&vProc[i]);
      }
      // Only the training records are changed. vAsmTrain and vProcTrain point at the same objects,
      // so the fit on the next line sees the new log-odds.
      UseHeldOutLogOdds(vTrain, vFitRecords, vFitProcessed, kHeldOutFolds);
      const AssemblyParameters fap =
          FitAssembly(vAsmTrain, vProcTrain, opt.asmFit.start, opt.asmFit, err);
      rd.vAsmFolds.push_back(CompareOn(vAsmTest, vProcTest, fap, opt.asmFit.nGenesPerRecord));
      // asmCv stays empty without -c. With it there are at least two folds, so it is set by the
      // time it is printed after the loop.
      if (!rd.asmCv) rd.asmCv.emplace();
      rd.asmCv->Add(rd.vAsmFolds.back());
    }
    rd.cvPooled = PoolFolds(rd.vFolds);
    PrintFigures("Cross-validation (Sn, PPV, CC: mean of folds; matches pooled)", rd.cvPooled, out);
    PrintComparison("Cross-validation, gene assembler beside the predictor (folds pooled):",
                    *rd.asmCv, out);
  }
  if (!strDev.empty()) {
    rd.strDev = strDev;
    rd.dev = ScoreWithPredictor(tp, vDevFiles, *scratch, err);
    PrintFigures("Held-out " + strDev, rd.dev, out);
    // The predictor was run on every listed file, whereas the comparison covers just the entries
    // that pass the trainer's checks. The two sets of held-out figures can therefore rest on
    // different entries.
    const TrainSet devSet = LoadTrainSet(strDev, err);
    std::vector<const TrainEntry*> vDev;
    for (const TrainEntry& e : devSet.vEntries) vDev.push_back(&e);
    std::vector<AssemblyRecord> vProc;
    // The pool is built with the fitted parameters. FitAssembly keeps the pool settings it was
    // given, so these candidates are chosen as those of the training records were.
    const std::vector<AssemblyRecord> vRec = RecordsUnder(tp, vDev, *tp.assembly, *scratch, err, vProc);
    rd.asmDev = CompareOn(Pointers(vRec), Pointers(vProc), *tp.assembly, opt.asmFit.nGenesPerRecord);
    PrintComparison("Held-out " + strDev + ", gene assembler beside the predictor:", *rd.asmDev, out);
  }
  // Copied only now, when the assembler's parameters are part of tp.
  rd.tp = tp;
  WriteReport(rd, strReport, err);
  out << "Wrote " << strReport << "\n";
  // The summary is the run's result: losing it (a full disk) is a failure.
  out.flush();
  // A stream stays in its failed state, so this one test also catches a write that failed much
  // earlier in the run.
  if (!out) {
    err << "peltari-train: could not write the summary to standard output\n";
    return 1;
  }
  return 0;
}

