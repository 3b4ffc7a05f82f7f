// Start-up of a run: banner, usage, options, parameters, statistics file.
#include "driver/startup.h"

#include <ctime>

// Takes a run from its arguments to the point where loci can be processed. StartUp drives the
// other functions and fills the RunState: options first, then the rules that may clear -v, then
// the parameters, and last the statistics file, which depends on the final -v. A failure leaves by
// throwing Fatal, which RunPeltari turns into the exit status, so the banner is written before
// anything here can fail.
void WriteBanner(std::ostream& err) {
  err << kVersionLine << "\tExon prediction for genomic DNA, from the PELTARI project\n\n";
}

void WriteUsage(std::ostream& out) {
  out << "Usage: peltari [-bfgilmprstv] <filename | list_of_files> \n"
      << "Options:\n"
      << "   -b   Be brief. Do not include sequence information\n"
      << "   -f   Identify first coding exons only\n"
      << "   -i   Identify internal coding exons only\n"
      << "   -l   Next argument is the name of a file containing a list of files\n"
      << "   -m   Measure. Include measures for each Vuma in VUMASTAT.CSV\n"
      << "   -p   Pipe input\n"
      << "   -r   Analyze reverse complement. (Accuracy statistics not available)\n"
      << "   -s   Show input sequence in output\n"
      << "   -t   Identify terminal coding exons only\n"
      << "   -v   Verbose mode\n"
      << "PELTARI predicts protein-coding exons in genomic DNA.\n"
      << "Parameters: peltari.cfg and DwCNC.hex, in the directory named by VUMADIR.\n"
      << "Report on standard output; translations in <locus>.vum.\n"
      << "Verbose statistics in vumastat.csv in the current directory.\n"
      << "See README.md and doc/peltari.1 for the file layouts.\n"
      << "Please report problems through the PELTARI project's issue tracker.\n"
      << "\n";
}

// For "-bv seq.fa" this sets bBrief and bVerbose and returns "seq.fa". For "seq.fa -v" it returns
// "seq.fa" and leaves the flags alone, since later arguments are not parsed.
std::string ParseOptions(const std::vector<std::string>& vArgs, RunOptions& opt,
                         std::ostream& err) {
  if (vArgs.empty()) return "";
  const std::string& strFirst = vArgs[0];
  // The empty test must precede the look at the first character. A lone "-" passes as a cluster
  // without letters, so the next argument becomes the name.
  if (strFirst.empty() || strFirst[0] != '-') return strFirst;
  for (std::size_t i = 1; i < strFirst.size(); ++i) {
    char ch = strFirst[i];
    switch (ch) {
      case 'b': opt.bBrief = 1; break;
      case 'f': opt.bFirstOnly = 1; break;
      case 'i': opt.bInternalOnly = 1; break;
      case 'l': opt.bList = 1; break;
      case 'm': opt.bMeasure = 1; break;
      case 'p': opt.bPipe = 1; break;
      case 'r': opt.bReverse = 1; break;
      case 's': opt.bShowSeq = 1; break;
      case 't': opt.bTerminalOnly = 1; break;
      case 'v': opt.bVerbose = 1; break;
      default:
        err << "Unrecognized option, '" << ch << "'\n";
        throw Fatal{1};
    }
  }
  // Only the argument right after the cluster names the input; a second
  // '-' argument is a name, not another cluster.
  return vArgs.size() > 1 ? vArgs[1] : std::string();
}

// The first rule clears bVerbose before the second tests it, so "-rfv" gives only the
// opposite-strand message.
void ApplyStatisticsRules(RunOptions& opt, std::ostream& err) {
  if (opt.bReverse && opt.bVerbose) {
    err << "Statistics cannot be calculated if opposite strand analyzed\n";
    opt.bVerbose = 0;
  }
  if ((opt.bFirstOnly || opt.bInternalOnly || opt.bTerminalOnly) && opt.bVerbose) {
    err << "Statistics are not calculated for partial analyses\n";
    opt.bVerbose = 0;
  }
}

std::string StartUp(RunState& rs, const std::vector<std::string>& vArgs) {
  rs.opt = RunOptions{};
  ClearMatchStats(rs.msOverall);
  rs.tStart = std::time(nullptr);
  WriteBanner(rs.err);
  // Only a wholly empty argument list brings the usage text; "-v" alone goes on with an empty
  // input name.
  if (vArgs.empty()) {
    WriteUsage(rs.out);
    throw Fatal{1};
  }
  std::string strInput = ParseOptions(vArgs, rs.opt, rs.err);
  ApplyStatisticsRules(rs.opt, rs.err);

  // Reading the parameters before opening the statistics file means that a Fatal thrown here
  // leaves an earlier vumastat.csv untouched.
  ReadStartupParameters(rs.params, rs.pchDataDir, rs.err);

  if (rs.opt.bVerbose) {
    // Truncation drops the previous run's statistics. With an empty pathOutDir the joined path is
    // just the file name, relative to the current directory.
    rs.ofsStat.open((rs.pathOutDir / "vumastat.csv").string(), std::ios::out | std::ios::trunc);
    if (!rs.ofsStat.is_open()) {
      rs.err << "\nCould not open VumaStat.csv ";
      throw Fatal{1};
    }
  }
  return strInput;
}
