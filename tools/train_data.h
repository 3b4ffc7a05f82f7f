// Training entries for peltari-train: annotated GenBank loci read with the
// predictor's own reader, checked, and their coding structure laid out.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "seqfile/locus.h"

// Windows of the three signal matrices: the trainer fixes where each window
// lies around the base the callers name (donor: the g of GT; acceptor: the a
// of AG; start: the a of ATG).
struct SiteWindow {
  int16_t iLen;
  int16_t iSite;
};
inline constexpr SiteWindow kDonorWindow{9, 3};      // 3 exon bases | GT + 4
inline constexpr SiteWindow kAcceptorWindow{24, 20}; // 20 intron bases, AG, 2 exon bases
inline constexpr SiteWindow kAtgWindow{12, 6};       // Kozak -6 ... +5

struct TrainEntry {
  std::string strFile;   // as named in the list
  std::unique_ptr<Locus> pLocus;
  std::string pchSeq;    // lower case, as the predictor holds it
  // Text indexes of the annotated sites (0-based, as the callers pass them).
  int32_t lAtg = 0;
  std::vector<int32_t> vlDonor;     // the g of each GT after exons 0 ... n-2
  std::vector<int32_t> vlAcceptor;  // the a of each AG before exons 1 ... n-1
  std::vector<char> vbCoding;       // per base: 1 inside an annotated CDS segment
  std::string strCds;               // the spliced coding sequence

  const Locus& locus() const { return *pLocus; }
  int16_t ExonCount() const { return pLocus->aiKnownCount[KIND_CDS]; }
  const KnownExon& Exon(int i) const { return pLocus->aKnown[KIND_CDS][static_cast<std::size_t>(i)]; }
};

struct SkipNote {
  std::string strFile;
  std::string strReason;
};

struct TrainSet {
  std::vector<TrainEntry> vEntries;
  std::vector<SkipNote> vSkipped;
};

// Reads one entry. Returns false with strReason set when the entry cannot be
// trained on; messages of the reader go to err.
bool LoadTrainEntry(const std::string& strPath, TrainEntry& entry, std::string& strReason,
                    std::ostream& err);

// The files a list names, by the predictor's list rule (';' starts a
// comment line, an empty first line is skipped, the first empty line after
// it ends the list; a line of blanks names nothing). Each name resolves
// from the current directory as the predictor's -l does, else from the
// list's own directory. A list that cannot be opened (or is a directory)
// writes "peltari-train: cannot open list <name>\n" and throws Fatal{1}.
std::vector<std::string> ListedFiles(const std::string& strList, std::ostream& err);

// Reads every entry ListedFiles names; failures as there.
TrainSet LoadTrainSet(const std::string& strList, std::ostream& err);

// Checks a filled entry; the empty text when it is usable.
std::string CheckTrainEntry(TrainEntry& entry);

// True when a base of the window around p that lies inside the text is not
// one of a, c, g, t (positions outside the text do not count: the matrices
// skip them or stop at the end).
bool WindowAmbiguous(std::string_view svSeq, int32_t p, SiteWindow w);

// True when every base of the window around p is one of a, c, g, t and the
// window lies inside the text.
bool WindowClean(std::string_view svSeq, int32_t p, SiteWindow w);
