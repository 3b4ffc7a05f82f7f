// Opening "peltari.cfg", finding its sections and reading the float and
// parameter vectors out of them.
#include "config/config_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "common/basics.h"
#include "config/data_path.h"

namespace {

// The one reaction the file format settles: a section that is not there.
[[noreturn]] void MissingSection(std::ostream& err) {
  err << "Error reading configuration file\n";
  throw Fatal{255};
}

}  // namespace

// The new stream replaces pStream_ only on success. A failure drops any configuration opened
// earlier, so IsOpen turns false and FindSection finds nothing, while strPath_ keeps its previous
// value.
bool ConfigFile::Open(const std::optional<std::string>& pchDataDir, std::ostream& err) {
  const std::string strPath = DataFilePath(pchDataDir, "peltari.cfg");
  auto pFile = std::make_unique<std::ifstream>();
  if (!OpenForReading(*pFile, strPath)) {
    err << "\nCould not open " << strPath << "\n";
    pStream_.reset();
    return false;
  }
  pStream_ = std::move(pFile);
  strPath_ = strPath;
  return true;
}

// strPath_ is left alone, so failure messages name the default "peltari.cfg" or the path last
// opened.
void ConfigFile::OpenText(std::string strText) {
  pStream_ = std::make_unique<std::istringstream>(std::move(strText));
}

bool ConfigFile::FindSection(std::string_view svHeader, std::size_t cPiece) {
  if (!pStream_) return false;
  std::istream& in = *pStream_;
  // An earlier search or failed read can leave failbit set, and seekg does nothing while it is.
  // The second clear drops whatever the seek itself set.
  in.clear();
  in.seekg(0, std::ios::beg);
  in.clear();
  std::string strLine;
  while (ReadLine(in, strLine, cPiece)) {
    // The read that meets the end of the file ends the search, whatever the
    // line holds (a header on an unterminated last line has no values).
    if (in.eof()) return false;
    if (!std::string_view(strLine).starts_with(svHeader)) continue;
    // A header line longer than one piece: skip the rest of it, so that a
    // long comment after the header is never read as values. A full piece
    // that ended at its line break has consumed that break already.
    if (strLine.size() == cPiece) {
      // Steps back one character and reads it again to see whether the break was consumed.
      // Skipping regardless would then swallow the first line of values. If the buffer cannot step
      // back, nothing is skipped.
      std::streambuf* sb = in.rdbuf();
      bool bAtBreak = true;
      if (sb->sungetc() != std::char_traits<char>::eof())
        bAtBreak = sb->sbumpc() == '\n';
      if (!bAtBreak) in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return true;
  }
  return false;
}

void ConfigFile::Fail(std::string_view svHeader, std::string_view svWhat,
                      std::ostream& err) const {
  err << "Error reading configuration file " << strPath_ << ", section " << svHeader << ": "
      << svWhat << "\n";
  throw Fatal{255};
}

void ConfigFile::FailValue(std::string_view svHeader, std::size_t iIndex, std::size_t cCount,
                           std::ostream& err) const {
  std::ostringstream os;
  // Running out of text sets eofbit, a stray character does not. With a count of 4 but two values,
  // the end of the file gives "value 3 of 4 is missing", a following "[" header gives "value 3 of
  // 4 is not a number".
  os << "value " << iIndex << " of " << cCount
     << (pStream_->eof() ? " is missing (the file ends)" : " is not a number");
  Fail(svHeader, os.str(), err);
}

void ConfigFile::FailReal(std::string_view svHeader, std::size_t iIndex, std::size_t cCount,
                          std::string_view svValue, std::string_view svWhy,
                          std::ostream& err) const {
  std::ostringstream os;
  os << "value " << iIndex << " of " << cCount << " is " << svValue << ", " << svWhy;
  Fail(svHeader, os.str(), err);
}

std::string ConfigFile::MagnitudeWhy() {
  return "beyond the largest magnitude " + RealText(kParamMagnitudeMax);
}

namespace {

template <typename T>
std::string ShortestText(T value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room. No terminator is written, hence the end taken from res.ptr.
  std::array<char, 64> ach{};
  const auto res = std::to_chars(ach.data(), ach.data() + ach.size(), value);
  return std::string(ach.data(), res.ptr);
}

}  // namespace

std::string RealText(float f) { return ShortestText(f); }
std::string RealText(double d) { return ShortestText(d); }

int16_t ConfigFile::ReadCount(std::string_view svHeader, std::ostream& err) {
  int16_t n = 0;
  // The 16-bit type does the upper range check: 40000 fails the extraction, while -1 is read and
  // caught below. Zero is accepted.
  if (!(*pStream_ >> n)) {
    Fail(svHeader,
         pStream_->eof() ? "the count is missing (the file ends)"
                         : "the count is not a number from 0 to 32767",
         err);
  }
  if (n < 0) Fail(svHeader, "the count " + std::to_string(n) + " is negative", err);
  return n;
}

std::vector<float> ConfigFile::ReadFloatVector(std::string_view svHeader, std::ostream& err) {
  // This must come first, as it places the stream at the count. It also returns false when nothing
  // is open, so the readers below can use pStream_ untested.
  if (!FindSection(svHeader)) MissingSection(err);
  const int16_t n = ReadCount(svHeader, err);
  std::vector<float> pf;
  try {
    pf.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    err << "Could not allocate threshold memory\n";
    throw Fatal{255};
  }
  // ReadValue rejects only values that are not finite; limits on magnitude are left to the
  // callers.
  for (std::size_t i = 0; i < pf.size(); ++i) ReadValue(pf[i], svHeader, i + 1, pf.size(), err);
  return pf;
}

std::vector<int32_t> ConfigFile::ReadWholeNumbers(std::string_view svHeader, std::size_t cCount,
                                                  std::ostream& err) {
  const std::vector<float> v = ReadFloatVector(svHeader, err);
  if (v.size() != cCount)
    Fail(svHeader,
         "it holds " + std::to_string(v.size()) + " values, " + std::to_string(cCount) +
             " are needed",
         err);
  std::vector<int32_t> al;
  al.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // This check precedes the cast: up to 1e6 a float holds whole numbers exactly and fits
    // int32_t. -3 passes, while 2.5 fails below because it truncates to 2.
    CheckMagnitude(v[i], svHeader, i + 1, v.size(), err);
    if (v[i] != std::trunc(v[i]))
      Fail(svHeader,
           "value " + std::to_string(i + 1) + " of " + std::to_string(v.size()) + " is " +
               RealText(v[i]) + ", not a whole number",
           err);
    al.push_back(static_cast<int32_t>(v[i]));
  }
  return al;
}

ParamVector ConfigFile::ReadParamVector(std::string_view svHeader, int iMaxWeights,
                                        std::ostream& err) {
  if (!FindSection(svHeader)) MissingSection(err);
  const int16_t n = ReadCount(svHeader, err);
  if (n > iMaxWeights) {
    Fail(svHeader,
         "the count " + std::to_string(n) + " is above the " + std::to_string(iMaxWeights) +
             " weights it may hold",
         err);
  }
  std::vector<double> adWeights(static_cast<std::size_t>(n));
  // The weights, then lo and hi.
  const std::size_t cValues = adWeights.size() + 2;
  for (std::size_t i = 0; i < adWeights.size(); ++i) {
    ReadValue(adWeights[i], svHeader, i + 1, cValues, err);
    CheckMagnitude(adWeights[i], svHeader, i + 1, cValues, err);
  }
  // With 5 weights cValues is 7, so messages number lo as value 6 and hi as value 7.
  float fLo = 0.0f, fHi = 0.0f;
  ReadValue(fLo, svHeader, cValues - 1, cValues, err);
  CheckMagnitude(fLo, svHeader, cValues - 1, cValues, err);
  ReadValue(fHi, svHeader, cValues, cValues, err);
  CheckMagnitude(fHi, svHeader, cValues, cValues, err);
  // The scale is tested after its float arithmetic, as the value that will divide. lo = hi = 0.5
  // gives 0 and fails; a hi below lo gives a negative scale, which passes if large enough.
  ParamVector pv = MakeParamVector(std::move(adWeights), fLo, fHi);
  // Every user divides by the scale.
  if (!(std::fabs(pv.fScale) >= kDivisorMin)) {
    Fail(svHeader,
         "lo " + RealText(fLo) + " and hi " + RealText(fHi) + " give hi - lo = " +
             RealText(pv.fScale) + ", nearer 0 than " + RealText(kDivisorMin),
         err);
  }
  return pv;
}

// Maps lo to 0 and hi to 1: lo = -2 and hi = 3 give offset 2 and scale 5, so a sum of 0.5 becomes
// 0.5. A zero scale is not rejected here; ReadParamVector does that.
ParamVector MakeParamVector(std::vector<double> adWeights, float fLo, float fHi) {
  ParamVector pv;
  pv.adWeights = std::move(adWeights);
  pv.fOffset = -fLo;
  pv.fScale = pv.fOffset + fHi;
  return pv;
}
