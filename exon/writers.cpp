// The three writers of one record: translation-file entry, exon feature
// entry of the report, and measures line of the statistics file.
#include <algorithm>
#include <ostream>

#include "exon/vuma.h"

namespace {

constexpr std::string_view kB19 = "                   ";
constexpr int kLineBases = 60;
// Translation qualifier columns (1-based): first letter, last letter of a
// line, first letter of a continuation line.
constexpr int kColFirst = 36;
constexpr int kColLast = 69;
constexpr int kColNext = 22;

// Forward-strand location of a reverse record: N - lEnd + 1 .. N - lStart + 1.
void WriteHeading(const VUMA& r, int32_t N, std::string_view svTail, std::ostream& os) {
  if (r.chStrand == 'F')
    os << "> VUMA " << r.lStart << ".." << r.lEnd << svTail << "\n";
  else
    os << "> VUMA complement(" << N - r.lEnd + 1 << ".." << N - r.lStart + 1 << ")" << svTail
       << "\n";
}

// Writes the characters with a line break after every 60th and one more at
// the end.
void WriteLines(std::string_view sv, std::ostream& os) {
  for (std::size_t i = 0; i < sv.size(); ++i) {
    os << sv[i];
    if ((i + 1) % kLineBases == 0) os << "\n";
  }
  os << "\n";
}

const char* ConfidenceWord(float fScore) {
  // Compared as doubles: the float 0.8 lies above the double 0.8, the float
  // 0.7 below the double 0.7.
  double x = fScore;
  if (x > 0.8) return "very high. ";
  if (x > 0.7) return "high. ";
  if (x > 0.6) return "medium. ";
  return "marginal. ";
}

const char* ClassWord(char chClass) {
  switch (chClass) {
    case 'f': return "first";
    case 'i': return "internal";
    case 't': return "terminal";
    default: return "";
  }
}

}  // namespace

void VUMA::WriteTranslation(std::string_view svSeq, int32_t N, std::ostream& os) const {
  WriteHeading(*this, N, "", os);
  // Only the part of lStart-1 .. lEnd-1 that lies in the text.
  int64_t lFrom = std::max<int64_t>(static_cast<int64_t>(lStart) - 1, 0);
  int64_t lTo = std::min<int64_t>(lEnd, static_cast<int64_t>(svSeq.size()));
  std::string_view svBases;
  if (lFrom < lTo)
    svBases = svSeq.substr(static_cast<std::size_t>(lFrom), static_cast<std::size_t>(lTo - lFrom));
  WriteLines(svBases, os);
  WriteHeading(*this, N, " Amino Acid Translation", os);
  WriteLines(pchAA ? std::string_view(*pchAA) : std::string_view(), os);
}

void VUMA::WriteFeature(std::string_view svPrefix, int32_t N, std::ostream& os) const {
  const std::string_view P = svPrefix;
  os << P << "   exon            ";
  if (chStrand == 'F')
    os << (chClass == 'f' ? "<" : "") << lStart << ".." << (chClass == 't' ? ">" : "") << lEnd
       << "\n";
  else
    os << "complement(" << (chClass == 't' ? "<" : "") << N - lEnd + 1 << ".."
       << (chClass == 'f' ? ">" : "") << N - lStart + 1 << ")\n";
  os << P << kB19 << "/note=\"PELTARI-predicted " << ClassWord(chClass) << " coding exon\"\n";
  os << P << kB19 << "/note=\"Confidence:" << ConfidenceWord(fMeasure[0]) << "Phase: "
     << iEndPhase << iStartPhase << "\"\n";
  os << P << kB19 << "/translation=\"";
  int iCol = kColFirst;
  if (pchAA) {
    for (char ch : *pchAA) {
      os << ch;
      if (iCol == kColLast) {
        os << "\n" << P << kB19;
        iCol = kColNext;
      } else {
        ++iCol;
      }
    }
  }
  os << "\"\n";
}

void VUMA::WriteMeasures(std::string_view svName, std::ostream& os) const {
  os << svName << ", " << chClass << ", " << chStrand << ", " << iType << ", " << lStart << ", "
     << lEnd << ", " << iStartPhase << ", " << iEndPhase << ", ";
  for (float f : fMeasure) os << f << ", ";
  os << "\n";
}
