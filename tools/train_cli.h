// The peltari-train command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Arguments after the program name. Returns the exit status: 0 on success,
// 1 for a usage error, a file that cannot be read or written (standard
// output included) or a set that cannot be trained on. Failures deep in
// the run throw Fatal{1} after their message.
int RunTrainer(const std::vector<std::string>& vArgs, std::ostream& out, std::ostream& err);
