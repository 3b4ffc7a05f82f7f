// Prints the hash of every result bit of a fixed analysis (see
// bench/analysis_golden.h): one line per input, then the total. Run from the
// repository root: analysis_dump [data dir] [GenBank dir] [files].
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/analysis_golden.h"
#include "common/basics.h"

// Runs the fixed analysis over the first GenBank entries and one generated sequence, printing a
// hash for each. Every input gets a Locusrun of its own over the shared par, and its hash is
// folded into hTotal, so the total depends on the order of the inputs as well. Parameters that do
// not load end the program with 1, a Fatal with its own status.
int main(int argc, char** argv) {
  const std::string strData = argc > 1 ? argv[1] : "data";
  const std::string strEntries = argc > 2 ? argv[2] : "data/genes/train-human";
  const std::size_t nFiles = argc > 3 ? std::stoul(argv[3]) : 40;
  try {
    golden::Params par(strData);
    if (!par.bOk) {
      std::cerr << par.err.str();
      return 1;
    }
    golden::Hash hTotal;
    int32_t lCandidates = 0;
    auto Line = [&](const std::string& strName, golden::Locusrun& run) {
      golden::Hash h;
      const int32_t l = run.Run(h);
      lCandidates += l;
      hTotal.Value(h.u);
      std::printf("%-16s %6d bases %7d candidates %016llx\n", strName.c_str(),
                  static_cast<int>(run.pchSeq.size()), static_cast<int>(l),
                  static_cast<unsigned long long>(h.u));
    };
    for (const auto& path : golden::FirstEntries(strEntries, nFiles)) {
      golden::Locusrun run(par);
      // An entry that cannot be opened prints no line and is left out of the total.
      if (!golden::ReadEntry(path, run)) continue;
      Line(path.filename().string(), run);
    }
    golden::Locusrun run(par);
    run.pchSeq = golden::GeneratedBases(32767, 20240601);
    run.locus.szName.Assign("GENERATED");
    // Set by hand, since no reader fills the locus here and the indexes are built up to this
    // length.
    run.locus.lSeqLen = static_cast<int32_t>(run.pchSeq.size());
    Line("generated", run);
    std::printf("total %d candidates %016llx\n", static_cast<int>(lCandidates),
                static_cast<unsigned long long>(hTotal.u));
  } catch (const Fatal& f) {
    std::cerr << "fatal " << f.iStatus << "\n";
    return f.iStatus;
  }
  return 0;
}
