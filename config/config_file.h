// The configuration file "peltari.cfg": locating it, searching its sections,
// and the float-vector and parameter-vector readers every other part uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/basics.h"

// A trained linear measure: weights, and offset = -lo, scale = hi - lo
// (both rounded to float) mapping a raw sum s to (offset + s) / scale.
struct ParamVector {
  std::vector<double> adWeights;
  float fOffset = 0.0f;
  float fScale = 1.0f;
};

// The shortest text that reads back as the same float or double, so that a
// message shows the value as it was read ("1e+07", not "10000000.000000001").
std::string RealText(float f);
std::string RealText(double d);

// The vector of the given weights with range lo ... hi.
ParamVector MakeParamVector(std::vector<double> adWeights, float fLo, float fHi);

// Limits on the real values of peltari.cfg that keep every measure and
// every score a finite float. Every real is finite; a value that becomes
// part of a measure or a score (matrix weights and normalisers, the weights
// and ranges of parameter vectors, the thresholds that stand in for
// measures) is at most kParamMagnitudeMax in magnitude, and no divisor (a
// matrix normaliser, hi - lo of a parameter vector) is nearer 0 than
// kDivisorMin. With them a site score stays below 1e15 in magnitude and a
// discriminant sum below 1e23 before its division. Thresholds that are only
// compared (an upstream frame limit of 1e9 says "no limit") may be larger.
inline constexpr double kParamMagnitudeMax = 1e6;
inline constexpr double kDivisorMin = 1e-6;

class ConfigFile {
 public:
  // Opens "peltari.cfg" in pchDataDir (VUMADIR; none or empty means the
  // current directory). On failure writes "\nCould not open <path>\n" to err
  // and returns false.
  bool Open(const std::optional<std::string>& pchDataDir, std::ostream& err);

  // Opens an already-built configuration text (tests, the trainer).
  void OpenText(std::string strText);

  // Rewinds, clears the stream state and leaves the stream just after the
  // first line that begins with svHeader, reading lines cPiece characters at
  // a time. Returns false at end of file, also when the header line is the
  // file's unterminated last line.
  bool FindSection(std::string_view svHeader, std::size_t cPiece = kLineMax);

  // "[fFThr]"-style float vector: count, then that many floats. A missing
  // section writes "Error reading configuration file\n" and throws Fatal{255};
  // a damaged one (see Fail) throws Fatal{255} too.
  std::vector<float> ReadFloatVector(std::string_view svHeader, std::ostream& err);

  // A float vector that must hold cCount whole numbers, each at most
  // kParamMagnitudeMax in magnitude. Missing: as ReadFloatVector; another
  // count, a fraction or a value too large fails as Fail.
  std::vector<int32_t> ReadWholeNumbers(std::string_view svHeader, std::size_t cCount,
                                        std::ostream& err);

  // Parameter vector: count n (at most iMaxWeights), n doubles, lo, hi.
  // A missing section writes "Error reading configuration file\n" and throws
  // Fatal{255}; a damaged one (see Fail) throws Fatal{255} too.
  ParamVector ReadParamVector(std::string_view svHeader, int iMaxWeights,
                              std::ostream& err);

  // A section that is there but damaged: writes "Error reading configuration
  // file <path>, section <header>: <what>\n" and throws Fatal{255}.
  [[noreturn]] void Fail(std::string_view svHeader, std::string_view svWhat,
                         std::ostream& err) const;

  // Reads value iIndex (from 1) of cCount of section svHeader into value,
  // failing the run when it is missing or not a number, or a real that is
  // not finite.
  template <typename T>
  void ReadValue(T& value, std::string_view svHeader, std::size_t iIndex, std::size_t cCount,
                 std::ostream& err) {
    if (!(*pStream_ >> value)) FailValue(svHeader, iIndex, cCount, err);
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(value))
        FailReal(svHeader, iIndex, cCount, RealText(value), "not a finite number", err);
    }
  }

  // Fails the run unless value iIndex of cCount is at most
  // kParamMagnitudeMax in magnitude.
  template <typename T>
  void CheckMagnitude(T value, std::string_view svHeader, std::size_t iIndex,
                      std::size_t cCount, std::ostream& err) const {
    if (std::fabs(static_cast<double>(value)) <= kParamMagnitudeMax) return;
    FailReal(svHeader, iIndex, cCount, RealText(value), MagnitudeWhy(), err);
  }

  std::istream& Stream() { return *pStream_; }
  bool IsOpen() const { return pStream_ != nullptr; }

 private:
  [[noreturn]] void FailValue(std::string_view svHeader, std::size_t iIndex, std::size_t cCount,
                              std::ostream& err) const;
  [[noreturn]] void FailReal(std::string_view svHeader, std::size_t iIndex, std::size_t cCount,
                             std::string_view svValue, std::string_view svWhy,
                             std::ostream& err) const;
  static std::string MagnitudeWhy();
  int16_t ReadCount(std::string_view svHeader, std::ostream& err);

  std::unique_ptr<std::istream> pStream_;
  std::string strPath_ = "peltari.cfg";
};
