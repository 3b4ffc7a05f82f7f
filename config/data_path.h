// Platform layer for the parameter files: the data directory joined with the
// native separator, and file names matched without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Path of svName in pchDataDir (none or empty: the current directory). When no
// file of exactly that name exists, a file in that directory whose name
// matches svName without regard to case is used; otherwise the exact path is
// returned so that the caller's open fails and names it.
std::string DataFilePath(const std::optional<std::string>& pchDataDir,
                         std::string_view svName);
