// The engine over the library: the assembler's candidate search and nodes
// per window, and its gene assembly per record or block.
#include "analysis/parameters.h"
#include "common/basics.h"
#include "genome/genome_run.h"

#include <cmath>

#include "analysis/gene_assembly.h"
#include "genome/windows.h"

namespace {

// The pool's longest upstream open frame plus the codon and a little slack;
// the other reads around a candidate stay within kContext.
int32_t PoolContext(const Parameters& params) {
  double dFrame = PoolUpstreamFrameMax(params);
  if (!(dFrame < 10000.0)) dFrame = 10000.0;  // beyond this a window holds too little
  return std::max(kContext, static_cast<int32_t>(std::ceil(dFrame)) + 64);
}

}  // namespace

GenomeEngine LibraryEngine(const Parameters& params) {
  GenomeEngine e;
  e.lContext = PoolContext(params);
  e.fnCandidates = [&params](const std::string& pchSeq, bool bForward, bool bReverse,
                             const CandidateStarts& starts, std::ostream& err) {
    return FindAssemblyCandidates(pchSeq, params, bForward, bReverse, err, starts);
  };
  e.fnNodes = [&params](const std::vector<ExonCandidate>& v, const std::vector<uint32_t>& vi,
                        const std::string& pchRecordSeq) {
    return AssemblyNodes(v, vi, pchRecordSeq, params.assembly);
  };
  e.fnAssemble = [&params](const std::vector<AssemblyNode>& v, const std::string& pchRecordSeq) {
    return AssembleNodes(v, pchRecordSeq, params.assembly);
  };
  return e;
}
