// The required-values file: what a tool would need for the program to run without a violation
// (stick-out, neck, flute length, chip width or centre height), one line per tool use.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/current_tool.h"
#include "core/host.h"
#include "core/report_paths.h"
#include "core/settings.h"
#include "sim/kernel_types.h"

struct RequiredValuesFile {
    FILE* required_file = nullptr;  // open between the run's set-up and its end
    std::string required_path;
    // Where a file that cannot be created or written is told (none: not told).
    ReportErrors* errors = nullptr;
};

// True when ARBOR CHECK, HEIGHT CHECK or CHIP-W CHECK computes its required value (mode 1).
bool sim_required_values_wanted(const CheckModes& checks);

// The file's path by NAMING MODE(LENGTH): NO names it by the first check in mode 1 in the
// interface language, FIXED "length.txt", both in the output folder; AUTO replaces the NC
// program's extension by "_length.txt" (appends it when the name has none). A relative result
// is taken from `startDir` (the folder the program started in, ending in '/'), so that an empty
// output folder is the start folder whatever the current folder is; an empty `startDir` leaves
// it relative.
std::string sim_required_values_path(const Settings& settings, std::string_view ncPath, std::string_view startDir = {});

// Names and opens the file at the start of a run, writes the NC path as its first line and
// resets the values. Nothing is opened for a run kind of 4 or more or without a check in mode 1.
// Returns 1, or 0 when the file could not be opened (told through the file's errors; nothing
// is written then).
int sim_open_required_values(RequiredValuesFile& file, RequiredValues& values, const Settings& settings,
                             std::string_view ncPath, int32_t runKind, std::string_view startDir = {});

// The tool that a line describes.
struct RequiredTool {
    const CurrentTool& tool;
    int32_t number = 0;            // tool number
    int32_t temporary = 0;         // supplied by a plug-in: written as TMP
    std::string_view displayName;  // its own name, or the name of its kind
};

// Writes the current tool's line when one is due, then resets the values. stopped: the operator
// ended the run; stopCode: 0 none, 7 overload, above 100 NC errors, other positive values
// interference and check stops.
void sim_write_required_values(RequiredValuesFile& file, RequiredValues& values, const Settings& settings,
                               const RequiredTool& tool, int32_t runKind, int32_t stopped, int32_t stopCode);

// The text of one line (without the line end), as sim_write_required_values writes it.
std::string sim_required_values_line(const RequiredValues& values, const Settings& settings, const RequiredTool& tool,
                                     int32_t stopped, int32_t stopCode);

// Closes the file; a failed close is told through its errors.
void sim_close_required_values(RequiredValuesFile& file);
