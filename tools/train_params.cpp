// Writers of the trained parameter files.
#include "tools/train_params.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/basics.h"

namespace {

// Turns trained parameters into the text of two files and puts both on disk. ConfigText lays the
// sections out in a fixed order through FloatVector, Signal and Linear, and those format their
// weights and bounds through F or D, which share one round-trip formatter. HexamerText writes its
// table as plain integers. WriteParameterFiles builds both texts first, so a value that cannot be
// written stops the run before the disk is touched, and then goes through temporary files and
// renames.
std::string Real(double d, const char* pchWhat, std::ostream& err, bool bDouble) {
  // Tested before formatting because NaN equals nothing, itself included, so the read-back test
  // below could not succeed for it.
  if (!std::isfinite(d)) {
    err << "peltari-train: " << pchWhat << " is not finite\n";
    throw Fatal{1};
  }
  // The fewest digits that read back to the same value (at most 9 for a
  // float, 17 for a double, which always do).
  char sz[40];
  // For a double, 0.1 + 0.2 prints as 0.3 at 15 and at 16 digits, which reads back as a different
  // value, so the loop goes on to 17 and gives 0.30000000000000004. A float 0.1 stops at once with
  // 6 digits.
  for (int p = bDouble ? 15 : 6; p <= (bDouble ? 17 : 9); ++p) {
    std::snprintf(sz, sizeof sz, "%.*g", p, d);
    // The comparison is made in the type the value came from: a float was widened to double on the
    // way in, so casting d back loses nothing.
    if (bDouble ? std::strtod(sz, nullptr) == d
                : std::strtof(sz, nullptr) == static_cast<float>(d))
      break;
  }
  return sz;
}

// pchWhat ends up in the error message; the section writers pass their header, so a bad value is
// reported by section.
std::string F(float f, const char* pchWhat, std::ostream& err) { return Real(f, pchWhat, err, false); }
std::string D(double d, const char* pchWhat, std::ostream& err) { return Real(d, pchWhat, err, true); }

void FloatVector(std::string& s, const char* pchHeader, const char* pchNote,
                 const std::vector<float>& v, std::ostream& err) {
  s += pchHeader;
  s += ' ';
  s += pchNote;
  s += '\n';
  // The count comes before the values. An empty vector gives the count 0 and then just the blank
  // line that ends the section.
  s += std::to_string(v.size()) + "\n";
  for (std::size_t i = 0; i < v.size(); ++i) {
    s += F(v[i], pchHeader, err);
    // Lines break after every eighth value and after the last, so 14 values make a line of 8 and a
    // line of 6.
    s += (i + 1 == v.size() || i % 8 == 7) ? '\n' : ' ';
  }
  s += '\n';
}

void Signal(std::string& s, const char* pchHeader, const char* pchNote, const SIGNAL& sig,
            std::ostream& err) {
  s += pchHeader;
  s += '\n';
  s += pchNote;
  s += "\nParameters: length, site index, normaliser\n";
  // These three values go on one line in the order that the line above them in the text names.
  s += std::to_string(sig.iLen) + " " + std::to_string(sig.iSite) + " " +
       F(sig.fNorm, pchHeader, err) + "\n";
  s += "Matrix: a, c, g, t rows, one weight per window position\n";
  const std::size_t L = static_cast<std::size_t>(sig.iLen);
  for (std::size_t b = 0; b < 4; ++b) {
    for (std::size_t i = 0; i < L; ++i) {
      // The matrix is stored base by base, so row b starts at b * L: with L = 9, base g (2) at
      // position 3 is element 21. A weight vector shorter than 4 * L makes at() throw instead of
      // writing a short matrix.
      s += F(sig.pfWeights.at(b * L + i), pchHeader, err);
      s += (i + 1 == L) ? '\n' : ' ';
    }
  }
  s += '\n';
}

void Linear(std::string& s, const char* pchHeader, const char* pchNote, const LinearParams& lp,
            std::ostream& err) {
  s += pchHeader;
  s += ' ';
  s += pchNote;
  s += '\n';
  s += std::to_string(lp.adWeights.size()) + "\n";
  for (std::size_t i = 0; i < lp.adWeights.size(); ++i) {
    // Weights are doubles and need up to 17 digits, while lo and hi below are floats and go
    // through F.
    s += D(lp.adWeights[i], pchHeader, err);
    s += (i + 1 == lp.adWeights.size() || i % 6 == 5) ? '\n' : ' ';
  }
  s += F(lp.fLo, pchHeader, err) + " " + F(lp.fHi, pchHeader, err) + "\n\n";
}

}  // namespace

ParamVector ToParamVector(const LinearParams& lp) {
  return MakeParamVector(lp.adWeights, lp.fLo, lp.fHi);
}

// Keeps the order of aDv, so element i belongs to the section kDvHeaders[i].
std::array<ParamVector, 6> DiscriminantVectors(const TrainedParams& tp) {
  std::array<ParamVector, 6> apv;
  for (std::size_t i = 0; i < 6; ++i) apv[i] = ToParamVector(tp.aDv[i]);
  return apv;
}

std::string ConfigText(const TrainedParams& tp, std::ostream& err) {
  std::string s;
  s += "PELTARI parameter file, trained by peltari-train on annotated human genes.\n"
       "Each section starts at its header line; values are white-space separated.\n\n";
  FloatVector(s, "[fFThr]", "first exons: discriminant, start codon, donor, lowest hexamer",
              tp.thr.pfFirstThr, err);
  FloatVector(s, "[fIThr]",
              "internal exons: discriminant, acceptor, donor, lowest hexamer, "
              "defaults 4-11, unused 12, longest upstream frame 13",
              tp.thr.pfInternalThr, err);
  FloatVector(s, "[fTThr]", "terminal exons: discriminant, acceptor, unused, lowest hexamer",
              tp.thr.pfTerminalThr, err);
  Signal(s, "[Signal: Human Donor]", "Penalty weights around the g of GT (regression log-odds of real donors against other GT).",
         tp.sigDonor, err);
  Signal(s, "[Signal: Human Acceptor]", "Penalty weights around the a of AG (regression log-odds of real acceptors against other AG).",
         tp.sigAcceptor, err);
  Signal(s, "[Signal: Vertebrate ATG]", "Penalty weights around the a of ATG (regression log-odds of real starts against other ATG).",
         tp.sigAtg, err);
  // Runs parallel to kDvHeaders and tp.aDv, which the loop below indexes together; reordering one
  // of the three would put weights under the wrong header. The notes are fixed text: the second
  // sets are written from their own aDv entries, not copied here.
  static constexpr std::array<const char*, 6> kNotes = {
      "first exons: weights of measures 1-15, lo, hi",
      "first exons, second set (copy of the first)",
      "internal exons: weights of measures 1-15, lo, hi",
      "internal exons, second set (copy of the first)",
      "terminal exons: weights of measures 1-15, lo, hi",
      "terminal exons, second set (copy of the first)"};
  for (std::size_t i = 0; i < 6; ++i) Linear(s, kDvHeaders[i], kNotes[i], tp.aDv[i], err);
  Linear(s, "[Fourier]", "weights of periods 2-9, lo, hi", tp.lpFourier, err);
  Linear(s, "[Run]", "weights of run bins (subset-1)*6 + length-1, lo, hi", tp.lpRun, err);
  // This is the one section whose presence is decided here; the text for coding and sites is
  // appended as their functions return it.
  if (tp.assembly) s += AssemblySectionText(*tp.assembly);
  s += CodingSectionText(tp.coding);
  s += SiteSectionText(tp.sites);
  return s;
}

std::string HexamerText(const HexamerTable& table) {
  std::string s;
  // A 16-bit value has at most five digits, which with the newline makes six characters, so this
  // reserves room for 2048 lines.
  s.reserve(2048 * 6);
  for (uint16_t w : table.awScore) {
    s += std::to_string(w);
    s += '\n';
  }
  return s;
}

namespace {

// Writes strText to a new file at p; false when any of it failed, the
// final flush and close included.
bool WriteWhole(const std::filesystem::path& p, const std::string& strText) {
  // Binary mode keeps the newlines as single characters on every platform.
  std::ofstream ofs(p, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!ofs.is_open()) return false;
  ofs << strText;
  // Output is buffered, so a full disk may show only at the flush or the close; both results go
  // into the return value.
  ofs.flush();
  const bool bOk = static_cast<bool>(ofs);
  ofs.close();
  return bOk && !ofs.fail();
}

// Removes the temporary files still there when it goes (those renamed onto
// their targets are not).
struct TempFiles {
  std::vector<std::filesystem::path> vPaths;
  ~TempFiles() {
    std::error_code ec;
    // The overload with an error code does not throw, as a destructor must not during unwinding. A
    // path that has been renamed away no longer exists, and removing it does nothing.
    for (const std::filesystem::path& p : vPaths) std::filesystem::remove(p, ec);
  }
};

}  // namespace

void WriteParameterFiles(const TrainedParams& tp, const std::string& strDir, std::ostream& err) {
  namespace fs = std::filesystem;
  const std::string strCfg = ConfigText(tp, err);
  const std::string strHex = HexamerText(tp.hexamer);
  std::error_code ec;
  // The result is not tested here: if the directory is missing, opening the first temporary file
  // fails and that is reported.
  fs::create_directories(strDir, ec);
  // Both files are written in full beside their targets before either
  // replaces its target, so a failure (a full disk) leaves the old pair.
  const std::string strTag = "." + std::to_string(std::random_device{}()) + ".tmp";
  const std::array<std::pair<const char*, const std::string*>, 2> aFile = {
      {{"peltari.cfg", &strCfg}, {"DwCNC.hex", &strHex}}};
  TempFiles temps;
  for (const auto& [name, text] : aFile) {
    const fs::path target = fs::path(strDir) / name;
    // Registered before the write, so that a half-written file is removed too. It lies in the
    // target's directory because a rename does not work across file systems.
    temps.vPaths.push_back(fs::path(strDir) / (std::string(name) + strTag));
    if (!WriteWhole(temps.vPaths.back(), *text)) {
      err << "peltari-train: cannot write " << target.string() << "\n";
      throw Fatal{1};
    }
  }
  // Starts only when both temporary files are complete. temps.vPaths was filled in the order of
  // aFile, so index i names the same file in both.
  for (std::size_t i = 0; i < aFile.size(); ++i) {
    const fs::path target = fs::path(strDir) / aFile[i].first;
    fs::rename(temps.vPaths[i], target, ec);
    if (ec) {
      err << "peltari-train: cannot write " << target.string() << ": " << ec.message() << "\n";
      throw Fatal{1};
    }
  }
}
