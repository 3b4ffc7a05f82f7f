// The run as one call: start-up, the locus loop, and the exit status.
#include "driver/peltari.h"

#include <cstdlib>
#include <exception>
#include <ios>
#include <memory>
#include <new>

#include "driver/locus_loop.h"
#include "driver/run_state.h"
#include "driver/startup.h"

int RunPeltari(const std::vector<std::string>& vArgs, std::istream& in, std::ostream& out,
               std::ostream& err, const std::optional<std::string>& pchDataDir,
               const std::filesystem::path& pathOutDir) {
  try {
    auto pRun = std::make_unique<RunState>(in, out, err);
    pRun->pchDataDir = pchDataDir;
    pRun->pathOutDir = pathOutDir;
    std::string strInput = StartUp(*pRun, vArgs);
    RunLocusLoop(*pRun, strInput);
    return 0;
  } catch (const Fatal& f) {
    return f.iStatus;
  } catch (const std::bad_alloc&) {
    err << "Could not allocate memory.\n";
    return 255;
  } catch (const std::ios_base::failure& e) {
    // A file that could be opened but not read (a disk error): the run
    // ends there instead of taking what was read for all there is.
    err << "\nRead error: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Nothing else is expected from the library; should anything come, the
    // run still ends with a message and a failure status.
    err << "\n" << e.what() << "\n";
    return 1;
  }
}

int RunPeltari(const std::vector<std::string>& vArgs, std::istream& in, std::ostream& out,
               std::ostream& err) {
  std::optional<std::string> pchDataDir;
  if (const char* pch = std::getenv("VUMADIR")) pchDataDir = std::string(pch);
  return RunPeltari(vArgs, in, out, err, pchDataDir);
}
