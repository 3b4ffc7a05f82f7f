// peltari-train: trains "peltari.cfg" and "DwCNC.hex" from annotated entries.
#include <iostream>

#include "common/basics.h"
#include "tools/train_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> vArgs(argv + 1, argv + argc);
  int iStatus = 0;
  try {
    iStatus = RunTrainer(vArgs, std::cout, std::cerr);
  } catch (const Fatal& f) {
    iStatus = f.iStatus;
  }
  std::cout.flush();
  std::cerr.flush();
  return iStatus;
}
