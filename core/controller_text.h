// Controller text lists: the display name, the substitutions applied to every NC line, the
// characters a program may contain, the optional block-skip levels, the stop patterns, the wait
// M codes with their wait files and the program start character. Each reader takes the line and
// the position just behind its keyword; a malformed line changes nothing.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/controller.h"

// Before a read: the substitutions, the block-skip levels, the stop patterns, the wait codes, the
// check characters and the start character are cleared; the name is kept.
void ctl_clear_text_lists(ControllerDef& ctl);

void ctl_read_name(ControllerDef& ctl, std::string_view line, int32_t pos);         // NAME(MAX20)
void ctl_read_replace(ControllerDef& ctl, std::string_view line, int32_t pos);      // REPLACE
void ctl_read_check_chars(ControllerDef& ctl, std::string_view line, int32_t pos);  // CHECK CHAR
void ctl_read_block_skip(ControllerDef& ctl, std::string_view line, int32_t pos);   // OPTIONAL BLOCK SKIP
void ctl_read_stop_patterns(ControllerDef& ctl, std::string_view line, int32_t pos);  // STOP CHARACTER
void ctl_read_wait_codes(ControllerDef& ctl, std::string_view line, int32_t pos);   // WAIT M-CODE
void ctl_read_start_char(ControllerDef& ctl, std::string_view line, int32_t pos);   // EOR

// True when a wait file name is a plain name in its folder, without a folder part, not "." or
// "..": only such names are taken when the definition is read, created by a run and deleted by
// a controller read.
bool ctl_wait_file_deletable_name(std::string_view name);

// Deletes the wait files of the definition that lie in `folder` (the current folder when empty)
// as empty regular files; a link, a folder, a file with content or a name with a folder part
// is left alone. Returns the number of files deleted.
int ctl_delete_wait_files(const ControllerDef& ctl, std::string_view folder);
