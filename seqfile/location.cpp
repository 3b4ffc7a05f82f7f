// Feature locations into the known-exon tables: single ranges, complement
// and join of ranges with partial marks; CDS reading phases.
#include <cctype>

#include "seqfile/location.h"
#include "seqfile/reader_detail.h"

namespace {

using seqfile_detail::At;
using seqfile_detail::From;
using seqfile_detail::IsDigit;
using seqfile_detail::ParseDigits;

// Gathered location text holds at most this many characters.
constexpr std::size_t kLocationMax = 1023;
// Location text starts in column 22 of GenBank and EMBL feature lines.
constexpr std::size_t kLocationColumn = 21;

// A location goes on in a line that starts with a blank or 'F' (EMBL "FT"),
// has a blank in column 6 (no key) and no '/' in column 22 (no qualifier).
bool IsContinuation(const std::string& strLine) {
  char ch0 = At(strLine, 0);
  return (ch0 == ' ' || ch0 == 'F') && At(strLine, 5) == ' ' && At(strLine, kLocationColumn) != '/';
}

bool IsLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }

}  // namespace

int16_t ParseLocation(LocationContext& ctx, int16_t iKind, int16_t iNumber,
                      std::string& strLine) {
  if (!ctx.bVerbose) return 1;

  std::string strText(From(strLine, kLocationColumn));
  ctx.vstrFeatures.push_back(strLine);
  if (!ReadLine(ctx.in, strLine)) strLine.clear();
  while (IsContinuation(strLine)) {
    // Keep one character past the limit: enough to know the text was cut.
    if (strText.size() <= kLocationMax) strText.append(From(strLine, kLocationColumn));
    ctx.vstrFeatures.push_back(strLine);
    if (!ReadLine(ctx.in, strLine)) strLine.clear();
  }
  if (strText.size() > kLocationMax) {
    ctx.err << "Subscript out of range reading feature table\n";
    strText.resize(kLocationMax);
  }

  const std::string_view sv = strText;
  const bool bJoin = StartsWithNoCase(sv, "join");
  const bool bComplement = !bJoin && StartsWithNoCase(sv, "complement");
  KnownExon known;
  known.iNumber = bComplement ? static_cast<int16_t>(-iNumber) : iNumber;
  std::size_t i = 0;
  if (bJoin || bComplement) {
    std::size_t iParen = sv.find('(');
    i = iParen == std::string_view::npos ? sv.size() : iParen + 1;
  }

  auto Fail = [&]() -> int16_t {
    ctx.bVerbose = 0;
    return -1;
  };

  while (true) {
    char ch = At(sv, i);
    if (ch == ')' || ch == '\0') break;
    if (!IsDigit(ch)) {
      if (IsLetter(ch)) {
        // A nested operator or a reference to another entry: not read.
        while (i < sv.size() && sv[i] != ',' && sv[i] != ')') ++i;
        if (i >= sv.size() || sv[i] == ')') break;
        ++i;
        if (bJoin) continue;
        break;
      }
      known.chStartMark = ch;
      while (i < sv.size() && !IsDigit(sv[i])) ++i;
    }
    int32_t lValue = 0;
    if (!ParseDigits(sv, i, lValue) || lValue == 0) return Fail();
    known.lStart = lValue;
    if (At(sv, i) != '.' || At(sv, i + 1) != '.') return Fail();
    i += 2;
    bool bDone = false;
    if (At(sv, i) == '(') {
      ++i;
      if (IsDigit(At(sv, i))) {
        // An end inside "(...)" is taken as written: only an overflow fails.
        if (!ParseDigits(sv, i, lValue)) return Fail();
        known.lEnd = lValue;
        while (i < sv.size() && sv[i] != ')') ++i;
        if (i < sv.size()) ++i;
        bDone = true;
      }
    } else if (!IsDigit(At(sv, i)) && i < sv.size()) {
      known.chEndMark = sv[i];
      ++i;
    }
    if (!bDone) {
      if (!ParseDigits(sv, i, lValue) || lValue == 0) return Fail();
      known.lEnd = lValue;
      if (At(sv, i) == ',') ++i;
    }
    AddKnownExon(ctx.locus, iKind, known, ctx.err);
    if (!bJoin) break;
  }

  if (iKind == KIND_CDS) SetKnownPhases(ctx.locus, iKind);
  return 1;
}

void AddKnownExon(Locus& locus, int16_t iKind, const KnownExon& known, std::ostream& err) {
  if (iKind < 0 || iKind >= kKinds) return;
  int16_t& iCount = locus.aiKnownCount[iKind];
  if (iCount < kKnownMax) {
    locus.aKnown[iKind][iCount] = known;
    ++iCount;
    return;
  }
  // Reported on the given stream and once more on standard error, which is
  // the same stream when the parser calls.
  err << "Segment subscript out of range\n";
  err << "Segment subscript out of range\n";
}

void SetKnownPhases(Locus& locus, int16_t iKind) {
  if (iKind < 0 || iKind >= kKinds) return;
  int16_t iPhase = 0;
  int16_t iPrevNumber = 0;
  int16_t iCount = locus.aiKnownCount[iKind];
  for (int16_t i = 0; i < iCount && i < kKnownMax; ++i) {
    KnownExon& known = locus.aKnown[iKind][i];
    if (known.iNumber < 0) continue;
    if (known.iNumber != iPrevNumber) {
      iPhase = 0;
      iPrevNumber = known.iNumber;
    }
    known.iStartPhase = iPhase;
    // 64 bits so that no position pair can overflow. The remainder takes the
    // sign of the dividend: a segment shorter than the open codon gives -1 or -2.
    int64_t llLen = static_cast<int64_t>(known.lEnd) - known.lStart + 1;
    known.iEndPhase = static_cast<int16_t>((llLen + iPhase - 3) % 3);
    iPhase = known.iEndPhase;
  }
}
