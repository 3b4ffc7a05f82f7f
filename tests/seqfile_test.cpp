// Readers of the sequence files: locus record, GenBank, EMBL, FASTA and
// plain input, the body reader and the reverse complement.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <string>
#include <vector>

#include "seqfile/locus.h"
#include "seqfile/readers.h"
#include "tests/test_support.h"

namespace {

// One reader run over a text held in memory.
struct Reading {
  // Verbose is on by default because the readers fill the known-exon tables only then. The file
  // name matters only to the plain-text cases, which take the locus name from it.
  explicit Reading(const std::string& strInput, int16_t bVerboseIn = 1,
                   std::string strFile = "")
      : in(strInput), bVerbose(bVerboseIn), strFileName(std::move(strFile)) {}
  // The context works on this object's own stream, locus, sequence and verbose flag, so a test
  // reads the results from the Reading afterwards. The Reading must outlive the context.
  ReadContext Ctx() { return ReadContext{in, err, locus, pchSeq, bVerbose, strFileName}; }
  std::istringstream in;
  std::ostringstream err;
  Locus locus;
  std::string pchSeq;
  // A reader may change this: the EMBL reader sets it to 0 at a second CDS.
  int16_t bVerbose;
  std::string strFileName;
};

std::string Fixture(const std::string& strName) {
  return testsupport::ReadFile(testsupport::SourcePath("tests/data/seqfile/" + strName));
}

// Copies only the entries in use. The slots behind the count stay out, so the size of the result
// can be checked against the expected number of exons.
std::vector<KnownExon> Table(const Locus& locus, int16_t iKind) {
  return {locus.aKnown[iKind].begin(), locus.aKnown[iKind].begin() + locus.aiKnownCount[iKind]};
}

// A mark of 0 means a plain position, '<' or '>' an open end. Phases are -1 where the feature has
// no reading frame, as for exon, mRNA and repeat entries.
void ExpectExon(const KnownExon& k, int16_t iNumber, char chStart, int32_t lStart, char chEnd,
                int32_t lEnd, int16_t iStartPhase, int16_t iEndPhase) {
  EXPECT_EQ(k.iNumber, iNumber);
  EXPECT_EQ(k.chStartMark, chStart);
  EXPECT_EQ(k.lStart, lStart);
  EXPECT_EQ(k.chEndMark, chEnd);
  EXPECT_EQ(k.lEnd, lEnd);
  EXPECT_EQ(k.iStartPhase, iStartPhase);
  EXPECT_EQ(k.iEndPhase, iEndPhase);
}

// The 130 bases of both small fixtures: 35 a, 30 c, 27 g, 36 t, and the n and r in the first row,
// which count as the 2 others.
const std::string kSmallSeq =
    "gctaaagacaattacataacatacacgtcagcacgaaacttgttggcccanrgtgaatcg"
    "cttaagggttaagtaagtgtgatgcatacgcctttacttgctgtgtccaccccatcggac"
    "tggcattttt";

// ---- Locus record ----

TEST(Locus, ConstructedEmptyAndBaseCountLetters) {
  Locus locus;
  EXPECT_TRUE(locus.szName.Empty());
  EXPECT_EQ(locus.aiKnownCount, (std::array<int16_t, kKinds>{}));
  // Slot 99 is the last one of the table, so this shows that the initial -1 reaches the whole
  // array.
  EXPECT_EQ(locus.aKnown[KIND_VUMA][99].iStartPhase, -1);
  // The five counts stand in the order a, c, g, t, others. The distinct values make a mixed-up
  // index visible, and the letter for the others is 'o'. Any other character, upper case included,
  // gives -1.
  locus.alBaseCount = {1, 2, 3, 4, 5};
  const std::vector<std::pair<char, int32_t>> vCases = {
      {'a', 1}, {'c', 2}, {'g', 3}, {'t', 4}, {'o', 5}, {'A', -1}, {'n', -1}, {'u', -1}};
  for (auto [ch, l] : vCases) {
    SCOPED_TRACE(std::string(1, ch));
    EXPECT_EQ(GetBaseCount(locus, ch), l);
  }
}

TEST(Locus, ResetEmptiesEverything) {
  Locus locus;
  locus.szName.Assign("X");
  locus.szAccession.Assign("A1");
  // Every field gets a value unlike its empty state first, so a field that Reset forgot would show
  // up.
  locus.aiKnownCount = {3, 1, 2, 4, 5};
  locus.alBaseCount = {1, 1, 1, 1, 1};
  locus.iCdsCount = 3;
  locus.iMrnaCount = 2;
  locus.bFeatureTable = 1;
  locus.lSeqLen = 9;
  locus.vstrHeader = {"h"};
  locus.vstrFeatures = {"f"};
  locus.Reset();
  EXPECT_TRUE(locus.szName.Empty());
  EXPECT_TRUE(locus.szAccession.Empty());
  EXPECT_EQ(locus.aiKnownCount, (std::array<int16_t, kKinds>{}));
  EXPECT_EQ(locus.alBaseCount, (std::array<int32_t, 5>{}));
  EXPECT_EQ(locus.iCdsCount, 0);
  EXPECT_EQ(locus.iMrnaCount, 0);
  EXPECT_EQ(locus.bFeatureTable, 0);
  EXPECT_EQ(locus.lSeqLen, 0);
  EXPECT_TRUE(locus.vstrHeader.empty());
  EXPECT_TRUE(locus.vstrFeatures.empty());
  // Set again after the Reset, because otherwise the count would be 0 already and clearing a
  // single kind would prove nothing.
  locus.aiKnownCount[KIND_EXON] = 7;
  ClearKnownExons(locus, KIND_EXON);
  EXPECT_EQ(locus.aiKnownCount[KIND_EXON], 0);
}

// ---- Body reader ----

struct BodyCase {
  // The result is 1 when the number of bases read equals the declared length and 2 when it does
  // not. In the second case strErr holds the message with both numbers.
  const char* pszName;
  std::string strInput;
  int32_t lDeclared;
  int32_t iLimit;
  std::string strStored;
  std::array<int32_t, 5> alCounts;
  int16_t iResult;
  std::string strErr;
  std::string strLeft;  // what the reader left in the input
};

TEST(ReadSequence, Examples) {
  // A slash ends the body and takes one more character with it: "acg/tc" stores acg, drops the t
  // and leaves "c". The limit behaves alike: with 3 allowed, "acgtac" stores acg, drops the t and
  // leaves "ac". In the counts u goes with t and a gap with a, so "acgu-nn" gives 2, 1, 1, 1, 2.
  const std::vector<BodyCase> vCases = {
      {"genbank body", "        1 acgtacgtac GTNNRY\n//\nrest", 16, kSeqMax, "acgtacgtacgtnnry",
       {3, 3, 3, 3, 4}, 1, "", "\nrest"},
      {"declared 20, read 16", "acgtacgtacgtnnry\n//\n", 20, kSeqMax, "acgtacgtacgtnnry",
       {3, 3, 3, 3, 4}, 2, "cNuc = 16  lSeqLen = 20", "\n"},
      {"slash drops next", "acg/tc", 3, kSeqMax, "acg", {1, 1, 1, 0, 0}, 1, "", "c"},
      {"digits and other letters skipped", "ac9g-Z1u", 5, kSeqMax, "acg-u", {2, 1, 1, 1, 0}, 1,
       "", ""},
      // A masked base keeps its place: X is read, counted and stored as n.
      {"x reads as n", "aXc9gx-nZ1u", 8, kSeqMax, "ancgn-nu", {2, 1, 1, 1, 3}, 1, "", ""},
      {"gap counts with a", "acgu-nn", 7, kSeqMax, "acgu-nn", {2, 1, 1, 1, 2}, 1, "", ""},
      {"cr and nul skipped", std::string("ac\r\n\0g\x01\xff t", 11), 4, kSeqMax, "acgt",
       {1, 1, 1, 1, 0}, 1, "", ""},
      {"limit drops one more", "acgtac", 3, 3, "acg", {1, 1, 1, 0, 0}, 1, "", "ac"},
      {"empty input", "", 0, kSeqMax, "", {0, 0, 0, 0, 0}, 1, "", ""},
  };
  for (const BodyCase& c : vCases) {
    SCOPED_TRACE(c.pszName);
    Reading r(c.strInput);
    // The declared length has to be in the locus before the call, since the reader compares its
    // own count with it at the end.
    r.locus.lSeqLen = c.lDeclared;
    ReadContext ctx = r.Ctx();
    EXPECT_EQ(ReadSequence(ctx, c.iLimit), c.iResult);
    EXPECT_EQ(r.err.str(), c.strErr);
    EXPECT_EQ(r.pchSeq, c.strStored);
    EXPECT_EQ(r.locus.alBaseCount, c.alCounts);
    // Stream buffer iterators take the rest as it is, newlines included, where >> would skip white
    // space. The extra parentheses keep the line from being parsed as a function declaration.
    std::string strLeft((std::istreambuf_iterator<char>(r.in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strLeft, c.strLeft);
  }
}

TEST(ReadSequence, StopsAtTheLocusCapacity) {
  Reading r(std::string(40000, 'g'));
  r.locus.lSeqLen = 40000;
  ReadContext ctx = r.Ctx();
  // The limit stops the reading at 32767 of the 40000 bases, so the count misses the declared
  // length and the result is 2.
  EXPECT_EQ(ReadSequence(ctx, kSeqMax), 2);
  EXPECT_EQ(r.err.str(), "cNuc = 32767  lSeqLen = 40000");
  EXPECT_EQ(r.pchSeq.size(), 32767u);
  EXPECT_EQ(r.locus.alBaseCount[BASE_G], 32767);
}

TEST(ReadSequence, BasesPastTheBufferAreCountedNotStored) {
  Reading r(std::string(32800, 'a'));
  r.locus.lSeqLen = 32800;
  ReadContext ctx = r.Ctx();
  // This limit lies above the buffer size, so reading goes on to the end. All 32800 bases are
  // counted and match the declared length, while storing stops at kSeqMax and the last 33 are only
  // counted.
  EXPECT_EQ(ReadSequence(ctx, 40000), 1);
  EXPECT_EQ(r.pchSeq.size(), static_cast<std::size_t>(kSeqMax));
  EXPECT_EQ(r.locus.alBaseCount[BASE_A], 32800);
}

// ---- Complement ----

TEST(Complement, EveryLetterAndCase) {
  // The two strings are aligned character by character. Letters keep their case, w, s, n and the
  // gap are their own complement, u becomes a, and anything that is no base code becomes a blank.
  const std::string strIn = "ACGTUWKMRYSBVDHN-xXe* acgtuwkmrysbvdhn";
  const std::string strOut = "TGCAAWMKYRSVBHDN-     tgcaawmkyrsvbhdn";
  // The loop indexes both strings by the length of the first, so unequal lengths have to end the
  // test here.
  ASSERT_EQ(strIn.size(), strOut.size());
  for (std::size_t i = 0; i < strIn.size(); ++i) {
    SCOPED_TRACE(std::string(1, strIn[i]));
    EXPECT_EQ(ComplementBase(strIn[i]), strOut[i]);
  }
}

TEST(Complement, ReverseComplementInPlace) {
  std::string s = "aCgT-n";
  ReverseComplement(s);
  EXPECT_EQ(s, "n-AcGt");
  // The u turns into a and a turns into t, so a second pass gives acgt and not the acgu it began
  // with. The round trip below therefore leaves u out of its letters.
  s = "acgu";
  ReverseComplement(s);
  EXPECT_EQ(s, "acgt");
  ReverseComplement(s);
  EXPECT_EQ(s, "acgt");
  s = "acgtbdhkmnrsvwy-";
  std::string sTwice = s;
  ReverseComplement(sTwice);
  ReverseComplement(sTwice);
  EXPECT_EQ(sTwice, s);
  s.clear();
  ReverseComplement(s);
  EXPECT_EQ(s, "");
}

// Every byte value, in a text read back to front: each character is
// ComplementBase of the one mirrored across the text.
TEST(Complement, ReverseComplementOfEveryByte) {
  std::string s;
  // The values from 128 on are negative where char is signed, so a table lookup by plain char
  // would fail here.
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  std::string r = s;
  ReverseComplement(r);
  ASSERT_EQ(r.size(), s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(i);
    // Position i of the input lands at size - 1 - i: the first byte is checked against the last
    // character of the result.
    EXPECT_EQ(r[s.size() - 1 - i], ComplementBase(s[i]));
  }
}

// ---- GenBank ----

TEST(GenBank, SmallEntryFillsEveryField) {
  // The fixture has one feature of each parsed kind except *vuma, so one run covers the header
  // fields, the stored lines and the known-exon tables.
  Reading r(Fixture("small.gb"));
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 1);
  EXPECT_EQ(r.err.str(), "");
  const Locus& l = r.locus;
  EXPECT_EQ(l.szName.Str(), "TESTSEQ01");
  EXPECT_EQ(l.lSeqLen, 130);
  // The molecule type is a field of four columns and keeps its trailing blank.
  EXPECT_EQ(l.szMolType.Str(), "DNA ");
  // Continuation lines are appended with their leading blanks and without a separator, so the
  // indent is the only gap between the words.
  EXPECT_EQ(l.szDefinition.Str(),
            "Synthetic test locus for the reader, with a definition that"
            "            continues over a second line"
            "            and a third.");
  // Only the first accession number goes into the field. The second one survives in the stored
  // header line.
  EXPECT_EQ(l.szAccession.Str(), "Z99999");
  EXPECT_EQ(l.iFormat, FORMAT_GENBANK);
  EXPECT_EQ(l.bFeatureTable, 1);
  EXPECT_EQ(l.iCdsCount, 1);
  EXPECT_EQ(l.iMrnaCount, 1);
  EXPECT_EQ(r.pchSeq, kSmallSeq);
  EXPECT_EQ(l.alBaseCount, (std::array<int32_t, 5>{35, 30, 27, 36, 2}));
  EXPECT_EQ(r.bVerbose, 1);

  // The FEATURES line itself belongs to neither list: the header ends before it, and the feature
  // lines begin after it.
  const std::vector<std::string> vHeader = {
      "LOCUS       TESTSEQ01     130 bp    DNA             PRI       01-JAN-2000",
      "DEFINITION  Synthetic test locus for the reader, with a definition that",
      "            continues over a second line",
      "            and a third.",
      "ACCESSION   Z99999 Z99998",
      "KEYWORDS    test.",
      "SOURCE      synthetic.",
  };
  EXPECT_EQ(l.vstrHeader, vHeader);
  const std::vector<std::string> vFeatures = {
      "     source          1..130",
      "                     /organism=\"synthetic\"",
      "     exon            10..40",
      "                     /number=1",
      "     CDS             join(10..40,",
      "                     71..100)",
      "                     /gene=\"tst\"",
      "     mRNA            <5..>120",
      "     repeat_region   complement(101..110)",
  };
  EXPECT_EQ(l.vstrFeatures, vFeatures);

  auto vCds = Table(l, KIND_CDS);
  // A shorter table must end the test, because the checks below index into it.
  ASSERT_EQ(vCds.size(), 2u);
  // The phase runs on through the join: 10..40 has 31 bases and ends in phase 31 mod 3 = 1, the
  // second exon starts in 1, and its 30 bases leave it at 1. The number is that of the CDS, so
  // both exons carry 1.
  ExpectExon(vCds[0], 1, 0, 10, 0, 40, 0, 1);
  ExpectExon(vCds[1], 1, 0, 71, 0, 100, 1, 1);
  auto vExon = Table(l, KIND_EXON);
  ASSERT_EQ(vExon.size(), 1u);
  ExpectExon(vExon[0], 1, 0, 10, 0, 40, -1, -1);
  auto vMrna = Table(l, KIND_MRNA);
  ASSERT_EQ(vMrna.size(), 1u);
  ExpectExon(vMrna[0], 1, '<', 5, '>', 120, -1, -1);
  auto vRepeat = Table(l, KIND_REPEAT);
  ASSERT_EQ(vRepeat.size(), 1u);
  // Repeats are not numbered and get -1.
  ExpectExon(vRepeat[0], -1, 0, 101, 0, 110, -1, -1);
  EXPECT_EQ(l.aiKnownCount[KIND_VUMA], 0);
}

TEST(GenBank, WithoutVerboseTheLinesStillReachTheFeatures) {
  Reading verbose(Fixture("small.gb"));
  Reading quiet(Fixture("small.gb"), 0);
  ReadContext c1 = verbose.Ctx();
  ReadContext c2 = quiet.Ctx();
  ReadGenBank(c1);
  ReadGenBank(c2);
  EXPECT_EQ(quiet.locus.vstrFeatures, verbose.locus.vstrFeatures);
  EXPECT_EQ(quiet.locus.vstrHeader, verbose.locus.vstrHeader);
  // Verbose controls the parsing of the locations only: the tables stay empty, while the lines are
  // stored and the CDS is still counted.
  EXPECT_EQ(quiet.locus.aiKnownCount, (std::array<int16_t, kKinds>{}));
  EXPECT_EQ(quiet.locus.iCdsCount, 1);
}

TEST(GenBank, CrLfReadsAsLf) {
  // The carriage returns are added here and not kept in a second fixture, so both runs are sure to
  // hold the same entry.
  std::string strCrLf;
  for (char ch : Fixture("small.gb")) {
    if (ch == '\n') strCrLf += '\r';
    strCrLf += ch;
  }
  Reading lf(Fixture("small.gb"));
  Reading crlf(strCrLf);
  ReadContext c1 = lf.Ctx();
  ReadContext c2 = crlf.Ctx();
  EXPECT_EQ(ReadGenBank(c1), 1);
  EXPECT_EQ(ReadGenBank(c2), 1);
  EXPECT_EQ(crlf.locus.vstrHeader, lf.locus.vstrHeader);
  EXPECT_EQ(crlf.locus.vstrFeatures, lf.locus.vstrFeatures);
  EXPECT_EQ(crlf.pchSeq, lf.pchSeq);
  EXPECT_EQ(crlf.locus.aiKnownCount, lf.locus.aiKnownCount);
}

// A LOCUS line in the old column layout: name at 13, length ending at 29,
// bp at 31, molecule type at 37.
std::string LocusLine(const std::string& strName, const std::string& strLen) {
  std::string s = "LOCUS       " + strName;
  // Pads so that the last digit falls on column 29: for HUMHBB and 73308 the 18 characters grow to
  // 24, and the digits fill columns 25 to 29. The maximum leaves at least one blank after a name
  // too long for the layout.
  s.resize(std::max<std::size_t>(s.size() + 1, 29 - strLen.size()), ' ');
  s += strLen + " bp    DNA             PRI       15-MAR-1989";
  return s;
}

TEST(GenBank, DeclaredLengthAboveTheCapacity) {
  std::string strBody;
  // 600 lines of 60 bases make 36000, more than the capacity and fewer than the declared 73308, so
  // it is the capacity that stops the reading.
  for (int i = 0; i < 600; ++i) strBody += "        1 acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac\n";
  std::string strIn = LocusLine("HUMHBB", "73308") + "\nORIGIN\n" + strBody + "//\n";
  // Checks the columns of the helper first, since the reader takes the fields by position and a
  // shifted line would make the later results meaningless.
  ASSERT_EQ(strIn.substr(24, 5), "73308");
  ASSERT_EQ(strIn.substr(36, 3), "DNA");
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 2);
  EXPECT_EQ(r.err.str(), "cNuc = 32767  lSeqLen = 73308");
  EXPECT_EQ(r.locus.szName.Str(), "HUMHBB");
  EXPECT_EQ(r.locus.szMolType.Str(), "DNA ");
  EXPECT_EQ(r.pchSeq.size(), 32767u);
  // After the comparison the declared length is replaced by the number of bases stored. The
  // message above still shows the declared one.
  EXPECT_EQ(r.locus.lSeqLen, 32767);
  // No feature table: ORIGIN is the last header line.
  EXPECT_EQ(r.locus.vstrHeader.back(), "ORIGIN");
  EXPECT_EQ(r.locus.bFeatureTable, 0);
}

TEST(GenBank, DeclaredLengthAboveTheBasesPresent) {
  Reading r(LocusLine("SHORT", "20") + "\nORIGIN\n        1 acgtacgtac\n//\n");
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 2);
  EXPECT_EQ(r.err.str(), "cNuc = 10  lSeqLen = 20");
  // Too few bases are treated like too many: result 2, a message, and the length set to what was
  // read.
  EXPECT_EQ(r.locus.lSeqLen, 10);
  EXPECT_EQ(r.pchSeq, "acgtacgtac");
}

TEST(GenBank, HeaderFieldRules) {
  // The name is cut to 10 characters, and the definition takes its first line and three more. Both
  // limits hold for the fields only; the stored header lines stay complete.
  std::string strIn = LocusLine("ABCDEFGHIJKL", "10") + "\n" +
                      "DEFINITION  one\n"
                      "  two\n"
                      "  three\n"
                      "  four\n"
                      "  five\n"
                      "  six\n"
                      "ACCESSION   M10277 J00153\n"
                      "ORIGIN\n"
                      "        1 acgtacgtac\n"
                      "//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 1);
  EXPECT_EQ(r.locus.szName.Str(), "ABCDEFGHIJ");
  EXPECT_EQ(r.locus.lSeqLen, 10);
  EXPECT_EQ(r.locus.szDefinition.Str(), "one  two  three  four");
  EXPECT_EQ(r.locus.szAccession.Str(), "M10277");
  const std::vector<std::string> vHeader = {
      LocusLine("ABCDEFGHIJKL", "10"), "DEFINITION  one", "  two", "  three", "  four",
      "  five", "  six", "ACCESSION   M10277 J00153", "ORIGIN"};
  EXPECT_EQ(r.locus.vstrHeader, vHeader);
}

TEST(GenBank, DefinitionCutAt360) {
  // The lines give 100, 119 and 119 characters, 338 in all. That leaves 22 of the 360 for the
  // fourth line: its blank and 21 of the 118 w.
  std::string strIn = LocusLine("LONGDEF", "0") + "\nDEFINITION  " + std::string(100, 'x') +
                      "\n" + " " + std::string(118, 'y') + "\n" + " " + std::string(118, 'z') +
                      "\n" + " " + std::string(118, 'w') + "\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 1);
  // A length of 0 is reported as unreadable, yet the result is 1, because no bases were read and 0
  // equals 0.
  EXPECT_EQ(r.err.str(), "Error reading sequence length\n");
  std::string strExpected = std::string(100, 'x') + " " + std::string(118, 'y') + " " +
                            std::string(118, 'z') + " " + std::string(21, 'w');
  EXPECT_EQ(r.locus.szDefinition.Str(), strExpected);
  EXPECT_EQ(r.locus.szDefinition.Size(), 360u);
}

TEST(GenBank, KeyTestsFollowTheCurrentLine) {
  // Five blanks, the key, then the location from column 22 on, as in a feature table.
  auto Key = [](const std::string& k, const std::string& loc) {
    std::string s = "     " + k;
    s.resize(21, ' ');
    return s + loc;
  };
  // After a location the next line has been read already and meets only the key tests that come
  // later in the same pass. An exon straight after a CDS is therefore parsed, but a CDS straight
  // after an mRNA is not. Any line in between, a qualifier or the empty one here, brings the next
  // key back to the first test.
  std::string strIn = LocusLine("KEYS", "10") + "\nFEATURES             Location/Qualifiers\n" +
                      Key("CDS", "1..3") + "\n" +       // CDS, then directly an exon
                      Key("exons", "4..6") + "\n" +     // prefix match: an exon
                      "                     /note=\"x\"\n" +
                      Key("mRNA", "1..9") + "\n" +      // mRNA, then directly a CDS:
                      Key("CDS", "7..9") + "\n" +       // written, not parsed, not counted
                      Key("CDS_pept", "2..4") + "\n" +  // prefix match: a CDS
                      "\n" +                             // empty line: dropped
                      Key("*vuma", "5..8") + "\n" + Key("repeat_region", "1..2") + "\n" +
                      "BASE COUNT        3 a      3 c      2 g      2 t\n"
                      "ORIGIN\n        1 acgtacgtac\n//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 1);
  // CDS and CDS_pept. The CDS behind the mRNA was written without being counted.
  EXPECT_EQ(r.locus.iCdsCount, 2);
  EXPECT_EQ(r.locus.iMrnaCount, 1);
  auto vCds = Table(r.locus, KIND_CDS);
  ASSERT_EQ(vCds.size(), 2u);
  ExpectExon(vCds[0], 1, 0, 1, 0, 3, 0, 0);
  // The second parsed CDS has number 2. Each CDS starts again in phase 0, and three bases bring it
  // back to 0.
  ExpectExon(vCds[1], 2, 0, 2, 0, 4, 0, 0);
  ASSERT_EQ(r.locus.aiKnownCount[KIND_EXON], 1);
  EXPECT_EQ(r.locus.aKnown[KIND_EXON][0].lStart, 4);
  ASSERT_EQ(r.locus.aiKnownCount[KIND_MRNA], 1);
  EXPECT_EQ(r.locus.aKnown[KIND_MRNA][0].lEnd, 9);
  ASSERT_EQ(r.locus.aiKnownCount[KIND_VUMA], 1);
  EXPECT_EQ(r.locus.aKnown[KIND_VUMA][0].lStart, 5);
  // Right after the *vuma location: its test came earlier, so only written.
  EXPECT_EQ(r.locus.aiKnownCount[KIND_REPEAT], 0);
  const std::vector<std::string> vFeatures = {
      Key("CDS", "1..3"),      Key("exons", "4..6"), "                     /note=\"x\"",
      Key("mRNA", "1..9"),
      Key("CDS", "7..9"),      Key("CDS_pept", "2..4"), Key("*vuma", "5..8"),
      Key("repeat_region", "1..2")};
  EXPECT_EQ(r.locus.vstrFeatures, vFeatures);
  // With a feature table present, neither FEATURES nor the BASE COUNT and ORIGIN lines enter the
  // header.
  EXPECT_EQ(r.locus.vstrHeader, std::vector<std::string>{LocusLine("KEYS", "10")});
}

TEST(GenBank, LocationRightBeforeOriginHidesTheSequence) {
  // The line after a location is stored as a feature line before it can be recognised as ORIGIN.
  // The rest of the entry follows it there, so no base is read and 0 against 10 gives result 2.
  std::string strIn = LocusLine("NOORI", "10") +
                      "\nFEATURES             Location/Qualifiers\n"
                      "     exon            1..10\n"
                      "ORIGIN\n"
                      "        1 acgtacgtac\n"
                      "//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 2);
  EXPECT_EQ(r.err.str(), "cNuc = 0  lSeqLen = 10");
  EXPECT_EQ(r.pchSeq, "");
  EXPECT_EQ(r.locus.lSeqLen, 0);
  const std::vector<std::string> vFeatures = {"     exon            1..10", "ORIGIN",
                                              "        1 acgtacgtac", "//"};
  EXPECT_EQ(r.locus.vstrFeatures, vFeatures);
}

// Without ORIGIN no base is read, so the result depends on the declared length alone: 25 against 0
// gives 2, a missing length 1.
TEST(GenBank, EntryWithoutOrigin) {
  {
    SCOPED_TRACE("declared length");
    Reading r(LocusLine("NOSEQ", "25") + "\nDEFINITION  nothing\n");
    ReadContext ctx = r.Ctx();
    EXPECT_EQ(ReadGenBank(ctx), 2);
    EXPECT_EQ(r.err.str(), "cNuc = 0  lSeqLen = 25");
    EXPECT_EQ(r.locus.lSeqLen, 0);
    EXPECT_EQ(r.locus.vstrHeader.size(), 2u);
  }
  {
    SCOPED_TRACE("no length");
    Reading r("LOCUS       NOSEQ\n");
    ReadContext ctx = r.Ctx();
    EXPECT_EQ(ReadGenBank(ctx), 1);
    EXPECT_EQ(r.err.str(), "Error reading sequence length\n");
    EXPECT_EQ(r.locus.szName.Str(), "NOSEQ");
  }
}

TEST(GenBank, SecondLocusStartsClean) {
  Reading r(Fixture("small.gb"));
  ReadContext ctx = r.Ctx();
  ReadGenBank(ctx);
  // The context refers to the same stream and locus, so new text in the stream is enough for a
  // second run.
  r.in.str(">SECOND a plain one\nacgt\n");
  // The first run may have left the end-of-file state set, and replacing the text does not remove
  // it. With that state the next read would fail at once.
  r.in.clear();
  EXPECT_EQ(ReadFASTA(ctx), 1);
  EXPECT_EQ(r.locus.szName.Str(), "SECOND");
  EXPECT_EQ(r.locus.szAccession.Str(), "");
  EXPECT_EQ(r.locus.szMolType.Str(), "");
  EXPECT_EQ(r.locus.aiKnownCount, (std::array<int16_t, kKinds>{}));
  // Counts left from the first entry would show here as 36, 31, 28, 37 and 2.
  EXPECT_EQ(r.locus.alBaseCount, (std::array<int32_t, 5>{1, 1, 1, 1, 0}));
  EXPECT_EQ(r.locus.bFeatureTable, 0);
  EXPECT_TRUE(r.locus.vstrHeader.empty());
  EXPECT_TRUE(r.locus.vstrFeatures.empty());
  EXPECT_EQ(r.locus.iFormat, FORMAT_FASTA);
}

// ---- EMBL ----

TEST(Embl, SmallEntryFillsEveryField) {
  Reading r(Fixture("small.embl"));
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadEMBL(ctx), 1);
  EXPECT_EQ(r.err.str(), "");
  const Locus& l = r.locus;
  EXPECT_EQ(l.szName.Str(), "TSTSEQ1");
  // The EMBL reader does not fill the molecule type, even though the ID line names DNA.
  EXPECT_EQ(l.szMolType.Str(), "");
  EXPECT_EQ(l.lSeqLen, 130);
  // The field takes six characters, which cuts the semicolon here but keeps it in the shorter
  // X1234; further below.
  EXPECT_EQ(l.szAccession.Str(), "Z99999");
  // The first DE line is added without its newline and the next one with it, so the words of the
  // two lines meet without a gap.
  EXPECT_EQ(l.szDefinition.Str(), "Synthetic test locusfor the EMBL reader\n");
  EXPECT_EQ(l.iFormat, FORMAT_EMBL);
  EXPECT_EQ(l.bFeatureTable, 1);
  EXPECT_EQ(l.iCdsCount, 1);
  EXPECT_EQ(l.iMrnaCount, 1);
  EXPECT_EQ(r.pchSeq, kSmallSeq);
  EXPECT_EQ(l.alBaseCount, (std::array<int32_t, 5>{35, 30, 27, 36, 2}));
  // Only the first DE line is kept in the header; the text of the second is found in the
  // definition alone.
  const std::vector<std::string> vHeader = {
      "ID   TSTSEQ1    standard; DNA; HUM; 130 BP.",
      "XX", "AC   Z99999;", "XX", "DE   Synthetic test locus", "XX", "KW   test.", "XX", "XX"};
  EXPECT_EQ(l.vstrHeader, vHeader);
  const std::vector<std::string> vFeatures = {
      "FT   source          1..130",
      "FT                   /organism=\"synthetic\"",
      "FT   exon            10..40",
      "FT                   /number=1",
      "FT   CDS             join(10..40,",
      "FT                   71..100)",
      "FT                   /gene=\"tst\"",
      "FT   mRNA            <5..>120",
      "FT   repeat_region   complement(101..110)",
      "FT                   /note=\"x\"",
  };
  EXPECT_EQ(l.vstrFeatures, vFeatures);
  auto vCds = Table(l, KIND_CDS);
  ASSERT_EQ(vCds.size(), 2u);
  ExpectExon(vCds[0], 1, 0, 10, 0, 40, 0, 1);
  ExpectExon(vCds[1], 1, 0, 71, 0, 100, 1, 1);
  ASSERT_EQ(l.aiKnownCount[KIND_EXON], 1);
  ASSERT_EQ(l.aiKnownCount[KIND_MRNA], 1);
  ExpectExon(l.aKnown[KIND_MRNA][0], 1, '<', 5, '>', 120, -1, -1);
  ASSERT_EQ(l.aiKnownCount[KIND_REPEAT], 1);
  ExpectExon(l.aKnown[KIND_REPEAT][0], -1, 0, 101, 0, 110, -1, -1);
}

// At the second CDS the reader reports the number of CDS lines and clears the verbose flag. From
// there on locations are no longer parsed, but features are still counted and their lines stored.
TEST(Embl, SecondCdsSwitchesVerboseOff) {
  std::string strIn =
      "ID   TWO        standard\n"
      "AC   X1234;\n"
      "DE   Human\n"
      "DE   beta globin\n"
      "DE   gene\n"
      "FT   CDS             1..6\n"
      "FT                   /gene=\"a\"\n"
      "FT   CDS             7..9\n"
      "FT                   /gene=\"b\"\n"
      "FT   exon            1..3\n"
      "FT   prim_transcript 1..9\n"
      "XX\n"
      "SQ   Sequence 40000 BP;\n"
      "     acgtacgtac\n"
      "//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadEMBL(ctx), 2);
  // The SQ length of 40000 is capped to 32767 before the comparison, so the message shows the
  // capped value.
  EXPECT_EQ(r.err.str(), "CDS Lines: 2\ncNuc = 10  lSeqLen = 32767");
  EXPECT_EQ(r.bVerbose, 0);
  EXPECT_EQ(r.locus.szAccession.Str(), "X1234;");
  EXPECT_EQ(r.locus.szDefinition.Str(), "Humanbeta globin\ngene\n");
  EXPECT_EQ(r.locus.aiKnownCount[KIND_CDS], 1);
  EXPECT_EQ(r.locus.aiKnownCount[KIND_EXON], 0);
  EXPECT_EQ(r.locus.aiKnownCount[KIND_MRNA], 0);
  EXPECT_EQ(r.locus.iCdsCount, 2);
  // The count comes from prim_transcript, which is taken as an mRNA key.
  EXPECT_EQ(r.locus.iMrnaCount, 1);
  // All six FT lines are stored, those after the verbose flag was cleared included.
  EXPECT_EQ(r.locus.vstrFeatures.size(), 6u);
  const std::vector<std::string> vHeader = {"ID   TWO        standard", "AC   X1234;",
                                            "DE   Human", "XX"};
  EXPECT_EQ(r.locus.vstrHeader, vHeader);
}

TEST(Embl, LaterFtBlockStartsTheFeatureLinesAfresh) {
  std::string strIn =
      "ID   TWOBLOCKS  standard\n"
      "FT   exon            1..3\n"
      "FT                   /note=\"one\"\n"
      "XX\n"
      "FT   repeat_region   4..6\n"
      "FT                   /note=\"two\"\n"
      "XX\n"
      "SQ   Sequence 6 BP;\n"
      "     acgtac\n"
      "//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadEMBL(ctx), 1);
  // Only the lines of the last block remain, while the table entries of both blocks add up: the
  // exon from the first and the repeat from the second.
  const std::vector<std::string> vFeatures = {"FT   repeat_region   4..6",
                                              "FT                   /note=\"two\""};
  EXPECT_EQ(r.locus.vstrFeatures, vFeatures);
  EXPECT_EQ(r.locus.aiKnownCount[KIND_EXON], 1);
  EXPECT_EQ(r.locus.aiKnownCount[KIND_REPEAT], 1);
}

TEST(Embl, SqLengthCappedAndMissing) {
  {
    SCOPED_TRACE("40000 capped");
    Reading r("ID   BIG\nSQ   Sequence 40000 BP;\n" + std::string(40000, 'c') + "\n//\n");
    ReadContext ctx = r.Ctx();
    // Declared length and body are both held to 32767, so they agree and the result is 1. The
    // GenBank reader compares with the uncapped length and returns 2 for such an entry.
    EXPECT_EQ(ReadEMBL(ctx), 1);
    EXPECT_EQ(r.err.str(), "");
    EXPECT_EQ(r.locus.lSeqLen, 32767);
    EXPECT_EQ(r.pchSeq.size(), 32767u);
  }
  // No number, a zero and a bare SQ are all treated as a missing length. Here that ends the run
  // with status 255, where the GenBank reader only writes the message and goes on.
  for (const char* pszSq : {"SQ   Sequence BP;", "SQ   Sequence 0 BP;", "SQ"}) {
    SCOPED_TRACE(pszSq);
    Reading r(std::string("ID   NOLEN\n") + pszSq + "\nacgt\n//\n");
    ReadContext ctx = r.Ctx();
    try {
      ReadEMBL(ctx);
      // Reached only when the reader returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no Fatal";
    } catch (const Fatal& f) {
      EXPECT_EQ(f.iStatus, 255);
    }
    EXPECT_EQ(r.err.str(), "Error reading sequence length\n");
  }
}

TEST(Embl, EntryWithoutSq) {
  Reading r("ID   NOSQ standard\nDE   nothing here\nXX\n");
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadEMBL(ctx), 1);
  EXPECT_EQ(r.err.str(), "");
  // The missing SQ line is no error: no length was declared and no base was read.
  EXPECT_EQ(r.pchSeq, "");
  EXPECT_EQ(r.locus.lSeqLen, 0);
  EXPECT_EQ(r.locus.szName.Str(), "NOSQ");
  EXPECT_EQ(r.locus.vstrHeader,
            (std::vector<std::string>{"ID   NOSQ standard", "DE   nothing here", "XX"}));
}

// ---- FASTA and plain ----

struct TitleCase {
  std::string strInput;
  std::string strName;
  std::string strDefinition;
  std::string strSeq;
};

TEST(Fasta, TitleLines) {
  // The name ends at a blank or after 10 characters; what is left of a longer word is dropped, so
  // "ab|cd|efgh|ij" loses "|ij". Blanks and punctuation are skipped before the name and before the
  // definition, but kept inside the definition. The last two cases end without a newline.
  const std::vector<TitleCase> vCases = {
      {">HSGLOBIN1 Human beta globin\nacgt\n", "HSGLOBIN1", "Human beta globin", "acgt"},
      {">ab|cd|efgh|ij Human\nacgt\n", "ab|cd|efgh", "Human", "acgt"},
      {">ABC\nacgt\n", "ABC", "", "acgt"},
      {">\nacgt\n", "", "", "acgt"},
      {">  ;; X12 -- keeps Case, and |signs|\r\nacgt\r\n", "X12", "keeps Case, and |signs|",
       "acgt"},
      {">NAME", "NAME", "", ""},
      {"> ", "", "", ""},
  };
  for (const TitleCase& c : vCases) {
    SCOPED_TRACE(c.strInput);
    Reading r(c.strInput);
    ReadContext ctx = r.Ctx();
    EXPECT_EQ(ReadFASTA(ctx), 1);
    EXPECT_EQ(r.err.str(), "");
    EXPECT_EQ(r.locus.iFormat, FORMAT_FASTA);
    EXPECT_EQ(r.locus.szName.Str(), c.strName);
    EXPECT_EQ(r.locus.szDefinition.Str(), c.strDefinition);
    EXPECT_EQ(r.pchSeq, c.strSeq);
    EXPECT_EQ(r.locus.lSeqLen, static_cast<int32_t>(c.strSeq.size()));
  }
}

TEST(Fasta, LongTitleAndDefinitionCut) {
  // Both N and d are base codes, so any part of the title left over after the cuts at 10 and 360
  // would appear in the stored sequence.
  std::string strIn = ">" + std::string(30, 'N') + " " + std::string(500, 'd') + "\nacgt\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadFASTA(ctx), 1);
  EXPECT_EQ(r.locus.szName.Str(), std::string(10, 'N'));
  EXPECT_EQ(r.locus.szDefinition.Str(), std::string(360, 'd'));
  EXPECT_EQ(r.pchSeq, "acgt");
}

TEST(Fasta, NumberedLinesStoreEveryBase) {
  // The count stops at the first '1'; the body reader goes on past it.
  Reading r(">NUM numbered\n 1 acgtacgtac\n11 ggggg\n");
  ReadContext ctx = r.Ctx();
  // The counting pass finds 0 bases before the digit and the body reader finds 10 + 5 = 15. The
  // difference gives result 2, although every base is stored and the length is set to 15.
  EXPECT_EQ(ReadFASTA(ctx), 2);
  EXPECT_EQ(r.err.str(), "cNuc = 15  lSeqLen = 0");
  EXPECT_EQ(r.pchSeq, "acgtacgtacggggg");
  EXPECT_EQ(r.locus.lSeqLen, 15);
}

TEST(Fasta, FurtherRecordsAreCountedAndRead) {
  Reading r(">ONE\nacgt\n>TWO ttt\ngg\n");
  ReadContext ctx = r.Ctx();
  // "TWO ttt" has the base letters t, w, t, t, t.
  EXPECT_EQ(ReadFASTA(ctx), 1);
  // A later title is read like sequence: the marker, the blank and the letter O are skipped, which
  // leaves twttt between acgt and gg. Both passes count it the same way, so the result is 1.
  EXPECT_EQ(r.pchSeq, "acgttwtttgg");
}

TEST(Plain, NameFromTheFileName) {
  // The name is what follows the last slash or backslash, cut to 10 characters. A path that ends
  // in a separator gives an empty name.
  const std::vector<std::pair<std::string, std::string>> vCases = {
      {"C:\\SEQ\\MYGENE.TXT", "MYGENE.TXT"},
      {"LONGERNAME12.seq", "LONGERNAME"},
      {"", ""},
      {"dir\\", ""},
      {"seqs/run1/mygene.txt", "mygene.txt"},
  };
  for (const auto& [strFile, strName] : vCases) {
    SCOPED_TRACE(strFile);
    Reading r("Title without marker\nacgt\n", 1, strFile);
    ReadContext ctx = r.Ctx();
    EXPECT_EQ(ReadFASTA(ctx), 1);
    // A first line without '>' makes the input plain text. No line is then taken as a title, so
    // the definition is a fixed text.
    EXPECT_EQ(r.locus.iFormat, FORMAT_PLAIN);
    EXPECT_EQ(r.locus.szName.Str(), strName);
    EXPECT_EQ(r.locus.szDefinition.Str(), "No description available");
    EXPECT_EQ(r.locus.szAccession.Str(), "");
    // The title's base letters count as sequence.
    EXPECT_EQ(r.pchSeq, "ttwthutmarkracgt");
  }
}

TEST(Plain, EmptyInput) {
  Reading r("", 1, "empty.txt");
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadFASTA(ctx), 1);
  EXPECT_EQ(r.err.str(), "");
  EXPECT_EQ(r.locus.lSeqLen, 0);
  EXPECT_EQ(r.pchSeq, "");
}

TEST(Plain, LongerThanTheCapacity) {
  Reading r(std::string(40000, 't'), 1, "big");
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadFASTA(ctx), 2);
  // The counting pass has no capacity and sees all 40000 bases; the body reader stops at 32767.
  EXPECT_EQ(r.err.str(), "cNuc = 32767  lSeqLen = 40000");
  EXPECT_EQ(r.locus.lSeqLen, 32767);
}

// ---- Bad input: every reader survives it and stays inside its text ----

TEST(BadInput, EveryReaderSurvives) {
  std::string strJunk;
  // The factor 37 is odd, so each run of 256 steps passes through all byte values. The text is the
  // same on every run, which keeps a failure repeatable.
  for (int i = 0; i < 3000; ++i) strJunk += static_cast<char>((i * 37 + 11) % 256);
  static const char kNul[] = "LOCUS\0\0\0 ID\0\n\0\0FEATURES\0\nFT\0\n\0\0ORIGIN\0\nac\0gt\n//\n";
  // The length is given because the text holds NUL bytes, and a construction from the pointer
  // alone would end at the first one. The 1 taken off is the closing NUL of the literal.
  const std::string strNul(kNul, sizeof kNul - 1);
  // Every part that a reader copies is far longer than its line and field limits, and the declared
  // 5 does not fit the 5000 bases.
  const std::string strLong = LocusLine("LONG", "5") + "\n" + std::string(5000, 'Q') +
                              "\nFEATURES\n     CDS             " + std::string(5000, '1') +
                              "\nORIGIN\n" + std::string(5000, 'a') + "\n//\n";
  const std::vector<std::pair<const char*, std::string>> vInputs = {
      {"empty", ""},          {"junk", strJunk},
      {"nul bytes", strNul},  {"5000-char lines", strLong},
      {"only newlines", std::string(100, '\n')},
      {"keywords alone", "LOCUS\nDEFINITION\nACCESSION\nFEATURES\nORIGIN"},
      {"embl keywords alone", "ID\nAC\nDE\nFT\nFT   CDS\nFT   exon            join(\n"},
  };
  for (const auto& [pszName, strIn] : vInputs) {
    SCOPED_TRACE(pszName);
    for (int iReader = 0; iReader < 3; ++iReader) {
      SCOPED_TRACE(iReader);
      // A new Reading for each reader, since the one before has used up the stream and filled the
      // locus.
      Reading r(strIn);
      ReadContext ctx = r.Ctx();
      int16_t iResult = 0;
      try {
        iResult = iReader == 0 ? ReadGenBank(ctx) : iReader == 1 ? ReadEMBL(ctx) : ReadFASTA(ctx);
      } catch (const Fatal& f) {
        // Only the EMBL reader ends the run, on an SQ line without length.
        EXPECT_EQ(iReader, 1);
        EXPECT_EQ(f.iStatus, 255);
        // After a Fatal the locus may be half filled, so the checks below apply only to a reader
        // that returned.
        continue;
      }
      EXPECT_TRUE(iResult == 1 || iResult == 2);
      // Holds for result 2 as well: whatever length was declared, the locus ends with the number
      // of bases stored.
      EXPECT_EQ(r.locus.lSeqLen, static_cast<int32_t>(r.pchSeq.size()));
      EXPECT_LE(r.pchSeq.size(), static_cast<std::size_t>(kSeqMax));
      // The letters a sequence may hold, all in lower case, and the gap. An x is stored as n and
      // so does not occur.
      EXPECT_EQ(r.pchSeq.find_first_not_of("acgtubdhkmnrsvwy-"), std::string::npos);
      for (std::string_view s : r.locus.vstrHeader) EXPECT_LE(s.size(), kLineMax);
      for (std::string_view s : r.locus.vstrFeatures) EXPECT_LE(s.size(), kLineMax);
    }
  }
}

TEST(BadInput, LongLinesAreReadInPieces) {
  std::string strIn = LocusLine("PIECES", "3") + "\nKEYWORDS    " + std::string(300, 'k') +
                      "\nORIGIN\nacg\n//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 1);
  // 312 characters: pieces of 119, 119 and 74.
  ASSERT_EQ(r.locus.vstrHeader.size(), 5u);
  EXPECT_EQ(r.locus.vstrHeader[1], "KEYWORDS    " + std::string(107, 'k'));
  EXPECT_EQ(r.locus.vstrHeader[2], std::string(119, 'k'));
  EXPECT_EQ(r.locus.vstrHeader[3], std::string(74, 'k'));
}

TEST(BadInput, TenThousandFeatureLines) {
  std::string strIn = LocusLine("MANY", "4") + "\nFEATURES             Location/Qualifiers\n";
  // The number of lines has to be even. The last exon line then follows a location and is only
  // written, so ORIGIN is recognised and the sequence is read; after an odd number ORIGIN would be
  // taken as a feature line.
  for (int i = 1; i <= 10000; ++i)
    strIn += "     exon            " + std::to_string(i) + ".." + std::to_string(i + 1) + "\n";
  strIn += "ORIGIN\nacgt\n//\n";
  Reading r(strIn);
  ReadContext ctx = r.Ctx();
  EXPECT_EQ(ReadGenBank(ctx), 1);
  EXPECT_EQ(r.locus.vstrFeatures.size(), 10000u);
  EXPECT_EQ(r.locus.aiKnownCount[KIND_EXON], kKnownMax);
  // A key line right after a location is only written, not parsed: every
  // second exon line gives an entry (1, 3, 5, ...).
  EXPECT_EQ(r.locus.aKnown[KIND_EXON][99].lStart, 199);
  // Every dropped entry is reported twice.
  std::string strOne = "Segment subscript out of range\n";
  std::string strErr = r.err.str();
  // Of the 5000 parsed exons 100 fit, and each of the other 4900 writes the message twice.
  EXPECT_EQ(strErr.size(), strOne.size() * 2 * 4900);
  EXPECT_EQ(strErr.substr(0, strOne.size()), strOne);
  EXPECT_EQ(r.pchSeq, "acgt");
}

// Input that reads but cannot seek, as a pipe the driver did not copy.
class NoSeekBuffer : public std::streambuf {
 public:
  // The get area points into this object's own copy of the text, so str_ must not change
  // afterwards. Seeking is not overridden, and the standard stream buffer then answers every seek
  // with failure.
  explicit NoSeekBuffer(std::string str) : str_(std::move(str)) {
    setg(str_.data(), str_.data(), str_.data() + str_.size());
  }

 private:
  std::string str_;
};

TEST(BadInput, ARewindThatFailsIsAReadError) {
  const std::string strGb = Fixture("small.gb");
  using Reader = int16_t (*)(ReadContext&);
  for (Reader fnRead : {&ReadGenBank, &ReadEMBL, &ReadFASTA}) {
    // Built by hand instead of through Reading, whose string stream can always seek. Each reader
    // gets a fresh buffer because it reads the first line before it tries to go back.
    NoSeekBuffer buffer(strGb);
    std::istream in(&buffer);
    std::ostringstream err;
    Locus locus;
    std::string pchSeq;
    int16_t bVerbose = 1;
    ReadContext ctx{in, err, locus, pchSeq, bVerbose, "small.gb"};
    try {
      fnRead(ctx);
      ADD_FAILURE() << "read on after a failed rewind";
    } catch (const Fatal& f) {
      // Status 1 marks a read error, as against the 255 of an SQ line without length.
      EXPECT_EQ(f.iStatus, 1);
    }
    // The wording for ESPIPE differs between platforms, so the expected text is taken from the
    // same library at run time.
    EXPECT_EQ(err.str(), "\nRead error: " + std::generic_category().message(ESPIPE) + "\n");
  }
}

}  // namespace
