// What ships: whole runs of the program with the shipped parameters in data/
// on the demonstration sequence and on real annotated genes, every output
// (standard output, standard error, translation files, vumastat.csv)
// compared byte for byte with the expected files in tests/data/golden/.
// After an intended change of the predictions, PELTARI_UPDATE_GOLDEN=1 writes
// the expected files anew (review the diff before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::SourcePath;

namespace {

struct GoldenCase {
  const char* pchName;
  std::vector<std::string> vArgs;   // the input name last
  std::vector<std::string> vInputs;  // source paths copied into the run's directory
};

const std::vector<GoldenCase>& Cases() {
  static const std::vector<GoldenCase> v = {
      {"demo", {"demo.fa"}, {"examples/demo.fa"}},
      {"demo-rs", {"-rs", "demo.fa"}, {"examples/demo.fa"}},
      {"gene-vs", {"-vs", "H16L03.gb"}, {"data/genes/dev-chr16/H16L03.gb"}},
      {"gene-r", {"-r", "H16L03.gb"}, {"data/genes/dev-chr16/H16L03.gb"}},
      {"genes-lv",
       {"-lv", "list.txt"},
       {"data/genes/dev-chr16/H16L03.gb", "data/genes/dev-chr16/H16L04.gb",
        "data/genes/train-human/HSU24685.gb"}},
  };
  return v;
}

// Everything a run leaves: its two streams and each file it wrote.
std::map<std::string, std::string> RunOutputs(const GoldenCase& c) {
  testsupport::TempDir dir;
  std::string strList;
  for (const std::string& strInput : c.vInputs) {
    const fs::path src = SourcePath(strInput);
    fs::copy_file(src, dir.Path() / src.filename());
    strList += src.filename().string() + "\n";
  }
  dir.Write("list.txt", strList);
  const std::set<std::string> setBefore = [&] {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(dir.Path())) s.insert(e.path().filename());
    return s;
  }();
  const testsupport::RunResult r =
      testsupport::RunPeltari(dir.Path(), c.vArgs, SourcePath("data").string());
  std::map<std::string, std::string> m;
  m["status"] = std::to_string(r.iStatus) + "\n";
  m["stdout"] = r.strOut;
  m["stderr"] = MaskTimes(r.strErr);
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string strName = e.path().filename();
    if (setBefore.count(strName) || strName.starts_with(".test-")) continue;
    m["file-" + strName] = MaskTimes(ReadFile(e.path()));
  }
  return m;
}

std::map<std::string, std::string> ExpectedOutputs(const fs::path& dir) {
  std::map<std::string, std::string> m;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    m[e.path().filename()] = ReadFile(e.path());
  return m;
}

void WriteExpected(const fs::path& dir, const std::map<std::string, std::string>& m) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [strName, strText] : m)
    std::ofstream(dir / strName, std::ios::binary) << strText;
}

}  // namespace

TEST(GoldenRuns, ShippedParametersOnRealGenes) {
  for (const GoldenCase& c : Cases()) {
    SCOPED_TRACE(c.pchName);
    for (const std::string& strInput : c.vInputs)
      ASSERT_TRUE(fs::exists(SourcePath(strInput))) << strInput << " is missing from the tree";
    const fs::path expectedDir = SourcePath("tests/data/golden") / c.pchName;
    const std::map<std::string, std::string> mGot = RunOutputs(c);
    if (std::getenv("PELTARI_UPDATE_GOLDEN")) WriteExpected(expectedDir, mGot);
    const std::map<std::string, std::string> mWant = ExpectedOutputs(expectedDir);
    ASSERT_FALSE(mWant.empty()) << "no expected files in " << expectedDir;
    for (const auto& [strName, strText] : mWant) {
      SCOPED_TRACE(strName);
      auto it = mGot.find(strName);
      ASSERT_NE(it, mGot.end()) << "the run did not write " << strName;
      EXPECT_EQ(it->second, strText);
    }
    for (const auto& [strName, strText] : mGot)
      EXPECT_TRUE(mWant.count(strName)) << "the run also wrote " << strName;
  }
}
