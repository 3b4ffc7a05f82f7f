// peltari: the exon predictor's command line, a thin main over the library.
#include <iostream>
#include <string>
#include <vector>

#include "driver/peltari.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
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
