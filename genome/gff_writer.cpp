// GFF3 (gene, mRNA, exon, CDS), GTF (exon, CDS, start and stop codons) and
// FASTA of proteins and coding sequences.
#include "genome/gff_writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "genome/parallel.h"

namespace {

constexpr std::size_t kFastaWidth = 60;
constexpr const char* kSource = "PELTARI";

// Three decimals, so 0.12345 becomes 0.123. snprintf stops at the buffer's size, so a value too
// long for it is cut short and does not overrun sz.
std::string Fixed(double d) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "%.3f", d);
  return sz;
}

void AppendFasta(std::string& out, const std::string& strName, const std::string& strSeq) {
  out += '>';
  out += strName;
  out += '\n';
  // append clamps its count at the end of the string, so 130 letters give lines of 60, 60 and 10.
  for (std::size_t i = 0; i < strSeq.size(); i += kFastaWidth) {
    out.append(strSeq, i, kFastaWidth);
    out += '\n';
  }
  // The loop writes nothing for an empty sequence; this keeps one blank line under the title.
  if (strSeq.empty()) out += '\n';
}

// One feature line's first eight columns.
void AppendColumns(std::string& out, const std::string& strSeqId, const char* pchType,
                   int64_t lBegin, int64_t lEnd, const std::string& strScore, char chStrand,
                   char chPhase) {
  out += strSeqId;
  out += '\t';
  out += kSource;
  out += '\t';
  out += pchType;
  out += '\t';
  out += std::to_string(lBegin);
  out += '\t';
  out += std::to_string(lEnd);
  out += '\t';
  out += strScore;
  out += '\t';
  out += chStrand;
  out += '\t';
  out += chPhase;
  // The line is left open after this tab: the caller adds the attributes column and the newline.
  out += '\t';
}

// Exon indexes of a gene in ascending position (the gene lists them 5' to 3').
std::vector<std::size_t> AscendingOrder(const GeneModel& g) {
  std::vector<std::size_t> v(g.vExons.size());
  // On '-' the 5' exon has the highest position, so three exons are visited as 2, 1, 0.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = g.chStrand == '-' ? v.size() - 1 - i : i;
  return v;
}

void WriteGff3Gene(const std::string& strSeqId, const GeneModel& g, const std::string& strGene,
                   std::string& out) {
  const std::string strMrna = strGene + ".t1";
  const std::string strScore = Fixed(g.dScore);
  AppendColumns(out, strSeqId, "gene", g.Begin(), g.End(), strScore, g.chStrand, '.');
  out += "ID=" + strGene + '\n';
  AppendColumns(out, strSeqId, "mRNA", g.Begin(), g.End(), strScore, g.chStrand, '.');
  out += "ID=" + strMrna + ";Parent=" + strGene + '\n';
  const std::vector<std::size_t> vOrder = AscendingOrder(g);
  for (std::size_t i : vOrder) {
    const GeneExon& e = g.vExons[i];
    AppendColumns(out, strSeqId, "exon", e.lBegin, e.lEnd, ".", g.chStrand, '.');
    // i indexes the gene's own 5' to 3' list, not the output order: on '-' exon1 is still the 5'
    // exon, though its line comes last.
    out += "ID=" + strMrna + ".exon" + std::to_string(i + 1) + ";Parent=" + strMrna + '\n';
  }
  for (std::size_t i : vOrder) {
    const GeneExon& e = g.vExons[i];
    AppendColumns(out, strSeqId, "CDS", e.lBegin, e.lEnd, Fixed(e.dScore), g.chStrand,
                  static_cast<char>('0' + e.iPhase % 3));
    // class and confidence start in lower case because GFF3 reserves attribute names that begin
    // with a capital.
    out += "ID=" + strMrna + ".cds;Parent=" + strMrna + ";class=" + ClassName(e.chClass) +
           ";confidence=" + Fixed(e.dConfidence) + '\n';
  }
}

// Coding intervals of a gene, 5' to 3' on its strand, with their phase.
struct Piece {
  // Both ends are inclusive, with lBegin the lower one on either strand; only the order of pieces
  // in a vector follows the strand.
  int64_t lBegin;
  int64_t lEnd;
  int iPhase;
  double dScore;
};

// Cuts n bases off the 3' end (bFromEnd) or the 5' end of pieces; the cut
// bases are returned as pieces of their own.
std::vector<Piece> CutBases(std::vector<Piece>& v, char chStrand, int64_t n, bool bFromEnd) {
  // A codon may be split by an intron, so the cut goes on into the next piece until n bases are
  // taken or the pieces run out. On '+', cutting 3 from the end of 1..100, 201..202 takes
  // 201..202, then 100..100, and leaves 1..99. The result is in cutting order, not in position
  // order.
  std::vector<Piece> vCut;
  while (n > 0 && !v.empty()) {
    Piece& p = bFromEnd ? v.back() : v.front();
    const int64_t lLen = p.lEnd - p.lBegin + 1;
    const int64_t k = std::min(n, lLen);
    // The 3' end of a piece is its high end on '+', its low end on '-'.
    const bool bHigh = (chStrand == '+') == bFromEnd;
    // The copy keeps the piece's phase and score. Phase counts from the 5' end, so a 3' cut leaves
    // it valid for what remains; a 5' cut does not adjust it.
    Piece c = p;
    if (bHigh) {
      c.lBegin = p.lEnd - k + 1;
      p.lEnd -= k;
    } else {
      c.lEnd = p.lBegin + k - 1;
      p.lBegin += k;
    }
    vCut.push_back(c);
    n -= k;
    // A piece used up now has lEnd below lBegin and must go. p refers into v, so it is dead after
    // this.
    if (k == lLen) {
      if (bFromEnd)
        v.pop_back();
      else
        v.erase(v.begin());
    }
  }
  return vCut;
}

void WriteGtfGene(const std::string& strSeqId, const GeneModel& g, const std::string& strGene,
                  std::string& out) {
  const std::string strAttr = "gene_id \"" + strGene + "\"; transcript_id \"" + strGene +
                              ".t1\";\n";
  std::vector<Piece> vCds;
  for (const GeneExon& e : g.vExons) vCds.push_back({e.lBegin, e.lEnd, e.iPhase, e.dScore});
  // GTF's CDS leaves the stop codon out; start and stop codons are features.
  const bool bStart = !g.vExons.empty() &&
                      (g.vExons.front().chClass == 'f' || g.vExons.front().chClass == 's');
  const bool bStop = !g.vExons.empty() &&
                     (g.vExons.back().chClass == 't' || g.vExons.back().chClass == 's');
  std::vector<Piece> vStop;
  // This cut changes vCds itself, so the CDS lines below end before the stop codon. A gene whose
  // last exon is neither terminal nor single keeps its full CDS.
  if (bStop) vStop = CutBases(vCds, g.chStrand, 3, true);
  std::vector<Piece> vStart;
  if (bStart) {
    // The start codon stays part of the CDS, so it is cut from a copy.
    std::vector<Piece> vCopy = vCds;
    vStart = CutBases(vCopy, g.chStrand, 3, false);
  }
  auto Emit = [&](const char* pchType, std::vector<Piece> v, bool bPhase, bool bScore) {
    // Sorting makes the lines ascend by position on both strands; v is a by-value copy, so the
    // caller's order stays.
    std::sort(v.begin(), v.end(),
              [](const Piece& a, const Piece& b) { return a.lBegin < b.lBegin; });
    for (const Piece& p : v) {
      AppendColumns(out, strSeqId, pchType, p.lBegin, p.lEnd, bScore ? Fixed(p.dScore) : ".",
                    g.chStrand, bPhase ? static_cast<char>('0' + p.iPhase % 3) : '.');
      out += strAttr;
    }
  };
  std::vector<Piece> vExon;
  // Taken from the exons again, not from vCds, so exon lines still cover the stop codon.
  for (const GeneExon& e : g.vExons) vExon.push_back({e.lBegin, e.lEnd, 0, e.dScore});
  Emit("exon", vExon, false, false);
  Emit("CDS", vCds, true, true);
  if (bStart) Emit("start_codon", vStart, false, false);
  if (bStop) Emit("stop_codon", vStop, false, false);
}

}  // namespace

const char* ClassName(char chClass) {
  switch (chClass) {
    case 'f': return "first";
    case 't': return "terminal";
    case 's': return "single";
    default: return "internal";
  }
}

std::string GffSeqId(const std::string& strName) {
  static const std::string kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:^*$@!+_?-|";
  std::string s;
  for (char ch : strName) {
    if (kPlain.find(ch) != std::string::npos) {
      s += ch;
    } else {
      // Two hex digits, the percent sign and the terminator fill sz exactly. The unsigned cast
      // keeps bytes above 127 to two digits.
      char sz[4];
      std::snprintf(sz, sizeof sz, "%%%02X", static_cast<unsigned char>(ch));
      s += sz;
    }
  }
  return s;
}

std::string AnnotationHeader(AnnotationFormat fmt) {
  return fmt == AnnotationFormat::kGff3 ? "##gff-version 3\n" : "";
}

namespace {

// Genes [iFrom, iTo) of vGenes, those with exons numbered on from num.
void WriteGenes(const std::string& strId, const std::vector<GeneModel>& vGenes, std::size_t iFrom,
                std::size_t iTo, AnnotationFormat fmt, bool bProteins, bool bCds,
                GeneNumbering& num, GenomeTexts& out) {
  for (std::size_t i = iFrom; i < iTo; ++i) {
    const GeneModel& g = vGenes[i];
    // A gene without exons uses up no number; the count in WriteRecordGenes must skip the same
    // genes, or IDs would repeat or leave gaps between pieces.
    if (g.vExons.empty()) continue;
    const std::string strGene = "g" + std::to_string(++num.lGenes);
    if (fmt == AnnotationFormat::kGff3)
      WriteGff3Gene(strId, g, strGene, out.strAnnotation);
    else
      WriteGtfGene(strId, g, strGene, out.strAnnotation);
    if (bProteins) AppendFasta(out.strProteins, strGene + ".t1", g.strProtein);
    if (bCds) AppendFasta(out.strCds, strGene + ".t1", g.strCds);
  }
}

}  // namespace

void WriteRecordGenes(const std::string& strSeqId, int64_t lRecordLen,
                      const std::vector<GeneModel>& vGenes, AnnotationFormat fmt,
                      bool bProteins, bool bCds, GeneNumbering& num, GenomeTexts& out,
                      int cThreads) {
  const std::string strId = GffSeqId(strSeqId);
  if (fmt == AnnotationFormat::kGff3)
    out.strAnnotation += "##sequence-region " + strId + " 1 " + std::to_string(lRecordLen) + '\n';
  // The genes in pieces, each written on its own from the number the genes
  // before it leave, and the pieces joined in order: a chromosome's
  // thousands of genes are written on all threads.
  constexpr std::size_t kPieceGenes = 256;
  // Rounded up: 600 genes make pieces of 256, 256 and 88, and no genes make none.
  const std::size_t cPieces = (vGenes.size() + kPieceGenes - 1) / kPieceGenes;
  auto End = [&](std::size_t p) { return std::min(vGenes.size(), (p + 1) * kPieceGenes); };
  std::vector<GeneNumbering> vFirst(cPieces);
  for (std::size_t p = 0; p < cPieces; ++p) {
    // Each piece gets the count before its first gene, and num ends at the record's total, ready
    // for the next record.
    vFirst[p] = num;
    for (std::size_t i = p * kPieceGenes; i < End(p); ++i)
      num.lGenes += vGenes[i].vExons.empty() ? 0 : 1;
  }
  std::vector<GenomeTexts> vPieces(cPieces);
  // Each job writes only to its own vFirst and vPieces elements, so no lock is needed.
  ParallelFor(cPieces, cThreads, [&](std::size_t p) {
    WriteGenes(strId, vGenes, p * kPieceGenes, End(p), fmt, bProteins, bCds, vFirst[p], vPieces[p]);
  });
  for (const GenomeTexts& t : vPieces) {
    out.strAnnotation += t.strAnnotation;
    out.strProteins += t.strProteins;
    out.strCds += t.strCds;
  }
}
