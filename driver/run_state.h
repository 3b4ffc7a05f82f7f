// The run state: every run-long and per-locus object of one PELTARI run, and
// the three streams it talks through. The driver owns one and passes it on.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "accuracy/match_stats.h"
#include "analysis/parameters.h"
#include "common/basics.h"
#include "common/platform.h"
#include "seqfile/locus.h"
#include "seqfile/report.h"

// The ten option flags, each set to 1 by its letter.
struct RunOptions {
  int16_t bBrief = 0;         // -b
  int16_t bFirstOnly = 0;     // -f
  int16_t bInternalOnly = 0;  // -i
  int16_t bList = 0;          // -l
  int16_t bMeasure = 0;       // -m
  int16_t bPipe = 0;          // -p
  int16_t bReverse = 0;       // -r
  int16_t bShowSeq = 0;       // -s
  int16_t bTerminalOnly = 0;  // -t
  int16_t bVerbose = 0;       // -v
};

// Longest sequence file name kept (szFileName holds 120 and a terminator).
inline constexpr std::size_t kFileNameMax = 120;

struct RunState {
  RunState(std::istream& in_, std::ostream& out_, std::ostream& err_)
      : in(in_), out(out_), err(err_), params(err_) {}

  std::istream& in;   // the process's standard input
  std::ostream& out;  // report, usage, match tables
  std::ostream& err;  // banner, messages, program statistics

  RunOptions opt;
  std::optional<std::string> pchDataDir;
  // Where the translation files and vumastat.csv are written (empty: the
  // current directory).
  std::filesystem::path pathOutDir;

  // Fixed for the run. The composition and discriminant models read their
  // sections from the configuration at first use, so it stays open.
  Parameters params;

  // Input of the current locus. With -p the process's standard input is read
  // once into ssPipe so that the readers can rewind it, also from a pipe; an
  // input file that cannot seek (a FIFO, /dev/stdin on a pipe) is read once
  // into pssInput likewise.
  std::ifstream ifsList;
  std::ifstream ifsInput;
  std::unique_ptr<std::istringstream> pssPipe;
  std::unique_ptr<std::istringstream> pssInput;
  FixedText<kFileNameMax> szFileName;

  // The current locus and its sequence text.
  Locus locus;
  std::string pchSeq;
  std::string szFeaturePrefix = "  ";

  FeatureMerge merge;

  // Statistics (-v).
  MatchStats msOverall;
  BaseCounts totals;
  int32_t lGC = 0;  // g + c of the current locus
  std::time_t tStart = 0;
  std::time_t tEnd = 0;
  int16_t iLoci = 0;
  // Output files never follow a symbolic link planted at their names.
  OutputFile ofsStat;  // never opened without -v: writes then go nowhere

  // Translation file of the current locus, and every name written this run:
  // a later locus with the same file name appends instead of overwriting.
  OutputFile ofsTrans;
  std::set<std::string> setTransNames;
};
