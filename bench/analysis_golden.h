// A fixed analysis whose every result bit is folded into one hash: the
// trained parameters with lenient thresholds (so that thousands of candidates
// are measured), the known-exon set, the candidates of both strands and the
// final sets of both search passes. Used by tools/tests that must show a
// change of the code leaves the results unchanged.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/composition.h"
#include "config/config_file.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "sites/hash.h"
#include "search/search_pass.h"
#include "search/vumaseg.h"
#include "seqfile/readers.h"

namespace golden {

// FNV-1a, 64 bits.
struct Hash {
  uint64_t u = 14695981039346656037ULL;
  void Bytes(const void* p, std::size_t n) {
    const unsigned char* pb = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      u ^= pb[i];
      u *= 1099511628211ULL;
    }
  }
  template <typename T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  void Record(const VUMA& r) {
    Value(r.chClass);
    Value(r.chStrand);
    Value(r.iType);
    Value(r.iKnown);
    Value(r.iGroup);
    Value(r.lStart);
    Value(r.lEnd);
    Value(r.iStartPhase);
    Value(r.iEndPhase);
    for (float f : r.fMeasure) {
      uint32_t uBits;
      std::memcpy(&uBits, &f, sizeof uBits);
      Value(uBits);
    }
  }
  void Set(const VUMASEG& seg) {
    Value(seg.iCount);
    for (int16_t i = 0; i < seg.iCount; ++i) Record(seg.Vuma[static_cast<std::size_t>(i)]);
  }
};

// The trained parameters of dataDir, thresholds made lenient.
struct Params {
  std::ostringstream err;
  ConfigFile cfg;
  ExonThresholds thr;
  SIGNAL sigAtg, sigAcceptor, sigDonor;
  HexamerTable hexamer{};
  bool bOk = false;

  explicit Params(const std::string& strDataDir) {
    if (!cfg.Open(strDataDir, err)) return;
    thr = ReadThresholds(cfg, err);
    sigDonor.Read(cfg, "[Signal: Human Donor]", err);
    sigAcceptor.Read(cfg, "[Signal: Human Acceptor]", err);
    sigAtg.Read(cfg, "[Signal: Vertebrate ATG]", err);
    LoadHexamerTable(hexamer, strDataDir, err);
    // Score, signal and hexamer thresholds low, no upstream open-frame limit.
    for (std::vector<float>* pv : {&thr.pfFirstThr, &thr.pfInternalThr, &thr.pfTerminalThr})
      for (std::size_t i = 0; i < 4 && i < pv->size(); ++i) (*pv)[i] = i == 0 ? 0.2f : 0.0f;
    if (thr.pfInternalThr.size() > 13) thr.pfInternalThr[13] = 1.0e6f;
    bOk = true;
  }
};

// One locus analysed as the locus loop does, folding every result into h.
struct Locusrun {
  Params& par;
  Locus locus;
  std::string pchSeq;
  std::ostringstream out, err, stat;
  CompositionModel composition;
  Discriminant discriminant;
  HASH hashAtg, hashAg, hashGt;
  StopFrames sfMeasure, sfSearch;
  ExonContext ctx;

  explicit Locusrun(Params& p)
      : par(p),
        composition(p.cfg, err),
        discriminant(p.cfg, err),
        ctx{locus,   pchSeq,  par.thr, par.sigAtg, par.sigAcceptor, par.sigDonor,
            par.hexamer, composition, discriminant, hashAtg, hashAg, hashGt,
            sfMeasure, out,  err} {}

  void Indexes() {
    hashGt.Free();
    hashAtg.Free();
    hashAg.Free();
    BuildSiteIndexes(hashAtg, hashGt, hashAg, pchSeq, locus.lSeqLen);
  }

  // The candidates of one strand, before selection.
  void Candidates(char chStrand, VUMASEG& seg) {
    seg.Release();
    seg.pErr = &err;
    seg.Alloc(300);
    seg.lFrom = 0;
    seg.lTo = static_cast<int32_t>(pchSeq.size());
    seg.Search(ctx, sfSearch, SearchOptions{}, chStrand);
  }

  // Known set, then per strand: candidates and final set.
  int32_t Run(Hash& h) {
    int32_t lCandidates = 0;
    VUMASEG segKnown;
    BuildKnownSet(segKnown, ctx, 1, stat);
    h.Set(segKnown);
    for (int iPass = 0; iPass < 2; ++iPass) {
      const char chStrand = iPass ? 'R' : 'F';
      if (iPass) ReverseComplement(pchSeq);
      Indexes();
      VUMASEG seg;
      Candidates(chStrand, seg);
      lCandidates += seg.iCount;
      h.Set(seg);
      VUMASEG segFinal;
      RunSearchPass(ctx, sfSearch, SearchOptions{}, chStrand, segFinal);
      h.Set(segFinal);
    }
    h.Bytes(out.str().data(), out.str().size());
    h.Bytes(err.str().data(), err.str().size());
    h.Bytes(stat.str().data(), stat.str().size());
    return lCandidates;
  }
};

// Reads a GenBank file into run; false when it cannot be read.
inline bool ReadEntry(const std::filesystem::path& path, Locusrun& run) {
  std::ifstream ifs(path);
  if (!ifs) return false;
  std::stringstream ss;
  ss << ifs.rdbuf();
  std::istringstream in(ss.str());
  int16_t bVerbose = 1;
  const std::string strName = path.filename().string();
  ReadContext rc{in, run.err, run.locus, run.pchSeq, bVerbose, strName};
  ReadGenBank(rc);
  return true;
}

// The first n ".gb" files of dir in name order (none when dir is absent).
inline std::vector<std::filesystem::path> FirstEntries(const std::filesystem::path& dir,
                                                        std::size_t n) {
  std::vector<std::filesystem::path> v;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return v;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".gb") v.push_back(entry.path());
  std::sort(v.begin(), v.end());
  if (v.size() > n) v.resize(n);
  return v;
}

// Coding stretches of a biased codon table between AT-rich introns with
// GT...AG ends and an occasional start codon, lBases long.
inline std::string GeneratedBases(std::size_t lBases, uint32_t uSeed) {
  static const char* const kCodons[] = {"ctg", "gag", "aag", "gcc", "gtg", "cag", "atg", "gac",
                                        "ggc", "acc", "atc", "ttc", "agc", "aac", "tac", "cgg",
                                        "ccc", "tgc", "gct", "gga", "aaa", "gat", "tct", "cct"};
  static const char kIntron[] = "aaaaacccggggtttttt";  // AT-rich
  std::mt19937 rng(uSeed);
  std::string s;
  while (s.size() < lBases) {
    s += "gt";
    for (uint32_t i = 100 + rng() % 800; i > 0; i--) s += kIntron[rng() % 18];
    s += "ttttcccag";
    if (rng() % 4 == 0) s += "gccaccatg";
    for (uint32_t i = 20 + rng() % 50; i > 0; i--) s += kCodons[rng() % 24];
    if (rng() % 3 == 0) s += "taa";
  }
  s.resize(lBases);
  return s;
}

}  // namespace golden
