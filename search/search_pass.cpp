// One strand's pass: candidate search over the whole text, then selection.
#include "search/search_pass.h"

#include "exon/exon_context.h"
#include "exon/measure_cache.h"
#include "exon/model_codes.h"

// Takes one strand from candidate search to prediction. RunSearchPass fills a working set through
// SearchCandidates, and SelectPrediction narrows it to the best of each class group, then by the
// gene filter, then to the best of each neighbour group. BestOfGroup walks the group numbers, so
// grouping comes first.
void SearchCandidates(ExonContext& ctx, StopFrames& sfSearch, const SearchOptions& opt,
                      char chStrand, VUMASEG& found) {
  if (!found.pErr) found.pErr = &ctx.err;
  // The text stays as it is for the whole search.
  const MeasureCacheScope cache(ctx);
  // Fresh records, in the storage of an earlier search where there is one.
  found.iCount = 0;
  // Alloc only clamps iCount to the new size, so without the zero above, blank records would count
  // as found.
  found.Alloc(300);
  found.lFrom = 0;
  found.lTo = ctx.N();
  found.Search(ctx, sfSearch, opt, chStrand);
}

void SelectPrediction(VUMASEG& segWork, const Locus& locus, int32_t N, const SearchOptions& opt,
                      std::ostream& out, VUMASEG& final, SelectionStages* pStages) {
  SelectionStages stagesHere;
  SelectionStages& st = pStages ? *pStages : stagesHere;
  VUMASEG& segBest = st.segBestOfClass;
  VUMASEG& segFiltered = st.segFiltered;
  for (VUMASEG* pSeg : {&segBest, &segFiltered, &final})
    if (!pSeg->pErr) pSeg->pErr = segWork.pErr;

  segWork.Sort(kSortClass, N);
  const int16_t n = segWork.Group(kGroupClasses);
  // BestOfGroup appends after iCount, so the set must be emptied first.
  segBest.Release();
  segBest.Alloc(n);
  segWork.BestOfGroup(n, 1, segBest, locus, out);

  segFiltered.Release();
  segFiltered.Alloc(segBest.iCount);
  // The gene filter compares indexes as places along the strand, which needs position order.
  segBest.Sort(kSortPosition, N);
  segBest.Group(kGroupNeighbours);
  // Five forward 'f' records alone would leave the filter as one, record 0.
  if (!opt.Partial())
    segBest.GeneFilter(segFiltered);
  else
    segFiltered.Copy(segBest);

  const int16_t k = segFiltered.Group(kGroupNeighbours);
  final.Release();
  final.Alloc(k);
  segFiltered.BestOfGroup(k, 1, final, locus, out);
}

void RunSearchPass(ExonContext& ctx, StopFrames& sfSearch, const SearchOptions& opt,
                   char chStrand, VUMASEG& final) {
  VUMASEG segWork;
  segWork.pErr = &ctx.err;
  if (!final.pErr) final.pErr = &ctx.err;
  SearchCandidates(ctx, sfSearch, opt, chStrand, segWork);
  SelectPrediction(segWork, ctx.locus, ctx.N(), opt, ctx.out, final);
}
