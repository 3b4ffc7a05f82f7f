// Unit tests of the run driver: option cluster and statistics rules, list
// lines, format detection, translation file names, statistics formatting.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iomanip>
#include <ios>
#include <streambuf>
#include <sstream>
#include <string>
#include <vector>

#include "driver/locus_loop.h"
#include "seqfile/input_format.h"
#include "driver/peltari.h"
#include "driver/run_stats.h"
#include "common/platform.h"
#include "driver/startup.h"
#include "tests/test_support.h"

namespace {

// Checks the run driver in process: small functions are called directly with tables of inputs and
// expected results, and whole runs go through RunPeltari with string streams in place of the
// standard ones. Table rows run under a SCOPED_TRACE, so a failure names its row; they are
// independent of one another except where a file or the fixture's state carries over. Flags serves
// the option tests by spelling the set options as letters in alphabetical order, so "-vsv" reads
// as "sv" whatever order or repetition the command line used.
std::string Flags(const RunOptions& o) {
  std::string s;
  if (o.bBrief) s += 'b';
  if (o.bFirstOnly) s += 'f';
  if (o.bInternalOnly) s += 'i';
  if (o.bList) s += 'l';
  if (o.bMeasure) s += 'm';
  if (o.bPipe) s += 'p';
  if (o.bReverse) s += 'r';
  if (o.bShowSeq) s += 's';
  if (o.bTerminalOnly) s += 't';
  if (o.bVerbose) s += 'v';
  return s;
}

TEST(ParseOptions, ClusterFlagsAndInputName) {
  struct Row {
    std::vector<std::string> vArgs;
    std::string strFlags;
    std::string strInput;
  };
  // Only a first argument that starts with '-' is a cluster, and the argument after it is the
  // input name, whatever it looks like. So "-v", "-s" gives option v and the name "-s", a lone
  // "-p" leaves the name empty, and in "x.fa", "-v" the option is ignored.
  const std::vector<Row> vRows = {
      {{"x.fa"}, "", "x.fa"},
      {{"-vsv", "x.fa"}, "sv", "x.fa"},
      {{"-tsrpmlifb", "x.fa", "y.fa"}, "bfilmprst", "x.fa"},
      {{"-v", "-s", "x.fa"}, "v", "-s"},  // a second '-' argument is the name
      {{"-", "x.fa"}, "", "x.fa"},
      {{"-p"}, "p", ""},
      {{"x.fa", "-v"}, "", "x.fa"},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.vArgs[0]);
    RunOptions opt;
    std::ostringstream err;
    EXPECT_EQ(ParseOptions(row.vArgs, opt, err), row.strInput);
    EXPECT_EQ(Flags(opt), row.strFlags);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(ParseOptions, UnknownLetterEndsTheRun) {
  for (std::string strCluster : {"-g", "-vx", "-V", "-v-"}) {
    SCOPED_TRACE(strCluster);
    RunOptions opt;
    std::ostringstream err;
    try {
      ParseOptions({strCluster, "x.fa"}, opt, err);
      ADD_FAILURE() << "no Fatal";
    } catch (const Fatal& f) {
      EXPECT_EQ(f.iStatus, 1);
    }
    // The offending letter is the last character of each cluster here, so back() yields the one
    // expected in the message; a new row must keep to that. The second '-' in "-v-" counts as a
    // letter, and 'V' differs from 'v'.
    EXPECT_EQ(err.str(), std::string("Unrecognized option, '") + strCluster.back() + "'\n");
  }
}

TEST(ApplyStatisticsRules, InOrder) {
  const std::string strOpposite = "Statistics cannot be calculated if opposite strand analyzed\n";
  const std::string strPartial = "Statistics are not calculated for partial analyses\n";
  struct Row {
    std::string strCluster;
    std::string strErr;
    bool bVerboseAfter;
  };
  // "-rfv" breaks both rules yet expects just one message: the strand rule comes first and clears
  // bVerbose, so the partial rule has nothing left to refuse. "-rf" without v stays silent.
  const std::vector<Row> vRows = {
      {"-rv", strOpposite, false}, {"-ftv", strPartial, false}, {"-rfv", strOpposite, false},
      {"-iv", strPartial, false},  {"-v", "", true},             {"-rf", "", false},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.strCluster);
    RunOptions opt;
    std::ostringstream err;
    ParseOptions({row.strCluster, "x"}, opt, err);
    ApplyStatisticsRules(opt, err);
    EXPECT_EQ(err.str(), row.strErr);
    EXPECT_EQ(opt.bVerbose != 0, row.bVerboseAfter);
  }
}

TEST(RunPeltari, UsageAndBadOptionThroughTheLibrary) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunPeltari({}, in, out, err, std::nullopt), 1);
  EXPECT_TRUE(out.str().starts_with("Usage: peltari [-bfgilmprstv] <filename | list_of_files> \n"
                                    "Options:\n"));
  EXPECT_TRUE(out.str().ends_with(".\n\n"));
  EXPECT_TRUE(err.str().starts_with("PELTARI Version 2.8\n\t"));
  EXPECT_TRUE(err.str().ends_with("\n\n"));

  std::ostringstream out2, err2;
  EXPECT_EQ(RunPeltari({"-g", "x"}, in, out2, err2, std::nullopt), 1);
  // A bad option leaves standard output empty; the usage text belongs to the call without
  // arguments.
  EXPECT_EQ(out2.str(), "");
  EXPECT_TRUE(err2.str().ends_with("\n\nUnrecognized option, 'g'\n"));
}

// Standard input whose every read fails, as a disk or device error does.
class FailingBuffer : public std::streambuf {
 protected:
  // An istream's own extraction functions catch this exception and set badbit, rethrowing it only
  // if the exception mask asks for it. The test below therefore shows that a run notices a failed
  // read instead of taking it for the end of the input.
  int_type underflow() override { throw std::ios_base::failure("disk gone"); }
};

TEST(RunPeltari, ReadErrorEndsTheRunWithItsMessage) {
  FailingBuffer buffer;
  std::istream in(&buffer);
  std::ostringstream out, err;
  EXPECT_EQ(RunPeltari({"-p"}, in, out, err,
                       testsupport::SourcePath("tests/data/e2e/flat").string()),
            1);
  EXPECT_EQ(out.str(), "");
  // what() is taken from a fresh exception because a standard library may add its own text to the
  // message, so a literal "disk gone" might not match.
  EXPECT_TRUE(err.str().ends_with(std::string("\n\nRead error: ") +
                                  std::ios_base::failure("disk gone").what() + "\n"))
      << err.str();
}

TEST(DetectFormat, FirstLineDecides) {
  struct Row {
    std::string strLine;
    int16_t iFormat;
  };
  // The order is '>' at the start, then LOCUS anywhere, then ID anywhere, with Fasta as the
  // fallback, also for an empty line. So "xxLOCUSxxID" is GenBank and "acgtIDacgt" is EMBL, and
  // the match is case-sensitive. FORMAT_PLAIN is not among the results expected here.
  const std::vector<Row> vRows = {
      {"LOCUS       HUMGLOBIN  1000 bp", FORMAT_GENBANK},
      {"ID   HSHBB      standard; DNA", FORMAT_EMBL},
      {">seqID with an ID and a LOCUS", FORMAT_FASTA},  // '>' first wins
      {"acgtIDacgt", FORMAT_EMBL},
      {"xxLOCUSxxID", FORMAT_GENBANK},
      {"acgtacgt", FORMAT_FASTA},
      {"locus lower case", FORMAT_FASTA},
      {"", FORMAT_FASTA},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.strLine);
    EXPECT_EQ(DetectFormat(row.strLine), row.iFormat);
  }
}

TEST(ListEntryName, CommentsEmptyLinesAndTokens) {
  struct Row {
    std::string strLine;
    std::optional<std::string> name;
  };
  // nullopt means a line without an entry, while an empty string is an entry with an empty name:
  // "" gives the first and three blanks give the second. The ';' test looks at the first character
  // alone, before blanks are skipped.
  const std::vector<Row> vRows = {
      {"; a comment", std::nullopt},
      {"", std::nullopt},
      {"a.gb", "a.gb"},
      {"  \tb.gb  rest of line", "b.gb"},
      {"  ;c.gb", ";c.gb"},  // not a comment: the token is the name
      {"   ", ""},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.strLine);
    EXPECT_EQ(ListEntryName(row.strLine), row.name);
  }
}

TEST(TranslationFileName, CutAtDotThenBlankThenEight) {
  struct Row {
    std::string strName;
    std::string strFile;
  };
  // "HUMGLOBIN.1" loses its suffix and then its ninth character, giving HUMGLOBI. In "ab/../x" the
  // cut at the first dot leaves "ab/", and the slash then becomes '_'. An empty name still yields
  // ".vum".
  const std::vector<Row> vRows = {
      {"HUMGLOBIN.1", "HUMGLOBI.vum"}, {"AB CD.EF", "AB.vum"}, {"SHORT", "SHORT.vum"},
      {"EIGHTCHR", "EIGHTCHR.vum"},    {"NINECHARS", "NINECHAR.vum"}, {"a.b c", "a.vum"},
      {"", ".vum"},
      // Separators from the input never choose another directory.
      {"ab/../x", "ab_.vum"}, {"/etc/pass", "_etc_pas.vum"}, {"a\\b", "a_b.vum"},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.strName);
    EXPECT_EQ(TranslationFileName(row.strName), row.strFile);
  }
}

// A run state writing into string streams, with the statistics file in a
// temporary directory.
struct StatsFixture : ::testing::Test {
  std::istringstream in;
  std::ostringstream out, err;
  testsupport::TempDir dir;
  // Built on the three streams above, so it has to be declared after them. Coming after dir also
  // means that its open statistics stream is destroyed before the directory object.
  RunState rs{in, out, err};
  void SetUp() override {
    rs.opt.bVerbose = 1;
    rs.ofsStat.open(dir.Path() / "vumastat.csv");
  }
  std::string Stat() {
    // Without the flush the row could still sit in the stream's buffer and the file would read
    // short. The stream stays open, so a test can write more rows afterwards.
    rs.ofsStat.flush();
    return testsupport::ReadFile(dir.Path() / "vumastat.csv");
  }
  void AddCds(int32_t lStart, int32_t lEnd) {
    // The count is also the index of the next free slot, so the segment is stored before the count
    // goes up. Both ends are inclusive: 1..1000 stands for 1000 bases.
    int16_t& n = rs.locus.aiKnownCount[KIND_CDS];
    rs.locus.aKnown[KIND_CDS][n].lStart = lStart;
    rs.locus.aKnown[KIND_CDS][n].lEnd = lEnd;
    ++n;
  }
};

TEST_F(StatsFixture, LocusStatisticsFormats) {
  rs.locus.szName.Assign("HUMTEST");
  rs.locus.lSeqLen = 10000;
  rs.locus.iFormat = FORMAT_GENBANK;
  rs.lGC = 4123;
  AddCds(1, 1000);
  AddCds(2001, 2234);
  WriteLocusStats(rs);
  // The GC content, 4123 / 10000, shows as 0.41 in both places, but the density, (1000 + 234) /
  // 10000 = 0.1234, has two digits on the error stream and three in the file.
  EXPECT_EQ(err.str(),
            "\n\nProgram Statistics\n\n"
            "GC Content: 0.41\n"
            "Input file format: GenBank\n"
            "Coding Exons: 2   Coding Exon Density: 0.12\n");
  // The row ends in ", " and no line end because the accuracy figures, in the form WriteFigures
  // gives them ("1, 1, 1" and a line end), complete it later.
  EXPECT_EQ(Stat(), "HUMTEST,10000, 0.41,0.123, ");
}

TEST_F(StatsFixture, EmptyLocusWritesZeroNotNan) {
  rs.locus.szName.Assign("EMPTY");
  rs.locus.iFormat = FORMAT_FASTA;
  AddCds(1, 10);
  WriteLocusStats(rs);
  // The length is 0, so both fractions have a zero denominator even though a CDS of ten bases is
  // present; they print as a plain 0.
  EXPECT_EQ(err.str(),
            "\n\nProgram Statistics\n\n"
            "GC Content: 0\n"
            "Input file format: Fasta\n"
            "Coding Exons: 1   Coding Exon Density: 0\n");
  EXPECT_EQ(Stat(), "EMPTY,0, 0,0, ");
}

TEST_F(StatsFixture, FormatNamesAndNoCdsRow) {
  const std::vector<std::pair<int16_t, std::string>> vRows = {
      {FORMAT_EMBL, "EMBL\n"},
      {FORMAT_PLAIN, "Plain sequence\n"},
      {7, "Error in determining sequence format\n"}};
  for (const auto& [iFormat, strText] : vRows) {
    SCOPED_TRACE(strText);
    // err is emptied for each round, but the statistics file keeps growing, which is why the last
    // check sees three rows run together. Without a CDS a row stops after the comma, ",4, 0.5,",
    // and the error text has an empty line where the exon line would be.
    err.str("");
    rs.locus.iFormat = iFormat;
    rs.locus.lSeqLen = 4;
    rs.lGC = 2;
    WriteLocusStats(rs);
    EXPECT_EQ(err.str(), "\n\nProgram Statistics\n\nGC Content: 0.5\nInput file format: " +
                             strText + "\n");
  }
  EXPECT_EQ(Stat(), ",4, 0.5,,4, 0.5,,4, 0.5,");
}

TEST(RunTimes, ElapsedSecondsFollowTheStreamPrecision) {
  const std::time_t tStart = 1000000;
  const std::time_t tEnd = tStart + 137;
  std::ostringstream osErr, osStat;
  // In the default notation a number turns to exponent form once its exponent reaches the
  // precision: 137 has exponent 2, so precision 2 gives 1.4e+02 and precision 3 gives 137.
  osErr << std::setprecision(2);
  osStat << std::setprecision(3);
  WriteRunTimes(osErr, tStart, tEnd);
  WriteRunTimes(osStat, tStart, tEnd);
  // Built with ctime as well, so the expectation holds in whatever time zone the test runs. The
  // result already ends in a line feed, one of the 25 characters counted below.
  const std::string strTime = std::string("End of Program Run: ") + std::ctime(&tEnd);
  EXPECT_EQ(osErr.str(), strTime + "Elapsed time for program run: 1.4e+02 seconds\n");
  EXPECT_EQ(osStat.str(), strTime + "Elapsed time for program run: 137 seconds\n");
  EXPECT_EQ(strTime.size(), std::string("End of Program Run: ").size() + 25);
}

TEST(AccuracyFigures, DefinedUndefinedAndFixedFormat) {
  struct Row {
    BaseCounts counts;
    std::string strOut;
    std::string strStat;
  };
  // The counts are true positives, false positives, false negatives and true negatives. For {6,
  // 10, 5, 79} sensitivity is 6 / (6 + 5) = 0.545, the predictive value 6 / (6 + 10) = 0.375, and
  // the numerator of the correlation 6 * 79 - 10 * 5 = 424. For {0, 0, 33, 42} the last two have a
  // zero denominator, hence "undefined".
  const std::vector<Row> vRows = {
      {{33, 0, 0, 42},
       "Sensitivity              : 1.000\nPositive Predictive Value: 1.000\n"
       "Correl. Coefficient      : 1.000\n",
       "1, 1, 1\n"},
      {{0, 0, 33, 42},
       "Sensitivity              : 0.000\nPositive Predictive Value: undefined\n"
       "Correl. Coefficient      : undefined\n",
       "0, undefined, undefined\n"},
      {{6, 10, 5, 79},
       "Sensitivity              : 0.545\nPositive Predictive Value: 0.375\n"
       "Correl. Coefficient      : 0.370\n",  // 424 / sqrt(84 * 89 * 11 * 16)
       "0.545, 0.375, 0.37\n"},
      {{1, 50, 50, 0},
       "Sensitivity              : 0.020\nPositive Predictive Value: 0.020\n"
       "Correl. Coefficient      : -0.980\n",
       "0.0196, 0.0196, -0.98\n"},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.strStat);
    std::ostringstream out, stat;
    out << std::fixed << std::setprecision(3) << std::showpoint;
    // Without fixed notation three significant digits are kept and trailing zeros dropped: 1 / 51
    // is 0.0196 here but 0.020 in the report.
    stat << std::setprecision(3);
    WriteFigures(ComputeFigures(row.counts), out, &stat);
    EXPECT_EQ(out.str(), row.strOut);
    EXPECT_EQ(stat.str(), row.strStat);
  }
}

TEST(LocusFraction, ZeroDenominatorGivesZero) {
  EXPECT_EQ(LocusFraction(5, 0), 0.0f);
  EXPECT_FLOAT_EQ(LocusFraction(4123, 10000), 0.4123f);
}

// ---- Output files ----

TEST(OutputFile, TruncatesAppendsAndRefusesALink) {
  testsupport::TempDir dir;
  testsupport::TempDir other;
  const std::filesystem::path victim = other.Write("victim", "keep me\n");
  std::filesystem::create_symlink(victim, dir.Path() / "link.vum");
  const std::filesystem::path file = dir.Write("file.vum", "old text\n");
  struct Row {
    std::string strName;
    std::ios::openmode mode;
    bool bOpens;
    std::string strAfter;
  };
  // Rows build on one another: the first replaces "old text", the second appends to what the first
  // wrote. An empty name leaves the directory's own path, which cannot be opened as a file.
  const std::vector<Row> vRows = {
      {"file.vum", std::ios::out | std::ios::trunc, true, "new\n"},
      {"file.vum", std::ios::out | std::ios::app, true, "new\nnew\n"},
      {"fresh.vum", std::ios::out | std::ios::app, true, "new\n"},
      {"link.vum", std::ios::out | std::ios::trunc, false, ""},
      {"link.vum", std::ios::out | std::ios::app, false, ""},
      {"", std::ios::out | std::ios::trunc, false, ""},
  };
  for (const Row& row : vRows) {
    SCOPED_TRACE(row.strName);
    OutputFile ofs;
    ofs.open((dir.Path() / row.strName).string(), row.mode);
    EXPECT_EQ(ofs.is_open(), row.bOpens);
    EXPECT_EQ(ofs.fail(), !row.bOpens);
    if (!row.bOpens) continue;
    ofs << "new\n";
    ofs.close();
    EXPECT_TRUE(ofs.good());
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / row.strName), row.strAfter);
  }
  // The link must be neither followed nor replaced, so both its target and the link itself are
  // checked after the loop.
  EXPECT_EQ(testsupport::ReadFile(victim), "keep me\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.vum"));
}

TEST(OutputFile, FailedWritesAndUnopenedFilesShowInTheState) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  OutputFile ofs;
  ofs << "nowhere";  // never opened: the write fails, as with an ofstream
  EXPECT_TRUE(ofs.bad());
  // A successful open has to clear the error state left by the write above, or good() would be
  // false.
  ofs.open("/dev/full");
  ASSERT_TRUE(ofs.is_open());
  EXPECT_TRUE(ofs.good());
  ofs << "small";
  EXPECT_TRUE(ofs.good());  // still buffered
  ofs.flush();
  EXPECT_TRUE(ofs.bad());
  // While the error state stays set, the next check would pass without testing anything, so it is
  // cleared between steps.
  ofs.clear();
  ofs << std::string(100000, 'x');  // past the buffer: fails at once
  EXPECT_TRUE(ofs.bad());
  ofs.clear();
  ofs << "tail";
  ofs.close();  // the final write of a close fails
  EXPECT_TRUE(ofs.fail());
  EXPECT_FALSE(ofs.is_open());
  ofs.clear();
  ofs.close();  // closing what is not open fails, as with an ofstream
  EXPECT_TRUE(ofs.fail());
}

// Runs the library in a fresh directory with every file it writes limited
// to cbRoom bytes: a full disk behind a real file (the output names may not
// be links).
struct NoRoomRun {
  NoRoomRun(const std::vector<std::string>& vArgs, rlim_t cbRoom) {
    testsupport::TempDir dir;
    rlimit rlOld{};
    getrlimit(RLIMIT_FSIZE, &rlOld);
    rlimit rlZero = rlOld;
    // Only the soft limit drops; the hard one stays, so an unprivileged process can raise the
    // limit again.
    rlZero.rlim_cur = cbRoom;
    // Going past the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
    // the write fail with an error instead, so it is set before the limit and restored after it.
    auto pfnOld = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &rlZero);
    std::istringstream in;
    iStatus = RunPeltari(vArgs, in, out, err,
                         testsupport::SourcePath("tests/data/e2e/flat").string(), dir.Path());
    // The limit covers the whole process, so it is lifted before the caller's checks and output.
    // The results are held in string streams, which it does not touch.
    setrlimit(RLIMIT_FSIZE, &rlOld);
    std::signal(SIGXFSZ, pfnOld);
  }
  int iStatus = -1;
  std::ostringstream out, err;
};

TEST(RunPeltari, OutputFilesOnAFullDisk) {
  const std::string strGb = testsupport::SourcePath("tests/data/e2e/seqA.gb").string();
  {
    SCOPED_TRACE("translation file");
    // With no room at all, seqA.vum can be created but takes no byte. The report is still expected
    // to its last line, so the failure shows in the status and the message.
    NoRoomRun r({strGb}, 0);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_TRUE(r.out.str().ends_with("/translation=\"MHHHHHHHHHH\"\n")) << r.out.str();
    EXPECT_TRUE(r.err.str().ends_with("\n\nCould not write seqA.vum\n")) << r.err.str();
  }
  {
    // The limit holds for each file separately. The listing's 97 bytes fit into 100 and the
    // statistics file's 130 do not; a longer listing would need a higher limit, still under 130.
    SCOPED_TRACE("statistics file");
    // Room for the listing (97 bytes) and the locus line (28), not for the
    // end-of-run lines (130 in all).
    NoRoomRun r({"-v", strGb}, 100);
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_TRUE(r.out.str().ends_with("Correl. Coefficient      : 1.000\n")) << r.out.str();
    EXPECT_TRUE(r.err.str().ends_with(" seconds\n\nCould not write vumastat.csv\n"))
        << r.err.str();
  }
}

}  // namespace
