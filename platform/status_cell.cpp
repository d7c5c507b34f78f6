// Status cells: the tab convention of their texts.
#include "platform/status_cell.h"

// Searches forward for at most two tabs and copies the pieces out; parts not reached stay empty.
StatusTextParts status_split_tabs(std::string_view text)
{
    StatusTextParts parts;
    size_t first = text.find('\t');
    if (first == std::string_view::npos) {
        parts.left = std::string(text);
        return parts;
    }
    parts.left = std::string(text.substr(0, first));
    size_t second = text.find('\t', first + 1);
    if (second == std::string_view::npos) {
        // A tab at the very end makes first + 1 equal the size, which substr accepts, giving an
        // empty centre.
        parts.centre = std::string(text.substr(first + 1));
        return parts;
    }
    // For "a\tbc\td", first = 1 and second = 4, so 4 - 1 - 1 = 2 characters.
    parts.centre = std::string(text.substr(first + 1, second - first - 1));
    parts.right = std::string(text.substr(second + 1));
    return parts;
}
