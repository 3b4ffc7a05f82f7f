// EMBL flat-file reader: ID line, header lines, the FT block with its
// locations, and the sequence after the SQ line.
#include <new>

#include "seqfile/location.h"
#include "seqfile/reader_detail.h"
#include "seqfile/readers.h"

namespace {

using seqfile_detail::At;
using seqfile_detail::From;
using seqfile_detail::IsDigit;

// EMBL line text (and feature keys) start in column 6.
constexpr std::size_t kTextColumn = 5;

// The SQ line gives the length: the first number from column 3.
void ReadSqLine(ReadContext& ctx, const std::string& strLine) {
  Locus& locus = ctx.locus;
  std::size_t i = 2;
  while (i < strLine.size() && !IsDigit(strLine[i])) ++i;
  int32_t lLen = 0;
  seqfile_detail::ParseDigits(strLine, i, lLen);  // too large: the largest
  if (lLen == 0) {
    ctx.err << "Error reading sequence length\n";
    throw Fatal{255};
  }
  locus.lSeqLen = lLen > kSeqMax ? kSeqMax : lLen;
  seqfile_detail::ReserveSequence(ctx, " - Could not allocate pchSeq in ReadEMBL subroutine.\n");
}

}  // namespace

int16_t ReadEMBL(ReadContext& ctx) {
  Locus& locus = ctx.locus;
  locus.Reset();
  locus.iFormat = FORMAT_EMBL;
  ctx.pchSeq.clear();
  seqfile_detail::Rewind(ctx);

  std::string strLine;
  if (!ReadLine(ctx.in, strLine)) strLine.clear();
  locus.vstrHeader.push_back(strLine);
  seqfile_detail::TakeName(strLine, kTextColumn, locus);

  LocationContext lctx{ctx.in, ctx.err, locus, locus.vstrFeatures, ctx.bVerbose};
  int16_t iResult = 0;
  bool bSequenceRead = false;
  bool bEnd = false;  // input exhausted: no current line is left
  while (!bEnd && ReadLine(ctx.in, strLine)) {
    if (StartsWithNoCase(strLine, "AC")) {
      locus.szAccession.Assign(From(strLine, kTextColumn).substr(0, 6));
    }
    if (StartsWithNoCase(strLine, "DE")) {
      locus.szDefinition.Assign(From(strLine, kTextColumn));
      locus.vstrHeader.push_back(strLine);
      while (true) {
        if (!ReadLine(ctx.in, strLine)) {
          bEnd = true;
          break;
        }
        if (!StartsWithNoCase(strLine, "DE")) break;
        locus.szDefinition.Append(From(strLine, kTextColumn));
        locus.szDefinition.Append("\n");
      }
      if (bEnd) break;
    }
    if (StartsWithNoCase(strLine, "FT")) {
      locus.bFeatureTable = 1;
      // Every run of FT lines starts the feature lines afresh.
      locus.vstrFeatures.clear();
      while (StartsWithNoCase(strLine, "FT")) {
        // Each key test looks at the line current when it is made.
        if (StartsWithNoCase(From(strLine, kTextColumn), "CDS")) {
          ++locus.iCdsCount;
          if (locus.iCdsCount == 1) {
            ParseLocation(lctx, KIND_CDS, 1, strLine);
          } else {
            // Only one coding sequence can be assessed per locus.
            ctx.err << "CDS Lines: " << locus.iCdsCount << "\n";
            ctx.bVerbose = 0;
          }
        }
        if (StartsWithNoCase(From(strLine, kTextColumn), "prim_transcript") ||
            StartsWithNoCase(From(strLine, kTextColumn), "mRNA")) {
          ++locus.iMrnaCount;
          ParseLocation(lctx, KIND_MRNA, locus.iMrnaCount, strLine);
        }
        if (StartsWithNoCase(From(strLine, kTextColumn), "exon"))
          ParseLocation(lctx, KIND_EXON, 1, strLine);
        if (StartsWithNoCase(From(strLine, kTextColumn), "repeat_region"))
          ParseLocation(lctx, KIND_REPEAT, 1, strLine);
        if (!strLine.empty()) locus.vstrFeatures.push_back(strLine);
        if (!ReadLine(ctx.in, strLine)) {
          bEnd = true;
          break;
        }
      }
      if (bEnd) break;
    }
    if (StartsWithNoCase(strLine, "SQ")) {
      ReadSqLine(ctx, strLine);
      iResult = ReadSequence(ctx, kSeqMax);
      bSequenceRead = true;
      break;
    }
    if (At(strLine, 0) != 'F' && At(strLine, 0) != 'f') locus.vstrHeader.push_back(strLine);
  }

  if (!bSequenceRead) iResult = seqfile_detail::NoSequenceResult(ctx);
  locus.lSeqLen = static_cast<int32_t>(ctx.pchSeq.size());
  return iResult;
}
