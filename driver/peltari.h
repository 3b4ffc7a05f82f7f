// The whole program as a library call: main() and the tests run it.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Written to standard error, with exit status 1, when the report could not
// be written to standard output completely.
inline constexpr char kReportWriteError[] = "Could not write the report to standard output\n";

// vArgs are the command-line arguments after the program name; pchDataDir is
// the value of VUMADIR (none when unset); the translation files and
// vumastat.csv go to pathOutDir (empty: the current directory). Returns the
// exit status.
int RunPeltari(const std::vector<std::string>& vArgs, std::istream& in, std::ostream& out,
               std::ostream& err, const std::optional<std::string>& pchDataDir,
               const std::filesystem::path& pathOutDir = {});

// The same, with VUMADIR read from the environment.
int RunPeltari(const std::vector<std::string>& vArgs, std::istream& in, std::ostream& out,
               std::ostream& err);
