// Verbose statistics per locus and for the run, on the console and in
// vumastat.csv. Each stream's number format is set here and never reset.
#include "driver/run_stats.h"

#include <cmath>
#include <ctime>
#include <iomanip>


// Turns one locus's measurements, and later the run's totals, into text on the console streams and
// fields in the statistics file. WriteLocusStats starts a line in that file and leaves it open;
// WriteAccuracyStats adds its figures and the line break, so it has to come second. It also adds
// the locus to the totals in RunState, which WriteEndOfRun reads once the loci are done.
float LocusFraction(int64_t lNum, int32_t lDen) {
  if (lDen == 0) return 0.0f;
  return static_cast<float>(lNum) / static_cast<float>(lDen);
}

namespace {

// Each stream applies its own format: 0.75 appears as 0.750 on a report set by SetFixed3 and as
// 0.75 in the statistics file. A null pStat skips the file.
void WriteFigure(const char* pchLabel, const std::optional<double>& d, const char* pchSep,
                 std::ostream& os, std::ostream* pStat) {
  os << pchLabel;
  if (d) {
    os << *d << "\n";
    if (pStat) *pStat << *d << pchSep;
  } else {
    os << "undefined\n";
    if (pStat) *pStat << "undefined" << pchSep;
  }
}

void SetFixed3(std::ostream& os) {
  os << std::fixed << std::setprecision(3) << std::showpoint;
}

}  // namespace

void WriteFigures(const AccuracyFigures& fig, std::ostream& os, std::ostream* pStat) {
  WriteFigure("Sensitivity              : ", fig.dSn, ", ", os, pStat);
  WriteFigure("Positive Predictive Value: ", fig.dPpv, ", ", os, pStat);
  // The line break used as separator closes the line that WriteLocusStats left open.
  WriteFigure("Correl. Coefficient      : ", fig.dCc, "\n", os, pStat);
}

void WriteRunTimes(std::ostream& os, std::time_t tStart, std::time_t tEnd) {
  // ctime's text is 24 characters and a line break.
  const char* pchTime = std::ctime(&tEnd);
  // A null result from ctime is replaced by a line break, so the elapsed time still starts on its
  // own line.
  os << "End of Program Run: " << (pchTime ? pchTime : "\n")
     << "Elapsed time for program run: " << std::difftime(tEnd, tStart) << " seconds\n";
}

void WriteLocusStats(RunState& rs) {
  const Locus& locus = rs.locus;
  std::ostream& err = rs.err;
  std::ostream& stat = rs.ofsStat;
  err << std::setprecision(2);
  err << "\n\nProgram Statistics\n\n";
  const float fGC = LocusFraction(rs.lGC, locus.lSeqLen);
  err << "GC Content: " << fGC << "\n";
  err << "Input file format: ";
  switch (locus.iFormat) {
    case FORMAT_GENBANK: err << "GenBank\n"; break;
    case FORMAT_EMBL: err << "EMBL\n"; break;
    case FORMAT_FASTA: err << "Fasta\n"; break;
    case FORMAT_PLAIN: err << "Plain sequence\n"; break;
    default: err << "Error in determining sequence format\n"; break;
  }
  stat << locus.szName.View() << "," << locus.lSeqLen << ", " << std::setprecision(2) << fGC
       << ",";
  const int16_t nCds = locus.aiKnownCount[KIND_CDS];
  if (nCds > 0) {
    // 64 bits: a hundred annotated segments of up to 2147483647 bases each.
    int64_t lCoding = 0;
    // The second bound keeps the index inside the array when the count exceeds kKnownMax; the
    // count printed below is still nCds.
    for (int16_t i = 0; i < nCds && i < kKnownMax; ++i) {
      const KnownExon& k = locus.aKnown[KIND_CDS][i];
      // Both ends are included: 101 to 200 gives 100 bases, a density of 0.25 in a locus of 400.
      // Widening lStart's partner first makes the whole sum 64-bit.
      lCoding += int64_t{k.lEnd} - k.lStart + 1;
    }
    const float fDensity = LocusFraction(lCoding, locus.lSeqLen);
    err << "Coding Exons: " << nCds << "   Coding Exon Density: " << fDensity;
    stat << std::setprecision(3) << fDensity << ", ";
  }
  err << "\n";
}

void WriteAccuracyStats(RunState& rs, const LocusMatch& match) {
  AddMatchStats(rs.msOverall, match.ms);
  PrintMatchStats(match.ms, rs.out);
  SetFixed3(rs.out);
  rs.out << "Accuracy Statistics (based upon feature table)\n";
  WriteFigures(ComputeFigures(match.counts), rs.out, &rs.ofsStat);
  // Counts are summed instead of figures averaged, so the overall figures weigh each locus by its
  // counts.
  AddBaseCounts(rs.totals, match.counts);
}

void WriteEndOfRun(RunState& rs) {
  if (rs.opt.bVerbose && rs.iLoci > 1 && rs.locus.aiKnownCount[KIND_CDS] > 0) {
    PrintMatchStats(rs.msOverall, rs.out);
    SetFixed3(rs.out);
    rs.out << "Overall Accuracy Statistics for all sequences in list\n";
    // The null pointer keeps the overall figures out of the statistics file.
    WriteFigures(ComputeFigures(rs.totals), rs.out, nullptr);
  }
  rs.tEnd = std::time(nullptr);
  if (!rs.opt.bVerbose) return;
  const char* pchLoci = rs.iLoci == 1 ? " Locus examined\n" : " Loci examined\n";
  rs.err << rs.iLoci << pchLoci;
  rs.ofsStat << rs.iLoci << pchLoci;
  WriteRunTimes(rs.ofsStat, rs.tStart, rs.tEnd);
  WriteRunTimes(rs.err, rs.tStart, rs.tEnd);
}
