// Feature locations: the forms read, the entries and marks they give, the
// CDS phases, continuation lines and the limits of the tables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "seqfile/location.h"

namespace {

// Runs ParseLocation on in-memory feature-table text and lets the tests compare all that it leaves
// behind. The constructor takes the feature line and the lines after it; Run hands the fixture's
// own members to the parser, so the result code, stored entries, messages, recorded lines, verbose
// flag and current line can be checked afterwards. The known-exon tables live in the fixture and
// are not reset by Run, so repeated runs on one object add to the same tables. The last test skips
// parsing and fills a table directly to check the phase pass.
struct Parse {
  // strFirst is the feature line; strRest the lines that follow it.
  Parse(const std::string& strFirst, const std::string& strRest, int16_t bVerboseIn = 1)
      : in(strRest), bVerbose(bVerboseIn), strLine(strFirst) {}
  int16_t Run(int16_t iKind, int16_t iNumber) {
    // The parser changes the fixture through this context: after a failed location bVerbose reads
    // 0, and strLine holds the first line that was not part of the location.
    LocationContext ctx{in, err, locus, vstrFeatures, bVerbose};
    return ParseLocation(ctx, iKind, iNumber, strLine);
  }
  std::vector<KnownExon> Entries(int16_t iKind) const {
    // Copies only the used front of the table, so slots past the count never enter a comparison.
    return {locus.aKnown[iKind].begin(), locus.aKnown[iKind].begin() + locus.aiKnownCount[iKind]};
  }
  std::istringstream in;
  std::ostringstream err;
  Locus locus;
  std::vector<std::string> vstrFeatures;
  int16_t bVerbose;
  std::string strLine;
};

// Pads with blanks so that the location text starts in column 22, where GenBank feature lines have
// it. A key longer than 16 characters would be cut by the resize.
std::string KeyLine(const std::string& strKey, const std::string& strLocation) {
  std::string s = "     " + strKey;
  s.resize(21, ' ');
  return s + strLocation;
}

struct Entry {
  // Negative for a complement feature; its start and end stay in the order written, so
  // complement(3000..3500) of number 3 gives -3, 3000, 3500.
  int16_t iNumber;
  // Zero when the position carries no mark.
  char chStart;
  int32_t lStart;
  char chEnd;
  int32_t lEnd;
  int16_t iStartPhase;
  // For a forward CDS this is (start phase + bases - 3) % 3 with the sign C++ gives the remainder:
  // 100 bases from phase 0 give 97 % 3 = 1, 2 bases give -1 and 1 base gives -2. Complements and
  // other kinds hold -1 in both phases, so -1 here does not by itself mean that no phase was set.
  int16_t iEndPhase;
};

struct LocationCase {
  std::string strLocation;
  int16_t iKind;
  int16_t iNumber;
  // 1 also covers forms that are passed over without an entry, such as order(...) or a location on
  // another sequence; -1 is for positions that cannot be read.
  int16_t iResult;
  std::vector<Entry> vEntries;
};

TEST(ParseLocation, FormsTable) {
  const std::vector<LocationCase> vCases = {
      {"120..455", KIND_CDS, 1, 1, {{1, 0, 120, 0, 455, 0, 0}}},
      {"<1..>206", KIND_EXON, 1, 1, {{1, '<', 1, '>', 206, -1, -1}}},
      {"complement(3000..3500)", KIND_CDS, 3, 1, {{-3, 0, 3000, 0, 3500, -1, -1}}},
      {"COMPLEMENT(<7..>9)", KIND_MRNA, 2, 1, {{-2, '<', 7, '>', 9, -1, -1}}},
      {"join(100..200,300..400)", KIND_EXON, 1, 1,
       {{1, 0, 100, 0, 200, -1, -1}, {1, 0, 300, 0, 400, -1, -1}}},
      // CDS number 2: 100 bases then 101 bases.
      {"join(100..199,300..400)", KIND_CDS, 2, 1,
       {{2, 0, 100, 0, 199, 0, 1}, {2, 0, 300, 0, 400, 1, 0}}},
      {"1..2", KIND_CDS, 1, 1, {{1, 0, 1, 0, 2, 0, -1}}},
      {"5..5", KIND_CDS, 1, 1, {{1, 0, 5, 0, 5, 0, -2}}},
      // A mark stays set for the later segments of the same location.
      {"Join(<1..50,60..>90,95..99)", KIND_CDS, 1, 1,
       {{1, '<', 1, 0, 50, 0, 2}, {1, '<', 60, '>', 90, 2, 0}, {1, '<', 95, '>', 99, 0, 2}}},
      {"join(1..10,complement(20..30))", KIND_REPEAT, 1, 1, {{1, 0, 1, 0, 10, -1, -1}}},
      {"join(complement(1..10),20..30)", KIND_EXON, 1, 1, {}},
      {"complement(join(1..10,20..30))", KIND_EXON, 1, 1, {}},
      {"order(1..10,20..30)", KIND_EXON, 1, 1, {}},
      {"X00001:1..10", KIND_EXON, 1, 1, {}},
      {"complement", KIND_EXON, 1, 1, {}},
      {"", KIND_EXON, 1, 1, {}},
      {"1..(250.300)", KIND_VUMA, 1, 1, {{1, 0, 1, 0, 250, -1, -1}}},
      // After "(250.300)" the ',' is taken as the next segment's start mark.
      {"join(1..(250.300),400..500)", KIND_EXON, 1, 1,
       {{1, 0, 1, 0, 250, -1, -1}, {1, ',', 400, 0, 500, -1, -1}}},
      // A zero end inside "(...)" is taken as written; only steps outside it fail on 0.
      {"join(1..(0.300),4..8)", KIND_EXON, 1, 1,
       {{1, 0, 1, 0, 0, -1, -1}, {1, ',', 4, 0, 8, -1, -1}}},
      {"467", KIND_EXON, 1, -1, {}},
      {"102^103", KIND_EXON, 1, -1, {}},
      {"(1.10)..500", KIND_EXON, 1, -1, {}},
      {"0..10", KIND_EXON, 1, -1, {}},
      {"5..0", KIND_EXON, 1, -1, {}},
      {"5..", KIND_EXON, 1, -1, {}},
      {"5..>", KIND_EXON, 1, -1, {}},
      {"5..(x)", KIND_EXON, 1, -1, {}},
      {"<", KIND_EXON, 1, -1, {}},
      {"99999999999..5", KIND_EXON, 1, -1, {}},
      {"1..99999999999", KIND_EXON, 1, -1, {}},
      {"1..2147483647", KIND_CDS, 1, 1, {{1, 0, 1, 0, 2147483647, 0, 1}}},
      // Entries stored before a failure stay.
      {"join(1..10,20)", KIND_EXON, 1, -1, {{1, 0, 1, 0, 10, -1, -1}}},
  };
  for (const LocationCase& c : vCases) {
    SCOPED_TRACE(c.strLocation);
    // The second line has a key of its own, so it ends the location and must come back unread in
    // strLine.
    Parse p(KeyLine("key", c.strLocation), "     next            1..2\n");
    EXPECT_EQ(p.Run(c.iKind, c.iNumber), c.iResult);
    // Only a -1 result switches verbose off; a form that is merely passed over leaves it on.
    EXPECT_EQ(p.bVerbose, c.iResult == 1 ? 1 : 0);
    EXPECT_EQ(p.err.str(), "");
    EXPECT_EQ(p.strLine, "     next            1..2");
    EXPECT_EQ(p.vstrFeatures, std::vector<std::string>{KeyLine("key", c.strLocation)});
    std::vector<KnownExon> v = p.Entries(c.iKind);
    // Must stop the test on a mismatch, because the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(v.size(), c.vEntries.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      SCOPED_TRACE(i);
      const Entry& e = c.vEntries[i];
      EXPECT_EQ(v[i].iNumber, e.iNumber);
      EXPECT_EQ(v[i].chStartMark, e.chStart);
      EXPECT_EQ(v[i].lStart, e.lStart);
      EXPECT_EQ(v[i].chEndMark, e.chEnd);
      EXPECT_EQ(v[i].lEnd, e.lEnd);
      EXPECT_EQ(v[i].iStartPhase, e.iStartPhase);
      EXPECT_EQ(v[i].iEndPhase, e.iEndPhase);
    }
    // A location may write to the table of its own kind only.
    for (int16_t iKind = 0; iKind < kKinds; ++iKind) {
      if (iKind != c.iKind) {
        EXPECT_EQ(p.locus.aiKnownCount[iKind], 0);
      }
    }
  }
}

TEST(ParseLocation, ContinuationLinesAndTheLineAfter) {
  const std::string strGenBank =
      "                     300..400,\n"
      "                     500..600)\n"
      "                     /gene=\"x\"\n"
      "more\n";
  const std::string strEmbl =
      "FT                   300..400,\n"
      "FT                   500..600)\n"
      "FT                   /gene=\"x\"\n"
      "more\n";
  for (const auto& [strFirst, strRest, strQualifier] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {KeyLine("CDS", "join(1..99,"), strGenBank, "                     /gene=\"x\""},
           {"FT   CDS             join(1..99,", strEmbl, "FT                   /gene=\"x\""}}) {
    SCOPED_TRACE(strFirst);
    Parse p(strFirst, strRest);
    EXPECT_EQ(p.Run(KIND_CDS, 1), 1);
    EXPECT_EQ(p.strLine, strQualifier);
    // The key line and its two continuation lines; the qualifier is not recorded.
    ASSERT_EQ(p.vstrFeatures.size(), 3u);
    EXPECT_EQ(p.vstrFeatures[0], strFirst);
    ASSERT_EQ(p.locus.aiKnownCount[KIND_CDS], 3);
    EXPECT_EQ(p.locus.aKnown[KIND_CDS][2].lStart, 500);
    EXPECT_EQ(p.locus.aKnown[KIND_CDS][2].iStartPhase, 2);  // 99 + 101 bases
  }
  {
    SCOPED_TRACE("end of input");
    // The last line has no newline and must still be read as part of the location; strLine is then
    // empty.
    Parse p(KeyLine("exon", "join(1..5,"), "                     7..9)");
    EXPECT_EQ(p.Run(KIND_EXON, 1), 1);
    EXPECT_EQ(p.strLine, "");
    EXPECT_EQ(p.locus.aiKnownCount[KIND_EXON], 2);
  }
  {
    SCOPED_TRACE("key line ends the location");
    // The join is left open after a comma, yet this counts as success with the one segment read so
    // far. The 7..9 of the next key line must not be taken into it.
    Parse p(KeyLine("exon", "join(1..5,"), KeyLine("CDS", "7..9)") + "\n");
    EXPECT_EQ(p.Run(KIND_EXON, 1), 1);
    EXPECT_EQ(p.strLine, KeyLine("CDS", "7..9)"));
    EXPECT_EQ(p.locus.aiKnownCount[KIND_EXON], 1);
  }
}

TEST(ParseLocation, NothingWithoutVerbose) {
  Parse p(KeyLine("CDS", "1..9"), "                     /gene\n", 0);
  EXPECT_EQ(p.Run(KIND_CDS, 1), 1);
  EXPECT_EQ(p.strLine, KeyLine("CDS", "1..9"));
  EXPECT_TRUE(p.vstrFeatures.empty());
  EXPECT_EQ(p.locus.aiKnownCount[KIND_CDS], 0);
  // Position 0 shows that not even the following line was fetched.
  EXPECT_EQ(p.in.tellg(), 0);
}

TEST(ParseLocation, TableFullDropsAndReportsTwice) {
  Parse p(KeyLine("exon", "1..2"), "");
  for (int i = 0; i < kKnownMax; ++i) {
    // Each run leaves strLine at the end of input, so the next feature line has to be set anew.
    p.strLine = KeyLine("exon", std::to_string(i + 1) + ".." + std::to_string(i + 2));
    // The previous run read an empty stream to its end; clearing the state flags lets the next run
    // start from a usable stream.
    p.in.clear();
    EXPECT_EQ(p.Run(KIND_EXON, 1), 1);
  }
  EXPECT_EQ(p.err.str(), "");
  p.strLine = KeyLine("exon", "500..600");
  p.in.clear();
  EXPECT_EQ(p.Run(KIND_EXON, 1), 1);
  // One dropped segment gives the message twice, while the result stays 1.
  EXPECT_EQ(p.err.str(), "Segment subscript out of range\nSegment subscript out of range\n");
  EXPECT_EQ(p.locus.aiKnownCount[KIND_EXON], kKnownMax);
  // The last slot still holds 100..101 from the filling loop, so the dropped 500..600 did not
  // overwrite it.
  EXPECT_EQ(p.locus.aKnown[KIND_EXON][99].lStart, 100);
  EXPECT_EQ(p.locus.aiKnownCount[KIND_CDS], 0);
}

TEST(ParseLocation, ThousandSegmentsAreCutAt1023) {
  // "join(" and 1000 segments "10..20," over continuation lines of 98.
  std::string strText = "join(";
  for (int i = 0; i < 1000; ++i) strText += "10..20,";
  std::string strFirst = KeyLine("exon", strText.substr(0, 98));
  std::string strRest;
  // Counts the physical lines, starting with the key line: 7005 characters in pieces of 98 make
  // 72.
  std::size_t iLines = 1;
  for (std::size_t i = 98; i < strText.size(); i += 98, ++iLines)
    strRest += std::string(21, ' ') + strText.substr(i, 98) + "\n";
  strRest += "                     /note\n";
  Parse p(strFirst, strRest);
  // 1023 characters: 145 whole segments, then "10." fails.
  EXPECT_EQ(p.Run(KIND_EXON, 1), -1);
  EXPECT_EQ(p.bVerbose, 0);
  std::string strExpected = "Subscript out of range reading feature table\n";
  // 145 whole segments less the 100 that fit leave 45 dropped, with two messages each. They follow
  // the single message about the cut, since the text is collected before its segments are read.
  for (int i = 0; i < 2 * 45; ++i) strExpected += "Segment subscript out of range\n";
  EXPECT_EQ(p.err.str(), strExpected);
  EXPECT_EQ(p.locus.aiKnownCount[KIND_EXON], kKnownMax);
  // Lines beyond the cut are still recorded and consumed, which is why strLine ends at the
  // qualifier.
  EXPECT_EQ(p.vstrFeatures.size(), iLines);
  EXPECT_EQ(p.strLine, "                     /note");
}

TEST(SetKnownPhases, ChainsPerFeatureAndSkipsComplements) {
  Locus locus;
  std::ostringstream err;
  const std::vector<std::tuple<int16_t, int32_t, int32_t>> vIn = {
      {1, 1, 10}, {1, 20, 24}, {-2, 30, 40}, {3, 50, 50}, {3, 60, 61}, {1, 70, 75}};
  for (auto [iNumber, lStart, lEnd] : vIn) {
    KnownExon k;
    k.iNumber = iNumber;
    k.lStart = lStart;
    k.lEnd = lEnd;
    AddKnownExon(locus, KIND_CDS, k, err);
  }
  // Runs once over the filled table. For number 3, the base at 50 ends with (0 + 1 - 3) % 3 = -2,
  // and 60..61 then ends with (-2 + 2 - 3) % 3 = 0.
  SetKnownPhases(locus, KIND_CDS);
  // (start, end) phases: 10 bases, 5 bases with 1 carried, complement
  // skipped, then 1 base, 2 bases carrying -2, then number 1 again restarts.
  const std::vector<std::pair<int16_t, int16_t>> vPhases = {
      {0, 1}, {1, 0}, {-1, -1}, {0, -2}, {-2, -3 % 3}, {0, 0}};
  for (std::size_t i = 0; i < vPhases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(locus.aKnown[KIND_CDS][i].iStartPhase, vPhases[i].first);
    EXPECT_EQ(locus.aKnown[KIND_CDS][i].iEndPhase, vPhases[i].second);
  }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
