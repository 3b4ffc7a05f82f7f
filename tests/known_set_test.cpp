// Annotated coding exons at the far end of the position range: the known
// set measures them (-v -m writes their measures), the program statistics
// add up their lengths and the base-level comparison clips them. Nothing of
// this may wrap; a sanitizer build stops on a wrap.
//
// Whole runs on the 75-base entry seqA (c{10} atg (cac){10} gt c{30}, no stop
// codon, no AG) with its CDS line replaced, and the flat parameters with
// replacement values that tell the measures apart: internal entries 3 to 11
// are -0.3, 0.14, 0.15, 0.16, 0.17, 0.18, 0.19, 0.21, 0.22, terminal entry 3
// is -0.4. A base outside 1 ... 75 is absent: a signal over it scores -1, a
// composition window of absent bases has hexamer -1 (a share of 0.5 against
// another such window) and run-length and Fourier 0, no stop codon lies
// there, and the upstream start-codon check beyond the site index finds none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::SourcePath;
using testsupport::TempDir;

std::string Replace(std::string str, const std::string& strOld, const std::string& strNew) {
  const std::size_t i = str.find(strOld);
  EXPECT_NE(i, std::string::npos) << strOld;
  if (i != std::string::npos) str.replace(i, strOld.size(), strNew);
  return str;
}

// The flat parameter pair with the distinct replacement values, in dir.
void WriteParameters(const fs::path& dir) {
  const fs::path flat = SourcePath("tests/data/e2e/flat");
  std::string str = ReadFile(flat / "peltari.cfg");
  str = Replace(str, "0.4 0.5 0.5 -2.0 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.0 30000",
                "0.4 0.5 0.5 -0.3 0.14 0.15 0.16 0.17 0.18 0.19 0.21 0.22 0.0 30000");
  str = Replace(str, "[fTThr]\n4\n0.4 0.5 0.0 -2.0", "[fTThr]\n4\n0.4 0.5 0.0 -0.4");
  std::ofstream(dir / "peltari.cfg", std::ios::binary) << str;
  fs::copy_file(flat / "DwCNC.hex", dir / "DwCNC.hex");
}

// The measures lines of the known set: upper-case classes.
std::vector<std::string> KnownLines(const std::string& strStat) {
  std::vector<std::string> v;
  std::istringstream in(strStat);
  for (std::string str; std::getline(in, str);)
    if (str.rfind("seqA, F,", 0) == 0 || str.rfind("seqA, I,", 0) == 0 ||
        str.rfind("seqA, T,", 0) == 0)
      v.push_back(str);
  return v;
}

// The report from the match table on.
std::string Accuracy(const std::string& strOut) {
  const std::size_t i = strOut.find("               Matches to Known");
  return i == std::string::npos ? "" : strOut.substr(i);
}

std::string AccuracyLines(int iNoMatch, const char* pchSn, const char* pchPpv,
                          const char* pchCc) {
  return std::string("               Matches to Known Coding Segments\n") +
         "                    First  Internal  Terminal\n" +
         "Complete Matches:    0/1    0/-1         0/1\n" +
         "Partial Matches :    0       0          0\n" +
         "No Match        :   " + std::to_string(iNoMatch) + "\n\n" +
         "Accuracy Statistics (based upon feature table)\n" +
         "Sensitivity              : " + pchSn + "\n" +
         "Positive Predictive Value: " + pchPpv + "\n" +
         "Correl. Coefficient      : " + pchCc + "\n";
}

struct Case {
  std::string strLocation;
  std::string strCoding;  // the "Coding Exons" line of the program statistics
  std::vector<std::string> vstrKnown;
  std::string strAccuracy;  // empty: not checked (two known exons)
};

TEST(KnownSetLargePositions, MeasuresStatisticsAndMatchesDoNotWrap) {
  const std::vector<Case> vCases = {
      // Reversed: the window sizes are far below zero, so the body takes the
      // replacement values; both start windows lie past the text.
      {"2147483647..1",
       "Coding Exons: 1   Coding Exon Density: -2.9e+07",
       {"seqA, F, F, 21, 2147483647, 1, 0, -2, 0.5, -1, 1, -0.3, 0.14, 0.15, 0.5, 0, 0, 1, "
        "0.5, 0.5, 0, 0, 0.945378, 1, "},
       AccuracyLines(1, "0.440", "1.000", "undefined")},
      // Start phase -2 after a one-base segment: the downstream stop is
      // looked for from 2147483648, past the text, and none is found.
      {"join(1..1,3..2147483647)",
       "Coding Exons: 2   Coding Exon Density: 2.9e+07",
       {"seqA, F, F, 21, 1, 1, 0, -2, 0.5, 1, 1, -0.3, 0.14, 0.15, 0.16, 0.17, 0.18, 1, 0.5, "
        "0.5, 0.719626, 1, 0.945378, 1, ",
        "seqA, T, F, 21, 3, 2147483647, -2, 0, 0.5, 1, 0, 0, 0.00165017, 0.00165017, 0.16, "
        "0.17, 0.18, 0.19, 0.21, 0.22, 0, 1, 1, 0, "},
       ""},
      // Fits without widening; the body's 606 blocks hold two in the text.
      {"1..2147483647",
       "Coding Exons: 1   Coding Exon Density: 2.9e+07",
       {"seqA, F, F, 21, 1, 2147483647, 0, 1, 0.5, 1, -1, 0, 0.00165017, 0.00165017, 0.16, "
        "0.17, 0.18, 0.19, 0.21, 0.22, 0, 1, 1, 1, "},
       AccuracyLines(1, "0.440", "1.000", "undefined")},
      // A one-base exon at the last position, start phase -1: its first
      // complete codon begins at index 2147483647.
      {"join(1..2,2147483647..2147483647)",
       "Coding Exons: 2   Coding Exon Density: 0.04",
       {"seqA, F, F, 21, 1, 2, 0, -1, 0.5, 1, 1, -0.3, 0.14, 0.15, 0.16, 0.17, 0.18, 1, 0.5, "
        "0.5, 0.722741, 1, 0.94958, 1, ",
        "seqA, T, F, 21, 2147483647, 2147483647, -1, 0, 0.5, -1, 0, -0.4, 0.14, 0.15, 0.5, 0, "
        "0, 0.19, 0.21, 0.22, 0.757752, 0, 1, 0, "},
       ""},
      {"complement(2147483647..1)",
       "Coding Exons: 1   Coding Exon Density: -2.9e+07",
       {"seqA, F, F, 21, 2147483647, 1, -1, -1, 0.5, -1, 1, -0.3, 0.14, 0.15, 0.5, 0, 0, 1, "
        "0.5, 0.5, 0, 0, 0.94958, 1, "},
       AccuracyLines(1, "0.440", "1.000", "undefined")},
      // 2 x 2147483647 coding bases over 75.
      {"join(1..2147483647,1..2147483647)",
       "Coding Exons: 2   Coding Exon Density: 5.7e+07",
       {"seqA, F, F, 21, 1, 2147483647, 0, 1, 0.5, 1, -1, 0, 0.00165017, 0.00165017, 0.16, "
        "0.17, 0.18, 0.19, 0.21, 0.22, 0, 1, 1, 1, ",
        "seqA, T, F, 21, 1, 2147483647, 1, 2, 0.5, 1, 0, 0, 0.00165017, 0.00165017, 0.16, "
        "0.17, 0.18, 0.19, 0.21, 0.22, 0, 1, 1, 0, "},
       ""},
  };
  TempDir params;
  WriteParameters(params.Path());
  const std::string strEntry = ReadFile(SourcePath("tests/data/e2e/seqA.gb"));
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.strLocation);
    TempDir dir;
    dir.Write("seq.gb", Replace(strEntry, "     CDS             11..43\n",
                                "     CDS             " + c.strLocation + "\n"));
    const RunResult r =
        testsupport::RunPeltari(dir.Path(), {"-vm", "seq.gb"}, params.Path().string());
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_NE(r.strErr.find("\nGC Content: 0.83\nInput file format: GenBank\n" + c.strCoding +
                            "\n1 Locus examined\n"),
              std::string::npos)
        << r.strErr;
    const std::string strStat = ReadFile(dir.Path() / "vumastat.csv");
    EXPECT_EQ(KnownLines(strStat), c.vstrKnown);
    // The one prediction, <11..43, keeps its measures whatever the annotation.
    EXPECT_NE(strStat.find(", 11, 43, 0, 0, 0.5, 1, 1, 0, 0.14, 0.15, 0.16, 0.17, 0.18, 0.19, "
                           "0.21, 0.22, 0.819315, 1, 1, 1, \n"),
              std::string::npos)
        << strStat;
    if (!c.strAccuracy.empty()) {
      EXPECT_EQ(Accuracy(r.strOut), c.strAccuracy);
    }
  }
}

}  // namespace
