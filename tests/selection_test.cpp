// Group numbering, best-of-group selection and the gene-structure filter on
// hand-built candidate sets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/vumaseg.h"

namespace {

// Test records name only what a case is about: the score defaults to 0.5 and the group to -1, so
// the grouping and sorting tables leave both out.
struct Rec {
  char chClass;
  int32_t lStart;
  int32_t lEnd;
  float fScore = 0.5f;
  int16_t iGroup = -1;
};

// Relies on a fresh VUMASEG counting from 0. One slot more than the records is allocated, so even
// an empty case asks for a table of size 1.
VUMASEG MakeSet(const std::vector<Rec>& vRec, char chStrand) {
  VUMASEG seg;
  seg.Alloc(static_cast<int16_t>(vRec.size() + 1));
  for (const Rec& r : vRec) {
    VUMA& v = seg.Vuma[static_cast<std::size_t>(seg.iCount++)];
    v.chClass = r.chClass;
    v.chStrand = chStrand;
    v.lStart = r.lStart;
    v.lEnd = r.lEnd;
    // Measure 0 is the score that Describe prints and that the expected selections in the tables
    // below turn on.
    v.fMeasure[0] = r.fScore;
    v.iGroup = r.iGroup;
  }
  return seg;
}

// "f100/0.7" style text of the records in use, in order.
std::string Describe(const VUMASEG& seg, bool bGroups) {
  std::ostringstream oss;
  for (int16_t i = 0; i < seg.iCount; i++) {
    const VUMA& v = seg.Vuma[static_cast<std::size_t>(i)];
    // The blank goes before every record but the first, so an empty set gives "" and no text ends
    // in a blank.
    if (i) oss << ' ';
    // Default stream formatting shortens a float to six significant digits, which is why 0.7f can
    // be compared as the text "0.7".
    oss << v.chClass << v.lStart << '/' << v.fMeasure[0];
    if (bGroups) oss << 'g' << v.iGroup;
  }
  return oss.str();
}

// Group writes a number into each record and returns how many groups it made. The distance from
// one record's end to the next one's start decides: 169 - 100 = 69 still joins, 170 - 100 = 70
// splits. In the consecutive-records case 900..950 lies inside 100..1000, but it is measured
// against 200..260 and so opens group 1.
TEST(GroupTest, NeighboursAndClassBreaks) {
  struct Case {
    const char* szName;
    std::vector<Rec> vRec;
    int16_t iMode;
    std::vector<int16_t> viGroups;
    int16_t iResult;
  };
  const std::vector<Case> vCases = {
      {"end 100, next start 169: one group", {{'i', 50, 100}, {'i', 169, 250}}, 0, {0, 0}, 1},
      {"end 100, next start 170: two groups", {{'i', 50, 100}, {'i', 170, 250}}, 0, {0, 1}, 2},
      {"mode 1: class change stands alone",
       {{'f', 100, 200}, {'i', 230, 300}, {'i', 240, 320}}, 1, {0, 1, 2}, 3},
      {"mode 0: same records, one group",
       {{'f', 100, 200}, {'i', 230, 300}, {'i', 240, 320}}, 0, {0, 0, 0}, 1},
      {"only consecutive records are compared",
       {{'i', 100, 1000}, {'i', 200, 260}, {'i', 900, 950}}, 0, {0, 0, 1}, 2},
      {"mode 1: class change without neighbours",
       {{'f', 100, 200}, {'i', 500, 600}, {'t', 1000, 1100}}, 1, {0, 1, 2}, 3},
      {"empty set", {}, 1, {}, 0},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    VUMASEG seg = MakeSet(c.vRec, 'F');
    EXPECT_EQ(seg.Group(c.iMode), c.iResult);
    std::vector<int16_t> viGot;
    for (int16_t i = 0; i < seg.iCount; i++)
      viGot.push_back(seg.Vuma[static_cast<std::size_t>(i)].iGroup);
    EXPECT_EQ(viGot, c.viGroups);
  }
}

// Of candidates of one class starting at one base, the shortest makes the
// link to the neighbours in sort order, whatever order the search proposed
// them in (the class-ordered sort, whose groups the best-of-group reads).
TEST(GroupTest, EqualStartsLinkThroughTheShortest) {
  // In the forward case 100..200 has to stand second: 350 - 200 = 150 then splits the groups. With
  // 100..400 in that place the record at 350 would overlap it, and all three would fall into one
  // group. The reverse case mirrors this with 300..400 standing next to 550..700.
  struct Case {
    const char* szName;
    char chStrand;
    std::vector<Rec> vRec;
    std::string strSorted;
    int32_t lSecondEnd;  // the short one stands between the others
  };
  const std::vector<Case> vCases = {
      {"forward: the long one goes first", 'F',
       {{'i', 100, 200}, {'i', 100, 400}, {'i', 350, 500}},
       "i100/0.5g0 i100/0.5g0 i350/0.5g1", 200},
      {"reverse: the short one goes first", 'R',
       {{'i', 300, 600}, {'i', 300, 400}, {'i', 550, 700}},
       "i550/0.5g0 i300/0.5g1 i300/0.5g1", 400},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    VUMASEG seg = MakeSet(c.vRec, c.chStrand);
    // The sort has to run before Group, which compares only neighbours. The 1000 lies above every
    // position in the table.
    seg.Sort(1, 1000);
    EXPECT_EQ(seg.Group(0), 2);
    EXPECT_EQ(Describe(seg, true), c.strSorted);
    // Both records of equal start print the same text, so only the end tells which of them stands
    // in the middle.
    EXPECT_EQ(seg.Vuma[1].lEnd, c.lSecondEnd);
  }
}

// The filter after the position sort: a terminal exon that starts where a
// strong internal exon starts takes part only when it scores above it.
TEST(SelectionTest, TerminalExonOfAStrongInternalExonsStart) {
  // In the first case t300 at 0.65 stays below i300 at 0.7, so it is out and t800 takes the
  // terminal place with 0.5. At 0.8 it scores above the internal exon, is admitted, and then beats
  // t800, which disappears from the result.
  struct Case {
    const char* szName;
    char chStrand;
    std::vector<Rec> vRec;
    std::string strKept;
  };
  const std::vector<Case> vCases = {
      {"forward: a weaker read-through is not admitted", 'F',
       {{'f', 100, 150, 0.5f}, {'i', 300, 400, 0.7f}, {'t', 300, 600, 0.65f},
        {'t', 800, 900, 0.5f}},
       "f100/0.5 i300/0.7 t800/0.5"},
      {"forward: a stronger terminal exon competes", 'F',
       {{'f', 100, 150, 0.5f}, {'i', 300, 400, 0.7f}, {'t', 300, 600, 0.8f},
        {'t', 800, 900, 0.5f}},
       "f100/0.5 i300/0.7 t300/0.8"},
      // Positions on the reverse strand's own text, as the reverse pass has them.
      {"reverse: a weaker read-through is not admitted", 'R',
       {{'f', 100, 150, 0.5f}, {'i', 300, 400, 0.7f}, {'t', 300, 600, 0.65f},
        {'t', 800, 900, 0.5f}},
       "f100/0.5 i300/0.7 t800/0.5"},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    VUMASEG src = MakeSet(c.vRec, c.chStrand);
    // GeneFilter expects position order, so this is the other sort mode than the class-ordered one
    // used for grouping.
    src.Sort(0, 1000);
    VUMASEG dest;
    // Room for every source record, so the filter may keep all of them.
    dest.Alloc(static_cast<int16_t>(c.vRec.size() + 1));
    src.GeneFilter(dest);
    EXPECT_EQ(Describe(dest, false), c.strKept);
  }
}

// One table for both selections: the filter takes a position-ordered set, the
// best-of-group a set whose group numbers are given.
TEST(SelectionTest, GeneFilterAndBestOfGroup) {
  enum class Op { Filter, Best };
  struct Case {
    const char* szName;
    Op op;
    char chStrand;
    std::vector<Rec> vRec;
    // Filter cases pass 0 for both numbers, since the filter branch below does not read them.
    int16_t n;  // groups (best-of-group)
    int16_t q;  // kept per group (best-of-group)
    std::string strExpected;
  };
  const float f06 = 0.6f;  // a float 0.6 lies above the double 0.6
  // Ties fall differently in the two selections: the filter keeps the equal score it visits last
  // (f150), best-of-group the one it meets first (i110). Without a strong internal exon scores do
  // not matter for the ends: t900 at 0.1 is kept as the last record while t700 at 0.9 is dropped.
  const std::vector<Case> vCases = {
      {"forward: first exon after the strong internal exon is not allowed", Op::Filter, 'F',
       {{'f', 100, 150, 0.7f}, {'i', 300, 400, 0.65f}, {'f', 500, 550, 0.8f},
        {'t', 700, 760, 0.5f}},
       0, 0, "f100/0.7 i300/0.65 t700/0.5"},
      {"forward: best first and terminal stand in the first allowed place", Op::Filter, 'F',
       {{'f', 100, 130, 0.5f}, {'f', 150, 180, 0.9f}, {'i', 300, 400, 0.7f},
        {'t', 700, 760, 0.4f}, {'t', 900, 960, 0.6f}},
       0, 0, "f150/0.9 i300/0.7 t900/0.6"},
      {"forward: no strong internal exon, only record 0 and the last record", Op::Filter, 'F',
       {{'f', 100, 150, 0.5f}, {'i', 300, 400, 0.55f}, {'t', 700, 760, 0.9f},
        {'t', 900, 960, 0.1f}},
       0, 0, "f100/0.5 i300/0.55 t900/0.1"},
      {"forward: equal scores, the one visited last wins", Op::Filter, 'F',
       {{'f', 100, 130, 0.8f}, {'f', 150, 180, 0.8f}, {'i', 300, 400, 0.7f}},
       0, 0, "f150/0.8 i300/0.7"},
      {"forward: a float 0.6 internal exon is strong", Op::Filter, 'F',
       {{'f', 100, 130, 0.5f}, {'f', 150, 180, 0.9f}, {'i', 300, 400, f06}},
       0, 0, "f150/0.9 i300/0.6"},
      {"forward: 0.59 is not strong", Op::Filter, 'F',
       {{'f', 100, 130, 0.5f}, {'f', 150, 180, 0.9f}, {'i', 300, 400, 0.59f}},
       0, 0, "f100/0.5 i300/0.59"},
      {"reverse: visited from the highest key", Op::Filter, 'R',
       {{'t', 100, 160, 0.5f}, {'i', 300, 400, 0.7f}, {'f', 500, 550, 0.5f}},
       0, 0, "f500/0.5 i300/0.7 t100/0.5"},
      {"reverse: no internal exon, record 0 is no first exon", Op::Filter, 'R',
       {{'f', 100, 150, 0.5f}, {'t', 200, 260, 0.5f}, {'f', 300, 350, 0.5f}},
       0, 0, "f300/0.5 t200/0.5"},
      {"empty set", Op::Filter, 'F', {}, 0, 0, ""},
      {"best of 0.5, 0.9, 0.9 is the first 0.9", Op::Best, 'F',
       {{'i', 100, 200, 0.5f, 0}, {'i', 110, 200, 0.9f, 0}, {'i', 120, 200, 0.9f, 0}},
       1, 1, "i110/0.9g0"},
      {"two best of a group number 0 and -1", Op::Best, 'F',
       {{'i', 100, 200, 0.5f, 0}, {'i', 110, 200, 0.9f, 0}, {'i', 120, 200, 0.9f, 0}},
       1, 2, "i110/0.9g0 i120/0.9g-1"},
      {"a group of one, then a group of two", Op::Best, 'F',
       {{'f', 10, 40, 0.3f, 0}, {'i', 500, 600, 0.4f, 1}, {'i', 520, 600, 0.8f, 1}},
       2, 1, "f10/0.3g0 i520/0.8g0"},
      {"groups beyond n are not read", Op::Best, 'F',
       {{'f', 10, 40, 0.3f, 0}, {'i', 500, 600, 0.4f, 1}}, 1, 1, "f10/0.3g0"},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    // No sort here: the filter cases are written in ascending position, and the best-of-group
    // cases bring their own group numbers.
    VUMASEG src = MakeSet(c.vRec, c.chStrand);
    VUMASEG dest;
    dest.Alloc(static_cast<int16_t>(c.vRec.size() + 1));
    if (c.op == Op::Filter) {
      src.GeneFilter(dest);
      EXPECT_EQ(Describe(dest, false), c.strExpected);
      // The filter copies into dest and leaves the count of the source as it was.
      EXPECT_EQ(src.iCount, static_cast<int16_t>(c.vRec.size()));
    } else {
      Locus locus;  // no known exons: the copies keep their type
      std::ostringstream out;
      EXPECT_EQ(src.BestOfGroup(c.n, c.q, dest, locus, out), dest.iCount);
      // In the copies the group number no longer names the source group. The best of each group
      // gets 0 and a further one -1, so i520, taken from group 1, prints as g0.
      EXPECT_EQ(Describe(dest, true), c.strExpected);
      EXPECT_EQ(out.str(), "");
    }
  }
}

TEST(SelectionTest, BestOfGroupTypesAgainstCdsOrExonTable) {
  // The known exon is placed in one table at a time, which shows that an exon table entry gives
  // the same type when the CDS table is empty.
  struct Case {
    const char* szName;
    int16_t iKind;
    int16_t iType;
  };
  // A copy equal to the known exon, same start phase: complete match 21.
  for (const Case& c : {Case{"CDS table", KIND_CDS, 21}, Case{"exon table only", KIND_EXON, 21}}) {
    SCOPED_TRACE(c.szName);
    Locus locus;
    locus.lSeqLen = 1000;
    KnownExon& k = locus.aKnown[static_cast<std::size_t>(c.iKind)][0];
    k.lStart = 101;
    k.lEnd = 250;
    k.iStartPhase = 0;
    k.iEndPhase = 0;
    // The table has a fixed size and its entries are valid only up to this count, so filling slot
    // 0 alone is not enough.
    locus.aiKnownCount[static_cast<std::size_t>(c.iKind)] = 1;
    VUMASEG src = MakeSet({{'i', 101, 250, 0.7f, 0}}, 'F');
    // Rec carries no phases, and the match needs a start phase equal to the known exon's, so they
    // are set by hand.
    src.Vuma[0].iStartPhase = 0;
    src.Vuma[0].iEndPhase = 0;
    VUMASEG dest;
    // One group with one kept record needs exactly one slot.
    dest.Alloc(1);
    std::ostringstream out;
    EXPECT_EQ(src.BestOfGroup(1, 1, dest, locus, out), 1);
    EXPECT_EQ(dest.Vuma[0].iType, c.iType);
    // The known exon in slot 0 is reported as 1.
    EXPECT_EQ(dest.Vuma[0].iKnown, 1);
    EXPECT_EQ(src.Vuma[0].iType, -1);  // only the copy is typed
  }
}

}  // namespace
