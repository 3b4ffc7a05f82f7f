// Report pieces from the input: copied and built headers, the sequence
// block in both layouts, and the merge of the input's feature lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "seqfile/readers.h"
#include "seqfile/report.h"
#include "tests/test_support.h"

namespace {

// The EMBL case leaves szMolType empty, which is why its expected ID line has nothing between the
// two semicolons before "1234 BP".
Locus MakeLocus(int16_t iFormat) {
  Locus locus;
  locus.iFormat = iFormat;
  locus.szName.Assign("ABC");
  locus.lSeqLen = 1234;
  if (iFormat != FORMAT_EMBL) locus.szMolType.Assign("DNA");
  locus.szDefinition.Assign("Test");
  locus.szAccession.Assign("X12345");
  return locus;
}

TEST(WriteBriefHeader, BothLayouts) {
  // FASTA input expects the same text as GenBank, so a change to either layout must keep the two
  // in step. The three-letter name is padded with seven blanks to a width of 10.
  const std::vector<std::pair<int16_t, std::string>> vCases = {
      {FORMAT_GENBANK,
       "LOCUS       ABC" + std::string(7, ' ') + "     1234 bp DNA\n"
       "DEFINITION  Test\n"
       "ACCESSION   X12345\n"},
      {FORMAT_FASTA,
       "LOCUS       ABC" + std::string(7, ' ') + "     1234 bp DNA\n"
       "DEFINITION  Test\n"
       "ACCESSION   X12345\n"},
      {FORMAT_EMBL,
       "ID   ABC" + std::string(7, ' ') + " standard; ; 1234 BP\nXX\n"
       "AC   X12345\nXX\n"
       "DE   Test\nXX\n"},
  };
  for (const auto& [iFormat, strExpected] : vCases) {
    SCOPED_TRACE(iFormat);
    std::ostringstream out;
    WriteBriefHeader(MakeLocus(iFormat), out);
    EXPECT_EQ(out.str(), strExpected);
  }
}

// iFormat keeps its default here and the GenBank layout is expected. A ten-letter name fills its
// field, so no padding is added and the same five blanks still separate it from the length. The
// empty molecule type leaves a blank at the end of the LOCUS line.
TEST(WriteBriefHeader, FullNameAndEmptyFields) {
  Locus locus;
  locus.szName.Assign("ABCDEFGHIJ");
  std::ostringstream out;
  WriteBriefHeader(locus, out);
  EXPECT_EQ(out.str(), "LOCUS       ABCDEFGHIJ     0 bp \nDEFINITION  \nACCESSION   \n");
}

// An empty header line must survive as a bare line break, while a header with no lines at all must
// write nothing, not even a break.
TEST(CopyHeader, EveryLineWithItsBreak) {
  Locus locus;
  locus.vstrHeader = {"LOCUS       X", "", "DEFINITION  y"};
  std::ostringstream out;
  CopyHeader(locus, out);
  EXPECT_EQ(out.str(), "LOCUS       X\n\nDEFINITION  y\n");
  locus.vstrHeader.clear();
  std::ostringstream empty;
  CopyHeader(locus, empty);
  EXPECT_EQ(empty.str(), "");
}

// Base counts as the body reader leaves them.
Locus SequenceLocus(int16_t iFormat, const std::string& pchSeq) {
  Locus locus;
  locus.iFormat = iFormat;
  std::istringstream in(pchSeq);
  std::ostringstream err;
  // The bases read here are dropped on return. Callers pass their own text to WriteSequence, so
  // what they need from this helper is the length and the base counts left in the locus.
  std::string strSeq;
  int16_t bVerbose = 1;
  locus.lSeqLen = static_cast<int32_t>(pchSeq.size());
  ReadContext ctx{in, err, locus, strSeq, bVerbose, ""};
  ReadSequence(ctx, kSeqMax);
  return locus;
}

// The counts show that u is added to t: str60 has 10 t, 2 more in acgtacgtac and 10 u, giving 22.
// The five bases nnrry of str65 go to "other", a field left out when it is zero.
TEST(WriteSequence, GenBankLayout) {
  const std::string str25 = "aaaaaaaaaacccccccccc" "ggggt";
  const std::string str60 = "aaaaaaaaaa" "cccccccccc" "gggggggggg" "tttttttttt" "acgtacgtac" "uuuuuuuuuu";
  const std::string str65 = str60 + "nnrry";
  // A numbered line is opened before it is known whether bases follow. So 60 bases end with an
  // empty line numbered 61, and an empty sequence still gets its line numbered 1.
  const std::vector<std::pair<std::string, std::string>> vCases = {
      {str25,
       "BASE COUNT       10 a     10 c     4 g     1 t     \n"
       "ORIGIN\n"
       "        1 aaaaaaaaaa cccccccccc ggggt\n"
       "//\n"},
      {str60,
       "BASE COUNT       13 a     13 c     12 g     22 t     \n"
       "ORIGIN\n"
       "        1 aaaaaaaaaa cccccccccc gggggggggg tttttttttt acgtacgtac uuuuuuuuuu\n"
       "       61 \n"
       "//\n"},
      {str65,
       "BASE COUNT       13 a     13 c     12 g     22 t     5 other\n"
       "ORIGIN\n"
       "        1 aaaaaaaaaa cccccccccc gggggggggg tttttttttt acgtacgtac uuuuuuuuuu\n"
       "       61 nnrry\n"
       "//\n"},
      {"",
       "BASE COUNT       0 a     0 c     0 g     0 t     \n"
       "ORIGIN\n"
       "        1 \n"
       "//\n"},
  };
  for (const auto& [strSeq, strExpected] : vCases) {
    SCOPED_TRACE(strSeq);
    std::ostringstream out;
    WriteSequence(SequenceLocus(FORMAT_GENBANK, strSeq), strSeq, out);
    EXPECT_EQ(out.str(), strExpected);
  }
}

TEST(WriteSequence, EmblLayout) {
  const std::string str25 = "aaaaaaaaaacccccccccc" "ggggt";
  const std::string str60 = "aaaaaaaaaa" "cccccccccc" "gggggggggg" "tttttttttt" "acgtacgtac" "uuuuuuuuuu";
  std::string str130;
  for (int i = 0; i < 13; ++i) str130 += "acgtacgtac";
  // Thirteen copies of acgtacgtac hold 39 a, 39 c, 26 g and 26 t. Index 129 is the final c, so
  // replacing it with n gives 38 C and 1 Other, and the total stays 130.
  str130[129] = 'n';
  // In this layout the running position stands at the end of a full line of 60, right-aligned in
  // nine columns; a shorter last line carries none. Exactly 60 bases again leave an empty line,
  // here just the five-blank indent.
  const std::vector<std::pair<std::string, std::string>> vCases = {
      {str25,
       "SQ   Sequence  25 BP;  10 A;  10 C;  4 G;  1 T; \n"
       "     aaaaaaaaaa cccccccccc ggggt\n"
       "//\n"},
      {str60,
       "SQ   Sequence  60 BP;  13 A;  13 C;  12 G;  22 T; \n"
       "     aaaaaaaaaa cccccccccc gggggggggg tttttttttt acgtacgtac uuuuuuuuuu       60\n"
       "     \n"
       "//\n"},
      {str130,
       "SQ   Sequence  130 BP;  39 A;  38 C;  26 G;  26 T; 1 Other\n"
       "     acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac       60\n"
       "     acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac      120\n"
       "     acgtacgtan \n"  // a blank follows every 10th base but the 60th
       "//\n"},
  };
  for (const auto& [strSeq, strExpected] : vCases) {
    SCOPED_TRACE(strSeq.size());
    std::ostringstream out;
    WriteSequence(SequenceLocus(FORMAT_EMBL, strSeq), strSeq, out);
    EXPECT_EQ(out.str(), strExpected);
  }
}

// The counts add up to 35 + 30 + 27 + 36 + 2 = 130 bases. The last line therefore holds exactly
// ten, and its closing blank is part of the expected text.
TEST(WriteSequence, ReadAndWrittenBackFromTheFixture) {
  Locus locus;
  std::istringstream in(
      testsupport::ReadFile(testsupport::SourcePath("tests/data/seqfile/small.gb")));
  std::ostringstream err;
  std::string pchSeq;
  int16_t bVerbose = 1;
  ReadContext ctx{in, err, locus, pchSeq, bVerbose, ""};
  ASSERT_EQ(ReadGenBank(ctx), 1);
  std::ostringstream out;
  WriteSequence(locus, pchSeq, out);
  EXPECT_EQ(out.str(),
            "BASE COUNT       35 a     30 c     27 g     36 t     2 other\n"
            "ORIGIN\n"
            "        1 gctaaagaca attacataac atacacgtca gcacgaaact tgttggccca nrgtgaatcg\n"
            "       61 cttaagggtt aagtaagtgt gatgcatacg cctttacttg ctgtgtccac cccatcggac\n"
            "      121 tggcattttt \n"
            "//\n");
}

std::string Key(const std::string& k, const std::string& loc) {
  // Five blanks and the key are filled up to 21 characters, so the location starts in column 22. A
  // key longer than 16 characters would be cut by the resize.
  std::string s = "     " + k;
  s.resize(21, ' ');
  return s + loc;
}
// The blank key columns are what make this a continuation of the key line above it, so it is
// written or held back together with that line.
std::string Qualifier(const std::string& q) { return std::string(21, ' ') + q; }

TEST(FeatureMerge, GroupsWaitForTheirPosition) {
  Locus locus;
  locus.bFeatureTable = 1;
  locus.lSeqLen = 1000;
  locus.vstrFeatures = {
      Key("gene", "join(50..60,70..80)"), Qualifier("/gene=\"a\""),
      Key("exon", "100..200"),            Qualifier("/number=1"),
      Key("exon", "500..600"),            Qualifier("/number=2"),
      Qualifier("777"),  // a number in column 22 of a qualifier line does not hold
      Key("exon", "900..950"),            Qualifier("/number=3"),
  };
  FeatureMerge merge;
  // One merge object serves all the calls and remembers how far it got, so the positions must
  // rise. At 300 the groups up to exon 100 go out and exon 500 stops the merge; 700 releases that
  // group, 1000 the one at 900, and 2000 finds nothing left.
  const std::vector<std::pair<int32_t, std::string>> vCalls = {
      {300, Key("gene", "join(50..60,70..80)") + "\n" + Qualifier("/gene=\"a\"") + "\n" +
                Key("exon", "100..200") + "\n" + Qualifier("/number=1") + "\n"},
      {700, Key("exon", "500..600") + "\n" + Qualifier("/number=2") + "\n" + Qualifier("777") +
                "\n"},
      {1000, Key("exon", "900..950") + "\n" + Qualifier("/number=3") + "\n"},
      {2000, ""},
  };
  for (const auto& [lPos, strExpected] : vCalls) {
    SCOPED_TRACE(lPos);
    std::ostringstream out;
    merge.MergeFeatureLines(locus, lPos, out);
    EXPECT_EQ(out.str(), strExpected);
  }
  // The next locus starts again at its first line.
  merge.CloseFeatureMerge();
  std::ostringstream out;
  // Position 99 is one short of the exon at 100, so that group is held. The gene goes out although
  // its join starts at 50, because its location text begins with a letter and gives no number to
  // wait for.
  merge.MergeFeatureLines(locus, 99, out);
  EXPECT_EQ(out.str(), Key("gene", "join(50..60,70..80)") + "\n" + Qualifier("/gene=\"a\"") + "\n");
}

TEST(FeatureMerge, KeyLinesNotStartingWithANumber) {
  Locus locus;
  locus.bFeatureTable = 1;
  // "<100" and "complement(" do not begin with a digit, so both lines go out at position 1. The
  // last start is too large for int32_t: it must still be held at 600 and be released at
  // 2147483647, the largest such value, rather than wrap to a small or negative number.
  locus.vstrFeatures = {Key("exon", "<100..200"), Key("CDS", "complement(300..400)"),
                        Key("exon", "500..600"), Key("misc", "99999999999..1")};
  FeatureMerge merge;
  std::ostringstream out1;
  merge.MergeFeatureLines(locus, 1, out1);
  EXPECT_EQ(out1.str(), Key("exon", "<100..200") + "\n" + Key("CDS", "complement(300..400)") + "\n");
  std::ostringstream out2;
  merge.MergeFeatureLines(locus, 600, out2);
  EXPECT_EQ(out2.str(), Key("exon", "500..600") + "\n");
  std::ostringstream out3;
  merge.MergeFeatureLines(locus, 2147483647, out3);
  EXPECT_EQ(out3.str(), Key("misc", "99999999999..1") + "\n");
}

// The stored line starts at 1, far below position 1000, so the unset bFeatureTable is what keeps
// it back.
TEST(FeatureMerge, NothingWithoutAFeatureTable) {
  Locus locus;
  locus.vstrFeatures = {Key("exon", "1..2")};
  FeatureMerge merge;
  std::ostringstream out;
  merge.MergeFeatureLines(locus, 1000, out);
  EXPECT_EQ(out.str(), "");
}

// With FT in the first two columns the key still starts in column 6 and the location in column 22.
// iFormat is not set, so the merge has to work from the columns alone; at 250 the exon at 300
// stays held.
TEST(FeatureMerge, EmblLines) {
  Locus locus;
  locus.bFeatureTable = 1;
  locus.vstrFeatures = {"FT   exon            100..200", "FT                   /number=1",
                        "FT   exon            300..400"};
  FeatureMerge merge;
  std::ostringstream out;
  merge.MergeFeatureLines(locus, 250, out);
  EXPECT_EQ(out.str(), "FT   exon            100..200\nFT                   /number=1\n");
}

}  // namespace
