// A stand-in candidate search for the genome program's tests: exon markers
// in random bases, so that what a window finds depends on the text alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/gene_assembly.h"
#include "analysis/gene_model.h"

namespace markers {

// A candidate runs from "aaaccc" to the next "gggttt" (both included) on the
// forward strand. The result depends only on the bases between the markers,
// so every window that holds them finds the same one. It searches all of
// the window whatever starts the run asks for (the run keeps what it owns).
inline constexpr const char* kOpen = "aaaccc";
inline constexpr const char* kClose = "gggttt";

inline std::vector<ExonCandidate> Candidates(const std::string& s, bool bForward, bool,
                                             const CandidateStarts&, std::ostream&) {
  std::vector<ExonCandidate> v;
  if (!bForward) return v;
  for (std::size_t i = s.find(kOpen); i != std::string::npos; i = s.find(kOpen, i + 1)) {
    std::size_t j = s.find(kClose, i + 6);
    if (j == std::string::npos) break;
    ExonCandidate c;
    c.chStrand = '+';
    c.lBegin = static_cast<int32_t>(i + 1);
    c.lEnd = static_cast<int32_t>(j + 6);
    c.afMeasure[0] = 1.0f;
    v.push_back(c);
  }
  return v;
}

// The nodes of marker candidates (all '+', internal, phase 0): the spans
// alone, in the candidates' order.
inline std::vector<AssemblyNode> Nodes(const std::vector<ExonCandidate>& vKept, const std::string&) {
  std::vector<AssemblyNode> v;
  for (const ExonCandidate& c : vKept) {
    AssemblyNode n;
    n.lBegin = c.lBegin;
    n.lEnd = c.lEnd;
    v.push_back(n);
  }
  return v;
}
// The same as an engine makes them: of vFound[viKept[0]], vFound[viKept[1]], ...
inline std::vector<AssemblyNode> KeptNodes(const std::vector<ExonCandidate>& vFound,
                                           const std::vector<uint32_t>& viKept,
                                           const std::string& s) {
  std::vector<ExonCandidate> vKept;
  for (const uint32_t i : viKept) vKept.push_back(vFound[i]);
  return Nodes(vKept, s);
}

// Random bases without either marker.
inline std::string RandomBases(std::size_t n, unsigned uSeed) {
  std::mt19937 rng(uSeed);
  std::string s;
  while (s.size() < n) {
    s += "acgt"[rng() % 4];
    if (s.size() >= 6 && (s.ends_with(kOpen) || s.ends_with(kClose))) s.back() = 't' == s.back() ? 'a' : 't';
  }
  return s;
}

// Puts an exon of lLen bases (markers included) at 0-based offset lAt.
inline void PlaceExon(std::string& s, std::size_t lAt, std::size_t lLen) {
  s.replace(lAt, 6, kOpen);
  s.replace(lAt + lLen - 6, 6, kClose);
}

}  // namespace markers
