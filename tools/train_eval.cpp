// Running the predictor on trained parameters and taking its statistics.
#include "tools/train_eval.h"

#include <cstdlib>
#include <fstream>
#include <ios>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "accuracy/figures.h"
#include "analysis/locus_analysis.h"
#include "analysis/parameters.h"
#include "common/basics.h"
#include "seqfile/input_format.h"
#include "seqfile/locus.h"

namespace fs = std::filesystem;

namespace {

// The live scratch directories, for a clean-up on a signal.
std::mutex g_mtxScratch;
std::set<fs::path> g_setScratch;

void CannotWrite(const fs::path& p, std::ostream& err) {
  err << "peltari-train: cannot write " << p.string() << "\n";
  throw Fatal{1};
}

}  // namespace

ScratchDir::ScratchDir(std::ostream& err) {
  std::error_code ec;
  // Absolute, so that the names the predictor run is given stay valid.
  fs::path base = fs::temp_directory_path(ec);
  if (!ec) base = fs::absolute(base, ec);
  if (ec) {
    const char* pch = std::getenv("TMPDIR");
    err << "peltari-train: cannot make a scratch directory in " << (pch ? pch : "/tmp") << ": "
        << ec.message() << "\n";
    throw Fatal{1};
  }
  // Its name only has to be unused.
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    const fs::path p = base / ("peltari-train-" + std::to_string(rd()));
    std::lock_guard<std::mutex> lock(g_mtxScratch);
    if (fs::create_directory(p, ec)) {
      path_ = p;
      g_setScratch.insert(p);
      return;
    }
    if (ec) break;
  }
  err << "peltari-train: cannot make a scratch directory in " << base.string() << ": "
      << (ec ? ec.message() : std::string("no unused name")) << "\n";
  throw Fatal{1};
}

ScratchDir::~ScratchDir() {
  std::lock_guard<std::mutex> lock(g_mtxScratch);
  std::error_code ec;
  fs::remove_all(path_, ec);
  g_setScratch.erase(path_);
}

void RemoveLiveScratchDirs() {
  std::lock_guard<std::mutex> lock(g_mtxScratch);
  for (const fs::path& p : g_setScratch) {
    // The run may still be writing there: a few tries.
    std::error_code ec;
    for (int i = 0; i < 5 && fs::exists(p, ec); ++i) fs::remove_all(p, ec);
  }
}

namespace {

// Reads each entry as the predictor reads it and pools its -v statistics:
// the match counts and base counts of every entry with annotated coding
// exons. Messages of the reading and the analysis go to out and err. False
// when a reader switched the statistics off.
bool PoolEntries(const std::vector<std::string>& vAbs, Parameters& params, std::ostream& out,
                 std::ostream& err, PredictorFigures& pf) {
  AnalysisOptions ao;
  ao.bKnown = true;
  for (const std::string& strFile : vAbs) {
    std::ifstream ifs;
    if (!OpenForReading(ifs, strFile)) {
      err << "\nCould not open " << strFile << "\n";
      throw Fatal{1};
    }
    auto pLocus = std::make_unique<Locus>();
    std::string pchSeq;
    int16_t bVerbose = 1;
    ReadContext ctx{ifs, err, *pLocus, pchSeq, bVerbose, strFile};
    ReadLocusAnyFormat(ctx);
    ifs.close();
    // The predictor's -v ends here: this entry and every later one uncounted.
    if (!bVerbose) return false;
    const LocusAnalysis a = AnalyseLocus(*pLocus, pchSeq, params, ao, out, err);
    if (!a.match) continue;
    AddMatchStats(pf.ms, a.match->ms);
    AddBaseCounts(pf.counts, a.match->counts);
  }
  return true;
}

}  // namespace

PredictorFigures ScoreWithPredictor(const TrainedParams& tp, const std::vector<std::string>& vFiles,
                                    const ScratchDir& scratch, std::ostream& err) {
  std::vector<std::string> vAbs;
  for (const std::string& s : vFiles) vAbs.push_back(fs::absolute(s).string());
  // One run at a time: a directory of its own, emptied by the next run or
  // by the scratch directory going. The predictor reads the pair from
  // there, so the figures are those of the files as written.
  const fs::path dir = scratch.Path() / "run";
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!fs::create_directory(dir, ec)) CannotWrite(dir, err);
  WriteParameterFiles(tp, dir.string(), err);
  std::ostringstream out, perr;
  PredictorFigures pf;
  int iStatus = 0;
  bool bCounted = false;
  try {
    const std::unique_ptr<Parameters> pParams = LoadParameters(dir.string(), perr);
    bCounted = PoolEntries(vAbs, *pParams, out, perr, pf);
  } catch (const Fatal& f) {
    iStatus = f.iStatus;
  } catch (const std::ios_base::failure& e) {
    err << "peltari-train: read error in the predictor run: " << e.what() << "\n";
    iStatus = 1;
  }
  if (iStatus != 0) {
    err << "peltari-train: predictor run ended with status " << iStatus << "\n";
    pf = PredictorFigures{};
  } else if (!bCounted) {
    // A reader switched the statistics off: the later entries went uncounted.
    err << "peltari-train: the predictor stopped its statistics at an entry it could not read "
           "fully\n";
    pf = PredictorFigures{};
  } else {
    pf.bOk = true;
    pf.lNoMatch = pf.ms.iNoMatch;
    const AccuracyFigures fig = ComputeFigures(pf.counts);
    pf.dSn = fig.dSn;
    pf.dPpv = fig.dPpv;
    pf.dCc = fig.dCc;
  }
  fs::remove_all(dir, ec);
  return pf;
}
