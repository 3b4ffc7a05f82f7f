// The peltari-train command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Arguments after the program name. Returns the exit status: 0 on success,
// 1 for a usage error or a file that cannot be read or written.
int RunTrainer(const std::vector<std::string>& vArgs, std::ostream& out, std::ostream& err);
