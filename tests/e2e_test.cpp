// End-to-end runs of the peltari executable on tiny fixtures: whole standard
// output, standard error, exit status and the files a run leaves behind.
//
// The fixture parameter sets in tests/data/e2e make the predictions
// derivable by hand: every matrix weight is 0 (every site scores 1.0) and
// every discriminant weight is 0 with lo -1, hi 1 (every candidate scores
// 0.5). "flat" keeps candidates above 0.4, "none" only above 1.0 (none).
// seqA is c{10} atg (cac){10} gt c{30}: its only start codon (index 10) and
// only donor (index 43) give the one first exon <11..43, MHHHHHHHHHH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::kBanner;
using testsupport::kEndLines;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::SourcePath;
using testsupport::TempDir;

// Describes each run as data: a Case holds the command line, the files to place first and the
// expected output, status and files. RunCase sets up a fresh directory, has RunCaseProgram start
// the executable directly or through a shell, then compares the results after masking the times.
// Expected texts are exact, trailing blanks included, and many are put together from shared
// blocks, so a change of layout is mostly made in one block. An output or status left out of a
// Case is still compared, with its empty or zero default.
const std::string kUsage =
    "Usage: peltari [-bfgilmprstv] <filename | list_of_files> \n"
    "Options:\n"
    "   -b   Be brief. Do not include sequence information\n"
    "   -f   Identify first coding exons only\n"
    "   -i   Identify internal coding exons only\n"
    "   -l   Next argument is the name of a file containing a list of files\n"
    "   -m   Measure. Include measures for each Vuma in VUMASTAT.CSV\n"
    "   -p   Pipe input\n"
    "   -r   Analyze reverse complement. (Accuracy statistics not available)\n"
    "   -s   Show input sequence in output\n"
    "   -t   Identify terminal coding exons only\n"
    "   -v   Verbose mode\n"
    "PELTARI predicts protein-coding exons in genomic DNA.\n"
    "Parameters: peltari.cfg and DwCNC.hex, in the directory named by VUMADIR.\n"
    "Report on standard output; translations in <locus>.vum.\n"
    "Verbose statistics in vumastat.csv in the current directory.\n"
    "See README.md and doc/peltari.1 for the file layouts.\n"
    "Please report problems through the PELTARI project's issue tracker.\n"
    "\n";

// The header for FASTA input, where the accession field stays blank. GenBank input for the same
// sequence gives different lines, as in kSeqAVerboseOut.
const std::string kSeqAHeader =
    "LOCUS       seqA           75 bp \n"
    "DEFINITION  Flat test\n"
    "ACCESSION   \n";

// Positions count from 1, so the start codon at index 10 is at 11, and 43 is the last base before
// the donor at index 43. That makes 33 bases, or 11 codons: M and ten H.
const std::string kSeqAExon =
    "     exon            <11..43\n"
    "                     /note=\"PELTARI-predicted first coding exon\"\n"
    "                     /note=\"Confidence:marginal. Phase: 00\"\n"
    "                     /translation=\"MHHHHHHHHHH\"\n";

// Kept apart because the line appears only when there is something to list: a FASTA run without
// predictions ends after its header.
const std::string kFeatures = "FEATURES             LOCATION/QUALIFIERS\n";

// Strings at namespace scope are initialised in the order they stand in, so the blocks must come
// before the constants built from them.
const std::string kSeqAFlatOut = kSeqAHeader + kFeatures + kSeqAExon;

// What one locus adds to its .vum file. The first listing of a run has no "> LOCUS" line; that
// line comes before a repeat, as the list cases show.
const std::string kSeqAListing =
    "> VUMA 11..43\n"
    "atgcaccaccaccaccaccaccaccaccaccac\n"
    "> VUMA 11..43 Amino Acid Translation\n"
    "MHHHHHHHHHH\n";

// The locus name keeps its ".2" here, while its translation file is seqB.vum, cut at the dot.
const std::string kSeqBHeader =
    "LOCUS       seqB.2         40 bp \n"
    "DEFINITION  Second test\n"
    "ACCESSION   \n";

// The counts add up to the 75 bases: 11 a, 60 c, 2 g and 2 t. A line holds up to 60 bases in
// groups of ten and starts with the position of its first base, so the second has 15 and starts at
// 61.
const std::string kSeqASequence =
    "BASE COUNT       11 a     60 c     2 g     2 t     \n"
    "ORIGIN\n"
    "        1 cccccccccc atgcaccacc accaccacca ccaccaccac cacgtccccc cccccccccc\n"
    "       61 cccccccccc ccccc\n"
    "//\n";

// Designated initialisers have to follow the order of these fields, so moving one means reordering
// the cases that set it.
struct Case {
  std::string strName;
  std::vector<std::string> vArgs;
  std::string strParams;                        // "flat", "none" or "" (unset)
  std::vector<std::string> vFixtures;           // copied from tests/data/e2e
  // Extra files written first; "<dir>" makes a directory, "<full>" a link to
  // /dev/full, where every write fails as on a full disk.
  std::map<std::string, std::string> mapWrite;
  std::string strOut;
  std::string strErr;
  int iStatus = 0;
  std::map<std::string, std::string> mapFiles;  // files expected afterwards
  std::vector<std::string> vAbsent;             // files that must not exist
  // Not owned; the text must outlive the case. Null unless the case supplies input, and bShellPipe
  // needs it set because RunCaseProgram then dereferences it.
  const std::string* pstrStdin = nullptr;
  bool bShellPipe = false;  // feed stdin through a real pipe
  // RunCase still makes its strOut comparison, so a case that sets this leaves strOut empty.
  std::string strStdoutTo;  // standard output goes there, uncompared
  // Has no effect together with bShellPipe, which RunCaseProgram tests first.
  std::string strShellRedirect;  // standard input from a shell redirection
};

std::string Fixture(const std::string& strName) {
  return ReadFile(SourcePath("tests/data/e2e/" + strName));
}

// An empty result stands for no directory; RunThroughShell then leaves VUMADIR out of the command.
std::string ParamDir(const std::string& strParams) {
  return strParams.empty() ? "" : SourcePath("tests/data/e2e/" + strParams).string();
}

// Runs the program from a shell, its standard input from strPipeFrom (a
// command and "| ") or strRedirect (such as "<&-"), for inputs that cannot
// be rewound or cannot be read at all.
RunResult RunThroughShell(const fs::path& dir, const std::vector<std::string>& vArgs,
                          const std::string& strDataDir, const std::string& strPipeFrom,
                          const std::string& strRedirect) {
  // The captured output goes to a directory of its own, so it adds no files to the one the program
  // runs in.
  TempDir tmpIo;
  // Paths and arguments are put between single quotes, so none of them may contain one. The cd
  // comes first so that a relative redirection such as "< ." refers to dir, and && stops the run
  // if it fails.
  std::string strCmd = "cd '" + dir.string() + "' && " + strPipeFrom;
  // Placed after the pipe command, so the setting goes to the program and not to cat.
  if (!strDataDir.empty()) strCmd += "VUMADIR='" + strDataDir + "' ";
  strCmd += "'" + std::string(PELTARI_BINARY) + "'";
  for (const std::string& s : vArgs) strCmd += " '" + s + "'";
  strCmd += " " + strRedirect + " >'" + (tmpIo.Path() / "out").string() + "' 2>'" +
            (tmpIo.Path() / "err").string() + "'";
  int iRaw = std::system(strCmd.c_str());
  RunResult r;
  // A shell reports the status of a pipeline's last command, so this is the program's status and
  // not cat's. -1 marks a command that did not exit normally and matches no status expected here.
  r.iStatus = WIFEXITED(iRaw) ? WEXITSTATUS(iRaw) : -1;
  r.strOut = ReadFile(tmpIo.Path() / "out");
  r.strErr = ReadFile(tmpIo.Path() / "err");
  return r;
}

RunResult RunCaseProgram(const Case& c, const fs::path& dir) {
  if (c.bShellPipe) {
    TempDir tmpIn;
    // cat reads this file while the command runs, so tmpIn stays in scope until RunThroughShell,
    // which waits for the command, has returned.
    const fs::path inPath = tmpIn.Write("stdin", *c.pstrStdin);
    return RunThroughShell(dir, c.vArgs, ParamDir(c.strParams), "cat '" + inPath.string() + "' | ",
                           "");
  }
  if (!c.strShellRedirect.empty())
    return RunThroughShell(dir, c.vArgs, ParamDir(c.strParams), "", c.strShellRedirect);
  // The ordinary route, without a shell. strStdoutTo counts here alone; the shell route redirects
  // standard output to its own capture file.
  return testsupport::RunPeltari(dir, c.vArgs, ParamDir(c.strParams), c.pstrStdin,
                                 c.strStdoutTo);
}

void RunCase(const Case& c) {
  SCOPED_TRACE(c.strName);
  TempDir dir;
  for (const std::string& f : c.vFixtures) dir.Write(f, Fixture(f));
  for (const auto& [name, text] : c.mapWrite) {
    // Both markers are compared with the whole text, so a plain file cannot have just "<dir>" or
    // "<full>" as its content.
    if (text == "<dir>")
      fs::create_directory(dir.Path() / name);
    else if (text == "<full>")
      fs::create_symlink("/dev/full", dir.Path() / name);
    else
      dir.Write(name, text);
  }
  RunResult r = RunCaseProgram(c, dir.Path());
  EXPECT_EQ(r.iStatus, c.iStatus);
  EXPECT_EQ(r.strOut, c.strOut);
  // Times change from run to run, so they are masked before the comparison; expected texts use
  // kEndLines in their place.
  EXPECT_EQ(MaskTimes(r.strErr), c.strErr);
  // Files named in neither mapFiles nor vAbsent are not looked at, so a case has to list what
  // matters to it.
  for (const auto& [name, text] : c.mapFiles) {
    SCOPED_TRACE(name);
    // A failed ASSERT returns from RunCase, which must be void for that. The rest of this case's
    // files are skipped, while the calling loop goes on with the next case.
    ASSERT_TRUE(fs::exists(dir.Path() / name));
    EXPECT_EQ(MaskTimes(ReadFile(dir.Path() / name)), text);
  }
  for (const std::string& name : c.vAbsent)
    EXPECT_FALSE(fs::exists(dir.Path() / name)) << name;
}

TEST(E2eStartUp, UsageOptionsAndMissingFiles) {
  // Except in the first and last cases a valid parameter set is given, so that a configuration
  // error cannot come before the one under test. In "-vg" the v is accepted before g fails, yet
  // vumastat.csv must not exist. On Linux a directory can be opened for reading and fails only
  // when read, so "sub" checks more than a name that does not exist. The messages differ in how
  // they end and are compared as they are.
  std::vector<Case> vCases = {
      {.strName = "no argument", .strOut = kUsage, .strErr = kBanner, .iStatus = 1},
      {.strName = "bad option letter g",
       .vArgs = {"-vg", "seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .strErr = kBanner + "Unrecognized option, 'g'\n",
       .iStatus = 1,
       .vAbsent = {"seqA.vum", "vumastat.csv"}},
      {.strName = "missing input file",
       .vArgs = {"nofile.fa"},
       .strParams = "none",
       .strErr = kBanner + "\nCould not open nofile.fa\n",
       .iStatus = 1},
      {.strName = "input names a directory",
       .vArgs = {"sub"},
       .strParams = "none",
       .mapWrite = {{"sub", "<dir>"}},
       .strErr = kBanner + "\nCould not open sub\n",
       .iStatus = 1},
      {.strName = "missing list file",
       .vArgs = {"-l", "nolist"},
       .strParams = "none",
       .strErr = kBanner + "\nCould not open nolist",
       .iStatus = 1},
      {.strName = "statistics file cannot be created",
       .vArgs = {"-v", "seqA.fa"},
       .strParams = "none",
       .vFixtures = {"seqA.fa"},
       .mapWrite = {{"vumastat.csv", "<dir>"}},
       .strErr = kBanner + "\nCould not open VumaStat.csv ",
       .iStatus = 1,
       .vAbsent = {"seqA.vum"}},
      {.strName = "missing configuration in the current directory",
       .vArgs = {"seqA.fa"},
       .vFixtures = {"seqA.fa"},
       .strErr = kBanner + "\nCould not open peltari.cfg\n",
       .iStatus = 1,
       .vAbsent = {"seqA.vum"}},
  };
  for (const Case& c : vCases) RunCase(c);
}

TEST(E2eStartUp, ParameterFilesThatCannotBeOpened) {
  // A parameter file that is missing, or a directory of that name.
  struct Row {
    const char* pchName;
    bool bDirectory;  // else the data directory is empty
    const char* pchMessage;
  };
  // In the first row the data directory is empty and peltari.cfg is the file reported, so it is
  // needed before DwCNC.hex. The two files have different messages, one of them with a leading
  // line end.
  const Row aRows[] = {
      {"peltari.cfg", false, "\nCould not open "},
      {"peltari.cfg", true, "\nCould not open "},
      {"DwCNC.hex", true, "Unable to open "},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pchName);
    TempDir dir;
    TempDir params;
    dir.Write("seqA.fa", Fixture("seqA.fa"));
    // Both files are copied and one is then replaced, so that just the file named in the row is
    // unusable.
    if (row.bDirectory) {
      for (const char* pchName : {"peltari.cfg", "DwCNC.hex"})
        params.Write(pchName, Fixture(std::string("flat/") + pchName));
      // The regular file has to go first, as a directory cannot be created over it.
      fs::remove(params.Path() / row.pchName);
      fs::create_directory(params.Path() / row.pchName);
    }
    RunResult r = testsupport::RunPeltari(dir.Path(), {"seqA.fa"}, params.Path().string());
    EXPECT_EQ(r.iStatus, 1);
    EXPECT_EQ(r.strOut, "");
    // With VUMADIR set the message gives the full path; without it, as in the last start-up case
    // above, just the file name.
    EXPECT_EQ(r.strErr, kBanner + row.pchMessage + (params.Path() / row.pchName).string() +
                            "\n");
  }
}

TEST(E2eLocus, SingleInputs) {
  // The -p cases keep a pointer to this text, so it must live as long as they do.
  static const std::string strFasta = Fixture("seqA.fa");
  // "-rv" still expects the forward exon. The reverse complement does contain atg, from cat and
  // the g behind it, but no gt follows, so it adds no first exon. The long name shows three cuts:
  // 120 characters for the file opened, 10 for the name in the header and 8 for the translation
  // file. The failing -p cases look for ".vum", the file an empty locus name would give. In
  // "idtitle.fa" the title is split at its first blank into name and description.
  std::vector<Case> vCases = {
      {.strName = "FASTA file, one predicted first exon; an old .vum is overwritten",
       .vArgs = {"seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .mapWrite = {{"seqA.vum", "left from an earlier run\n"}},
       .strOut = kSeqAFlatOut,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", kSeqAListing}},
       .vAbsent = {"vumastat.csv"}},
      {.strName = "bare '-' sets no option",
       .vArgs = {"-", "seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .strOut = kSeqAFlatOut,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", kSeqAListing}}},
      {.strName = "-m without -v writes no statistics file",
       .vArgs = {"-m", "seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .strOut = kSeqAFlatOut,
       .strErr = kBanner,
       .vAbsent = {"vumastat.csv"}},
      {.strName = "-rv: message, no statistics, reverse strand has no candidate",
       .vArgs = {"-rv", "seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .strOut = kSeqAFlatOut,
       .strErr = kBanner + "Statistics cannot be calculated if opposite strand analyzed\n",
       .mapFiles = {{"seqA.vum", kSeqAListing}},
       .vAbsent = {"vumastat.csv"}},
      {.strName = "-ftv: only the partial-analysis message",
       .vArgs = {"-ftv", "seqA.fa"},
       .strParams = "none",
       .vFixtures = {"seqA.fa"},
       .strOut = kSeqAHeader,
       .strErr = kBanner + "Statistics are not calculated for partial analyses\n",
       .mapFiles = {{"seqA.vum", ""}},
       .vAbsent = {"vumastat.csv"}},
      {.strName = "-s appends the sequence block",
       .vArgs = {"-s", "seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .strOut = kSeqAFlatOut + kSeqASequence,
       .strErr = kBanner},
      {.strName = "plain file: named after the file, no prediction, empty listing",
       .vArgs = {"plain.seq"},
       .strParams = "none",
       .vFixtures = {"plain.seq"},
       .strOut = "LOCUS       plain.seq      75 bp \n"
                 "DEFINITION  No description available\n"
                 "ACCESSION   \n",
       .strErr = kBanner,
       .mapFiles = {{"plain.vum", ""}}},
      {.strName = "FASTA title holding ID is still FASTA",
       .vArgs = {"idtitle.fa"},
       .strParams = "none",
       .mapWrite = {{"idtitle.fa", ">seqID has an ID in it\nacgtacgt\n"}},
       .strOut = "LOCUS       seqID          8 bp \n"
                 "DEFINITION  has an ID in it\n"
                 "ACCESSION   \n",
       .strErr = kBanner,
       .mapFiles = {{"seqID.vum", ""}}},
      {.strName = "an input name is kept to 120 characters",
       .vArgs = {std::string(130, 'a')},
       .strParams = "none",
       .mapWrite = {{std::string(120, 'a'), "acgt\n"}},
       .strOut = "LOCUS       aaaaaaaaaa     4 bp \n"
                 "DEFINITION  No description available\n"
                 "ACCESSION   \n",
       .strErr = kBanner,
       .mapFiles = {{"aaaaaaaa.vum", ""}}},
      {.strName = "-p from redirected standard input",
       .vArgs = {"-p"},
       .strParams = "flat",
       .strOut = kSeqAFlatOut,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", kSeqAListing}},
       .pstrStdin = &strFasta},
      {.strName = "-p from a pipe",
       .vArgs = {"-p"},
       .strParams = "flat",
       .strOut = kSeqAFlatOut,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", kSeqAListing}},
       .pstrStdin = &strFasta,
       .bShellPipe = true},
      {.strName = "-p with standard input closed",
       .vArgs = {"-p"},
       .strParams = "flat",
       .strErr = kBanner + "\nCould not read standard input\n",
       .iStatus = 1,
       .vAbsent = {".vum"},
       .strShellRedirect = "<&-"},
      {.strName = "-p with a directory as standard input",
       .vArgs = {"-p"},
       .strParams = "flat",
       .strErr = kBanner + "\nCould not read standard input\n",
       .iStatus = 1,
       .vAbsent = {".vum"},
       .strShellRedirect = "< ."},
      {.strName = "standard input closed does not matter without -p",
       .vArgs = {"seqA.fa"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .strOut = kSeqAFlatOut,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", kSeqAListing}},
       .strShellRedirect = "<&-"},
  };
  for (const Case& c : vCases) RunCase(c);
}

TEST(E2eLocus, ListFiles) {
  static const std::string strSeqB = Fixture("seqB.fa");
  // An empty first line is skipped, but a later one ends the list. An entry that cannot be opened
  // stops the run: in list2.txt the second seqA.fa is not reached, while the first one's report
  // stays. Within a run a repeated locus appends to its file after a "> LOCUS" line, whereas a
  // file left from an earlier run is replaced. With "-lp" the names first and second are no files;
  // they just set how often standard input is read from its start.
  std::vector<Case> vCases = {
      {.strName = "comment, two entries, empty line ends the list before missing.fa",
       .vArgs = {"-l", "list.txt"},
       .strParams = "none",
       .vFixtures = {"list.txt", "seqA.fa", "seqB.fa"},
       .strOut = kSeqAHeader + kSeqBHeader,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", ""}, {"seqB.vum", ""}}},
      {.strName = "empty first line skipped; a directory entry cannot be opened",
       .vArgs = {"-l", "list2.txt"},
       .strParams = "none",
       .vFixtures = {"seqA.fa"},
       .mapWrite = {{"list2.txt", "\nseqA.fa\nsub\nseqA.fa\n"}, {"sub", "<dir>"}},
       .strOut = kSeqAHeader,
       .strErr = kBanner + "\nCould not open sub\n",
       .iStatus = 1},
      // Of "self.lst\n" only s, s and t are base letters.
      {.strName = "a list naming itself is read as a plain sequence",
       .vArgs = {"-l", "self.lst"},
       .strParams = "none",
       .mapWrite = {{"self.lst", "self.lst\n"}},
       .strOut = "LOCUS       self.lst       3 bp \n"
                 "DEFINITION  No description available\n"
                 "ACCESSION   \n",
       .strErr = kBanner,
       .mapFiles = {{"self.vum", ""}}},
      {.strName = "a blank before ';' makes a file name",
       .vArgs = {"-l", "list3.txt"},
       .strParams = "none",
       .mapWrite = {{"list3.txt", " ;not a comment\n"}},
       .strErr = kBanner + "\nCould not open ;not\n",
       .iStatus = 1},
      {.strName = "the same locus twice appends to its translation file",
       .vArgs = {"-l", "twice.txt"},
       .strParams = "flat",
       .vFixtures = {"seqA.fa"},
       .mapWrite = {{"twice.txt", "seqA.fa\nseqA.fa\n"}},
       .strOut = kSeqAFlatOut + kSeqAFlatOut,
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", kSeqAListing + "> LOCUS seqA\n" + kSeqAListing}}},
      {.strName = "-l with -p: every entry rereads standard input",
       .vArgs = {"-lp", "names.txt"},
       .strParams = "none",
       .mapWrite = {{"names.txt", "first\nsecond\n"}},
       .strOut = kSeqBHeader + kSeqBHeader,
       .strErr = kBanner,
       .mapFiles = {{"seqB.vum", "> LOCUS seqB.2\n"}},
       .pstrStdin = &strSeqB},
  };
  for (const Case& c : vCases) RunCase(c);
}

// The output of a -v run on GenBank input. The single CDS counts as a known first and as a known
// terminal exon, so the predicted first exon gives 1/1 in one column and leaves 0/1 in the other.
// Other cases cut this text at the line with "Matches", so that line also serves as a search key.
const std::string kSeqAVerboseOut =
    "LOCUS       seqA           75 bp    DNA\n"
    "DEFINITION  Flat test gene.\n"
    "ACCESSION   X00001\n" +
    kFeatures +
    "     CDS             11..43\n"
    "                     /note=\"test\"\n" +
    kSeqAExon +
    "\n\n               Matches to Known Coding Segments\n"
    "                    First  Internal  Terminal\n"
    "Complete Matches:    1/1    0/-1         0/1\n"
    "Partial Matches :    0       0          0\n"
    "No Match        :   0\n\n"
    "Accuracy Statistics (based upon feature table)\n"
    "Sensitivity              : 1.000\n"
    "Positive Predictive Value: 1.000\n"
    "Correl. Coefficient      : 1.000\n";
// 62 of the 75 bases are c or g, 0.827, shown as 0.83; the CDS 11..43 covers 33 of 75, which is
// 0.44.
const std::string kSeqAStatErr =
    "\n\nProgram Statistics\n\n"
    "GC Content: 0.83\n"
    "Input file format: GenBank\n"
    "Coding Exons: 1   Coding Exon Density: 0.44\n";

TEST(E2eLocus, VerboseStatistics) {
  // With "flat" the prediction equals the CDS, giving 33 true positives, 42 true negatives and
  // figures of 1. With "none" all 33 coding bases are missed: sensitivity is 0 / 33, and the other
  // two figures have a zero denominator. seqB.fa has no CDS, so its statistics row stops after the
  // comma and "2 Loci examined" continues on the same line. Two GenBank loci produce the overall
  // block, under a heading of its own; a FASTA locus in last place leaves it out.
  std::vector<Case> vCases = {
      {.strName = "one GenBank locus whose CDS is predicted exactly",
       .vArgs = {"-v", "seqA.gb"},
       .strParams = "flat",
       .vFixtures = {"seqA.gb"},
       .strOut = kSeqAVerboseOut,
       .strErr = kBanner + kSeqAStatErr + "1 Locus examined\n" + kEndLines,
       .mapFiles = {{"seqA.vum", kSeqAListing},
                    {"vumastat.csv", "seqA,75, 0.83,0.44, 1, 1, 1\n1 Locus examined\n" +
                                         kEndLines}}},
      {.strName = "the same locus as EMBL: FH header, FT prefix",
       .vArgs = {"-v", "seqA.embl"},
       .strParams = "flat",
       .vFixtures = {"seqA.embl"},
       .strOut = "ID   seqA       standard; DNA; 75 BP.\nXX\nAC   X00001;\nXX\n"
                 "DE   Flat test gene.\nXX\nXX\n"
                 "FH   Key             Location/Qualifiers\nFH\n"
                 "FT   CDS             11..43\n"
                 "FT                   /note=\"test\"\n"
                 "FT   exon            <11..43\n"
                 "FT                   /note=\"PELTARI-predicted first coding exon\"\n"
                 "FT                   /note=\"Confidence:marginal. Phase: 00\"\n"
                 "FT                   /translation=\"MHHHHHHHHHH\"\n" +
                 kSeqAVerboseOut.substr(kSeqAVerboseOut.find("\n\n               Matches")),
       .strErr = kBanner +
                 "\n\nProgram Statistics\n\n"
                 "GC Content: 0.83\n"
                 "Input file format: EMBL\n"
                 "Coding Exons: 1   Coding Exon Density: 0.44\n"
                 "1 Locus examined\n" +
                 kEndLines,
       .mapFiles = {{"seqA.vum", kSeqAListing}}},
      {.strName = "EMBL with -b: built header, no input feature lines",
       .vArgs = {"-b", "seqA.embl"},
       .strParams = "none",
       .vFixtures = {"seqA.embl"},
       .strOut = "ID   seqA       standard; ; 75 BP\nXX\nAC   X00001\nXX\n"
                 "DE   Flat test gene.\nXX\n"
                 "FH   Key             Location/Qualifiers\nFH\n",
       .strErr = kBanner,
       .mapFiles = {{"seqA.vum", ""}}},
      {.strName = "two GenBank loci add the overall block",
       .vArgs = {"-vl", "gb.txt"},
       .strParams = "flat",
       .vFixtures = {"seqA.gb"},
       .mapWrite = {{"gb.txt", "seqA.gb\nseqA.gb\n"}},
       .strOut = kSeqAVerboseOut + kSeqAVerboseOut +
                 "\n\n               Matches to Known Coding Segments\n"
                 "                    First  Internal  Terminal\n"
                 "Complete Matches:    2/2    0/-2         0/2\n"
                 "Partial Matches :    0       0          0\n"
                 "No Match        :   0\n\n"
                 "Overall Accuracy Statistics for all sequences in list\n"
                 "Sensitivity              : 1.000\n"
                 "Positive Predictive Value: 1.000\n"
                 "Correl. Coefficient      : 1.000\n",
       .strErr = kBanner + kSeqAStatErr + kSeqAStatErr + "2 Loci examined\n" + kEndLines,
       .mapFiles = {{"vumastat.csv", "seqA,75, 0.83,0.44, 1, 1, 1\n"
                                     "seqA,75, 0.83,0.44, 1, 1, 1\n"
                                     "2 Loci examined\n" +
                                         kEndLines}}},
      {.strName = "a FASTA locus last: no overall block, its row has no line end",
       .vArgs = {"-vl", "mixed.txt"},
       .strParams = "none",
       .vFixtures = {"seqA.gb", "seqB.fa"},
       .mapWrite = {{"mixed.txt", "seqA.gb\nseqB.fa\n"}},
       .strOut = "LOCUS       seqA           75 bp    DNA\n"
                 "DEFINITION  Flat test gene.\n"
                 "ACCESSION   X00001\n" +
                 kFeatures +
                 "     CDS             11..43\n"
                 "                     /note=\"test\"\n"
                 "\n\n               Matches to Known Coding Segments\n"
                 "                    First  Internal  Terminal\n"
                 "Complete Matches:    0/1    0/-1         0/1\n"
                 "Partial Matches :    0       0          0\n"
                 "No Match        :   0\n\n"
                 "Accuracy Statistics (based upon feature table)\n"
                 "Sensitivity              : 0.000\n"
                 "Positive Predictive Value: undefined\n"
                 "Correl. Coefficient      : undefined\n" +
                 kSeqBHeader,
       .strErr = kBanner + kSeqAStatErr +
                 "\n\nProgram Statistics\n\nGC Content: 0.5\nInput file format: Fasta\n\n" +
                 "2 Loci examined\n" + kEndLines,
       .mapFiles = {{"vumastat.csv", "seqA,75, 0.83,0.44, 0, undefined, undefined\n"
                                     "seqB.2,40, 0.5,2 Loci examined\n" +
                                         kEndLines}}},
  };
  for (const Case& c : vCases) RunCase(c);
}

// A write that fails ends the run with status 1 and a message; what was
// written before it stays complete.
TEST(E2eFaults, OutputsThatCannotBeWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  // The report up to the match table, which is also the whole output of a run without -v on the
  // same input.
  const std::string strReport =
      kSeqAVerboseOut.substr(0, kSeqAVerboseOut.find("\n\n               Matches"));
  // The expected output shows how far a run gets. The statistics file is opened before any locus
  // is reported, so nothing is printed when it is refused. A translation file is opened after its
  // locus header is printed and before the feature lines, so the header remains, and in a list the
  // earlier locus is complete. When standard output fails, the translation file must still be
  // whole.
  std::vector<Case> vCases = {
      {.strName = "standard output on a full disk; the translation file is complete",
       .vArgs = {"seqA.gb"},
       .strParams = "flat",
       .vFixtures = {"seqA.gb"},
       .strErr = kBanner + "Could not write the report to standard output\n",
       .iStatus = 1,
       .mapFiles = {{"seqA.vum", kSeqAListing}},
       .strStdoutTo = "/dev/full"},
      // An output name that is a symbolic link is refused, not followed
      // (driver_test covers the full disk behind a real file).
      {.strName = "translation file a link to /dev/full: refused",
       .vArgs = {"seqA.gb"},
       .strParams = "flat",
       .vFixtures = {"seqA.gb"},
       .mapWrite = {{"seqA.vum", "<full>"}},
       .strOut = strReport.substr(0, strReport.find("FEATURES")),
       .strErr = kBanner + "\nCould not open seqA.vum\n",
       .iStatus = 1},
      {.strName = "statistics file a link to /dev/full: refused",
       .vArgs = {"-v", "seqA.gb"},
       .strParams = "flat",
       .vFixtures = {"seqA.gb"},
       .mapWrite = {{"vumastat.csv", "<full>"}},
       .strErr = kBanner + "\nCould not open VumaStat.csv ",
       .iStatus = 1},
      {.strName = "the second locus's translation file cannot be opened",
       .vArgs = {"-l", "two.txt"},
       .strParams = "flat",
       .vFixtures = {"seqA.gb", "seqB.fa"},
       .mapWrite = {{"two.txt", "seqA.gb\nseqB.fa\n"}, {"seqB.vum", "<dir>"}},
       .strOut = strReport + kSeqBHeader,
       .strErr = kBanner + "\nCould not open seqB.vum\n",
       .iStatus = 1,
       .mapFiles = {{"seqA.vum", kSeqAListing}}},
  };
  for (const Case& c : vCases) RunCase(c);
}

}  // namespace
