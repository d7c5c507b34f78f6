// The text form of the developer dumps (velmor-inspect): one line per key, "KEY: name=value ...",
// numbers without the locale, texts quoted and decoded for display.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/numtext.h"
#include "platform/textcode.h"

namespace dump {

struct Field {
    const char* name;
    std::string value;
};

inline std::string v(int32_t x) { return std::to_string(x); }
inline std::string v(double x) { return num_format_shortest(x); }
inline std::string v(float x) { return num_format_shortest(x); }

// A text in double quotes, decoded for display, with control characters, quotes and
// backslashes escaped.
inline std::string q(std::string_view bytes)
{
    std::string text = text_for_display(bytes);
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out += std::string("\\") + c;
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (u < 0x20 || u == 0x7F) out += num_format("\\x%02X", u);
        else out += c;
    }
    return out + "\"";
}

inline std::string q(char c) { return q(std::string_view(&c, 1)); }

// The first `count` values of an array, "(a,b,c)".
template <typename T, size_t N>
std::string list(const std::array<T, N>& a, size_t count = N)
{
    std::string out = "(";
    for (size_t i = 0; i < count && i < N; ++i) out += (i ? "," : "") + v(a[i]);
    return out + ")";
}

struct Dump {
    std::string out;
    void section(std::string_view name) { out += "[" + std::string(name) + "]\n"; }
    void key(std::string_view key, std::initializer_list<Field> fields)
    {
        out += key;
        out += ":";
        for (const Field& f : fields) out += std::string(" ") + f.name + "=" + f.value;
        out += "\n";
    }
};

} // namespace dump
