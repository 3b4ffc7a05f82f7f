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

#include "common/basics.h"
#include "driver/locus_loop.h"
#include "driver/run_state.h"
#include "driver/run_stats.h"
#include "driver/startup.h"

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

PredictorFigures ScoreWithPredictor(const TrainedParams& tp, const std::vector<std::string>& vFiles,
                                    const ScratchDir& scratch, std::ostream& err) {
  std::vector<std::string> vAbs;
  for (const std::string& s : vFiles) vAbs.push_back(fs::absolute(s).string());
  // One run at a time: a directory of its own, emptied by the next run or
  // by the scratch directory going.
  const fs::path dir = scratch.Path() / "run";
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!fs::create_directory(dir, ec)) CannotWrite(dir, err);
  WriteParameterFiles(tp, dir.string(), err);
  {
    std::ofstream ofs(dir / "list.txt", std::ios::out | std::ios::binary);
    for (const std::string& s : vAbs) ofs << s << "\n";
    ofs.close();
    if (!ofs) CannotWrite(dir / "list.txt", err);
  }
  std::istringstream in;
  std::ostringstream out, perr;
  auto pRun = std::make_unique<RunState>(in, out, perr);
  pRun->pchDataDir = dir.string();
  pRun->pathOutDir = dir;
  int iStatus = 0;
  try {
    const std::string strInput = StartUp(*pRun, {"-vl", (dir / "list.txt").string()});
    RunLocusLoop(*pRun, strInput);
  } catch (const Fatal& f) {
    iStatus = f.iStatus;
  } catch (const std::ios_base::failure& e) {
    err << "peltari-train: read error in the predictor run: " << e.what() << "\n";
    iStatus = 1;
  }
  PredictorFigures pf;
  if (iStatus != 0) {
    err << "peltari-train: predictor run ended with status " << iStatus << "\n";
  } else if (!pRun->opt.bVerbose) {
    // A reader switched the statistics off: the later entries went uncounted.
    err << "peltari-train: the predictor stopped its statistics at an entry it could not read "
           "fully\n";
  } else {
    pf.bOk = true;
    pf.ms = pRun->msOverall;
    pf.lNoMatch = pRun->msOverall.iNoMatch;
    pf.counts = pRun->totals;
    const AccuracyFigures fig = ComputeFigures(pRun->totals);
    pf.dSn = fig.dSn;
    pf.dPpv = fig.dPpv;
    pf.dCc = fig.dCc;
  }
  pRun.reset();  // closes its files before they go
  fs::remove_all(dir, ec);
  return pf;
}
