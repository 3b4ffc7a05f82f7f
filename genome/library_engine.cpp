// The engine over the library: the assembler's candidate search per window
// and its gene assembly per record.
#include "analysis/parameters.h"
#include "common/basics.h"
#include "genome/genome_run.h"

#if __has_include("analysis/gene_assembly.h")
#include "analysis/gene_assembly.h"

GenomeEngine LibraryEngine(const Parameters& params) {
  GenomeEngine e;
  e.fnCandidates = [&params](const std::string& pchSeq, bool bForward, bool bReverse,
                             std::ostream& err) {
    return FindAssemblyCandidates(pchSeq, params, bForward, bReverse, err);
  };
  e.fnAssemble = [&params](std::vector<ExonCandidate> v, const std::string& pchRecordSeq) {
    return AssembleGenes(std::move(v), pchRecordSeq, params);
  };
  return e;
}
#else
// Without the assembler (a build before it exists) every run says so.
GenomeEngine LibraryEngine(const Parameters&) {
  GenomeEngine e;
  e.fnCandidates = [](const std::string&, bool, bool, std::ostream& err) -> std::vector<ExonCandidate> {
    err << "no gene assembler in this build\n";
    throw Fatal{1};
  };
  e.fnAssemble = [](std::vector<ExonCandidate>, const std::string&) { return std::vector<GeneModel>{}; };
  return e;
}
#endif
