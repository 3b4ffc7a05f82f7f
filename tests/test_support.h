// Helpers shared by the tests: temporary directories, files, running the
// program and reading back what it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <ostream>

#include "analysis/coding_model.h"
#include "config/config_file.h"

namespace testsupport {

// Reads a configuration of a first section and strSection with fnRead, and
// expects the run to end (status 255) with strMessage in what it wrote.
void ExpectReadFails(const std::string& strSection,
                     const std::function<void(ConfigFile&, std::ostream&)>& fnRead,
                     const std::string& strMessage);

// The coding model's sum over bases lFrom ... lTo (1-based) of t by its
// definition, in its integer units: base p at codon position (p - lFrom +
// iPos) mod 3, scored when it and the kCodingOrder before it are bases.
int64_t CodingUnitsByDefinition(const CodingModel& m, std::string_view t, int64_t lFrom,
                                int64_t lTo, int iPos);

// A fresh directory under the system's temporary directory, removed with it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(const std::string& strName, const std::string& strText) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

struct RunResult {
  int iStatus = -1;
  std::string strOut;
  std::string strErr;
};

// Runs strProgram in dir with the arguments, the environment variable
// VUMADIR set to strDataDir (unset when empty) and optional stdin. Standard
// output is captured, or sent to strStdoutTo (such as /dev/full) when that
// is given.
RunResult RunProgram(const std::string& strProgram, const std::filesystem::path& dir,
                     const std::vector<std::string>& vArgs, const std::string& strDataDir = "",
                     const std::string* pstrStdin = nullptr, const std::string& strStdoutTo = "");

// Runs the peltari executable in dir with the arguments, the environment
// variable VUMADIR set to strDataDir (unset when empty) and optional stdin.
// Standard output is captured, or sent to strStdoutTo (such as /dev/full)
// when that is given.
RunResult RunPeltari(const std::filesystem::path& dir, const std::vector<std::string>& vArgs,
                     const std::string& strDataDir = "", const std::string* pstrStdin = nullptr,
                     const std::string& strStdoutTo = "");

// The end-of-run time lines with their varying values replaced by <time>
// and <n>; everything else is left for exact comparison.
std::string MaskTimes(const std::string& s);

// The banner every run writes first on standard error, and the end-of-run
// lines as MaskTimes leaves them.
inline const std::string kBanner =
    "PELTARI Version 2.8\n\tExon prediction for genomic DNA, from the PELTARI project\n\n";
inline const std::string kEndLines =
    "End of Program Run: <time>\nElapsed time for program run: <n> seconds\n";

// Path of a file under the source tree (tests/data/..., data/...).
std::filesystem::path SourcePath(const std::string& strRelative);

}  // namespace testsupport
