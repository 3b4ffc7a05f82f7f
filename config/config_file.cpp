// Opening "peltari.cfg", finding its sections and reading the float and
// parameter vectors out of them.
#include "config/config_file.h"

#include <fstream>
#include <limits>
#include <new>
#include <sstream>

#include "common/basics.h"
#include "config/data_path.h"

namespace {

[[noreturn]] void ConfigError(std::ostream& err) {
  err << "Error reading configuration file\n";
  throw Fatal{255};
}

}  // namespace

bool ConfigFile::Open(const std::optional<std::string>& pchDataDir, std::ostream& err) {
  const std::string strPath = DataFilePath(pchDataDir, "peltari.cfg");
  auto pFile = std::make_unique<std::ifstream>(strPath, std::ios::binary);
  if (!pFile->is_open()) {
    err << "\nCould not open " << strPath << "\n";
    pStream_.reset();
    return false;
  }
  pStream_ = std::move(pFile);
  return true;
}

void ConfigFile::OpenText(std::string strText) {
  pStream_ = std::make_unique<std::istringstream>(std::move(strText));
}

bool ConfigFile::FindSection(std::string_view svHeader) {
  if (!pStream_) return false;
  std::istream& in = *pStream_;
  in.clear();
  in.seekg(0, std::ios::beg);
  in.clear();
  std::string strLine;
  while (ReadLine(in, strLine)) {
    if (!std::string_view(strLine).starts_with(svHeader)) continue;
    // A header line longer than one piece: skip the rest of it, so that a
    // long comment after the header is never read as values. A full piece
    // that ended at its line break has consumed that break already.
    if (strLine.size() == kLineMax) {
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

std::vector<float> ConfigFile::ReadFloatVector(std::string_view svHeader, std::ostream& err) {
  if (!FindSection(svHeader)) ConfigError(err);
  std::istream& in = *pStream_;
  int16_t n = 0;
  if (!(in >> n) || n < 0) ConfigError(err);
  std::vector<float> pf;
  try {
    pf.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    err << "Could not allocate threshold memory\n";
    throw Fatal{255};
  }
  for (float& f : pf)
    if (!(in >> f)) ConfigError(err);
  return pf;
}

ParamVector ConfigFile::ReadParamVector(std::string_view svHeader, int iMaxWeights,
                                        std::ostream& err) {
  if (!FindSection(svHeader)) ConfigError(err);
  std::istream& in = *pStream_;
  int16_t n = 0;
  if (!(in >> n) || n < 0 || n > iMaxWeights) ConfigError(err);
  ParamVector pv;
  pv.adWeights.resize(static_cast<std::size_t>(n));
  for (double& d : pv.adWeights)
    if (!(in >> d)) ConfigError(err);
  float fLo = 0.0f, fHi = 0.0f;
  if (!(in >> fLo >> fHi)) ConfigError(err);
  pv.fOffset = -fLo;
  pv.fScale = pv.fOffset + fHi;
  return pv;
}
