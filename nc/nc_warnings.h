// The warnings of a run or a data check as text, for the log and the check report.
#pragma once
#include <string>
#include <vector>

#include "nc/nc_state.h"

// One line per kind of warning that occurred, with its count and first line, in the interface
// language; empty when there is none.
std::vector<std::string> nc_warning_lines(const NcWarnings& warnings);
