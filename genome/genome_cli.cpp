// peltari-genome's command line and the program around the run.
#include <unistd.h>

#include <charconv>
#include <exception>
#include <filesystem>
#include <new>

#include "analysis/parameters.h"
#include "common/basics.h"
#include "genome/genome_run.h"

#ifndef PELTARI_VERSION
#define PELTARI_VERSION "2.8"
#endif

const char* const kGenomeUsage =
    "Usage: peltari-genome [options] FILE...\n"
    "Predicts protein-coding genes in genome sequences of any size and writes\n"
    "them as GFF3 (or GTF). FILE: FASTA or multi-FASTA, plain, gzip or bgzip;\n"
    "GenBank or EMBL files of one or more entries; - for standard input.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      annotation to FILE (default: standard output)\n"
    "  --format gff3|gtf      annotation format (default: gff3)\n"
    "  --proteins FILE        protein sequences, FASTA, one per mRNA\n"
    "  --cds FILE             coding sequences, FASTA, one per mRNA\n"
    "  --strand both|forward|reverse   strands to search (default: both)\n"
    "  --softmask             no exon on lower-case (soft-masked) bases\n"
    "  -t, --threads N        threads (default: all cores)\n"
    "  --params DIR           parameter directory (peltari.cfg, DwCNC.hex)\n"
    "                         (default: the installed parameters)\n"
    "  --quiet                no progress on standard error\n"
    "  -h, --help             this text\n"
    "  --version              the version\n";

namespace {

[[noreturn]] void Usage(std::ostream& err, const std::string& strWhat) {
  err << "peltari-genome: " << strWhat << "\nTry 'peltari-genome --help'.\n";
  throw Fatal{2};
}

// Directories holding the shipped parameters: beside the installed program
// (PREFIX/bin/../share/peltari), the install prefix compiled in, the source
// tree's data/ for a program run from its build tree.
std::optional<std::string> DefaultParams() {
  std::vector<std::filesystem::path> v;
  std::error_code ec;
  std::filesystem::path pExe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) v.push_back(pExe.parent_path().parent_path() / "share" / "peltari");
#ifdef PELTARI_INSTALL_DATADIR
  v.emplace_back(PELTARI_INSTALL_DATADIR);
#endif
#ifdef PELTARI_SOURCE_DATADIR
  v.emplace_back(PELTARI_SOURCE_DATADIR);
#endif
  for (const std::filesystem::path& p : v)
    if (std::filesystem::is_regular_file(p / "peltari.cfg", ec)) return p.string();
  return std::nullopt;
}

}  // namespace

std::optional<GenomeOptions> ParseGenomeOptions(const std::vector<std::string>& vArgs,
                                                std::ostream& out, std::ostream& err) {
  GenomeOptions opt;
  bool bFilesOnly = false;
  for (std::size_t i = 0; i < vArgs.size(); ++i) {
    const std::string& a = vArgs[i];
    if (bFilesOnly || a == "-" || a.empty() || a[0] != '-') {
      opt.vFiles.push_back(a);
      continue;
    }
    std::string strName = a, strValue;
    bool bHasValue = false;
    if (a.rfind("--", 0) == 0) {
      if (std::size_t k = a.find('='); k != std::string::npos) {
        strName = a.substr(0, k);
        strValue = a.substr(k + 1);
        bHasValue = true;
      }
    } else if (a.size() > 2 && (a[1] == 't' || a[1] == 'o')) {
      // -t8, -oFILE: a short option's value attached, as getopt reads it.
      strName = a.substr(0, 2);
      strValue = a.substr(2);
      bHasValue = true;
    }
    auto Value = [&]() -> std::string {
      if (bHasValue) return strValue;
      if (i + 1 >= vArgs.size()) Usage(err, "option " + strName + " needs a value");
      return vArgs[++i];
    };
    if (strName == "--") {
      bFilesOnly = true;
    } else if (strName == "-h" || strName == "--help") {
      out << kGenomeUsage;
      return std::nullopt;
    } else if (strName == "--version") {
      out << "peltari-genome " PELTARI_VERSION "\n";
      return std::nullopt;
    } else if (strName == "-o" || strName == "--output") {
      opt.strOut = Value();
    } else if (strName == "--format") {
      std::string v = Value();
      if (v == "gff3")
        opt.format = AnnotationFormat::kGff3;
      else if (v == "gtf")
        opt.format = AnnotationFormat::kGtf;
      else
        Usage(err, "--format takes gff3 or gtf, not '" + v + "'");
    } else if (strName == "--proteins") {
      opt.strProteins = Value();
    } else if (strName == "--cds") {
      opt.strCds = Value();
    } else if (strName == "--strand") {
      std::string v = Value();
      if (v == "both")
        opt.bForward = opt.bReverse = true;
      else if (v == "forward")
        opt.bForward = true, opt.bReverse = false;
      else if (v == "reverse")
        opt.bForward = false, opt.bReverse = true;
      else
        Usage(err, "--strand takes both, forward or reverse, not '" + v + "'");
    } else if (strName == "--softmask") {
      opt.bSoftmask = true;
    } else if (strName == "-t" || strName == "--threads") {
      std::string v = Value();
      int n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc{} || p != v.data() + v.size() || n < 1 || n > 1024)
        Usage(err, "--threads takes a number from 1 to 1024, not '" + v + "'");
      opt.cThreads = n;
    } else if (strName == "--params") {
      opt.strParams = Value();
    } else if (strName == "--assembly-blocks") {
      // Not in the usage: for comparing block and whole-record assembly.
      // "whole", or CORE,MARGIN in bases.
      std::string v = Value();
      if (v == "whole") {
        opt.lBlockCore = -1;
      } else {
        const std::size_t k = v.find(',');
        int64_t lCore = 0, lMargin = -1;
        const char* pEnd = v.data() + v.size();
        auto [p1, ec1] = std::from_chars(v.data(), v.data() + std::min(k, v.size()), lCore);
        bool bOk = k != std::string::npos && ec1 == std::errc{} && p1 == v.data() + k && lCore > 0;
        if (bOk) {
          auto [p2, ec2] = std::from_chars(v.data() + k + 1, pEnd, lMargin);
          bOk = ec2 == std::errc{} && p2 == pEnd && lMargin >= 0;
        }
        if (!bOk) Usage(err, "--assembly-blocks takes whole or CORE,MARGIN, not '" + v + "'");
        opt.lBlockCore = lCore;
        opt.lBlockMargin = lMargin;
      }
    } else if (strName == "--block-stats") {
      opt.bBlockStats = true;
    } else if (strName == "--quiet" || strName == "-q") {
      opt.bQuiet = true;
    } else {
      Usage(err, "unknown option " + strName);
    }
  }
  if (opt.vFiles.empty()) Usage(err, "no input file (use - for standard input)");
  for (const std::string* p : {&opt.strOut, &opt.strProteins, &opt.strCds})
    for (const std::string* q : {&opt.strOut, &opt.strProteins, &opt.strCds})
      if (p < q && !p->empty() && *p != "-" && *p == *q)
        Usage(err, "two outputs to one file: " + *p);
  return opt;
}

int GenomeMain(const std::vector<std::string>& vArgs, std::ostream& out, std::ostream& err) {
  try {
    std::optional<GenomeOptions> opt = ParseGenomeOptions(vArgs, out, err);
    if (!opt) return 0;
    if (!opt->strParams) opt->strParams = DefaultParams();
    if (!opt->strParams) {
      err << "peltari-genome: no parameter directory found; name one with --params DIR\n";
      return 1;
    }
    std::unique_ptr<Parameters> pParams = LoadParameters(opt->strParams, err);
    return RunGenome(*opt, LibraryEngine(*pParams), out, err);
  } catch (const Fatal& f) {
    err.flush();
    return f.iStatus == 0 ? 1 : f.iStatus;
  } catch (const std::bad_alloc&) {
    err << "peltari-genome: out of memory\n";
    return 255;
  } catch (const std::exception& e) {
    err << "peltari-genome: " << e.what() << '\n';
    return 1;
  }
}
