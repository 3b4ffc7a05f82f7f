// Runs a fuzz target over the files given (directories are walked), for
// builds without libFuzzer: the seeds and every kept crasher replay as an
// ordinary test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Gathers regular files from the arguments, stopping with status 1 before any replay if one is
// missing, then feeds each file's bytes to the linked target in a single process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize);
// Weak, so that a target without this hook still links; its address is then null, which main tests
// before calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

void Replay(const fs::path& path) {
  std::ifstream ifs(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string strData((std::istreambuf_iterator<char>(ifs)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(strData.data()), strData.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> vPaths;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = fs::absolute(argv[i]);
    if (!fs::exists(path)) {
      std::cerr << "No such input: " << path.string() << "\n";
      return 1;
    }
    if (fs::is_directory(path)) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file()) vPaths.push_back(entry.path());
    } else {
      vPaths.push_back(path);
    }
  }
  // Directory walks come in unspecified order; sorting makes the replay order repeatable.
  std::sort(vPaths.begin(), vPaths.end());
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& path : vPaths) Replay(path);
  std::cout << vPaths.size() << " inputs replayed\n";
  return 0;
}
