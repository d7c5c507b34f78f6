// Messages of the settings, definition and helper code shown by the shell: topmost boxes owned
// by the main window, or, in batch mode, lines of the log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/textio.h"
#include "platform/window.h"

// In batch mode a box becomes a log entry "caption: text" (appended as " - caption: text" to an
// entry already open, else one line of its own) and a question is answered No and logged so.
struct AppMessageHost : MessageHost {
    AppMessageHost(Platform& platform, const int32_t& batch_mode, LogState& log, const std::string& log_dir)
        : platform_(platform), batch_mode_(batch_mode), log_(log), log_dir_(log_dir)
    {
    }
    void message_box(std::string_view text, std::string_view caption) override;
    bool question_yes_no(std::string_view text, std::string_view caption) override;
    // One log entry of its own, in every mode.
    void log_entry(std::string_view entry);

private:
    Platform& platform_;
    const int32_t& batch_mode_;
    LogState& log_;
    const std::string& log_dir_;
};

// The messages about one file: the file's name follows every caption ("Warning - /w/part.dmf"),
// so that a box or a log line says which file it is about; the texts stay as they are.
struct FileNamedMessages : MessageHost {
    FileNamedMessages(MessageHost& next, std::string_view path) : next_(next), path_(path) {}
    void message_box(std::string_view text, std::string_view caption) override
    {
        next_.message_box(text, std::string(caption) + " - " + path_);
    }
    bool question_yes_no(std::string_view text, std::string_view caption) override
    {
        return next_.question_yes_no(text, std::string(caption) + " - " + path_);
    }

private:
    MessageHost& next_;
    std::string path_;
};
