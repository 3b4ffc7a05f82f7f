// The sequence body reader, the base complement and the reverse complement,
// and the helpers the readers share.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <limits>
#include <new>

#include "seqfile/reader_detail.h"
#include "seqfile/readers.h"

namespace seqfile_detail {

bool ParseDigits(std::string_view sv, std::size_t& i, int32_t& lValue) {
  int64_t llValue = 0;
  bool bFits = true;
  while (i < sv.size() && IsDigit(sv[i])) {
    if (bFits) {
      llValue = llValue * 10 + (sv[i] - '0');
      if (llValue > std::numeric_limits<int32_t>::max()) bFits = false;
    }
    ++i;
  }
  lValue = bFits ? static_cast<int32_t>(llValue) : std::numeric_limits<int32_t>::max();
  return bFits;
}

std::size_t TakeName(std::string_view svLine, std::size_t iCol, Locus& locus) {
  std::size_t i = std::min(iCol, svLine.size());
  while (i < svLine.size() && !IsAlnum(svLine[i])) ++i;
  std::size_t iBegin = i;
  while (i < svLine.size() && !IsSpace(svLine[i]) && i - iBegin < 10) ++i;
  locus.szName.Assign(svLine.substr(iBegin, i - iBegin));
  // A longer name keeps its first 10 characters; the rest of the run goes.
  while (i < svLine.size() && !IsSpace(svLine[i])) ++i;
  return i;
}

void ReserveSequence(ReadContext& ctx, std::string_view svMessage) {
  try {
    ctx.pchSeq.clear();
    ctx.pchSeq.reserve(kSeqMax);
  } catch (const std::bad_alloc&) {
    ctx.err << ctx.locus.szName.View() << svMessage;
    throw Fatal{255};
  }
}

int16_t NoSequenceResult(ReadContext& ctx) {
  ctx.pchSeq.clear();
  if (ctx.locus.lSeqLen == 0) return 1;
  ctx.err << "cNuc = 0  lSeqLen = " << ctx.locus.lSeqLen;
  return 2;
}

}  // namespace seqfile_detail

int16_t ReadSequence(ReadContext& ctx, int32_t iLimit) {
  Locus& locus = ctx.locus;
  std::string& pchSeq = ctx.pchSeq;
  pchSeq.clear();
  pchSeq.reserve(kSeqMax);
  std::streambuf* sb = ctx.in.rdbuf();
  int32_t cNuc = 0;
  bool bAfterSlash = false;
  while (sb != nullptr && ctx.in.good()) {
    int iCh = sb->sbumpc();
    if (iCh == std::char_traits<char>::eof()) {
      ctx.in.setstate(std::ios::eofbit);
      break;
    }
    // The character after a '/' (or after the last base allowed) is taken
    // and dropped: normally the second '/' of "//".
    if (bAfterSlash || cNuc >= iLimit) break;
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(iCh)));
    int iSlot = -1;
    switch (ch) {
      case 'a': case '-': iSlot = BASE_A; break;
      case 'c': iSlot = BASE_C; break;
      case 'g': iSlot = BASE_G; break;
      case 't': case 'u': iSlot = BASE_T; break;
      case 'b': case 'd': case 'h': case 'k': case 'm': case 'n':
      case 'r': case 's': case 'v': case 'w': case 'y': iSlot = BASE_OTHER; break;
      // Hard-masked assemblies write masked bases as X: they keep their
      // places, so that every position after a mask stays right.
      case 'x': ch = 'n'; iSlot = BASE_OTHER; break;
      case '/': bAfterSlash = true; break;
      default: break;
    }
    if (iSlot < 0) continue;
    ++cNuc;
    ++locus.alBaseCount[iSlot];
    if (pchSeq.size() < static_cast<std::size_t>(kSeqMax)) pchSeq.push_back(ch);
  }
  if (cNuc != locus.lSeqLen) {
    ctx.err << "cNuc = " << cNuc << "  lSeqLen = " << locus.lSeqLen;
    return 2;
  }
  return 1;
}

void RewindInput(std::istream& in, std::ostream& err) {
  in.clear();
  errno = 0;
  in.seekg(0);
  if (in.fail()) {
    // A buffer that cannot seek need not set errno; it cannot seek at all.
    const int iErr = errno != 0 ? errno : ESPIPE;
    err << "\nRead error: " << std::generic_category().message(iErr) << "\n";
    throw Fatal{1};
  }
  in.clear();
}

char ComplementBase(char ch) {
  bool bUpper = std::isupper(static_cast<unsigned char>(ch)) != 0;
  char chOut;
  switch (std::toupper(static_cast<unsigned char>(ch))) {
    case 'A': chOut = 'T'; break;
    case 'C': chOut = 'G'; break;
    case 'G': chOut = 'C'; break;
    case 'T': chOut = 'A'; break;
    case 'U': chOut = 'A'; break;
    case 'W': chOut = 'W'; break;
    case 'K': chOut = 'M'; break;
    case 'M': chOut = 'K'; break;
    case 'R': chOut = 'Y'; break;
    case 'Y': chOut = 'R'; break;
    case 'S': chOut = 'S'; break;
    case '-': chOut = '-'; break;
    case 'B': chOut = 'V'; break;
    case 'V': chOut = 'B'; break;
    case 'D': chOut = 'H'; break;
    case 'H': chOut = 'D'; break;
    case 'N': chOut = 'N'; break;
    default: chOut = ' '; break;
  }
  return bUpper ? chOut : static_cast<char>(std::tolower(static_cast<unsigned char>(chOut)));
}

void ReverseComplement(std::string& pchSeq) {
  // ComplementBase of every byte, looked up: the candidate search turns
  // every window round, and the case tests cost more than the turn.
  static const std::array<char, 256> s_ach = [] {
    std::array<char, 256> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = ComplementBase(static_cast<char>(i));
    return a;
  }();
  std::reverse(pchSeq.begin(), pchSeq.end());
  for (char& ch : pchSeq) ch = s_ach[static_cast<unsigned char>(ch)];
}
