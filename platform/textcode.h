// Text encodings: files may be UTF-8 or CP932 (Shift-JIS); text inside the program is UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool text_is_utf8(std::string_view bytes);

// True for a byte that starts a two-byte CP932 character.
inline bool text_is_cp932_lead(uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Decodes CP932 bytes to UTF-8; a byte sequence that is not CP932 becomes U+FFFD.
std::string text_cp932_to_utf8(std::string_view bytes);

// Encodes UTF-8 text as CP932; a character without a CP932 form becomes "?".
std::string text_utf8_to_cp932(std::string_view text);

// Text for the user: the bytes as they are when they are UTF-8, else decoded from CP932.
std::string text_for_display(std::string_view bytes);

// Cuts text to at most `maxBytes` bytes without leaving half a character at the end.
std::string text_cut_bytes(std::string_view text, size_t maxBytes);
