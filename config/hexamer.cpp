// Loading the packed hexamer scores and the in-frame hexamer measure.
#include "config/hexamer.h"

#include <algorithm>
#include <fstream>

#include "common/basics.h"
#include "config/data_path.h"

void LoadHexamerTable(HexamerTable& table, const std::optional<std::string>& pchDataDir,
                      std::ostream& err) {
  const std::string strPath = DataFilePath(pchDataDir, "DwCNC.hex");
  std::ifstream ifs;
  if (!OpenForReading(ifs, strPath)) {
    err << "Unable to open " << strPath << "\n";
    throw Fatal{1};
  }
  // A read that fails (a disk error) must end the run as such, not look
  // like a value that is not a number: the stream rethrows it, and the run
  // reports "Read error: ..." as it does for the other files.
  ifs.exceptions(std::ios::badbit);
  ReadHexamerTable(table, ifs, strPath, err);
}

void ReadHexamerTable(HexamerTable& table, std::istream& in, std::string_view svPath,
                      std::ostream& err) {
  const std::size_t cWords = table.awScore.size();
  for (std::size_t i = 0; i < cWords; ++i) {
    // Read as a wide signed value so that "-1" or "70000" is caught rather
    // than wrapped into a 16-bit word.
    long long llValue = 0;
    const bool bNumber = static_cast<bool>(in >> llValue);
    if (bNumber && llValue >= 0 && llValue <= 65535) {
      table.awScore[i] = static_cast<uint16_t>(llValue);
      continue;
    }
    err << "Error reading hexamer table " << svPath << ": value " << i + 1 << " of " << cWords;
    if (bNumber)
      err << " is " << llValue << ", outside 0 to 65535\n";
    else
      err << (in.eof() ? " is missing (the file ends)\n" : " is not a whole number\n");
    throw Fatal{255};
  }
}

double HexamerMeasure(const HexamerTable& table, int32_t n, std::string_view svText,
                      int iStep) {
  if (n < 6 || iStep < 1) return -1.0;
  // Past the end of the text nothing more can be counted (every position
  // there is a non-base), so the walk stops at the shorter of the two.
  const int32_t lEnd = static_cast<int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(n), svText.size()));
  int iCode = 0;  // last six bases, 2 bits each
  int iBad = 0;   // positions until the last non-base leaves the hexamer
  int32_t lCount = 0, lSum = 0;
  int iPhase = 0;  // (j + 1) mod iStep, kept without a division per base
  for (int32_t j = 0; j < lEnd; ++j) {
    if (++iPhase == iStep) iPhase = 0;
    iCode = (iCode << 2) & 0xfff;
    --iBad;
    const int iBase = kHexamerBaseCode[static_cast<unsigned char>(svText[static_cast<std::size_t>(j)])];
    if (iBase < 0)
      iBad = 6;
    else
      iCode += iBase;
    if (iPhase == 0 && iBad <= 0 && j > 4) {
      ++lCount;
      // table.Score without its branch: the parity of a code is random, so
      // the byte is picked by a shift (high byte for even codes).
      const uint16_t w = table.awScore[static_cast<std::size_t>(iCode) >> 1];
      lSum += (w >> ((~iCode & 1) << 3)) & 0xff;
    }
  }
  if (lCount > 0) return static_cast<double>(lSum) / (256.0 * lCount);
  return -1.0;
}
