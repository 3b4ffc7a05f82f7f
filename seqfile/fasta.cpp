// FASTA and plain-sequence reader: the name and definition from a '>' title
// line (or the file name), the length counted, then the body read.
#include <cctype>
#include <cstdint>
#include <limits>
#include <new>

#include "seqfile/reader_detail.h"
#include "seqfile/readers.h"

namespace {

using seqfile_detail::IsAlnum;
using seqfile_detail::IsSpace;

constexpr int kEof = std::char_traits<char>::eof();
constexpr std::size_t kNameMax = 10;

// The title line, one character at a time; every skip also stops at the end
// of the input.
void ReadTitleLine(std::streambuf& sb, Locus& locus) {
  int iCh = sb.sgetc();
  while (iCh != kEof && iCh != '\n' && !IsAlnum(static_cast<char>(iCh))) iCh = sb.snextc();
  if (iCh == kEof) return;
  if (iCh == '\n') {
    sb.sbumpc();
    return;
  }
  std::string strName;
  while (iCh != kEof && !IsSpace(static_cast<char>(iCh)) && strName.size() < kNameMax) {
    strName.push_back(static_cast<char>(iCh));
    iCh = sb.snextc();
  }
  locus.szName.Assign(strName);
  if (strName.size() == kNameMax)
    while (iCh != kEof && !IsSpace(static_cast<char>(iCh))) iCh = sb.snextc();
  while (iCh != kEof && iCh != '\n' && !IsAlnum(static_cast<char>(iCh))) iCh = sb.snextc();
  std::string strDefinition;
  while (iCh != kEof && iCh != '\n') {
    if (strDefinition.size() <= decltype(Locus::szDefinition)::kCapacity)
      strDefinition.push_back(static_cast<char>(iCh));
    iCh = sb.snextc();
  }
  if (iCh == '\n') sb.sbumpc();
  // CR-LF input reads as LF input.
  if (!strDefinition.empty() && strDefinition.back() == '\r') strDefinition.pop_back();
  locus.szDefinition.Assign(strDefinition);
}

// Counts base letters (X, a masked base, among them) to the end of the input
// or the first '/' or '1'.
int32_t CountBases(std::streambuf& sb) {
  int32_t lCount = 0;
  for (int iCh = sb.sbumpc(); iCh != kEof; iCh = sb.sbumpc()) {
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(iCh)));
    if (ch == '/' || ch == '1') break;
    switch (ch) {
      case 'a': case 'b': case 'c': case 'd': case 'g': case 'h': case 'k': case 'm':
      case 'n': case 'r': case 's': case 't': case 'u': case 'v': case 'w': case 'x':
      case 'y': case '-':
        if (lCount < INT32_MAX) ++lCount;
        break;
      default:
        break;
    }
  }
  return lCount;
}

}  // namespace

void CountSeqLen(ReadContext& ctx) {
  std::streambuf* sb = ctx.in.rdbuf();
  ctx.locus.lSeqLen = (sb != nullptr && ctx.in.good()) ? CountBases(*sb) : 0;
}

int16_t ReadFASTA(ReadContext& ctx) {
  Locus& locus = ctx.locus;
  locus.Reset();
  ctx.pchSeq.clear();
  seqfile_detail::Rewind(ctx);
  std::streambuf* sb = ctx.in.rdbuf();
  bool bFasta = sb != nullptr && ctx.in.good() && sb->sgetc() == '>';

  if (bFasta) {
    locus.iFormat = FORMAT_FASTA;
    ReadTitleLine(*sb, locus);
  } else {
    locus.iFormat = FORMAT_PLAIN;
    std::string_view svName = ctx.szFileName;
    // The name starts after the last directory separator, of this system or
    // of the console systems whose paths use a backslash.
    std::size_t iSlash = svName.find_last_of("/\\");
    if (iSlash != std::string_view::npos) svName.remove_prefix(iSlash + 1);
    locus.szName.Assign(svName);
    locus.szDefinition.Assign("No description available");
  }

  CountSeqLen(ctx);

  seqfile_detail::Rewind(ctx);
  if (bFasta) ctx.in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  seqfile_detail::ReserveSequence(ctx, " - Could not allocate memory for sequence.\n");
  int16_t iResult = ReadSequence(ctx, kSeqMax);
  locus.lSeqLen = static_cast<int32_t>(ctx.pchSeq.size());
  return iResult;
}
