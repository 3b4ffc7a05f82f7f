// Running the predictor on trained parameters and reading its statistics.
#include "tools/train_eval.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/basics.h"
#include "driver/peltari.h"

namespace {

// Moves into a directory for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

// Numbers of a "Complete Matches:" style line, '/' counting as a separator.
std::vector<long> Numbers(const std::string& s) {
  std::vector<long> v;
  long cur = 0;
  bool in = false;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') {
      cur = cur * 10 + (ch - '0');
      in = true;
    } else if (in) {
      v.push_back(cur);
      cur = 0;
      in = false;
    }
  }
  if (in) v.push_back(cur);
  return v;
}

double After(const std::string& s) {
  std::size_t i = s.find(':');
  if (i == std::string::npos) return 0.0;
  try {
    return std::stod(s.substr(i + 1));
  } catch (...) {
    return 0.0;
  }
}

}  // namespace

double PredictorFigures::ExactShare() const {
  const int32_t n = lKnownExons();
  if (n <= 0) return 0.0;
  return static_cast<double>(ms.iFirstComplete + ms.iInternalComplete + ms.iTerminalComplete) / n;
}

PredictorFigures ParsePredictorOutput(const std::string& strOut) {
  PredictorFigures pf;
  std::istringstream iss(strOut);
  std::string line;
  std::vector<std::string> vLines;
  while (std::getline(iss, line)) vLines.push_back(line);
  std::size_t iOverall = vLines.size();
  for (std::size_t i = 0; i < vLines.size(); ++i)
    if (vLines[i].rfind("Overall Accuracy Statistics", 0) == 0) iOverall = i;
  if (iOverall == vLines.size()) return pf;
  for (std::size_t i = iOverall; i-- > 0;) {
    if (vLines[i].rfind("Complete Matches:", 0) != 0) continue;
    std::vector<long> c = Numbers(vLines[i]);
    std::vector<long> p = i + 1 < vLines.size() ? Numbers(vLines[i + 1]) : std::vector<long>{};
    std::vector<long> n = i + 2 < vLines.size() ? Numbers(vLines[i + 2]) : std::vector<long>{};
    if (c.size() < 6 || p.size() < 3) return pf;
    pf.ms.iFirstComplete = static_cast<int16_t>(c[0]);
    pf.ms.iKnownFirst = static_cast<int16_t>(c[1]);
    pf.ms.iInternalComplete = static_cast<int16_t>(c[2]);
    pf.ms.iKnownInternal = static_cast<int16_t>(c[3]);
    pf.ms.iTerminalComplete = static_cast<int16_t>(c[4]);
    pf.ms.iKnownTerminal = static_cast<int16_t>(c[5]);
    pf.ms.iFirstPartial = static_cast<int16_t>(p[0]);
    pf.ms.iInternalPartial = static_cast<int16_t>(p[1]);
    pf.ms.iTerminalPartial = static_cast<int16_t>(p[2]);
    if (!n.empty()) pf.lNoMatch = static_cast<int32_t>(n[0]);
    break;
  }
  for (std::size_t i = iOverall + 1; i < vLines.size() && i < iOverall + 4; ++i) {
    if (vLines[i].rfind("Sensitivity", 0) == 0) pf.dSn = After(vLines[i]);
    if (vLines[i].rfind("Positive Predictive", 0) == 0) pf.dPpv = After(vLines[i]);
    if (vLines[i].rfind("Correl. Coefficient", 0) == 0) {
      pf.dCc = After(vLines[i]);
      pf.bOk = true;
    }
  }
  return pf;
}

PredictorFigures ScoreWithPredictor(const TrainedParams& tp, const std::vector<std::string>& vFiles,
                                    std::ostream& err) {
  namespace fs = std::filesystem;
  std::vector<std::string> vAbs;
  for (const std::string& s : vFiles) vAbs.push_back(fs::absolute(s).string());
  // A fresh scratch directory; its name only has to be unused.
  std::random_device rd;
  fs::path dir;
  for (int i = 0; i < 100; ++i) {
    dir = fs::temp_directory_path() / ("peltari-train-" + std::to_string(rd()));
    if (fs::create_directory(dir)) break;
  }
  PredictorFigures pf;
  {
    WriteParameterFiles(tp, dir.string(), err);
    std::ofstream ofs(dir / "list.txt");
    for (const std::string& s : vAbs) ofs << s << "\n";
    ofs.close();
    std::ostringstream out, perr;
    std::istringstream in;
    int iStatus = 0;
    {
      ScopedCwd cwd(dir);
      iStatus = RunPeltari({"-vl", "list.txt"}, in, out, perr, dir.string());
    }
    if (iStatus != 0) err << "peltari-train: predictor run ended with status " << iStatus << "\n";
    pf = ParsePredictorOutput(out.str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return pf;
}
