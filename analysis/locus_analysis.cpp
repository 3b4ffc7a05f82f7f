// One locus: each strand's site indexes, search and selection; the annotated
// exons and the match on the forward strand.
#include "analysis/locus_analysis.h"

#include "analysis/strand_scratch.h"
#include "exon/exon_context.h"
#include "search/search_pass.h"
#include "seqfile/readers.h"

namespace {

// The search and selection of one strand; with pKnown also the annotated
// exons (forward strand), measured on the same indexes.
void AnalyseStrand(const Locus& locus, const Parameters& params, const AnalysisOptions& opt,
                   StrandAnalysis& sa, VUMASEG* pKnown, std::ostream& out, std::ostream& err) {
  // Scratch local to this call, so the forward and reverse runs share no indexes or search
  // buffers; whatever must outlive the call goes into sa or pKnown.
  StrandScratch s;
  const int32_t N = static_cast<int32_t>(sa.pchSeq.size());
  // The indexes come from this strand's own text and are filled before the search and the
  // known-exon measurement use them through ctx.
  BuildSiteIndexes(s.hashAtg, s.hashGt, s.hashAg, sa.pchSeq, N, err);
  ExonContext ctx{locus,          sa.pchSeq,          params.thr,          params.sigAtg,
                  params.sigAcceptor, params.sigDonor, params.hexamer,     params.composition,
                  params.discriminant, s.hashAtg,      s.hashAg,            s.hashGt,
                  s.sfMeasure,    out,                err};
  sa.segCandidates.pErr = sa.segFinal.pErr = &err;
  SearchCandidates(ctx, s.sfSearch, opt.search, sa.chStrand, sa.segCandidates);
  SelectPrediction(sa.segCandidates, locus, N, opt.search, out, sa.segFinal);
  // Translation reads the same strand text that was searched, which for 'R' is already the reverse
  // complement.
  sa.segFinal.TranslateAll(sa.pchSeq);
  if (pKnown) {
    // A stream without a buffer discards all that is written to it, so BuildKnownSet's text never
    // reaches out.
    std::ostream osNowhere(nullptr);
    BuildKnownSet(*pKnown, ctx, 0, osNowhere);
  }
}

}  // namespace

LocusAnalysis AnalyseLocus(const Locus& locus, const std::string& pchSeq,
                           const Parameters& params, const AnalysisOptions& opt,
                           std::ostream& out, std::ostream& err) {
  LocusAnalysis a;
  a.segKnown.pErr = &err;
  a.forward.chStrand = 'F';
  a.forward.pchSeq = pchSeq;
  AnalyseStrand(locus, params, opt, a.forward, opt.bKnown ? &a.segKnown : nullptr, out, err);
  if (opt.bReverse) {
    StrandAnalysis& r = a.reverse.emplace();
    r.chStrand = 'R';
    r.pchSeq = pchSeq;
    // Complemented in place on the copy, before AnalyseStrand indexes it; the caller's pchSeq
    // stays as read.
    ReverseComplement(r.pchSeq);
    AnalyseStrand(locus, params, opt, r, nullptr, out, err);
  }
  // Needs the forward segFinal filled above. With bKnown but no annotated CDS, match stays empty
  // although segKnown was still passed to BuildKnownSet.
  if (opt.bKnown && locus.aiKnownCount[KIND_CDS] > 0) {
    LocusMatch& m = a.match.emplace();
    a.forward.segFinal.Match(locus, m.ms);
    a.forward.segFinal.CalcOlap(locus, m.counts, err);
  }
  return a;
}
