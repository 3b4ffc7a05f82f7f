// peltari-train: trains "peltari.cfg" and "DwCNC.hex" from annotated entries.
#include <pthread.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <thread>

#include "common/basics.h"
#include "tools/train_cli.h"
#include "tools/train_eval.h"

namespace {

// Ctrl-C, a hang-up or a kill: the scratch directory goes, then the signal
// ends the process as it would have. One thread takes the signals with
// sigwait, so the clean-up runs where a signal handler could not do it.
void WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int iSig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, iSig);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  std::thread([set]() {
    int iSig = 0;
    if (sigwait(&set, &iSig) != 0) return;
    RemoveLiveScratchDirs();
    std::signal(iSig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, iSig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(iSig);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> vArgs(argv + 1, argv + argc);
  WatchSignals();
  int iStatus = 0;
  // Every failure ends with a message and a status, never an abort; the
  // scratch directory and temporary files go with the unwinding.
  try {
    iStatus = RunTrainer(vArgs, std::cout, std::cerr);
  } catch (const Fatal& f) {
    iStatus = f.iStatus;
  } catch (const std::bad_alloc&) {
    std::cerr << "peltari-train: out of memory\n";
    iStatus = 255;
  } catch (const std::exception& e) {
    std::cerr << "peltari-train: " << e.what() << "\n";
    iStatus = 1;
  }
  std::cout.flush();
  if (!std::cout && iStatus == 0) {
    std::cerr << "peltari-train: could not write the summary to standard output\n";
    iStatus = 1;
  }
  std::cerr.flush();
  return iStatus;
}
