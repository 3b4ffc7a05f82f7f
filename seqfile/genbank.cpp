// GenBank flat-file reader: LOCUS line, header lines, the feature table with
// its locations, and the sequence after ORIGIN.
#include <new>

#include "seqfile/location.h"
#include "seqfile/reader_detail.h"
#include "seqfile/readers.h"

namespace {

using seqfile_detail::At;
using seqfile_detail::From;
using seqfile_detail::IsSpace;

// GenBank header texts start in column 13, feature keys in column 6.
constexpr std::size_t kTextColumn = 12;
constexpr std::size_t kKeyColumn = 5;
constexpr std::size_t kMolTypeColumn = 36;
// DEFINITION continuation lines taken into szDefinition.
constexpr int kDefinitionLines = 3;

std::string_view Key(const std::string& strLine) { return From(strLine, kKeyColumn); }

void ReadLocusLine(ReadContext& ctx, const std::string& strLine) {
  Locus& locus = ctx.locus;
  std::size_t i = seqfile_detail::TakeName(strLine, kTextColumn, locus);
  while (i < strLine.size() && IsSpace(strLine[i])) ++i;
  int32_t lLen = 0;
  // A length too large for 32 bits reads as the largest one.
  seqfile_detail::ParseDigits(strLine, i, lLen);
  locus.lSeqLen = lLen;
  if (lLen == 0) ctx.err << "Error reading sequence length\n";
  locus.szMolType.Assign(From(strLine, kMolTypeColumn).substr(0, 4));
}

}  // namespace

int16_t ReadGenBank(ReadContext& ctx) {
  Locus& locus = ctx.locus;
  locus.Reset();
  locus.iFormat = FORMAT_GENBANK;
  ctx.pchSeq.clear();
  seqfile_detail::Rewind(ctx);

  std::string strLine;
  if (!ReadLine(ctx.in, strLine)) strLine.clear();
  locus.vstrHeader.push_back(strLine);
  ReadLocusLine(ctx, strLine);
  seqfile_detail::ReserveSequence(ctx, " - Could not allocate memory for sequence.\n");

  LocationContext lctx{ctx.in, ctx.err, locus, locus.vstrFeatures, ctx.bVerbose};
  int16_t iResult = 0;
  bool bSequenceRead = false;
  bool bStop = false;
  bool bEnd = false;  // input exhausted: no current line is left
  while (!bStop && !bEnd && ReadLine(ctx.in, strLine)) {
    if (StartsWithNoCase(strLine, "DEFINITION")) {
      locus.szDefinition.Assign(From(strLine, kTextColumn));
      for (int iCont = 0; iCont < kDefinitionLines; ++iCont) {
        locus.vstrHeader.push_back(strLine);
        if (!ReadLine(ctx.in, strLine)) {
          bEnd = true;
          break;
        }
        if (At(strLine, 0) != ' ') break;
        locus.szDefinition.Append(strLine);
      }
      if (bEnd) break;
    }
    if (StartsWithNoCase(strLine, "ACCESSION")) {
      locus.szAccession.Assign(From(strLine, kTextColumn).substr(0, 6));
    }
    if (StartsWithNoCase(strLine, "ORIGIN")) {
      iResult = ReadSequence(ctx, kSeqMax);
      bSequenceRead = true;
      locus.vstrHeader.push_back(strLine);
      std::string strRest;
      ReadLine(ctx.in, strRest);  // the rest of the "//" line
      break;
    }
    if (StartsWithNoCase(strLine, "FEATURES")) {
      locus.bFeatureTable = 1;
      bEnd = true;
      while (ReadLine(ctx.in, strLine)) {
        if (StartsWithNoCase(strLine, "ORIGIN")) {
          iResult = ReadSequence(ctx, kSeqMax);
          bSequenceRead = true;
          bStop = true;
          bEnd = false;
          break;
        }
        // Each key test looks at the line current when it is made: a
        // location leaves the line after it for the tests that follow.
        if (StartsWithNoCase(Key(strLine), "CDS")) {
          ++locus.iCdsCount;
          ParseLocation(lctx, KIND_CDS, locus.iCdsCount, strLine);
        }
        if (StartsWithNoCase(Key(strLine), "mrna")) {
          ++locus.iMrnaCount;
          ParseLocation(lctx, KIND_MRNA, locus.iMrnaCount, strLine);
        }
        if (StartsWithNoCase(Key(strLine), "exon")) ParseLocation(lctx, KIND_EXON, 1, strLine);
        if (StartsWithNoCase(Key(strLine), "repeat_region"))
          ParseLocation(lctx, KIND_REPEAT, 1, strLine);
        if (StartsWithNoCase(Key(strLine), "*vuma")) ParseLocation(lctx, KIND_VUMA, 1, strLine);
        if (!strLine.empty() && !StartsWithNoCase(strLine, "FEATURES") &&
            !StartsWithNoCase(strLine, "BASE COUNT"))
          locus.vstrFeatures.push_back(strLine);
      }
      if (bEnd) break;
    }
    if (!StartsWithNoCase(strLine, "BASE COUNT") && !StartsWithNoCase(strLine, "ORIGIN"))
      locus.vstrHeader.push_back(strLine);
  }

  if (!bSequenceRead) iResult = seqfile_detail::NoSequenceResult(ctx);
  locus.lSeqLen = static_cast<int32_t>(ctx.pchSeq.size());
  return iResult;
}
