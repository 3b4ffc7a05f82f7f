// Reading and checking the training entries.
#include "tools/train_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/basics.h"
#include "seqfile/input_format.h"
#include "seqfile/readers.h"

namespace {

// Compares with lower-case codons only, so the caller must pass lower-case sequence.
bool IsStop(std::string_view sv) { return sv == "taa" || sv == "tag" || sv == "tga"; }

// p counts from 0 and the message from 1: p = 99 is reported as base 100.
std::string Where(const char* pchSite, int32_t p) {
  return std::string("ambiguous letters in the ") + pchSite + " site window at base " +
         std::to_string(p + 1);
}

}  // namespace

// Stricter than WindowAmbiguous: a window that runs over either end of the sequence fails here,
// while there the part outside is ignored. With p = 2 and iSite = 5 the window starts at -3, so
// the result is false whatever the letters are.
bool WindowClean(std::string_view svSeq, int32_t p, SiteWindow w) {
  const int64_t lFrom = static_cast<int64_t>(p) - w.iSite;
  const int64_t lTo = lFrom + w.iLen;  // exclusive
  if (lFrom < 0 || lTo > static_cast<int64_t>(svSeq.size())) return false;
  return !WindowAmbiguous(svSeq, p, w);
}

// Looks only at the part of the window inside the sequence. For p = 2, iSite = 5 and iLen = 9 the
// window is -3 to 5 and bases 0 to 5 are read. A window wholly outside gives false. Anything but
// lower-case a, c, g or t counts as ambiguous, capitals too.
bool WindowAmbiguous(std::string_view svSeq, int32_t p, SiteWindow w) {
  const int64_t lStart = static_cast<int64_t>(p) - w.iSite;
  const int64_t lFrom = std::max<int64_t>(0, lStart);
  const int64_t lTo = std::min<int64_t>(lStart + w.iLen, static_cast<int64_t>(svSeq.size()));
  for (int64_t j = lFrom; j < lTo; ++j) {
    char ch = svSeq[static_cast<std::size_t>(j)];
    if (ch != 'a' && ch != 'c' && ch != 'g' && ch != 't') return true;
  }
  return false;
}

// Returns the first reason to reject the entry, or an empty string if it can be used. Along the
// way it fills the coding sequence, the coding mask and the site positions; after a rejection
// these may be only partly filled.
std::string CheckTrainEntry(TrainEntry& entry) {
  const Locus& locus = *entry.pLocus;
  const std::string& seq = entry.pchSeq;
  const int32_t N = static_cast<int32_t>(seq.size());
  const int n = locus.aiKnownCount[KIND_CDS];
  if (n <= 0) return "no CDS feature";
  if (n > kKnownMax) return "more CDS segments than the predictor holds";
  int16_t iNumber = entry.Exon(0).iNumber;
  entry.strCds.clear();
  entry.vbCoding.assign(static_cast<std::size_t>(N), 0);
  int32_t lPrevEnd = 0;
  for (int i = 0; i < n; ++i) {
    const KnownExon& k = entry.Exon(i);
    if (k.iNumber != iNumber) return "more than one CDS feature";
    if (k.lStart > k.lEnd) return "CDS segment on the other strand";
    // Positions count from 1 with both ends included. This test must precede the copying below,
    // which relies on the range. Segments that touch pass (end 50, start 51), those that overlap
    // do not.
    if (k.lStart < 1 || k.lEnd > N || k.lStart <= lPrevEnd)
      return "CDS segments out of order or outside the sequence";
    lPrevEnd = k.lEnd;
    // A segment 11..13 is copied from offset 10 with length 3, and the mask is set at 10, 11 and
    // 12.
    entry.strCds.append(seq, static_cast<std::size_t>(k.lStart - 1),
                        static_cast<std::size_t>(k.lEnd - k.lStart + 1));
    for (int32_t p = k.lStart - 1; p < k.lEnd; ++p) entry.vbCoding[static_cast<std::size_t>(p)] = 1;
  }
  const std::string& cds = entry.strCds;
  if (cds.size() % 3 != 0)
    return "coding sequence length " + std::to_string(cds.size()) + " is not a multiple of three";
  for (char ch : cds)
    if (ch != 'a' && ch != 'c' && ch != 'g' && ch != 't')
      return "ambiguous letters in the coding sequence";
  if (cds.compare(0, 3, "atg") != 0) return "no start codon (begins " + cds.substr(0, 3) + ")";
  const std::size_t nCodons = cds.size() / 3;
  // The last codon is left out, since the stop belongs there and is tested next. The sequence has
  // at least three letters here: every segment has one or more, and the total is a multiple of
  // three.
  for (std::size_t c = 0; c + 1 < nCodons; ++c)
    if (IsStop(std::string_view(cds).substr(3 * c, 3)))
      return "internal stop codon at codon " + std::to_string(c + 1);
  if (nCodons < 2 || !IsStop(std::string_view(cds).substr(cds.size() - 3)))
    return "no stop codon at the end";

  entry.lAtg = entry.Exon(0).lStart - 1;
  if (WindowAmbiguous(seq, entry.lAtg, kAtgWindow)) return Where("start", entry.lAtg);
  entry.vlDonor.clear();
  entry.vlAcceptor.clear();
  for (int i = 0; i + 1 < n; ++i) {
    // The exon's last base counted from 1 is the intron's first base counted from 0: an exon
    // ending at 100 has its donor at index 100. A next exon starting at 201 has its acceptor's a
    // at index 198.
    int32_t lDonor = entry.Exon(i).lEnd;              // the g of GT
    int32_t lAcceptor = entry.Exon(i + 1).lStart - 3;  // the a of AG
    if (WindowAmbiguous(seq, lDonor, kDonorWindow)) return Where("donor", lDonor);
    if (WindowAmbiguous(seq, lAcceptor, kAcceptorWindow)) return Where("acceptor", lAcceptor);
    entry.vlDonor.push_back(lDonor);
    entry.vlAcceptor.push_back(lAcceptor);
  }
  return {};
}

bool LoadTrainEntry(const std::string& strPath, TrainEntry& entry, std::string& strReason,
                    std::ostream& err) {
  entry.strFile = strPath;
  entry.pLocus = std::make_unique<Locus>();
  entry.pchSeq.clear();
  std::error_code ec;
  std::ifstream ifs;
  // On some systems a directory can be opened as a file, so it is ruled out first and then
  // reported as one that cannot be opened.
  if (!std::filesystem::is_directory(strPath, ec)) ifs.open(strPath, std::ios::in | std::ios::binary);
  if (!ifs.is_open()) {
    strReason = "cannot be opened";
    return false;
  }
  std::string strFirst;
  ReadLine(ifs, strFirst);
  if (DetectFormat(strFirst) != FORMAT_GENBANK) {
    strReason = "not a GenBank entry";
    return false;
  }
  // Reading the first line may have reached the end of a short file, and seekg does nothing on a
  // stream marked as failed, so the state is cleared first.
  ifs.clear();
  ifs.seekg(0);
  int16_t bVerbose = 1;
  std::ostringstream ossMessages;
  ReadContext ctx{ifs, ossMessages, *entry.pLocus, entry.pchSeq, bVerbose, strPath};
  ReadGenBank(ctx);
  entry.pLocus->lSeqLen = static_cast<int32_t>(entry.pchSeq.size());
  // Reader messages are passed on before the verdict, so they appear for entries that are then
  // skipped as well.
  if (!ossMessages.str().empty()) err << strPath << ": " << ossMessages.str();
  if (!bVerbose) {
    strReason = "CDS location could not be read";
    return false;
  }
  strReason = CheckTrainEntry(entry);
  return strReason.empty();
}

std::vector<std::string> ListedFiles(const std::string& strList, std::ostream& err) {
  std::ifstream ifs;
  if (!OpenForReading(ifs, strList)) {
    err << "peltari-train: cannot open list " << strList << "\n";
    throw Fatal{1};
  }
  // Names resolve from the current directory as the predictor's -l does;
  // failing that, from the list's own directory, so "-d ../x/list.txt"
  // works from anywhere.
  const std::filesystem::path base = std::filesystem::path(strList).parent_path();
  std::vector<std::string> vFiles;
  ListReader list(ifs);
  for (std::string strName; list.Next(strName);) {
    if (strName.empty()) continue;  // a line of blanks names nothing
    std::error_code ec;
    // A name found in neither place is kept as it stands, so that the later attempt to open it
    // reports it under the name in the list.
    if (!std::filesystem::exists(strName, ec) && std::filesystem::exists(base / strName, ec))
      strName = (base / strName).string();
    vFiles.push_back(strName);
  }
  return vFiles;
}

// A bad entry is noted with its reason and the rest are still read; only a list that cannot be
// opened ends the run. Usable entries keep the list's order.
TrainSet LoadTrainSet(const std::string& strList, std::ostream& err) {
  TrainSet set;
  for (const std::string& strFile : ListedFiles(strList, err)) {
    TrainEntry entry;
    std::string strReason;
    if (LoadTrainEntry(strFile, entry, strReason, err))
      set.vEntries.push_back(std::move(entry));
    else
      set.vSkipped.push_back({strFile, strReason});
  }
  return set;
}
