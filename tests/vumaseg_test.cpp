// Candidate sets as containers: growth, append, copy, clear, release, sorts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/vumaseg.h"

namespace {

// Takes a VUMASEG through allocation, growth, copying, clearing, release and sorting, and checks
// count, size and records after the steps. Record makes single values, SetOf puts them into an
// allocated set, and ClassesAndStarts reduces a set to the pairs that tell its records apart after
// a move or sort. iCount is the number of records in use and iSize the number allocated; the
// record at index iCount may already be under construction, and growth has to respect it.
VUMA Record(char chClass, char chStrand, int32_t lStart, std::string strAA = "",
           int32_t lLength = 11) {
  VUMA r;
  r.chClass = chClass;
  r.chStrand = chStrand;
  r.lStart = lStart;
  r.lEnd = lStart + lLength - 1;
  if (!strAA.empty()) r.pchAA = std::move(strAA);
  return r;
}

VUMASEG SetOf(const std::vector<VUMA>& v, int16_t iSize) {
  VUMASEG seg;
  seg.Alloc(iSize);
  // iCount serves as the next free index and as the count, so iSize must be at least v.size() or
  // the write runs past the storage.
  for (const VUMA& r : v) seg.Vuma[static_cast<std::size_t>(seg.iCount++)] = r;
  return seg;
}

std::vector<std::pair<char, int32_t>> ClassesAndStarts(const VUMASEG& seg) {
  std::vector<std::pair<char, int32_t>> v;
  for (int16_t i = 0; i < seg.iCount; ++i)
    v.emplace_back(seg.Vuma[static_cast<std::size_t>(i)].chClass,
                   seg.Vuma[static_cast<std::size_t>(i)].lStart);
  return v;
}

TEST(VumaSeg, AllocGivesConstructedRecords) {
  VUMASEG seg;
  EXPECT_EQ(seg.iSize, 0);
  EXPECT_TRUE(seg.Vuma.empty());
  seg.Alloc(300);
  EXPECT_EQ(seg.iSize, 300);
  EXPECT_EQ(seg.iCount, 0);
  ASSERT_EQ(seg.Vuma.size(), 300u);
  for (const VUMA& r : seg.Vuma) {
    EXPECT_EQ(r.iType, -1);
    EXPECT_EQ(r.fMeasure[7], -1.0f);
    EXPECT_FALSE(r.pchAA);
  }
}

// Allocated again, a set keeps the storage it holds where that suffices,
// and its records are as new whatever they held, smaller or larger.
TEST(VumaSeg, AllocAgainGivesFreshRecordsInTheStorageHeld) {
  VUMASEG seg = SetOf({Record('f', 'F', 1, "MA"), Record('i', 'R', 20), Record('t', 'F', 40)}, 600);
  seg.Vuma[3] = Record('t', 'F', 99, "MK");  // one being built
  const VUMA* pStorage = seg.Vuma.data();
  // The sizes go down, back up within the storage held, and then below the count. Alloc keeps the
  // count but caps it at the new size, giving 3, 3 and 2, although the records it counts are blank
  // again.
  for (int16_t iNew : {int16_t{300}, int16_t{600}, int16_t{2}}) {
    SCOPED_TRACE(iNew);
    // Planted anew in each round because the Alloc before has blanked it. Index 1 lies inside the
    // smallest size, 2.
    seg.Vuma[1] = Record('i', 'R', 20, "W");
    seg.Alloc(iNew);
    EXPECT_EQ(seg.Vuma.data(), pStorage);
    EXPECT_EQ(seg.iSize, iNew);
    EXPECT_EQ(seg.iCount, std::min<int16_t>(3, iNew));
    ASSERT_EQ(seg.Vuma.size(), static_cast<std::size_t>(iNew));
    for (const VUMA& r : seg.Vuma) {
      EXPECT_EQ(r.chClass, ' ');
      EXPECT_EQ(r.lStart, 0);
      EXPECT_EQ(r.iType, -1);
      EXPECT_EQ(r.fMeasure[7], -1.0f);
      EXPECT_FALSE(r.pchAA);
    }
  }
  seg.Alloc(700);  // more than it holds
  EXPECT_EQ(seg.iSize, 700);
  ASSERT_EQ(seg.Vuma.size(), 700u);
  EXPECT_EQ(seg.Vuma[699].lStart, 0);
}

TEST(VumaSeg, AppendGrowsBy300BeforeTheLastFreeRecord) {
  VUMASEG dest;
  dest.Alloc(300);
  // Growth comes when one free record is left. The first two records go to 297 and 298; at count
  // 299 of 300 the set grows to 600 before the third. Waiting until it is full would end at 300 of
  // 300, with no room for a record under construction.
  dest.iCount = 297;
  VUMASEG src = SetOf({Record('i', 'F', 1), Record('i', 'F', 2), Record('i', 'F', 3, "MA")}, 3);
  dest.Append(src);
  EXPECT_EQ(dest.iCount, 300);
  EXPECT_EQ(dest.iSize, 600);
  EXPECT_EQ(dest.Vuma.size(), 600u);
  EXPECT_EQ(dest.Vuma[297].lStart, 1);
  EXPECT_EQ(dest.Vuma[299].lStart, 3);
  ASSERT_TRUE(dest.Vuma[299].pchAA);
  EXPECT_EQ(*dest.Vuma[299].pchAA, "MA");

  // Two records into 300 with 298 used: the second append waits for growth.
  VUMASEG d2;
  d2.Alloc(300);
  d2.iCount = 298;
  d2.Append(SetOf({Record('i', 'F', 1)}, 1));
  EXPECT_EQ(d2.iSize, 300);
  d2.Append(SetOf({Record('i', 'F', 2)}, 1));
  EXPECT_EQ(d2.iSize, 600);
  EXPECT_EQ(d2.iCount, 300);
}

TEST(VumaSeg, AppendToAnEmptySetAndToItself) {
  VUMASEG dest;
  dest.Append(SetOf({Record('f', 'F', 5)}, 1));
  EXPECT_EQ(dest.iSize, 300);
  EXPECT_EQ(dest.iCount, 1);
  // Source and destination are the same set, so the count rises while records are read. The number
  // to copy must be fixed beforehand, or the loop would chase its own end.
  dest.Append(dest);
  EXPECT_EQ(dest.iCount, 2);
  EXPECT_EQ(dest.Vuma[1].lStart, 5);
}

TEST(VumaSeg, ReAllocKeepsTheRecordUnderConstruction) {
  VUMASEG seg = SetOf({Record('f', 'F', 1), Record('i', 'F', 2)}, 3);
  // The count does not include this record, yet ReAlloc must carry it over; moving just iCount
  // records would lose an exon that is half built.
  seg.Vuma[2] = Record('t', 'F', 99);  // being built at iCount
  seg.ReAlloc();
  EXPECT_EQ(seg.iSize, 303);
  EXPECT_EQ(ClassesAndStarts(seg), (std::vector<std::pair<char, int32_t>>{{'f', 1}, {'i', 2}}));
  EXPECT_EQ(seg.Vuma[2].lStart, 99);
  EXPECT_EQ(seg.Vuma[3].lStart, 0);
}

TEST(VumaSeg, CopyCarriesRangeCountAndOwnTranslations) {
  VUMASEG src = SetOf({Record('f', 'F', 1, "MAK"), Record('t', 'R', 7)}, 5);
  src.lFrom = 3;
  src.lTo = 900;
  VUMASEG dest;
  dest.Alloc(2);
  // Two places are enough although src has five allocated, because the copy needs room for the
  // records in use. The size of dest stays 2.
  dest.Copy(src);
  EXPECT_EQ(dest.lFrom, 3);
  EXPECT_EQ(dest.lTo, 900);
  EXPECT_EQ(dest.iCount, 2);
  EXPECT_EQ(dest.iSize, 2);
  src.Vuma[0].FreeAA();
  src.Release();
  ASSERT_TRUE(dest.Vuma[0].pchAA);
  EXPECT_EQ(*dest.Vuma[0].pchAA, "MAK");
  EXPECT_EQ(dest.Vuma[1].chStrand, 'R');
}

TEST(VumaSeg, ClearAndRelease) {
  VUMASEG seg = SetOf({Record('f', 'F', 1, "M"), Record('i', 'F', 20)}, 10);
  seg.lFrom = 1;
  seg.lTo = 500;
  // Resets the records in use and the range but keeps the storage, so the set can be filled again
  // without another Alloc.
  seg.Clear();
  EXPECT_EQ(seg.iCount, 0);
  EXPECT_EQ(seg.iSize, 10);
  EXPECT_EQ(seg.lFrom, 0);
  EXPECT_EQ(seg.lTo, 0);
  EXPECT_FALSE(seg.Vuma[0].pchAA);
  EXPECT_EQ(seg.Vuma[0].chStrand, ' ');
  EXPECT_EQ(seg.Vuma[0].chClass, 'f');  // Reset keeps the class
  EXPECT_EQ(seg.Vuma[1].lStart, 0);
  seg.Clear();  // empty: stays empty with its storage
  EXPECT_EQ(seg.iSize, 10);

  // The count is raised by hand, so that the 0 below comes from Release and not from the Clear
  // before it.
  seg.iCount = 1;
  seg.Release();
  EXPECT_EQ(seg.iCount, 0);
  EXPECT_EQ(seg.iSize, 0);
  EXPECT_TRUE(seg.Vuma.empty());
  seg.Release();  // twice is harmless
  EXPECT_EQ(seg.iSize, 0);
  seg.Alloc(4);  // and it can be allocated again
  EXPECT_EQ(seg.iSize, 4);
}

TEST(VumaSeg, Sorts) {
  struct Case {
    const char* pchName;
    std::vector<VUMA> v;
    int16_t iMode;
    std::vector<std::pair<char, int32_t>> expect;
  };
  // Mode 1 sorts by class in the order f, i, t and then by position key; mode 0 takes the key
  // first. A reverse start of 996 in 1000 bases has the key 5 and so ties with forward starts at
  // 5. Among equal keys on the reverse strand the first exon comes last: both records at 900 have
  // the key 101, and i precedes f.
  const std::vector<Case> cases = {
      {"class order",
       {Record('t', 'F', 50), Record('f', 'F', 400), Record('i', 'F', 10), Record('f', 'F', 20)},
       1,
       {{'f', 20}, {'f', 400}, {'i', 10}, {'t', 50}}},
      {"position order",
       {Record('t', 'F', 50), Record('f', 'F', 400), Record('i', 'F', 10), Record('f', 'F', 20)},
       0,
       {{'i', 10}, {'f', 20}, {'t', 50}, {'f', 400}}},
      // A reverse record with lStart 100 of 1000 bases has the key 901.
      {"reverse key", {Record('i', 'R', 100), Record('f', 'F', 900), Record('t', 'F', 902)}, 0,
       {{'f', 900}, {'i', 100}, {'t', 902}}},
      // Equal keys: a first exon first in the strand's own direction, then
      // (scores equal here) class order; lengths do not count across classes.
      {"equal keys", {Record('t', 'F', 5), Record('f', 'F', 5), Record('i', 'R', 996)}, 0,
       {{'f', 5}, {'i', 996}, {'t', 5}}},
      {"equal keys on each strand",
       {Record('t', 'F', 100, "", 301), Record('i', 'F', 100, "", 101),
        Record('f', 'F', 100, "", 201), Record('f', 'R', 900, "", 60),
        Record('i', 'R', 900, "", 50)},
       0, {{'f', 100}, {'i', 100}, {'t', 100}, {'i', 900}, {'f', 900}}},
      {"class order without first exons",
       {Record('t', 'F', 5), Record('i', 'F', 9), Record('i', 'R', 990)}, 1,
       {{'i', 9}, {'i', 990}, {'t', 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pchName);
    VUMASEG seg = SetOf(c.v, 10);
    seg.Sort(c.iMode, 1000);
    EXPECT_EQ(ClassesAndStarts(seg), c.expect);
  }
}

TEST(PositionKey, ForwardAndReverse) {
  EXPECT_EQ(PositionKey(Record('i', 'F', 100), 1000), 100);
  EXPECT_EQ(PositionKey(Record('i', 'R', 100), 1000), 901);
  EXPECT_EQ(PositionKey(Record('i', ' ', 1), 1000), 1000);  // not 'F': reverse
}

}  // namespace
