// Messages of the settings, definition and helper code: boxes, or the log in batch mode.
#include "app/base/message_host.h"

void AppMessageHost::log_entry(std::string_view entry)
{
    if (log_.file) {
        // A run's entry is open and ends its own line; ours joins it.
        txt_log_append(log_, std::string(" - ") + std::string(entry));
        return;
    }
    txt_log_open(log_, log_dir_);
    txt_log_write(log_, entry);
    txt_log_append(log_, "\n");
    txt_log_close(log_);
}

void AppMessageHost::message_box(std::string_view text, std::string_view caption)
{
    if (batch_mode_) {
        log_entry(std::string(caption) + ": " + std::string(text));
        return;
    }
    platform_.message_box(text, caption, BoxButtons::Ok, BoxIcon::None);
}

bool AppMessageHost::question_yes_no(std::string_view text, std::string_view caption)
{
    if (batch_mode_) {
        log_entry(std::string(caption) + ": " + std::string(text) + " -> No");
        return false;
    }
    return platform_.message_box(text, caption, BoxButtons::YesNo, BoxIcon::Question) == BoxYes;
}
