// peltari-genome: gene models for genomes of any size, a thin main.
#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "genome/genome_run.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Window and block sets of megabytes come and go on every thread: kept in
  // the heaps (not mapped and unmapped each time, nor trimmed), their pages
  // are reused rather than faulted in afresh.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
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
