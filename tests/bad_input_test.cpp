// Inputs far outside what the formats intend: megabyte lines, a name of a
// thousand characters, a location of a million segments, a million feature
// lines. Each run must finish with the documented truncation, nothing read
// or written past a field, and every input line accounted for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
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

}  // namespace
