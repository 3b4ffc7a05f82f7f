// The run: records read file by file into batches, the windows of a batch
// searched on all threads (each window's kept candidates made into the
// assembler's nodes there), each record's nodes merged and assembled, and
// the texts written in input order. A record longer than one assembly
// block is a batch alone, streamed through its blocks (genome/block_pool.h).
#include "genome/genome_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "common/basics.h"
#include "genome/block_pool.h"
#include "genome/blocks.h"
#include "genome/output_file.h"
#include "genome/parallel.h"
#include "genome/record_text.h"
#include "genome/sequence_reader.h"
#include "genome/windows.h"

namespace {

// A batch holds whole records until it reaches this many bases per thread,
// so that many small records keep every thread busy while one large record
// is a batch alone: memory stays at one record plus this much per thread.
// Each batch ends in a wait for its slowest window: 16 windows a thread
// make that wait rare (chr2R as 147 contigs on 8 threads: 4 windows a
// thread 1.05 s, 16 0.96 s).
constexpr int64_t kBatchBasesPerThread = 16 * int64_t{kWindowMax};

struct RecordWork {
  GenomeRecord rec;
  MaskRuns vMask;
  std::vector<GenomeWindow> vWindows;
  std::vector<std::vector<AssemblyNode>> vvKept;  // per window, its nodes
  std::vector<std::string> vMessages;  // per window, written in window order
  std::vector<GeneModel> vGenes;
};

struct WindowJob {
  std::size_t iRecord;
  std::size_t iWindow;
};

// Progress on a terminal: records and bases done, rate, time left.
class Progress {
 public:
  Progress(bool bOn, int64_t lTotalBytes, std::ostream& err)
      : bOn_(bOn), lTotal_(lTotalBytes), err_(err), t0_(std::chrono::steady_clock::now()) {}
  // From any thread; at most a few lines a second unless bForce. The bases
  // still to come are those read so far scaled by the file bytes left.
  void Update(int64_t cRecords, int64_t lBasesDone, int64_t lBasesRead, int64_t lBytesRead,
              bool bForce = true) {
    if (!bOn_) return;
    std::lock_guard<std::mutex> lock(mtx_);
    const auto tNow = std::chrono::steady_clock::now();
    if (!bForce && tNow - tLast_ < std::chrono::milliseconds(250)) return;
    tLast_ = tNow;
    const double dSec = std::chrono::duration<double>(tNow - t0_).count();
    const double dRate = dSec > 0 ? lBasesDone / 1e6 / dSec : 0.0;
    char sz[160];
    int n = std::snprintf(sz, sizeof sz, "\rpeltari-genome: %lld record%s, %.1f Mb, %.2f Mb/s",
                          static_cast<long long>(cRecords), cRecords == 1 ? "" : "s",
                          lBasesDone / 1e6, dRate);
    if (lTotal_ > 0 && lBytesRead > 0 && lBasesDone > 0 && n > 0 &&
        static_cast<std::size_t>(n) < sizeof sz) {
      const double dTotalBases =
          static_cast<double>(lBasesRead) * std::max(1.0, static_cast<double>(lTotal_) / lBytesRead);
      const double dLeft = std::max(0.0, dSec * (dTotalBases / lBasesDone - 1.0));
      std::snprintf(sz + n, sizeof sz - static_cast<std::size_t>(n), ", %.0f s left", dLeft);
    }
    err_ << sz << "   " << std::flush;
    bShown_ = true;
  }
  void Done() {
    if (bShown_) err_ << '\n' << std::flush;
  }

 private:
  bool bOn_;
  int64_t lTotal_;
  std::ostream& err_;
  std::chrono::steady_clock::time_point t0_;
  std::chrono::steady_clock::time_point tLast_;
  std::mutex mtx_;
  bool bShown_ = false;
};

int64_t FileSize(const std::string& strPath) {
  struct stat st {};
  if (strPath == "-" || stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

// The records of the run's files in order, one file open at a time: a batch
// fills across files, so that many small files keep every thread busy.
class RecordSource {
 public:
  RecordSource(const std::vector<std::string>& vFiles, std::ostream& err)
      : vFiles_(vFiles), err_(err) {}

  // The next record into rec; false after the last file's last one.
  bool Next(GenomeRecord& rec, const GenomeReader::Grown& fnGrown) {
    for (;;) {
      if (!pReader_) {
        if (iFile_ == vFiles_.size()) return false;
        pReader_ = std::make_unique<GenomeReader>(vFiles_[iFile_], err_);
      }
      if (pReader_->Next(rec, fnGrown)) return true;
      lBytesBefore_ += FileSize(vFiles_[iFile_]);
      pReader_.reset();
      ++iFile_;
    }
  }
  // The file of the record read last, as messages name it.
  const std::string& Shown() const { return pReader_->Shown(); }
  // Bytes of the files read so far, for progress.
  int64_t BytesRead() const { return lBytesBefore_ + (pReader_ ? pReader_->BytesRead() : 0); }

 private:
  const std::vector<std::string>& vFiles_;
  std::ostream& err_;
  std::size_t iFile_ = 0;
  std::unique_ptr<GenomeReader> pReader_;
  int64_t lBytesBefore_ = 0;
};

// Library messages of a window, each line naming the record.
std::string NameLines(const std::string& strText, const std::string& strRecord) {
  std::string s;
  std::istringstream is(strText);
  for (std::string strLine; std::getline(is, strLine);)
    if (!strLine.empty()) s += "peltari-genome: record " + strRecord + ": " + strLine + '\n';
  return s;
}

// Window and block layout of the run.
struct Layout {
  int32_t lWindow = kWindowMax;
  int32_t lOverlap = kOverlap;
  int32_t lContext = kContext;
  int64_t lBlockCore = kBlockCore;  // below 0: every record whole
  int64_t lBlockMargin = kBlockMargin;
};

Layout RunLayout(const GenomeOptions& opt, const GenomeEngine& engine) {
  Layout l;
  l.lWindow = opt.lWindow > 0 ? opt.lWindow : kWindowMax;
  l.lContext = opt.lContext > 0 ? opt.lContext : engine.lContext > 0 ? engine.lContext : kContext;
  // A margin wider than the default leaves the longest whole candidate as long.
  l.lOverlap = opt.lOverlap > 0
                   ? opt.lOverlap
                   : std::min(kWindowMax / 2, std::max(kOverlap, kOverlap + 2 * (l.lContext - kContext)));
  if (opt.lBlockCore != 0) l.lBlockCore = opt.lBlockCore;
  if (opt.lBlockMargin >= 0) l.lBlockMargin = opt.lBlockMargin;
  return l;
}

// Whether a record of lLen bases is assembled in more than one block.
bool InBlocks(int64_t lLen, const Layout& lay) {
  return lay.lBlockCore > 0 && lLen > lay.lBlockCore;
}

std::vector<ExonCandidate> FindInText(const std::string& strText, const CandidateStarts& starts,
                                      const GenomeOptions& opt, const GenomeEngine& engine,
                                      const Layout& lay, std::string& strMessages);

// The candidates of a text whose search filled its store: its two halves,
// sharing the windows' overlap, searched as windows of a record are, each
// keeping the candidates it owns. The text's own ends stand for record ends
// here; its window keeps what lies far enough from them, as always. Only a
// candidate too long to lie with its margins in either half is lost.
std::vector<ExonCandidate> FindInHalves(const std::string& strText, const CandidateStarts& starts,
                                        const GenomeOptions& opt, const GenomeEngine& engine,
                                        const Layout& lay, std::string& strMessages) {
  const int64_t n = static_cast<int64_t>(strText.size());
  const auto lHalf = static_cast<int32_t>((n + lay.lOverlap + 1) / 2);
  const std::vector<GenomeWindow> vHalves = CutWindows(n, lHalf, lay.lOverlap);
  std::vector<ExonCandidate> vOut;
  for (std::size_t i = 0; i < vHalves.size(); ++i) {
    const GenomeWindow& h = vHalves[i];
    std::string strHalfMessages;
    std::vector<ExonCandidate> vFound;
    try {
      vFound = FindInText(
          strText.substr(static_cast<std::size_t>(h.lFrom), static_cast<std::size_t>(h.lLen)),
          PieceStarts(starts, h.lFrom, OwnedStarts(vHalves, i, lay.lContext)), opt, engine, lay,
          strHalfMessages);
    } catch (...) {
      strMessages += strHalfMessages;
      throw;
    }
    strMessages += strHalfMessages;
    std::vector<ExonCandidate> vKept = KeepOwned(vFound, vHalves, i, n, lay.lContext);
    vOut.insert(vOut.end(), vKept.begin(), vKept.end());
  }
  return vOut;
}

// The candidates of a window's text, in its coordinates; its messages to
// strMessages, also when the search fails. A text whose search keeps more
// records than the store holds (a gene-dense stretch of fly sequence does)
// is searched in halves, without the full store's message.
std::vector<ExonCandidate> FindInText(const std::string& strText, const CandidateStarts& starts,
                                      const GenomeOptions& opt, const GenomeEngine& engine,
                                      const Layout& lay, std::string& strMessages) {
  std::ostringstream osErr;
  try {
    std::vector<ExonCandidate> vFound =
        engine.fnCandidates(strText, opt.bForward, opt.bReverse, starts, osErr);
    strMessages = osErr.str();
    return vFound;
  } catch (const StoreFull&) {
    // Halves half as long again as the overlap they share, at the least.
    if (static_cast<int64_t>(strText.size()) < 2 * int64_t{lay.lOverlap}) {
      strMessages = osErr.str();
      throw;
    }
  } catch (...) {
    // The failure's message was written for this window: keep it.
    strMessages = osErr.str();
    throw;
  }
  strMessages.clear();
  return FindInHalves(strText, starts, opt, engine, lay, strMessages);
}

// The candidates window iWindow of w finds, in its coordinates; its
// messages to w.vMessages.
std::vector<ExonCandidate> SearchWindow(RecordWork& w, std::size_t iWindow, const GenomeOptions& opt,
                                        const GenomeEngine& engine, const Layout& lay) {
  const GenomeWindow& win = w.vWindows[iWindow];
  const std::string strText =
      w.rec.strSeq.substr(static_cast<std::size_t>(win.lFrom), static_cast<std::size_t>(win.lLen));
  std::string strMessages;
  std::vector<ExonCandidate> vFound;
  try {
    vFound = FindInText(strText, OwnedStarts(w.vWindows, iWindow, lay.lContext), opt, engine, lay,
                        strMessages);
  } catch (...) {
    w.vMessages[iWindow] = NameLines(strMessages, w.rec.strName);
    throw;
  }
  w.vMessages[iWindow] = NameLines(strMessages, w.rec.strName);
  return vFound;
}

// Starts the search of a long record's windows while it is read (rec: its
// letters so far): those wholly read with letters after them, so not the
// record's last window, whose place is known before its length is. They
// stay within the pool's look-ahead of cThreads + 1 cores, for the shortest
// cores the record can still have: at least k whole cores long, it has
// cores of at least k / (k + 1) of one. So the pool would have allowed them
// too, and what they hold stays within its bound.
void AddEarlyWindows(const GenomeRecord& rec, const GenomeOptions& opt, const GenomeEngine& engine,
                     const Layout& lay, int cThreads, std::unique_ptr<EarlyWindows>& pEarly) {
  const int64_t lRead = static_cast<int64_t>(rec.strSeq.size());
  if (lRead <= lay.lBlockCore) return;
  const int64_t lStep = WindowStep(lay.lWindow, lay.lOverlap);
  // Window j starts at j * lStep; the next one, not yet placed, at most a
  // step later.
  if (!pEarly)
    pEarly = std::make_unique<EarlyWindows>(
        cThreads, [&opt, &engine, &lay, lStep](std::size_t j, const std::string& strText,
                                               std::string& strMessages) {
          const int64_t lFrom = static_cast<int64_t>(j) * lStep;
          const GenomeWindow prev{lFrom - lStep, lay.lWindow}, win{lFrom, lay.lWindow},
              next{lFrom + lStep, lay.lWindow};
          const CandidateStarts starts = OwnedStarts(j > 0 ? &prev : nullptr, win, &next, lay.lContext);
          return FindInText(strText, starts, opt, engine, lay, strMessages);
        });
  const int64_t k = lRead / lay.lBlockCore;
  const int64_t lAhead = (cThreads + 1) * (lay.lBlockCore * k / (k + 1) - 1);
  for (int64_t j = static_cast<int64_t>(pEarly->Added());; ++j) {
    const int64_t lFrom = j * lStep;
    if (lFrom + lay.lWindow >= lRead || lFrom >= lAhead) break;
    std::string strText =
        rec.strSeq.substr(static_cast<std::size_t>(lFrom), static_cast<std::size_t>(lay.lWindow));
    PrepareRecordText(strText, false);
    pEarly->Add(std::move(strText));
  }
}

// What the record's assembly reads of the candidates that window iWindow
// of w found and keeps: with --softmask, those that touch masked bases
// dropped; the rest as nodes. Kept candidates are addressed where the search
// left them, not copied.
std::vector<AssemblyNode> WindowNodes(const RecordWork& w, std::size_t iWindow,
                                      std::vector<ExonCandidate> vFound, const GenomeOptions& opt,
                                      const GenomeEngine& engine, const Layout& lay) {
  std::vector<uint32_t> viKept = OwnedOrder(vFound, w.vWindows, iWindow,
                                            static_cast<int64_t>(w.rec.strSeq.size()), lay.lContext);
  if (opt.bSoftmask)
    std::erase_if(viKept, [&](uint32_t i) {
      return TouchesMask(w.vMask, vFound[i].lBegin, vFound[i].lEnd);
    });
  return engine.fnNodes(vFound, viKept, w.rec.strSeq);
}

// One long record through its blocks; fnWindowDone(bases) is called from
// the worker threads after each window.
// pEarly (when given): the record's windows searched while it was read.
void AnalyseInBlocks(RecordWork& w, const GenomeOptions& opt, const GenomeEngine& engine,
                     const Layout& lay, int cThreads,
                     const std::function<void(int64_t)>& fnWindowDone, std::ostream& err,
                     EarlyWindows* pEarly) {
  const int64_t lLen = static_cast<int64_t>(w.rec.strSeq.size());
  w.vWindows = CutWindows(lLen, lay.lWindow, lay.lOverlap);
  w.vMessages.assign(w.vWindows.size(), {});
  const std::vector<AssemblyBlock> vBlocks = CutBlocks(lLen, lay.lBlockCore, lay.lBlockMargin);
  std::vector<std::vector<GeneModel>> vvGenes(vBlocks.size());
  BlockJobs jobs;
  auto Kept = [&](std::size_t j, std::vector<ExonCandidate> v) {
    std::vector<AssemblyNode> vNodes = WindowNodes(w, j, std::move(v), opt, engine, lay);
    fnWindowDone(w.vWindows[j].lLen);
    return vNodes;
  };
  jobs.fnWindow = [&](std::size_t j) { return Kept(j, SearchWindow(w, j, opt, engine, lay)); };
  jobs.fnEarly = [&](std::size_t j, std::vector<ExonCandidate> vFound, std::string strMessages) {
    w.vMessages[j] = NameLines(strMessages, w.rec.strName);
    return Kept(j, std::move(vFound));
  };
  jobs.fnBlock = [&](std::size_t k, const std::vector<AssemblyNode>& v) {
    vvGenes[k] = CoreGenes(engine.fnAssemble(v, w.rec.strSeq), vBlocks[k]);
  };
  BlockRunStats stats;
  RunBlocks(w.vWindows, vBlocks, cThreads, jobs, &stats, pEarly);
  int64_t cDropped = 0;
  w.vGenes = JoinBlockGenes(vvGenes, &cDropped);
  if (opt.bBlockStats)
    err << "peltari-genome: record " << w.rec.strName << ": " << stats.cBlocks << " blocks, "
        << stats.cLargestBlock << " nodes in the largest, " << stats.cPeakHeld
        << " held at most, " << cDropped << " genes dropped at block joins\n";
}

// The record as one block: its windows' sets merged and assembled.
void AssembleRecord(RecordWork& w, const GenomeEngine& engine) {
  const int64_t lLen = static_cast<int64_t>(w.rec.strSeq.size());
  std::vector<const std::vector<AssemblyNode>*> vp;
  for (const std::vector<AssemblyNode>& v : w.vvKept) vp.push_back(&v);
  const std::vector<AssemblyNode> v = GatherBlock({0, lLen, 0, lLen}, vp);
  std::vector<std::vector<AssemblyNode>>().swap(w.vvKept);
  w.vGenes = engine.fnAssemble(v, w.rec.strSeq);
  std::stable_sort(w.vGenes.begin(), w.vGenes.end(), GeneBefore);
}

// A batch of records on the run's threads, begun without the caller's so
// that it can read the next batch meanwhile; Finish() lends it. The thread
// that finishes a record's last window assembles the record, so assemblies
// overlap the other records' windows and no thread waits for the whole
// batch. A record with a failed window is not assembled; the failure of the
// lowest window or assembly is rethrown, as the records' order decides.
// fnProgress(bases) is called from the workers with the window bases done.
class BatchRun {
 public:
  BatchRun(std::vector<RecordWork> vBatch, const GenomeOptions& opt, const GenomeEngine& engine,
           const Layout& lay, int cThreads, std::function<void(int64_t)> fnProgress)
      : vBatch_(std::move(vBatch)), opt_(opt), engine_(engine), lay_(lay),
        fnProgress_(std::move(fnProgress)), vcLeft_(vBatch_.size()), vbFailed_(vBatch_.size()) {
    for (std::size_t r = 0; r < vBatch_.size(); ++r) {
      RecordWork& w = vBatch_[r];
      w.vWindows = CutWindows(static_cast<int64_t>(w.rec.strSeq.size()), lay.lWindow, lay.lOverlap);
      w.vvKept.assign(w.vWindows.size(), {});
      w.vMessages.assign(w.vWindows.size(), {});
      vcLeft_[r] = w.vWindows.size();
      for (std::size_t i = 0; i < w.vWindows.size(); ++i) vJobs_.push_back({r, i});
    }
    pJobs_ = std::make_unique<ParallelJobs>(vJobs_.size(), cThreads,
                                            [this](std::size_t j) { RunWindow(j); });
  }
  void Finish() { pJobs_->Finish(); }
  std::vector<RecordWork>& Records() { return vBatch_; }

 private:
  void RunWindow(std::size_t j) {
    const std::size_t r = vJobs_[j].iRecord, i = vJobs_[j].iWindow;
    RecordWork& w = vBatch_[r];
    try {
      w.vvKept[i] = WindowNodes(w, i, SearchWindow(w, i, opt_, engine_, lay_), opt_, engine_, lay_);
    } catch (...) {
      vbFailed_[r] = true;
      --vcLeft_[r];
      throw;
    }
    fnProgress_(lWindowBases_ += w.vWindows[i].lLen);
    if (--vcLeft_[r] == 0 && !vbFailed_[r]) AssembleRecord(w, engine_);
  }

  std::vector<RecordWork> vBatch_;
  const GenomeOptions& opt_;
  const GenomeEngine& engine_;
  const Layout& lay_;
  const std::function<void(int64_t)> fnProgress_;
  std::vector<WindowJob> vJobs_;
  std::vector<std::atomic<std::size_t>> vcLeft_;  // per record, windows not yet done
  std::vector<std::atomic<bool>> vbFailed_;
  std::atomic<int64_t> lWindowBases_{0};
  std::unique_ptr<ParallelJobs> pJobs_;  // last: its threads end before the rest goes
};

// A batch read: short records up to the batch size, or one long record.
struct Batch {
  std::vector<RecordWork> vRecords;
  int64_t lBases = 0;
  bool bBlocks = false;  // one long record, assembled in blocks
  bool bLast = false;    // the files end with it
};

// The run's records as batches, in input order. What reading says (only
// ever a failure, thrown as Fatal) goes to Messages(), so that it can wait
// for the batch before it.
class BatchReader {
 public:
  BatchReader(const GenomeOptions& opt, const GenomeEngine& engine, const Layout& lay, int cThreads)
      : opt_(opt), engine_(engine), lay_(lay), cThreads_(cThreads), source_(opt.vFiles, osRead_) {}

  // The next batch. bEarly: a long record's windows may start while it is
  // read (no batch has the threads); see Early().
  Batch Next(bool bEarly) {
    Batch b;
    if (oAlone_) {
      b.lBases = static_cast<int64_t>(oAlone_->rec.strSeq.size());
      b.vRecords.push_back(std::move(*oAlone_));
      oAlone_.reset();
      b.bBlocks = true;
      return b;
    }
    while (b.lBases < kBatchBasesPerThread * cThreads_) {
      RecordWork w;
      // A record read first in its batch may turn out long: its windows
      // start while the rest is read.
      GenomeReader::Grown fnGrown;
      if (b.vRecords.empty() && bEarly && cThreads_ > 1 && lay_.lBlockCore > 0)
        fnGrown = [this](const GenomeRecord& rec) {
          AddEarlyWindows(rec, opt_, engine_, lay_, cThreads_, pEarly_);
        };
      if (!source_.Next(w.rec, fnGrown)) {
        b.bLast = true;
        break;
      }
      const std::string strWhere = "peltari-genome: " + source_.Shown() + ':' +
                                   std::to_string(w.rec.lLine) + ": record " + w.rec.strName;
      if (w.rec.strSeq.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        osRead_ << strWhere << ": longer than 2147483647 bases\n";
        throw Fatal{1};
      }
      if (!setNames_.insert(w.rec.strName).second) {
        osRead_ << strWhere << ": a record of this name came before\n";
        throw Fatal{1};
      }
      w.vMask = PrepareRecordText(w.rec.strSeq, opt_.bSoftmask && w.rec.bCaseMasks);
      // A long record is a batch alone, after the records before it.
      if (InBlocks(static_cast<int64_t>(w.rec.strSeq.size()), lay_)) {
        oAlone_ = std::move(w);
        break;
      }
      b.lBases += static_cast<int64_t>(w.rec.strSeq.size());
      b.vRecords.push_back(std::move(w));
    }
    return b;
  }
  // The windows of the long record of the next batch searched while it
  // was read (null when none were); the caller ends them.
  std::unique_ptr<EarlyWindows>& Early() { return pEarly_; }
  int64_t BytesRead() const { return source_.BytesRead(); }
  std::string Messages() const { return osRead_.str(); }

 private:
  const GenomeOptions& opt_;
  const GenomeEngine& engine_;
  const Layout& lay_;
  const int cThreads_;
  std::ostringstream osRead_;
  RecordSource source_;
  std::set<std::string> setNames_;
  std::optional<RecordWork> oAlone_;
  std::unique_ptr<EarlyWindows> pEarly_;
};

int HardwareThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

int RunGenome(const GenomeOptions& opt, const GenomeEngine& engine, std::ostream& out,
              std::ostream& err) {
  const int cThreads = opt.cThreads > 0 ? opt.cThreads : HardwareThreads();
  OutputFile ann(opt.strOut, out, err);
  OutputFile prot(opt.strProteins, out, err);
  OutputFile cds(opt.strCds, out, err);
  int64_t lTotalBytes = 0;
  for (const std::string& f : opt.vFiles) lTotalBytes += FileSize(f);
  Progress progress(!opt.bQuiet && isatty(STDERR_FILENO) == 1, lTotalBytes, err);
  const Layout lay = RunLayout(opt, engine);
  ann.Write(AnnotationHeader(opt.format));
  GeneNumbering num;
  int64_t cRecords = 0, lBases = 0;          // written
  int64_t cRecordsBegun = 0, lBasesBegun = 0;  // in batches begun
  BatchReader reader(opt, engine, lay, cThreads);
  // A batch analysed while the next one is read.
  std::unique_ptr<BatchRun> pRunning;
  // On cWriters threads: one while a batch runs, so that the run stays
  // within its threads.
  auto Write = [&](std::vector<RecordWork>& vBatch, int cWriters) {
    for (RecordWork& w : vBatch) {
      for (const std::string& m : w.vMessages) err << m;
      GenomeTexts t;
      WriteRecordGenes(w.rec.strName, static_cast<int64_t>(w.rec.strSeq.size()), w.vGenes,
                       opt.format, prot.Open(), cds.Open(), num, t, cWriters);
      ann.Write(t.strAnnotation);
      prot.Write(t.strProteins);
      cds.Write(t.strCds);
      ++cRecords;
      lBases += static_cast<int64_t>(w.rec.strSeq.size());
    }
    progress.Update(cRecords, lBases, lBases, reader.BytesRead());
  };
  // Messages of windows that failed, then the failure.
  auto Failed = [&](std::vector<RecordWork>& vBatch) {
    progress.Done();
    for (RecordWork& w : vBatch)
      for (const std::string& m : w.vMessages) err << m;
  };
  // The running batch, done (null when none ran).
  auto WaitRunning = [&] {
    std::unique_ptr<BatchRun> p = std::move(pRunning);
    if (!p) return p;
    try {
      p->Finish();
    } catch (...) {
      Failed(p->Records());
      throw;
    }
    return p;
  };
  for (bool bMore = true; bMore;) {
    Batch b;
    try {
      b = reader.Next(!pRunning);
    } catch (...) {
      // The batch before is written before the failure, as it was read before it.
      if (const std::unique_ptr<BatchRun> p = WaitRunning()) Write(p->Records(), cThreads);
      err << reader.Messages();
      throw;
    }
    bMore = !b.bLast;
    // The threads are free for this batch once the one before is done; that
    // one is written while this one runs.
    const std::unique_ptr<BatchRun> pDone = WaitRunning();
    // Window bases stand for progress within a batch; overlaps make it run
    // a little ahead, and the batch's end puts it right.
    const int64_t lBytesRead = reader.BytesRead();
    auto WindowDone = [&progress, c = cRecordsBegun, l0 = lBasesBegun, lBatch = b.lBases,
                       lBytesRead](int64_t lDone) {
      progress.Update(c, l0 + std::min(lDone, lBatch), l0 + lBatch, lBytesRead, false);
    };
    cRecordsBegun += static_cast<int64_t>(b.vRecords.size());
    lBasesBegun += b.lBases;
    if (!b.bBlocks) {
      if (!b.vRecords.empty())
        pRunning = std::make_unique<BatchRun>(std::move(b.vRecords), opt, engine, lay, cThreads,
                                              WindowDone);
      if (pDone) Write(pDone->Records(), pRunning ? 1 : cThreads);
      continue;
    }
    if (pDone) Write(pDone->Records(), cThreads);
    std::atomic<int64_t> lWindowBases{0};
    try {
      AnalyseInBlocks(b.vRecords[0], opt, engine, lay, cThreads,
                      [&](int64_t lDone) { WindowDone(lWindowBases += lDone); }, err,
                      reader.Early().get());
      reader.Early().reset();
    } catch (...) {
      Failed(b.vRecords);
      throw;
    }
    Write(b.vRecords, cThreads);
  }
  if (const std::unique_ptr<BatchRun> p = WaitRunning()) Write(p->Records(), cThreads);
  ann.Finish();
  prot.Finish();
  cds.Finish();
  ann.Commit();
  prot.Commit();
  cds.Commit();
  progress.Done();
  return 0;
}
