// peltari-genome: gene models for genomes of any size, a thin main.
#include <iostream>
#include <string>
#include <vector>

#include "genome/genome_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> vArgs(argv + 1, argv + argc);
  int iStatus = GenomeMain(vArgs, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout && iStatus == 0) {
    std::cerr << "peltari-genome: cannot write standard output\n";
    iStatus = 1;
  }
  return iStatus & 0xff;
}
