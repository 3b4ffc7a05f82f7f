// peltari: the exon predictor's command line, a thin main over the library.
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "driver/peltari.h"

namespace {

// Standard input that is closed, or a directory, cannot be read; the run
// must say so rather than read it as an empty sequence.
bool StandardInputReadable() {
  struct stat st {};
  return fstat(0, &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (!StandardInputReadable()) std::cin.setstate(std::ios::badbit);
  std::vector<std::string> vArgs;
  for (int i = 1; i < argc; ++i) vArgs.emplace_back(argv[i]);
  int iStatus = RunPeltari(vArgs, std::cin, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  if (!std::cout && iStatus == 0) {
    std::cerr << kReportWriteError;
    iStatus = 1;
  }
  return iStatus & 0xff;
}
