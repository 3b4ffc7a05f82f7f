// Test helpers: temporary directories and running the program as a child.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "common/basics.h"
#include "config/hexamer.h"

namespace testsupport {

// The configuration opens with a complete [fFThr] section, so strSection is never the first thing
// in the text. A read that returns normally is a failure of its own; an exception other than Fatal
// leaves this function. The message is looked for after either of the first two outcomes.
void ExpectReadFails(const std::string& strSection,
                     const std::function<void(ConfigFile&, std::ostream&)>& fnRead,
                     const std::string& strMessage) {
  ConfigFile cfg;
  cfg.OpenText("[fFThr]\n1\n0.5\n" + strSection);
  std::ostringstream err;
  try {
    fnRead(cfg, err);
    ADD_FAILURE() << "read without failing";
  } catch (const Fatal& f) {
    EXPECT_EQ(f.iStatus, 255);
  }
  EXPECT_NE(err.str().find(strMessage), std::string::npos) << err.str();
}

// Builds each base's code afresh from its context, with nothing carried from base to base, so it
// can serve as a reference for quicker sums. lTo must not pass the end of t.
int64_t CodingUnitsByDefinition(const CodingModel& m, std::string_view t, int64_t lFrom,
                                int64_t lTo, int iPos) {
  int64_t lSum = 0;
  // The first kCodingOrder bases lack a full context; starting after them also keeps q - 1 from
  // going below 0. The codon position still counts from lFrom: with lFrom 4 and iPos 1, base 6 is
  // at (6 - 4 + 1) % 3 = 0.
  for (int64_t p = std::max<int64_t>(lFrom, kCodingOrder + 1); p <= lTo; ++p) {
    std::size_t iCode = 0;
    bool bBases = true;
    for (int64_t q = p - kCodingOrder; q <= p; ++q) {
      const int iBase = kHexamerBaseCode[static_cast<unsigned char>(t[std::size_t(q - 1)])];
      bBases = bBases && iBase >= 0;
      // A letter that is not a base goes in as 0 to keep the index in range; bBases then drops the
      // whole term.
      iCode = iCode * 4 + std::size_t(std::max(iBase, 0));
    }
    if (bBases) lSum += m.alLogOdds[std::size_t((p - lFrom + iPos) % 3) * kCodingCodes + iCode];
  }
  return lSum;
}

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("peltari-test-" + std::to_string(rd()));
    // False means the name is already taken, so another number is drawn; other errors throw.
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& strName, const std::string& strText) const {
  fs::path p = path_ / strName;
  std::ofstream ofs(p, std::ios::binary);
  ofs << strText;
  return p;
}

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream ifs(path, std::ios::binary);
  std::ostringstream oss;
  oss << ifs.rdbuf();
  return oss.str();
}

std::string MaskTimes(const std::string& s) {
  static const std::regex reEnd("End of Program Run: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d "
                                "\\d\\d:\\d\\d:\\d\\d \\d{4}\n");
  static const std::regex reElapsed("Elapsed time for program run: [0-9.e+]+ seconds\n");
  std::string r = std::regex_replace(s, reEnd, "End of Program Run: <time>\n");
  return std::regex_replace(r, reElapsed, "Elapsed time for program run: <n> seconds\n");
}

fs::path SourcePath(const std::string& strRelative) {
  return fs::path(PELTARI_SOURCE_DIR) / strRelative;
}

// dir has to be absolute, because the child opens its three files after changing into it.
RunResult RunProgram(const std::string& strProgram, const fs::path& dir,
                     const std::vector<std::string>& vArgs, const std::string& strDataDir,
                     const std::string* pstrStdin, const std::string& strStdoutTo) {
  fs::path outPath = strStdoutTo.empty() ? dir / ".test-stdout" : fs::path(strStdoutTo);
  fs::path errPath = dir / ".test-stderr";
  fs::path inPath = dir / ".test-stdin";
  {
    // The file is written even without input, so the child meets end of file at once. The block
    // closes it before the fork.
    std::ofstream ofs(inPath, std::ios::binary);
    if (pstrStdin) ofs << *pstrStdin;
  }
  RunResult result;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (strDataDir.empty())
      unsetenv("VUMADIR");
    else
      setenv("VUMADIR", strDataDir.c_str(), 1);
    std::vector<char*> argv;
    std::string strPath = strProgram;
    argv.push_back(strPath.data());
    std::vector<std::string> vCopy = vArgs;
    for (std::string& s : vCopy) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(strPath.c_str(), argv.data());
    // _exit leaves the buffers and exit handlers copied from the test process alone.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  result.iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.strErr = ReadFile(errPath);
  if (strStdoutTo.empty()) {
    result.strOut = ReadFile(outPath);
    fs::remove(outPath);
  }
  fs::remove(errPath);
  fs::remove(inPath);
  return result;
}

RunResult RunPeltari(const fs::path& dir, const std::vector<std::string>& vArgs,
                     const std::string& strDataDir, const std::string* pstrStdin,
                     const std::string& strStdoutTo) {
  return RunProgram(PELTARI_BINARY, dir, vArgs, strDataDir, pstrStdin, strStdoutTo);
}

}  // namespace testsupport
