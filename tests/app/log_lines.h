// Reading velmor.log back in a test: its lines without the time stamp in front.
#pragma once
#include <string>
#include <vector>

#include "test_util.h"

// The lines of the log file, each without the "yyyy/mm/dd hh:mm:ss：" head.
inline std::vector<std::string> log_messages(const std::string& path)
{
    const std::string text = read_file(path);
    const std::string colon = "\xEF\xBC\x9A";  // the full-width colon that ends the head
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string line = text.substr(from, nl - from);
        const size_t at = line.find(colon);
        lines.push_back(at == std::string::npos ? line : line.substr(at + colon.size()));
    }
    return lines;
}
