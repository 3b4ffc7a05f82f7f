// The VUMA record: defaults and ownership, translation, type against the
// annotation, the three writers and the discriminant score.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/basics.h"
#include "config/config_file.h"
#include "exon/discriminant.h"
#include "exon/vuma.h"

namespace {

// Builds small records and annotation tables by hand and checks what the VUMA operations write
// into them or onto a stream. Exon fills class, strand, positions and phases, and a test adds a
// score, measures or translation before it calls the operation under test. LocusWith and Known
// prepare the annotation that DetermineType searches, and Feature catches the output of
// WriteFeature as a string. The discriminant tests set measures 1 to 15 and find the score in
// fMeasure[0], where DotProd leaves it. Positions are one-based and inclusive, counted along the
// record's own strand; the writers turn them into forward positions.
VUMA Exon(char chClass, char chStrand, int32_t lStart, int32_t lEnd, int16_t iStartPhase,
          int16_t iEndPhase) {
  VUMA r;
  r.chClass = chClass;
  r.chStrand = chStrand;
  r.lStart = lStart;
  r.lEnd = lEnd;
  r.iStartPhase = iStartPhase;
  r.iEndPhase = iEndPhase;
  return r;
}

// ---------------------------------------------------------------- record

TEST(VumaRecord, DefaultsResetAndOwnership) {
  VUMA r;
  EXPECT_EQ(r.chClass, ' ');
  EXPECT_EQ(r.chStrand, ' ');
  EXPECT_EQ(r.iType, -1);
  EXPECT_EQ(r.iKnown, -1);
  EXPECT_EQ(r.iGroup, -1);
  EXPECT_EQ(r.iStartPhase, -1);
  EXPECT_EQ(r.iEndPhase, -1);
  EXPECT_EQ(r.lStart, 0);
  EXPECT_EQ(r.lEnd, 0);
  // A measure that has not been computed holds -1, as type, phases and indices do, so 0 stays a
  // real value. The positions start at 0 instead, which lies outside the one-based coordinates.
  for (float f : r.fMeasure) EXPECT_EQ(f, -1.0f);
  EXPECT_FALSE(r.pchAA);

  VUMA a = Exon('i', 'F', 10, 99, 1, 2);
  a.iType = 21;
  a.iKnown = 3;
  a.iGroup = 4;
  a.fMeasure[5] = 0.5f;
  a.pchAA = "MAK";
  // The copy is made while a still holds its letters. Freeing a afterwards must leave "MAK" in b,
  // which needs a translation of its own in each record.
  VUMA b = a;
  a.FreeAA();
  EXPECT_FALSE(a.pchAA);
  ASSERT_TRUE(b.pchAA);
  EXPECT_EQ(*b.pchAA, "MAK");
  a.FreeAA();  // nothing to release: nothing happens

  // Reset brings b back to the state of a new record except for the class. fMeasure[5] was set to
  // 0.5 above so that a measure surviving the reset would show.
  b.Reset();
  EXPECT_EQ(b.chClass, 'i');  // kept
  EXPECT_EQ(b.chStrand, ' ');
  EXPECT_EQ(b.iType, -1);
  EXPECT_EQ(b.iKnown, -1);
  EXPECT_EQ(b.iGroup, -1);
  EXPECT_EQ(b.iStartPhase, -1);
  EXPECT_EQ(b.iEndPhase, -1);
  EXPECT_EQ(b.lStart, 0);
  EXPECT_EQ(b.lEnd, 0);
  EXPECT_EQ(b.fMeasure[5], -1.0f);
  EXPECT_FALSE(b.pchAA);
  b.Reset();
  EXPECT_FALSE(b.pchAA);
}

TEST(VumaRecord, OverlapsAndScoreGreater) {
  VUMA a = Exon('i', 'F', 1, 100, 0, 0);
  VUMA b = Exon('i', 'F', 169, 300, 0, 0);
  VUMA c = Exon('i', 'F', 170, 300, 0, 0);
  // The limit is strict: a ends at 100, so a start at 169 is still below 100 + 70 and overlaps,
  // while 170 does not. Both argument orders are tried because the answer must not depend on which
  // record comes first.
  EXPECT_TRUE(VUMA::Overlaps(a, b, 70));
  EXPECT_TRUE(VUMA::Overlaps(b, a, 70));
  EXPECT_FALSE(VUMA::Overlaps(a, c, 70));
  EXPECT_FALSE(VUMA::Overlaps(c, a, 70));
  a.fMeasure[0] = b.fMeasure[0] = 0.5f;
  // Equal scores are not greater in either direction, which a sort comparison requires; with >=
  // both calls would return true and the order would be undefined.
  EXPECT_FALSE(VUMA::ScoreGreater(a, b));
  EXPECT_FALSE(VUMA::ScoreGreater(b, a));
  b.fMeasure[0] = 0.50001f;
  EXPECT_TRUE(VUMA::ScoreGreater(b, a));
  EXPECT_FALSE(VUMA::ScoreGreater(a, b));
}

// ---------------------------------------------------------------- translation

TEST(VumaTranslate, Letters) {
  struct Case {
    const char* pchName;
    std::string strSeq;
    int32_t lStart, lEnd;
    int16_t iStartPhase;
    std::string strAA;
  };
  // The bases skipped at the start are (3 - phase) rem 3. "ccatggcctt" with phase 1 therefore
  // starts at its third base, reads atg and gcc, and leaves tt without a letter. A codon holding
  // something other than lower-case acgt becomes '-', which keeps the later letters in step:
  // "at-GCCttt" gives "--F". A stop codon gives '*' and reading goes on behind it.
  const std::vector<Case> cases = {
      {"first exon", "atggcctaa", 1, 9, 0, "MA*"},
      {"start phase 1 skips two bases", "ccatggcctt", 1, 10, 1, "MA"},
      {"start phase 2 skips one base", "catggcctt", 1, 9, 2, "MA"},
      {"n codon", "atgnccaaa", 1, 9, 0, "M-K"},
      {"gap and upper case", "at-GCCttt", 1, 9, 0, "--F"},
      {"u is not t", "augttt", 1, 6, 0, "-F"},
      {"inside the text", "cccatgtgatttccc", 4, 12, 0, "M*F"},
      {"every codon number", "aaaatgtaatagtgatttggg", 1, 21, 0, "KM***FG"},
      {"end bases give no letter", "atggc", 1, 5, 0, "M"},
      {"fewer than three bases", "atggc", 4, 5, 0, ""},
      {"phase leaves two bases", "atggc", 1, 3, 2, ""},
      {"past the text", "atg", 1, 6, 0, "M-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pchName);
    VUMA r = Exon('i', 'F', c.lStart, c.lEnd, c.iStartPhase, 0);
    r.Translate(c.strSeq);
    // The translation is set even when no whole codon fits: 1..3 with phase 2 leaves two bases and
    // yields an empty string, not an absent one.
    ASSERT_TRUE(r.pchAA);
    EXPECT_EQ(*r.pchAA, c.strAA);
  }
}

TEST(VumaTranslate, FullCodonTable) {
  const std::string strBases = "acgt";
  std::string strSeq;
  // The third base changes fastest, so the codons come as aaa, aac, aag, aat and the expected text
  // begins with KNKN. A wrong letter's index, written in base 4 with a, c, g, t as digits, names
  // its codon.
  for (char b1 : strBases)
    for (char b2 : strBases)
      for (char b3 : strBases) strSeq += {b1, b2, b3};
  VUMA r = Exon('i', 'F', 1, 192, 0, 0);
  std::ostringstream err;
  r.Translate(strSeq, err);
  EXPECT_EQ(*r.pchAA, "KNKNTTTTRSRSIIMIQHQHPPPPRRRRLLLLEDEDAAAAGGGGVVVV*Y*YSSSS*CWCLFLF");
  EXPECT_EQ(err.str(), "");
}

// ---------------------------------------------------------------- type

Locus LocusWith(int16_t iKind, const std::vector<KnownExon>& v) {
  Locus locus;
  // Fills one kind from index 0 and sets the count to match. The other kind keeps the count of a
  // new Locus, which the test of separate kinds relies on being 0.
  for (std::size_t i = 0; i < v.size(); ++i) locus.aKnown[iKind][i] = v[i];
  locus.aiKnownCount[iKind] = static_cast<int16_t>(v.size());
  return locus;
}

// A start above the end, as in Known(200, 100, 0, 0), stands for an entry on the other strand.
KnownExon Known(int32_t lStart, int32_t lEnd, int16_t iStartPhase, int16_t iEndPhase) {
  KnownExon k;
  k.lStart = lStart;
  k.lEnd = lEnd;
  k.iStartPhase = iStartPhase;
  k.iEndPhase = iEndPhase;
  return k;
}

TEST(VumaDetermineType, Codes) {
  struct Case {
    const char* pchName;
    std::vector<KnownExon> known;
    VUMA r;
    int16_t iType, iKnown;
  };
  // For a same-strand overlap an odd code says that the frames agree and an even one that they do
  // not, so equal ends give 21 or 20. iKnown is the one-based number of the entry. Sharing a
  // single end base is no overlap: 50..100 against 100..200 gives 0 and -1. In the negative case
  // -49 rem 3 is -1 in C++ and differs from the known start phase 2, while a non-negative
  // remainder would equal it.
  const std::vector<Case> cases = {
      {"complete match", {Known(100, 200, 1, 2)}, Exon('i', 'F', 100, 200, 1, 2), 21, 1},
      {"same ends, other phase", {Known(100, 200, 0, 2)}, Exon('i', 'F', 100, 200, 1, 2), 20, 1},
      {"ends at the first base", {Known(50, 100, 0, 0)}, Exon('i', 'F', 100, 200, 0, 0), 0, -1},
      {"starts at the last base", {Known(200, 300, 0, 0)}, Exon('i', 'F', 100, 200, 0, 0), 0, -1},
      {"later entry wins",
       {Known(100, 200, 1, 2), Known(150, 250, 0, 0), Known(400, 500, 0, 0)},
       Exon('i', 'F', 100, 200, 1, 2), 30, 2},
      {"other strand", {Known(200, 100, 0, 0), Known(100, 200, 1, 2)},
       Exon('i', 'F', 100, 200, 1, 2), 32, 1},
      // (1 + 50 - 100 + 1) rem 3 = 0: frames agree.
      {"known starts first, in frame", {Known(50, 150, 0, 0)}, Exon('i', 'F', 100, 200, 1, 0),
       11, 1},
      // (0 + 50 - 100 + 1) rem 3 = -1 with the truncating remainder.
      {"known starts first, negative rem", {Known(50, 150, 2, 0)},
       Exon('i', 'F', 100, 200, 0, 0), 10, 1},
      {"known starts first, ends after", {Known(50, 250, 0, 0)}, Exon('i', 'F', 100, 200, 1, 0),
       15, 1},
      {"same end, in frame", {Known(50, 200, 0, 2)}, Exon('i', 'F', 100, 200, 1, 2), 13, 1},
      {"same end, other frame", {Known(150, 200, 0, 1)}, Exon('i', 'F', 100, 200, 1, 2), 28, 1},
      {"same start, ends before", {Known(100, 150, 1, 0)}, Exon('i', 'F', 100, 200, 1, 2), 19, 1},
      {"same start, ends after", {Known(100, 250, 2, 0)}, Exon('i', 'F', 100, 200, 1, 2), 22, 1},
      // (1 + 100 - 120 + 1) rem 3 = -18 rem 3 = 0.
      {"candidate starts first", {Known(120, 180, 1, 0)}, Exon('i', 'F', 100, 200, 0, 0), 27, 1},
      {"candidate starts first, ends before", {Known(120, 250, 2, 0)},
       Exon('i', 'F', 100, 200, 0, 0), 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pchName);
    Locus locus = LocusWith(KIND_CDS, c.known);
    VUMA r = c.r;
    std::ostringstream out;
    // A later overlap replaces an earlier one: entry 2 turns the exact match 21 into 30, and entry
    // 3, which misses 100..200, leaves that standing. An entry on the other strand is final
    // instead: placed first, it gives 32 with index 1 although entry 2 matches exactly.
    r.DetermineType(locus, KIND_CDS, out);
    EXPECT_EQ(r.iType, c.iType);
    EXPECT_EQ(r.iKnown, c.iKnown);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(VumaDetermineType, EmptyTableChangesNothingAndKindsAreSeparate) {
  Locus locus = LocusWith(KIND_EXON, {Known(100, 200, 1, 2)});
  VUMA r = Exon('i', 'F', 100, 200, 1, 2);
  // The values 7 and 5 are planted to show that an empty table leaves both fields as they were and
  // does not set them to 0 and -1.
  r.iType = 7;
  r.iKnown = 5;
  std::ostringstream out;
  r.DetermineType(locus, KIND_CDS, out);
  EXPECT_EQ(r.iType, 7);
  EXPECT_EQ(r.iKnown, 5);
  r.DetermineType(locus, KIND_EXON, out);
  EXPECT_EQ(r.iType, 21);
  EXPECT_EQ(r.iKnown, 1);
  // Overlap code alone: no phase test, iKnown set.
  VUMA q = Exon('i', 'F', 100, 200, 0, 2);
  EXPECT_EQ(KnownOverlap(locus, KIND_EXON, q), 20);
  EXPECT_EQ(q.iKnown, 1);
  // Unlike DetermineType, KnownOverlap clears iKnown when the table is empty: it returns 0 and the
  // 1 stored by the call before goes back to -1.
  EXPECT_EQ(KnownOverlap(locus, KIND_CDS, q), 0);
  EXPECT_EQ(q.iKnown, -1);
}

// ---------------------------------------------------------------- writers

std::string Feature(const VUMA& r, std::string_view svPrefix = "  ", int32_t N = 1000) {
  std::ostringstream os;
  // N is the sequence length, which WriteFeature needs to turn a reverse-strand position p into
  // the forward position N - p + 1.
  r.WriteFeature(svPrefix, N, os);
  return os.str();
}

const std::string B19(19, ' ');

TEST(VumaWriteFeature, WholeEntries) {
  VUMA f = Exon('f', 'F', 101, 250, 0, 0);
  f.fMeasure[0] = 0.75f;
  f.pchAA = "MAK";
  EXPECT_EQ(Feature(f),
            "     exon            <101..250\n"
            "  " + B19 + "/note=\"PELTARI-predicted first coding exon\"\n"
            "  " + B19 + "/note=\"Confidence:high. Phase: 00\"\n"
            "  " + B19 + "/translation=\"MAK\"\n");

  // On the reverse strand the ends change places: 11..70 of 1000 becomes 1000 - 70 + 1 = 931 to
  // 1000 - 11 + 1 = 990. The < or > mark follows the exon's own direction, at the start of a first
  // exon and at the end of a terminal one, so it stands at 931 here and at 990 for the reverse
  // first exon below. The phase digits are the end phase and then the start phase, here 0 and 2.
  VUMA t = Exon('t', 'R', 11, 70, 2, 0);
  t.fMeasure[0] = 0.95f;
  t.pchAA = "";
  EXPECT_EQ(Feature(t, "FT"),
            "FT   exon            complement(<931..990)\n"
            "FT" + B19 + "/note=\"PELTARI-predicted terminal coding exon\"\n"
            "FT" + B19 + "/note=\"Confidence:very high. Phase: 02\"\n"
            "FT" + B19 + "/translation=\"\"\n");

  // pchAA stays unset and still gives an empty /translation line, the same as the empty string
  // above.
  VUMA rf = Exon('f', 'R', 11, 70, 0, 2);
  rf.fMeasure[0] = 0.1f;
  EXPECT_EQ(Feature(rf),
            "     exon            complement(931..>990)\n"
            "  " + B19 + "/note=\"PELTARI-predicted first coding exon\"\n"
            "  " + B19 + "/note=\"Confidence:marginal. Phase: 20\"\n"
            "  " + B19 + "/translation=\"\"\n");

  VUMA i = Exon('i', 'F', 5, 60, 1, 2);
  i.fMeasure[0] = 0.65f;
  i.pchAA = "W";
  EXPECT_EQ(Feature(i),
            "     exon            5..60\n"
            "  " + B19 + "/note=\"PELTARI-predicted internal coding exon\"\n"
            "  " + B19 + "/note=\"Confidence:medium. Phase: 21\"\n"
            "  " + B19 + "/translation=\"W\"\n");

  VUMA k = Exon('T', 'F', 5, 60, 1, 2);  // annotation class: no word, no mark
  k.fMeasure[0] = 0.65f;
  // The class word is missing but the blanks on both sides of it remain, hence the two spaces
  // before "coding".
  EXPECT_TRUE(Feature(k).starts_with("     exon            5..60\n"
                                     "  " + B19 + "/note=\"PELTARI-predicted  coding exon\"\n"));
}

TEST(VumaWriteFeature, ConfidenceBoundaries) {
  // The limits behave as double values. The float nearest to 0.7 lies just below 0.7 and so counts
  // as medium, while the floats nearest to 0.8 and 0.6 lie just above and reach the higher word.
  // Comparing against float constants would change one of these cases.
  const std::vector<std::pair<float, std::string>> cases = {
      {0.8f, "very high. "}, {0.80001f, "very high. "}, {0.79f, "high. "},
      {0.7000001f, "high. "}, {0.7f, "medium. "},   {0.6f, "medium. "},
      {0.59999f, "marginal. "}, {0.0f, "marginal. "}, {1.0f, "very high. "},
  };
  for (const auto& [f, strWord] : cases) {
    SCOPED_TRACE(f);
    VUMA r = Exon('i', 'F', 1, 9, 0, 0);
    r.fMeasure[0] = f;
    std::string strOut = Feature(r);
    EXPECT_NE(strOut.find("\"Confidence:" + strWord + "Phase: 00\"\n"), std::string::npos)
        << strOut;
  }
}

TEST(VumaWriteFeature, TranslationWrapping) {
  auto Letters = [](int n) {
    std::string s;
    // Neighbouring letters differ, so a letter lost or repeated at a line break changes the text;
    // a run of one letter would hide which one it was.
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  };
  const std::string strHead = "  " + B19 + "/translation=\"";
  const std::string strCont = "\n  " + B19;
  const std::string a34 = Letters(34), a82 = Letters(82), a83 = Letters(83);
  struct Case {
    int n;
    std::string strExpect;
  };
  // The first line has room for 34 letters and the later ones for 48. A line is broken as soon as
  // it is full, whether or not more letters follow, so 34 letters and 82 = 34 + 48 put the closing
  // quote on a line of its own. With 83 the last letter stands in front of that quote.
  const std::vector<Case> cases = {
      {1, strHead + "A\"\n"},
      {33, strHead + a34.substr(0, 33) + "\"\n"},
      {34, strHead + a34 + strCont + "\"\n"},  // closing quote alone
      {35, strHead + a34 + strCont + Letters(35).substr(34) + "\"\n"},
      {82, strHead + a34 + strCont + a82.substr(34, 48) + strCont + "\"\n"},
      {83, strHead + a34 + strCont + a83.substr(34, 48) + strCont + a83.substr(82) + "\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    VUMA r = Exon('i', 'F', 1, 9, 0, 0);
    r.fMeasure[0] = 0.5f;
    r.pchAA = Letters(c.n);
    std::string strOut = Feature(r);
    std::size_t iAt = strOut.find("  " + B19 + "/translation=");
    ASSERT_NE(iAt, std::string::npos);
    EXPECT_EQ(strOut.substr(iAt), c.strExpect);
  }
  // Columns: the first letter stands in column 36, the last of a line in 69.
  VUMA r = Exon('i', 'F', 1, 9, 0, 0);
  r.pchAA = a83;
  // The exon line and two notes come first, so the fourth read gives the translation line. Two
  // prefix characters, 19 blanks and the 14 characters of the qualifier with its quote put the
  // first letter at index 35, and 35 + 34 = 69. The line after it has no qualifier: 21 + 48 = 69
  // again.
  std::istringstream is(Feature(r));
  std::string strLine;
  for (int i = 0; i < 4; ++i) std::getline(is, strLine);
  EXPECT_EQ(strLine.size(), 69u);
  EXPECT_EQ(strLine[35], 'A');
  std::getline(is, strLine);
  EXPECT_EQ(strLine.size(), 69u);
  EXPECT_EQ(strLine[21], a83[34]);
}

TEST(VumaWriteTranslation, ForwardAndReverse) {
  std::string strSeq;
  for (int i = 0; i < 130; ++i) strSeq += "acgt"[i % 4];
  // Text is cut into lines of 60, with a newline after each full line and another at the end. 120
  // bases fill two lines exactly, which leaves an empty line before the next header, while the 40
  // amino acids end in a single newline.
  VUMA f = Exon('i', 'F', 3, 122, 0, 0);  // 120 bases
  f.pchAA = std::string(40, 'K');
  std::ostringstream os;
  f.WriteTranslation(strSeq, 130, os);
  EXPECT_EQ(os.str(), "> VUMA 3..122\n" + strSeq.substr(2, 60) + "\n" + strSeq.substr(62, 60) +
                          "\n\n> VUMA 3..122 Amino Acid Translation\n" + std::string(40, 'K') +
                          "\n");

  // Just the header is turned into forward positions: 130 - 62 + 1 = 69 and 130 - 2 + 1 = 129. The
  // bases are taken from positions 2..62 of the text as passed, without complementing, so the
  // caller must hand over the text of the record's own strand. Here it is the 60 amino acids that
  // fill a line and bring the empty one.
  VUMA r = Exon('t', 'R', 2, 62, 0, 1);  // 61 bases of the reverse strand
  r.pchAA = std::string(60, 'M');
  std::ostringstream os2;
  r.WriteTranslation(strSeq, 130, os2);
  EXPECT_EQ(os2.str(), "> VUMA complement(69..129)\n" + strSeq.substr(1, 60) + "\n" +
                           strSeq.substr(61, 1) +
                           "\n> VUMA complement(69..129) Amino Acid Translation\n" +
                           std::string(60, 'M') + "\n\n");

  VUMA n = Exon('i', 'F', 1, 3, 0, 0);  // no translation yet
  std::ostringstream os3;
  n.WriteTranslation("atg", 3, os3);
  EXPECT_EQ(os3.str(), "> VUMA 1..3\natg\n> VUMA 1..3 Amino Acid Translation\n\n");
}

TEST(VumaWriteMeasures, OneLineOf24Fields) {
  VUMA r = Exon('f', 'R', 12, 345, 0, 2);
  r.iType = 21;
  // Quarters are exact in binary, so the expected text does not hang on rounding.
  for (int i = 0; i < 16; ++i) r.fMeasure[i] = static_cast<float>(i) / 4.0f;
  r.fMeasure[15] = -1.0f;
  std::ostringstream os;
  r.WriteMeasures("HUMX", os);
  // Eight fields precede the sixteen measures; iKnown and iGroup are not among them. The separator
  // follows the last field too, so a reader that splits at commas must expect an empty tail.
  EXPECT_EQ(os.str(),
            "HUMX, f, R, 21, 12, 345, 0, 2, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, "
            "2.5, 2.75, 3, 3.25, 3.5, -1, \n");
  std::ostringstream os2;
  // The number format is the stream's own, so a caller who wants a fixed number of digits sets it
  // beforehand. The integer fields are not affected by it.
  os2.setf(std::ios::fixed, std::ios::floatfield);
  os2.precision(2);
  VUMA d;
  d.chClass = 'i';
  d.chStrand = 'F';
  d.WriteMeasures("X", os2);
  std::string strExpect = "X, i, F, -1, 0, 0, -1, -1, ";
  for (int i = 0; i < 16; ++i) strExpect += "-1.00, ";
  EXPECT_EQ(os2.str(), strExpect + "\n");
}

// ---------------------------------------------------------------- discriminant

std::array<ParamVector, 6> Vectors() {
  // The order of the array carries meaning: first, internal and terminal exons take two entries
  // each, variant 0 before variant 1. The last two arguments of MakeParamVector are the sums that
  // score 0 and 1.
  std::vector<double> adFirst(15, 0.0);
  adFirst[0] = 1.0;  // start signal only
  std::vector<double> adInternal(15, 0.5);
  std::vector<double> adTerminal(14, 1.0);  // weight 14 (context flag) not supplied
  return {MakeParamVector(adFirst, 0.25f, 1.25f),
          MakeParamVector(std::vector<double>(15, 0.0), -1.0f, 3.0f),
          MakeParamVector(adInternal, 0.0f, 15.0f),
          MakeParamVector({}, 0.0f, 1.0f),
          MakeParamVector(adTerminal, 0.0f, 2.0f),
          MakeParamVector({}, 0.0f, 1.0f)};
}

TEST(Discriminant, Scores) {
  std::ostringstream err;
  Discriminant disc(Vectors(), err);
  struct Case {
    const char* pchName;
    char chClass;
    std::vector<std::pair<int, float>> measures;  // others 0
    int16_t iVariant;
    float fScore;
  };
  // The score is (sum - lo) / (hi - lo), held within 0..1. "between" gives (0.75 - 0.25) / 1 =
  // 0.5, as measure 2 has weight 0 and its 100 does not count. With zero weights, lo -1 and hi 3
  // the result is 1 / 4. Fifteen measures of 1 at weight 0.5 give 7.5 / 15, and a terminal exon
  // with one measure of 1 gives 1 / 2. Upper and lower case select the same vectors.
  const std::vector<Case> cases = {
      {"sum at lo", 'f', {{1, 0.25f}}, 0, 0.0f},
      {"sum at hi", 'f', {{1, 1.25f}}, 0, 1.0f},
      {"between", 'F', {{1, 0.75f}, {2, 100.0f}}, 0, 0.5f},
      {"below lo", 'f', {{1, -3.0f}}, 0, 0.0f},
      {"above hi", 'f', {{1, 9.0f}}, 0, 1.0f},
      {"all weights 0: -lo / (hi - lo)", 'f', {{1, 0.7f}}, 1, 0.25f},
      {"fifteen measures", 'i', {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                                {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}},
       0, 0.5f},
      {"context flag without a weight", 'T', {{15, 1.0f}, {1, 1.0f}}, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pchName);
    VUMA r;
    r.chClass = c.chClass;
    // Unset measures hold -1, which would enter the sum, so they are cleared first. Slot 0 is left
    // out because it receives the score.
    for (int i = 1; i < 16; ++i) r.fMeasure[i] = 0.0f;
    for (auto [i, f] : c.measures) r.fMeasure[i] = f;
    VUMA before = r;
    EXPECT_EQ(disc.DotProd(r, c.iVariant), c.fScore);
    EXPECT_EQ(r.fMeasure[0], c.fScore);
    // The first call has stored its score in fMeasure[0]; an equal second result shows that this
    // slot is not an input to the sum.
    EXPECT_EQ(disc.DotProd(r, c.iVariant), c.fScore);  // again: the same
    for (int i = 1; i < 16; ++i) EXPECT_EQ(r.fMeasure[i], before.fMeasure[i]);
  }
  EXPECT_EQ(err.str(), "");

  VUMA u;
  u.chClass = 'x';
  u.fMeasure[0] = 0.9f;
  // An unknown class is reported on the stream and scores 0 without a Fatal. The old 0.9 must be
  // overwritten, or the record would keep a score that this call did not give.
  EXPECT_EQ(disc.DotProd(u, 0), 0.0f);
  EXPECT_EQ(u.fMeasure[0], 0.0f);
  EXPECT_EQ(err.str(), "DotProd: Unknown Class\n");
}

// Vectors whose sums land on float rounding ties, so that a step done in
// another order or precision gives another float:
// HFEXONA: weights 1 but the first, 1 + 2^-24; score sum / 2. Measures 1,
//   2^-24, 2^-24 sum to 1 step by step (each 1 + 2^-24 is a tie, rounded to
//   even); with the first two steps exchanged, or rounded only at the end,
//   to 1 + 2^-23 (as 2^-24, 2^-24, 1 do), in reverse order to 1 + 2^-22.
// HFEXONO: weight 1 - 9 * 2^-24 + ... on measure 1 of 1 + 5 * 2^-23: the
//   product lies 3.5 * 2^-64 above the tie 1 + 2^-24, so in extended
//   precision the sum rounds up to 1 + 2^-23; a product rounded to double
//   falls onto the tie and the sum rounds to 1. Score sum / 4.
// HIEXONL: weights 1, offset 2^-24, scale 1 + 2^-12: measure 1 gives
//   (1 + 2^-24) / (1 + 2^-12); the offset added in float would give
//   1 / (1 + 2^-12), another float.
// HIEXONO: weights of every size; HTEXONL fourteen weights (measure 15 gets
//   none); HTEXONO no weights at all.
std::array<ParamVector, 6> TieVectors() {
  std::vector<double> adHiO(15);
  // The weights run from -0.6 to 0.8 in steps that binary cannot hold exactly, so signs and sizes
  // are mixed and a change in summing can show in the last bit.
  for (std::size_t i = 0; i < 15; ++i) adHiO[i] = 0.1 * static_cast<double>(i + 1) - 0.7;
  std::vector<double> adFo(15, 0.0);
  adFo[0] = 0x1.ffffee0000b40p-1;
  std::vector<double> adFa(15, 1.0);
  adFa[0] = 1.0 + 0x1p-24;
  // The aggregates take the number added to the sum and the divisor as they stand, not the low and
  // high sums that MakeParamVector takes. A lo of 0.25 and hi of 1.25 there would correspond to
  // -0.25 and 1 here.
  return {ParamVector{adFa, 0.0f, 2.0f},
          ParamVector{adFo, 0.0f, 4.0f},
          ParamVector{std::vector<double>(15, 1.0), 0x1p-24f, 0x1.001p+0f},
          ParamVector{adHiO, 0.3f, 7.0f},
          ParamVector{std::vector<double>(14, 0.25), -0.5f, 3.0f},
          ParamVector{{}, 0.0f, 1.0f}};
}

TEST(Discriminant, BatchScoresAsOneAtATime) {
  struct Case {
    const char* pchName;
    char chClass;
    int16_t iVariant;
    std::vector<float> afMeasure;  // measures 1, 2, ...; the others 0
    float fExpect;                 // < 0: only as DotProd scores it
  };
  // Classes and variants alternate, with unknown classes in between, so neighbours in a batch need
  // different weights. "ties in order" sums to 1 and scores 1 / 2; with the small measures first
  // the sum is 1 + 2^-23, hence 0x1.000002p-1. The 1e30 in measure 15 would push its score up to 1
  // if it were given a weight.
  const std::vector<Case> cases = {
      {"ties in order", 'f', 0, {1.0f, 0x1p-24f, 0x1p-24f}, 0.5f},
      {"ties, set O: product precision", 'f', 1, {0x1.00000ap+0f}, 0x1.000002p-2f},
      {"ties, small ones first", 'F', 0, {0x1p-24f, 0x1p-24f, 1.0f}, 0x1.000002p-1f},
      {"offset in extended precision", 'i', 0, {1.0f}, 0x1.ffe004p-1f},
      {"unknown class", 'x', 0, {1.0f}, 0.0f},
      {"weights of every size", 'I', 1, {0.5f, 0.25f, 3.0f, 1e-3f, 7.0f, 0.9f, 0.1f, 0.2f, 0.3f,
                                         0.4f, 0.6f, 0.7f, 0.8f, 1.0f, 1.0f}, -1.0f},
      {"product precision, known class", 'F', 1, {0x1.00000ap+0f}, 0x1.000002p-2f},
      {"measure 15 without a weight", 't', 0, {0.5f, 0.75f, 1.5f, 2.0f, 0.125f, 0.3f, 0.7f, 1.1f,
                                               0.9f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1e30f}, -1.0f},
      {"no weights", 'T', 1, {1.0f, 2.0f}, 0.0f},
      {"ties, internal set O", 'i', 1, {1.0f, 0x1p-24f, 0x1p-24f}, -1.0f},
      {"unknown class again", '?', 1, {}, 0.0f},
      {"offset, known class", 'I', 0, {1.0f}, 0x1.ffe004p-1f},
      {"terminal set O", 't', 1, {0.5f}, 0.0f},
  };
  std::vector<VUMA> vOne, vBatch;
  for (const Case& c : cases) {
    VUMA r;
    r.chClass = c.chClass;
    for (int i = 1; i < 16; ++i) r.fMeasure[i] = 0.0f;
    for (std::size_t i = 0; i < c.afMeasure.size(); ++i) r.fMeasure[i + 1] = c.afMeasure[i];
    r.fMeasure[0] = 0.75f;  // a score from before: replaced
    vOne.push_back(r);
  }
  // Copied before DotProd touches vOne, so both ways of scoring start from the same measures and
  // the same old score.
  vBatch = vOne;
  std::ostringstream errOne, errBatch;
  Discriminant discOne(TieVectors(), errOne), discBatch(TieVectors(), errBatch);
  for (std::size_t k = 0; k < cases.size(); ++k) discOne.DotProd(vOne[k], cases[k].iVariant);
  // All at once (chunks of four lanes, some short of known classes), then
  // in batches of every smaller size.
  std::vector<DotProdItem> vItems;
  // The items point into vBatch, so from here on it must not grow or be replaced; the loop below
  // changes its records in place.
  for (std::size_t k = 0; k < cases.size(); ++k) vItems.push_back({&vBatch[k], cases[k].iVariant});
  // With 13 cases and n = 5 the batches hold 5, 5 and 3 records; std::min keeps the last one
  // inside the span. The sizes end at 1, where a batch is a single record.
  for (std::size_t n = cases.size(); n >= 1; --n) {
    SCOPED_TRACE("batches of " + std::to_string(n));
    // Puts the old score back, so a record that a batch leaves out shows 0.75 and not the right
    // score from the round before. The error text is emptied for the same reason.
    for (VUMA& r : vBatch) r.fMeasure[0] = 0.75f;
    errBatch.str("");
    for (std::size_t k = 0; k < vItems.size(); k += n)
      discBatch.DotProd(std::span<const DotProdItem>(vItems).subspan(k, std::min(n, vItems.size() - k)));
    EXPECT_EQ(errBatch.str(), errOne.str());
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(cases[k].pchName);
      EXPECT_EQ(vBatch[k].fMeasure, vOne[k].fMeasure);
      if (cases[k].fExpect >= 0.0f) {
        EXPECT_EQ(vBatch[k].fMeasure[0], cases[k].fExpect);
      }
    }
  }
  // The classes 'x' and '?' give one message each, and the batches must report just as many in
  // each round.
  EXPECT_EQ(errOne.str(), "DotProd: Unknown Class\nDotProd: Unknown Class\n");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].pchName);
    if (cases[k].fExpect >= 0.0f) {
      EXPECT_EQ(vOne[k].fMeasure[0], cases[k].fExpect);
    }
  }
  discBatch.DotProd(std::span<const DotProdItem>());  // nothing to score
}

std::string Section(const char* pchHeader, const char* pchBody) {
  return std::string(pchHeader) + "\n" + pchBody + "\n";
}

TEST(Discriminant, ReadsTheSixSectionsAtTheFirstScore) {
  // A section body holds the number of weights, the weights, and then the low and high sums: "2
  // 1.0 1.0 0 4" is two weights of 1 with the range 0 to 4.
  std::string strCfg = Section("[HFEXONA.DV]", "2 1.0 1.0 0 4") +
                       Section("[HFEXONO.DV]", "1 0 0 1") + Section("[HIEXONL.DV]", "1 0 0 1") +
                       Section("[HIEXONO.DV]", "1 0 0 1") + Section("[HTEXONL.DV]", "1 0 0 1");
  // HTEXONO missing: the first score fails, also for a first exon.
  {
    ConfigFile cfg;
    cfg.OpenText(strCfg);
    std::ostringstream err;
    Discriminant disc(cfg, err);  // constructing reads nothing
    EXPECT_EQ(err.str(), "");
    VUMA r;
    r.chClass = 'f';
    // The six sections are read together before the first score, so a missing terminal one also
    // stops a first exon. If nothing is thrown, the check in the handler is skipped, and
    // ADD_FAILURE reports that instead.
    try {
      disc.DotProd(r, 0);
      ADD_FAILURE() << "no Fatal";
    } catch (const Fatal& f) {
      EXPECT_EQ(f.iStatus, 255);
    }
    EXPECT_EQ(err.str(), "Error reading configuration file\n");
  }
  ConfigFile cfg;
  cfg.OpenText(strCfg + Section("[HTEXONO.DV]", "1 0 0 1"));
  std::ostringstream err;
  Discriminant disc(cfg, err);
  VUMA r;
  r.chClass = 'f';
  r.fMeasure[1] = 1.0f;
  r.fMeasure[2] = 1.0f;
  // Measures 3 to 15 still hold -1 here but do not lower the sum, since this section supplies two
  // weights.
  EXPECT_EQ(disc.DotProd(r, 0), 0.5f);  // (1 + 1 - 0) / 4
  EXPECT_EQ(err.str(), "");
}

}  // namespace
