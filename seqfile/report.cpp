// The report pieces taken from the input: the header (copied or built), the
// input's feature lines merged between the predictions, the sequence block.
#include "seqfile/report.h"

#include <string>

#include "seqfile/reader_detail.h"

namespace {

using seqfile_detail::At;

constexpr std::size_t kNameField = 10;
constexpr int32_t kBasesPerLine = 60;
constexpr int32_t kBasesPerGroup = 10;

void WritePaddedName(const Locus& locus, std::ostream& out) {
  out << locus.szName.View();
  for (std::size_t i = locus.szName.Size(); i < kNameField; ++i) out << ' ';
}

// A position number right-aligned in 9 characters.
void WritePosition(int32_t lPos, std::ostream& out) {
  std::string str = std::to_string(lPos);
  if (str.size() < 9) out << std::string(9 - str.size(), ' ');
  out << str;
}

}  // namespace

void CopyHeader(const Locus& locus, std::ostream& out) {
  out << locus.vstrHeader.Text();
}

void WriteBriefHeader(const Locus& locus, std::ostream& out) {
  if (locus.iFormat == FORMAT_EMBL) {
    out << "ID   ";
    WritePaddedName(locus, out);
    out << " standard; " << locus.szMolType.View() << "; " << std::to_string(locus.lSeqLen)
        << " BP\nXX\n";
    out << "AC   " << locus.szAccession.View() << "\nXX\n";
    out << "DE   " << locus.szDefinition.View() << "\nXX\n";
    return;
  }
  out << "LOCUS       ";
  WritePaddedName(locus, out);
  out << "     " << std::to_string(locus.lSeqLen) << " " << "bp " << locus.szMolType.View()
      << "\n";
  out << "DEFINITION  " << locus.szDefinition.View() << "\n";
  out << "ACCESSION   " << locus.szAccession.View() << "\n";
}

void WriteSequence(const Locus& locus, const std::string& pchSeq, std::ostream& out) {
  const bool bEmbl = locus.iFormat == FORMAT_EMBL;
  auto Count = [&](int iSlot) { return std::to_string(locus.alBaseCount[iSlot]); };
  if (bEmbl) {
    out << "SQ   Sequence  " << std::to_string(locus.lSeqLen) << " BP;  " << Count(BASE_A)
        << " A;  " << Count(BASE_C) << " C;  " << Count(BASE_G) << " G;  " << Count(BASE_T)
        << " T; ";
    if (locus.alBaseCount[BASE_OTHER] > 0) out << Count(BASE_OTHER) << " Other";
    out << "\n     ";
  } else {
    out << "BASE COUNT       " << Count(BASE_A) << " a     " << Count(BASE_C) << " c     "
        << Count(BASE_G) << " g     " << Count(BASE_T) << " t     ";
    if (locus.alBaseCount[BASE_OTHER] > 0) out << Count(BASE_OTHER) << " other";
    out << "\nORIGIN\n        1 ";
  }
  // The readers leave lSeqLen equal to the stored count; the bound keeps any
  // other caller inside the text.
  const int32_t lLen = locus.lSeqLen < static_cast<int32_t>(pchSeq.size())
                           ? locus.lSeqLen
                           : static_cast<int32_t>(pchSeq.size());
  for (int32_t i = 0; i < lLen; ++i) {
    out << pchSeq[i];
    const int32_t n = i + 1;
    if (n % kBasesPerLine == 0) {
      if (bEmbl) {
        WritePosition(n, out);
        out << "\n     ";
      } else {
        out << "\n";
        WritePosition(n + 1, out);
        out << " ";
      }
    } else if (n % kBasesPerGroup == 0) {
      out << " ";
    }
  }
  out << "\n//\n";
}

void FeatureMerge::MergeFeatureLines(const Locus& locus, int32_t lPos, std::ostream& out) {
  if (!locus.bFeatureTable) return;
  const std::string& strText = locus.vstrFeatures.Text();
  while (iNext_ < strText.size()) {
    const std::size_t iEnd = strText.find('\n', iNext_);
    const std::string_view strLine(strText.data() + iNext_, iEnd - iNext_);
    // A key line whose location begins with a number waits, with the lines
    // that follow it, until the merge reaches that position.
    if (seqfile_detail::IsDigit(At(strLine, 21)) && !seqfile_detail::IsSpace(At(strLine, 5))) {
      std::size_t i = 21;
      int32_t lStart = 0;
      seqfile_detail::ParseDigits(strLine, i, lStart);  // too large: the largest
      if (lStart > lPos) return;
    }
    out << strLine << '\n';
    iNext_ = iEnd + 1;
  }
}
