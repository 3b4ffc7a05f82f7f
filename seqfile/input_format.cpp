// Format detection, the reader dispatch and the list-file rule.
#include "seqfile/input_format.h"

#include <cctype>

#include "common/basics.h"

// Peeks at an input's first line to pick its reader, then rewinds so the reader starts from the
// top. The tests run in order: a line holding both "LOCUS" and "ID" is GenBank. List files are
// handled apart, ListReader pulling lines and ListEntryName cutting out the name.
int16_t DetectFormat(std::string_view svFirstLine) {
  if (!svFirstLine.empty() && svFirstLine[0] == '>') return FORMAT_FASTA;
  if (svFirstLine.find("LOCUS") != std::string_view::npos) return FORMAT_GENBANK;
  if (svFirstLine.find("ID") != std::string_view::npos) return FORMAT_EMBL;
  return FORMAT_FASTA;
}

int16_t ReadLocusAnyFormat(ReadContext& ctx) {
  std::string strFirst;
  ReadLine(ctx.in, strFirst);
  RewindInput(ctx.in, ctx.err);
  const int16_t iFormat = DetectFormat(strFirst);
  // Stays 1 for FASTA, whose reader result is dropped.
  int16_t iResult = 1;
  if (iFormat == FORMAT_GENBANK) {
    ctx.locus.iFormat = FORMAT_GENBANK;
    iResult = ReadGenBank(ctx);
    // Stored again because Locus::Reset, run inside the reader, overwrites iFormat.
    ctx.locus.iFormat = FORMAT_GENBANK;
  } else if (iFormat == FORMAT_EMBL) {
    ctx.locus.iFormat = FORMAT_EMBL;
    iResult = ReadEMBL(ctx);
    ctx.locus.iFormat = FORMAT_EMBL;
  } else {
    ReadFASTA(ctx);
  }
  if (iFormat != FORMAT_FASTA && iResult > 1) ctx.err << "Nucleotide number mismatch\n";
  ctx.locus.lSeqLen = static_cast<int32_t>(ctx.pchSeq.size());
  return iFormat;
}

std::optional<std::string> ListEntryName(std::string_view svLine) {
  if (svLine.empty() || svLine[0] == ';') return std::nullopt;
  std::size_t i = 0;
  while (i < svLine.size() && std::isspace(static_cast<unsigned char>(svLine[i]))) ++i;
  std::size_t j = i;
  while (j < svLine.size() && !std::isspace(static_cast<unsigned char>(svLine[j]))) ++j;
  // "  a.seq note" gives i = 2, j = 7 and "a.seq"; a line of blanks gives an empty name, not
  // nullopt.
  return std::string(svLine.substr(i, j - i));
}

bool ListReader::Next(std::string& strName) {
  std::string strLine;
  // bEnded_ persists, so calls after the end read nothing and leave strName alone.
  while (!bEnded_) {
    ReadLine(in_, strLine);
    // Only the first line may be empty without ending the list; end of
    // file reads as an empty line.
    if (strLine.empty() && bStarted_) bEnded_ = true;
    bStarted_ = true;
    if (bEnded_) break;
    if (std::optional<std::string> name = ListEntryName(strLine)) {
      strName = std::move(*name);
      return true;
    }
  }
  return false;
}
