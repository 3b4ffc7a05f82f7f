// Exon-level matching, base-level agreement counts and the match table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "accuracy/match_stats.h"
#include "accuracy/seg_switch.h"
#include "search/vumaseg.h"

namespace {

// Checks two measures of predicted exons against known ones: how many bases agree, and how many
// exons match whole, in part or not at all. The base tests turn short lists of stretches, both
// ends inclusive and counted from 1, into a locus and a prediction set, then compare the four
// counters. The match tests set the match codes by hand, run the tally and compare the printed
// table as text, so that a change in spacing fails them as a wrong number does.
struct Stretch {
  int32_t lStart;
  int32_t lEnd;
};

// The count serves as the next free index and is bumped in the same step, so the known exons keep
// the order of the list.
Locus MakeLocus(int32_t N, const std::vector<Stretch>& vKnown) {
  Locus locus;
  locus.lSeqLen = N;
  for (const Stretch& s : vKnown) {
    KnownExon& k = locus.aKnown[KIND_CDS][static_cast<std::size_t>(locus.aiKnownCount[KIND_CDS]++)];
    k.lStart = s.lStart;
    k.lEnd = s.lEnd;
  }
  return locus;
}

// One slot more than the list needs is asked for, so an empty prediction list still allocates one.
VUMASEG MakePredictions(const std::vector<Stretch>& vPred) {
  VUMASEG seg;
  seg.Alloc(static_cast<int16_t>(vPred.size() + 1));
  for (const Stretch& s : vPred) {
    VUMA& v = seg.Vuma[static_cast<std::size_t>(seg.iCount++)];
    v.chClass = 'i';
    v.chStrand = 'F';
    v.lStart = s.lStart;
    v.lEnd = s.lEnd;
  }
  return seg;
}

// In the first case known 10 ... 20 and predicted 15 ... 30 share 15 ... 20, so TP is 6; 21 ... 30
// gives FP 10, 10 ... 14 gives FN 5, and the other 79 of 100 bases are TN.
TEST(CalcOlapTest, BaseCounts) {
  struct Case {
    const char* szName;
    int32_t N;
    std::vector<Stretch> vKnown;
    std::vector<Stretch> vPred;
    BaseCounts expected;  // TP, FP, FN, TN
  };
  const std::vector<Case> vCases = {
      {"overlapping known and predicted", 100, {{10, 20}}, {{15, 30}}, {6, 10, 5, 79}},
      {"no prediction", 100, {{10, 20}, {41, 60}}, {}, {0, 0, 31, 69}},
      {"predicted abuts known", 100, {{10, 20}}, {{21, 30}}, {0, 10, 11, 79}},
      {"known abuts predicted", 100, {{21, 30}}, {{10, 20}}, {0, 11, 10, 79}},
      {"one base shared where one ends and the other begins", 100, {{10, 20}}, {{20, 30}},
       {1, 10, 10, 79}},
      {"two overlapping predictions count each base once", 100, {{10, 20}},
       {{5, 15}, {12, 25}}, {11, 10, 0, 79}},
      {"exact match", 50, {{1, 50}}, {{1, 50}}, {50, 0, 0, 0}},
      {"single-base stretches", 10, {{5, 5}}, {{5, 5}}, {1, 0, 0, 9}},
      {"known exon past a cut sequence is clipped", 100, {{90, 150}}, {{80, 95}},
       {6, 10, 5, 79}},
      {"known exon wholly beyond the sequence is ignored", 100, {{10, 20}, {120, 150}}, {},
       {0, 0, 11, 89}},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    Locus locus = MakeLocus(c.N, c.vKnown);
    VUMASEG seg = MakePredictions(c.vPred);
    // Starting from -7 shows that CalcOlap sets the counters and does not add to what they held.
    BaseCounts counts{-7, -7, -7, -7};
    std::ostringstream err;
    seg.CalcOlap(locus, counts, err);
    EXPECT_EQ(counts.lTP, c.expected.lTP);
    EXPECT_EQ(counts.lFP, c.expected.lFP);
    EXPECT_EQ(counts.lFN, c.expected.lFN);
    EXPECT_EQ(counts.lTN, c.expected.lTN);
    // Each base falls in exactly one of the four classes, also where predictions overlap or a
    // known exon runs past the end.
    EXPECT_EQ(counts.lTP + counts.lFP + counts.lFN + counts.lTN, c.N);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(CalcOlapTest, ImproperSegmentTypeIsReportedAndCountsAsAnEnd) {
  // A known exon 10 ... 20 and a stray record at 15: the message, and the
  // stray record changes no counter, so no base is lost or counted twice.
  std::vector<SegSwitch> vSwitch = {{SEG_KNOWN_START, 10}, {7, 15}, {SEG_KNOWN_END, 20}};
  BaseCounts counts;
  std::ostringstream err;
  // The sweep is called directly because the stray type 7 has to be put into the switch list by
  // hand.
  SweepSegSwitches(vSwitch, 100, counts, err);
  EXPECT_EQ(err.str(), "Improper segment type in SegSwitch\n");
  // Both ends count: 20 - 10 + 1 = 11 missed bases, which leaves 89 of 100.
  EXPECT_EQ(counts.lFN, 11);
  EXPECT_EQ(counts.lTN, 89);
  EXPECT_EQ(counts.lTP + counts.lFP, 0);
}

// iKnown numbers the known exons from 1; the cases without a partner use -1.
struct Pred {
  int16_t iType;
  int16_t iKnown;
};

// Sets the number of known exons but not their coordinates: the results expected here follow from
// iType, iKnown and that number.
MatchStats RunMatch(int16_t nKnown, const std::vector<Pred>& vPred) {
  Locus locus;
  locus.lSeqLen = 1000;
  locus.aiKnownCount[KIND_CDS] = nKnown;
  VUMASEG seg;
  seg.Alloc(static_cast<int16_t>(vPred.size() + 1));
  for (const Pred& p : vPred) {
    VUMA& v = seg.Vuma[static_cast<std::size_t>(seg.iCount++)];
    v.iType = p.iType;
    v.iKnown = p.iKnown;
  }
  MatchStats ms;
  ms.iNoMatch = 99;  // Match starts its counters from 0
  ms.iFirstComplete = 42;
  seg.Match(locus, ms);
  return ms;
}

std::string Printed(const MatchStats& ms) {
  std::ostringstream oss;
  PrintMatchStats(ms, oss);
  return oss.str();
}

// The complete row takes hits/known for each column, so the arguments carry the inner column
// spacing themselves.
std::string Table(const std::string& strComplete, const std::string& strPartial,
                  const std::string& strNoMatch) {
  return "\n\n               Matches to Known Coding Segments\n"
         "                    First  Internal  Terminal\n"
         "Complete Matches:    " + strComplete + "\n"
         "Partial Matches :    " + strPartial + "\n"
         "No Match        :   " + strNoMatch + "\n\n";
}

// The column follows from iKnown: 1 is first, nKnown is terminal, and those between are internal.
// With four known exons the seven partial codes fall on 1, 2, 3, 4, 1, 2, 3, which gives 2, 4 and
// 1.
TEST(MatchTest, KindsAndClassesPrinted) {
  struct Case {
    const char* szName;
    int16_t nKnown;
    std::vector<Pred> vPred;
    std::string strExpected;
  };
  // The internal total is nKnown - 2, so a single known exon prints -1 there while first and
  // terminal both show a total of 1.
  const std::vector<Case> vCases = {
      {"second of three known, complete", 3, {{21, 2}},
       Table("0/1    1/1         0/1", "0       0          0", "0")},
      {"first base shared with the last known exon", 3, {{22, 3}, {23, 3}},
       Table("0/1    0/1         0/1", "0       0          2", "0")},
      {"every partial code", 4,
       {{12, 1}, {13, 2}, {18, 3}, {19, 4}, {20, 1}, {28, 2}, {29, 3}},
       Table("0/1    0/2         0/1", "2       4          1", "0")},
      {"no-match codes", 3,
       {{0, -1}, {10, 1}, {11, 1}, {14, 2}, {15, 2}, {16, 2}, {17, 2}, {24, 2}, {25, 2},
        {26, 2}, {27, 2}, {30, 3}, {31, 3}, {32, 3}, {-1, -1}},
       Table("0/1    0/1         0/1", "0       0          0", "15")},
      {"single known exon counts as first", 1, {{21, 1}, {18, 1}},
       Table("1/1    0/-1         0/1", "1       0          0", "0")},
      {"complete first and terminal", 2, {{21, 1}, {21, 2}},
       Table("1/1    0/0         1/1", "0       0          0", "0")},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(Printed(RunMatch(c.nKnown, c.vPred)), c.strExpected);
  }
}

TEST(MatchTest, ClearAddAndNegativeCounters) {
  MatchStats total;
  total.iNoMatch = 5;
  ClearMatchStats(total);
  EXPECT_EQ(Printed(total), Table("0/0    0/0         0/0", "0       0          0", "0"));

  MatchStats a = RunMatch(1, {{21, 1}});   // internal known -1
  // Four known exons give totals of 1, 2 and 1. Added to the 1, -1 and 1 of a, they make the 2, 1
  // and 2 expected below.
  MatchStats b = RunMatch(4, {{0, -1}, {23, 4}});
  AddMatchStats(total, a);
  AddMatchStats(total, b);
  EXPECT_EQ(Printed(total), Table("1/2    0/1         0/2", "0       0          1", "1"));

  // Counters set by hand show that negative values are printed as they are, neither clamped to 0
  // nor left out.
  MatchStats neg;
  neg.iFirstComplete = -3;
  neg.iKnownInternal = -1;
  neg.iNoMatch = -2;
  EXPECT_EQ(Printed(neg), Table("-3/0    0/-1         0/0", "0       0          0", "-2"));
}

}  // namespace
