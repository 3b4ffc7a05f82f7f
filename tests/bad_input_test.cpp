// Inputs far outside what the formats intend: megabyte lines, a name of a
// thousand characters, a location of a million segments, a million feature
// lines. Each run must finish with the documented truncation, nothing read
// or written past a field, and every input line accounted for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

using testsupport::kBanner;
using testsupport::kEndLines;
using testsupport::MaskTimes;
using testsupport::RunResult;
using testsupport::SourcePath;
using testsupport::TempDir;

const std::string kQualifier = "                     /gene=\"g\"\n";

// acgt repeated: GC content 0.5 whatever the length.
std::string Bases(std::size_t cBases) {
  std::string str;
  str.reserve(cBases);
  while (str.size() < cBases) str += "acgt";
  str.resize(cBases);
  return str;
}

std::string Origin(std::size_t cBases) {
  const std::string strBases = Bases(cBases);
  std::string str = "ORIGIN\n";
  for (std::size_t i = 0; i < strBases.size(); i += 60) {
    std::string strNumber = std::to_string(i + 1);
    str += std::string(9 - strNumber.size(), ' ') + strNumber;
    for (std::size_t j = i; j < std::min(i + 60, strBases.size()); j += 10)
      str += " " + strBases.substr(j, 10);
    str += "\n";
  }
  return str + "//\n";
}

std::string GenBank(const std::string& strName, const std::string& strDefinition,
                    const std::string& strFeatures) {
  return "LOCUS       " + strName + " 20000 bp    DNA\nDEFINITION  " + strDefinition +
         "\nACCESSION   X1\nFEATURES             Location/Qualifiers\n" + strFeatures +
         Origin(20000);
}

std::size_t CountLines(const std::string& str) {
  return static_cast<std::size_t>(std::count(str.begin(), str.end(), '\n'));
}

// The report's lines up to the first that begins with strStop.
std::string LinesBefore(const std::string& str, const std::string& strStop) {
  std::size_t i = str.find("\n" + strStop);
  return i == std::string::npos ? str : str.substr(0, i + 1);
}

struct Case {
  std::string strName;
  std::string strFile;
  std::function<std::string()> fnInput;
  std::vector<std::string> vArgs;
  std::string strErr;
  std::function<void(const std::string&)> fnCheckOut;
};

TEST(BadInput, HugeLinesFieldsAndTables) {
  const std::string strMegabyte(1000000, 'x');
  const std::string strStats = "\n\nProgram Statistics\n\nGC Content: 0.5\nInput file format: ";
  // join(10..11,13..14,...) over continuation lines, then a qualifier.
  const std::string strSegments = [] {
    std::string strFeature = "     CDS             join(";
    std::string strLine;
    for (int i = 0; i < 1000000; ++i) {
      const int iStart = 10 + (i * 3) % 19000;
      std::string strSegment = std::to_string(iStart) + ".." + std::to_string(iStart + 1);
      strSegment += i + 1 < 1000000 ? "," : ")";
      if (strLine.size() + strSegment.size() > 58) {
        strFeature += strLine + "\n                     ";
        strLine.clear();
      }
      strLine += strSegment;
    }
    return strFeature + strLine + "\n" + kQualifier;
  }();
  const std::vector<Case> vCases = {
      {"a megabyte DEFINITION line is read in 119-character pieces", "def.gb",
       [&] { return GenBank("LONGDEF", strMegabyte, "     CDS             100..400\n" + kQualifier); },
       {"-b", "def.gb"}, kBanner,
       [&](const std::string& strOut) {
         // The definition is the first piece from column 13; the next piece
         // begins with no blank, so it is no continuation.
         EXPECT_EQ(strOut, "LOCUS       LONGDEF        20000 bp \nDEFINITION  " +
                               std::string(119 - 12, 'x') + "\nACCESSION   X1\n" +
                               "FEATURES             LOCATION/QUALIFIERS\n");
       }},
      {"a megabyte qualifier line reaches the report whole, in pieces", "feat.gb",
       [&] {
         return GenBank("LONGFEAT", "d",
                        "     CDS             100..400\n                     /note=\"" +
                            strMegabyte + "\"\n");
       },
       {"feat.gb"}, kBanner,
       [&](const std::string& strOut) {
         std::string strFeatures = strOut.substr(strOut.find("     CDS"));
         strFeatures.erase(std::remove(strFeatures.begin(), strFeatures.end(), '\n'),
                           strFeatures.end());
         EXPECT_EQ(strFeatures, "     CDS             100..400                     /note=\"" +
                                    strMegabyte + "\"");
       }},
      {"a name of a thousand characters: the LOCUS line's first piece holds no length",
       "name.gb",
       [&] { return GenBank(std::string(1000, 'N'), "d", "     CDS             100..400\n" + kQualifier); },
       {"-b", "name.gb"},
       kBanner + "Error reading sequence length\ncNuc = 20000  lSeqLen = 0Nucleotide number mismatch\n",
       [&](const std::string& strOut) {
         // Name: 10 characters; molecule type: columns 37 to 40 of the piece.
         EXPECT_EQ(LinesBefore(strOut, "DEFINITION"), "LOCUS       NNNNNNNNNN     20000 bp NNNN\n");
       }},
      {"a megabyte sequence line stores 32767 bases", "seq.gb",
       [&] {
         return "LOCUS       LONGSEQ 1000000 bp    DNA\nDEFINITION  d\nORIGIN\n        1 " +
                Bases(1000000) + "\n//\n";
       },
       {"-bs", "seq.gb"}, kBanner + "cNuc = 32767  lSeqLen = 1000000Nucleotide number mismatch\n",
       [&](const std::string& strOut) {
         EXPECT_NE(strOut.find("LOCUS       LONGSEQ        32767 bp "), std::string::npos);
         EXPECT_NE(strOut.find("\nBASE COUNT       8192 a     8192 c     8192 g     8191 t     \n"),
                   std::string::npos);
         EXPECT_NE(strOut.find("\n    32761 acgtacg\n//\n"), std::string::npos);
       }},
      {"a location of a million segments: 1023 characters parsed, 100 entries kept",
       "segments.gb", [&] { return GenBank("SEGMENTS", "d", strSegments); },
       {"-v", "segments.gb"},
       [&] {
         std::string str = kBanner + "Subscript out of range reading feature table\n";
         // Every entry past the 100th is reported twice.
         for (int i = 0; i < 2 * 20; ++i) str += "Segment subscript out of range\n";
         return str + strStats + "GenBank\nCoding Exons: 100   Coding Exon Density: 0.01\n" +
                "1 Locus examined\n" + kEndLines;
       }(),
       [&](const std::string& strOut) {
         // Every line of the feature table is in the report, after the
         // LOCUS, DEFINITION, ACCESSION and FEATURES lines.
         EXPECT_EQ(CountLines(LinesBefore(strOut, "\n")), 4 + CountLines(strSegments));
       }},
      {"a million feature lines all reach the report", "lines.gb",
       [&] {
         std::string strFeatures = "     CDS             100..400\n";
         for (int i = 0; i < 1000000; ++i) strFeatures += "                     /note=\"n\"\n";
         return GenBank("LINES", "d", strFeatures);
       },
       {"lines.gb"}, kBanner,
       [&](const std::string& strOut) { EXPECT_EQ(CountLines(strOut), 4 + 1 + 1000000); }},
      {"a megabyte FASTA title keeps a 10-character name", "title.fa",
       [&] { return ">" + std::string(1000000, 'T') + " def\n" + Bases(20000) + "\n"; },
       {"-b", "title.fa"}, kBanner,
       [&](const std::string& strOut) {
         EXPECT_EQ(strOut, "LOCUS       TTTTTTTTTT     20000 bp \nDEFINITION  def\nACCESSION   \n");
       }},
      {"a megabyte EMBL DE line", "de.embl",
       [&] {
         std::string strSeq = Bases(20000), strBody;
         for (std::size_t i = 0; i < strSeq.size(); i += 60) strBody += "     " + strSeq.substr(i, 60) + "\n";
         return "ID   E1 standard; DNA; 20000 BP.\nDE   " + strMegabyte +
                "\nFT   CDS             100..400\nSQ   Sequence 20000 BP;\n" + strBody + "//\n";
       },
       {"-b", "de.embl"}, kBanner,
       [&](const std::string& strOut) {
         EXPECT_EQ(LinesBefore(strOut, "FH"),
                   "ID   E1         standard; ; 20000 BP\nXX\nAC   \nXX\nDE   " +
                       std::string(119 - 5, 'x') + "\nXX\n");
       }},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.strName);
    TempDir dir;
    dir.Write(c.strFile, c.fnInput());
    RunResult r = testsupport::RunPeltari(dir.Path(), c.vArgs,
                                          SourcePath("tests/data/e2e/none").string());
    EXPECT_EQ(r.iStatus, 0);
    EXPECT_EQ(MaskTimes(r.strErr), c.strErr);
    c.fnCheckOut(r.strOut);
  }
}

// A hard-masked sequence (X for each masked base, either case) reads as the
// same sequence masked with N: same length, same positions, same report.
TEST(BadInput, MaskedBasesKeepTheirPlaces) {
  std::string strDemo = testsupport::ReadFile(SourcePath("examples/demo.fa"));
  const std::size_t iBody = strDemo.find('\n') + 1;
  std::string strN = strDemo, strX = strDemo;
  for (std::size_t i = iBody, c = 0; i < strDemo.size() && c < 300; ++i) {
    if (strDemo[i] == '\n') continue;
    strN[i] = 'N';
    strX[i] = c % 2 == 0 ? 'X' : 'x';
    ++c;
  }
  TempDir dirN, dirX;
  dirN.Write("masked.fa", strN);
  dirX.Write("masked.fa", strX);
  const std::string strData = SourcePath("data").string();
  RunResult rN = testsupport::RunPeltari(dirN.Path(), {"-s", "masked.fa"}, strData);
  RunResult rX = testsupport::RunPeltari(dirX.Path(), {"-s", "masked.fa"}, strData);
  EXPECT_EQ(rX.iStatus, 0);
  EXPECT_NE(rN.strOut.find(" 2093 bp"), std::string::npos) << rN.strOut;
  EXPECT_NE(rN.strOut.find("     exon            "), std::string::npos) << rN.strOut;
  EXPECT_EQ(rX.strOut, rN.strOut);
  EXPECT_EQ(MaskTimes(rX.strErr), MaskTimes(rN.strErr));
  EXPECT_EQ(testsupport::ReadFile(dirX.Path() / "DEMO1.vum"),
            testsupport::ReadFile(dirN.Path() / "DEMO1.vum"));
}

// Writes strText into the FIFO at path from another thread. Should the
// program never open the FIFO, Finish opens it for reading itself, so that
// the writer is not left waiting.
class FifoWriter {
 public:
  FifoWriter(std::filesystem::path path, std::string strText)
      : path_(std::move(path)), thread_([this, strText] {
          std::ofstream ofs(path_, std::ios::binary);
          ofs << strText;
        }) {}
  ~FifoWriter() { Finish(); }
  void Finish() {
    if (!thread_.joinable()) return;
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    thread_.join();
    if (fd >= 0) close(fd);
  }

 private:
  std::filesystem::path path_;
  std::thread thread_;
};

// Inputs that cannot be rewound (a FIFO, /dev/stdin on a pipe) are read
// once into memory: the run is the one of the same text in a file.
TEST(BadInput, InputsThatCannotBeRewound) {
  // A writer left without a reader must fail its write, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string strParams = SourcePath("tests/data/e2e/flat").string();
  for (const std::string strFile : {"seqA.gb", "seqA.embl", "seqA.fa", "plain.seq"}) {
    SCOPED_TRACE(strFile);
    const std::string strText = testsupport::ReadFile(SourcePath("tests/data/e2e/" + strFile));
    TempDir dirFile, dirFifo, dirPipe;
    dirFile.Write(strFile, strText);
    RunResult rFile = testsupport::RunPeltari(dirFile.Path(), {"-v", strFile}, strParams);
    ASSERT_EQ(rFile.iStatus, 0);
    const std::string strVum = strFile.substr(0, strFile.find('.')) + ".vum";
    const std::string strListing = testsupport::ReadFile(dirFile.Path() / strVum);

    ASSERT_EQ(mkfifo((dirFifo.Path() / strFile).c_str(), 0600), 0);
    FifoWriter writer(dirFifo.Path() / strFile, strText);
    RunResult rFifo = testsupport::RunPeltari(dirFifo.Path(), {"-v", strFile}, strParams);
    writer.Finish();
    EXPECT_EQ(rFifo.iStatus, 0);
    EXPECT_EQ(rFifo.strOut, rFile.strOut);
    EXPECT_EQ(MaskTimes(rFifo.strErr), MaskTimes(rFile.strErr));
    EXPECT_EQ(testsupport::ReadFile(dirFifo.Path() / strVum), strListing);

    // cat x | peltari /dev/stdin: only the plain-sequence name differs.
    const std::filesystem::path inPath = dirPipe.Write("in", strText);
    const std::string strCmd = "cd '" + dirPipe.Path().string() + "' && cat in | VUMADIR='" +
                               strParams + "' '" + PELTARI_BINARY +
                               "' -v /dev/stdin >out 2>err";
    const int iRaw = std::system(strCmd.c_str());
    EXPECT_TRUE(WIFEXITED(iRaw) && WEXITSTATUS(iRaw) == 0) << iRaw;
    std::string strOut = testsupport::ReadFile(dirPipe.Path() / "out");
    if (strFile == "plain.seq") {
      EXPECT_NE(strOut.find("LOCUS       stdin "), std::string::npos) << strOut;
      continue;
    }
    EXPECT_EQ(strOut, rFile.strOut);
    EXPECT_EQ(MaskTimes(testsupport::ReadFile(dirPipe.Path() / "err")),
              MaskTimes(rFile.strErr));
    EXPECT_EQ(testsupport::ReadFile(dirPipe.Path() / strVum), strListing);
  }
}

// Peak resident memory, in bytes, of the program run on strFile in dir.
long PeakMemory(const std::filesystem::path& dir, const std::string& strFile) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("VUMADIR", SourcePath("tests/data/e2e/flat").c_str(), 1);
    execl(PELTARI_BINARY, PELTARI_BINARY, "-b", strFile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int iStatus = 0;
  rusage ru{};
  wait4(pid, &iStatus, 0, &ru);
  EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
#ifdef __APPLE__
  return ru.ru_maxrss;  // bytes there, kilobytes on Linux
#else
  return ru.ru_maxrss * 1024L;
#endif
}

// Ten megabytes of one-letter header and feature lines: the lines held for
// the report stay within a small factor of the input (they took 20 times
// the input when each line was a string of its own).
TEST(BadInput, ManyShortLinesStayInProportion) {
  std::string strBig = "LOCUS       SHORT      80 bp    DNA\n";
  while (strBig.size() < 5000000) strBig += "x\n";
  strBig += "FEATURES             Location/Qualifiers\n";
  while (strBig.size() < 10000000) strBig += "y\n";
  strBig += Origin(80);
  TempDir dir;
  dir.Write("big.gb", strBig);
  dir.Write("small.gb", "LOCUS       SHORT      80 bp    DNA\n" + Origin(80));
  const long cbGrowth = PeakMemory(dir.Path(), "big.gb") - PeakMemory(dir.Path(), "small.gb");
  EXPECT_LT(cbGrowth, 6 * static_cast<long>(strBig.size())) << cbGrowth;
}

}  // namespace
