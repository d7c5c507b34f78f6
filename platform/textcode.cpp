// Text encodings over iconv.
#include "platform/textcode.h"

#include <cerrno>
#include <iconv.h>

// Tells UTF-8 from CP932, converts between them with iconv and shortens text without splitting a
// character. The check in text_is_utf8 picks the path: text_for_display returns valid UTF-8 as it
// is and decodes the rest as CP932, and text_cut_bytes uses the same test to choose how it finds
// the last whole character. Both conversions run through convert, which puts a replacement where
// iconv stops and then goes on.
bool text_is_utf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        uint8_t c = uint8_t(bytes[i]);
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t min;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            uint8_t t = uint8_t(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // A value too small for its length is an overlong form: C0 80 gives cp 0, below min 0x80,
        // and is refused. Surrogates and values past 0x10FFFF are refused too.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

namespace {

// Converts with iconv; an unconvertible input sequence of `badLength` bytes is replaced.
std::string convert(std::string_view bytes, const char* to, const char* from, std::string_view replacement,
                    size_t badLength)
{
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::string(bytes);
    out.reserve(bytes.size() * 3 / 2 + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, size_t(outPtr - buffer));
        if (r == size_t(-1)) {
            // Only the output buffer is full; iconv has moved in and inLeft past what it
            // converted, so the next round goes on from there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip the offending bytes and mark the place.
            size_t skip = badLength;
            if (from[0] == 'U') {  // a whole UTF-8 character
                skip = 1;
                while (skip < inLeft && (uint8_t(in[skip]) & 0xC0) == 0x80) ++skip;
            }
            if (skip > inLeft) skip = inLeft;
            out.append(replacement);
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string text_cp932_to_utf8(std::string_view bytes)
{
    return convert(bytes, "UTF-8", "CP932", "\xEF\xBF\xBD", 1);
}

std::string text_utf8_to_cp932(std::string_view text)
{
    return convert(text, "CP932", "UTF-8", "?", 1);
}

std::string text_for_display(std::string_view bytes)
{
    if (text_is_utf8(bytes)) return std::string(bytes);
    return text_cp932_to_utf8(bytes);
}

std::string text_cut_bytes(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    std::string_view cut = text.substr(0, maxBytes);
    if (text_is_utf8(text)) {
        // Drop a partial UTF-8 sequence at the end.
        size_t end = cut.size();
        size_t back = 0;
        // With 61 E3 81 82 cut to 3 bytes, one trail byte is stepped over (back = 1); lead E3
        // needs 3 bytes but has 2, so only 61 stays.
        while (end > 0 && back < 4 && (uint8_t(cut[end - 1]) & 0xC0) == 0x80) { --end; ++back; }
        if (end > 0 && uint8_t(cut[end - 1]) >= 0xC0) {
            uint8_t lead = uint8_t(cut[end - 1]);
            size_t need = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
            if (back + 1 < need) cut = cut.substr(0, end - 1);
        }
    } else {
        // CP932: do not end on a lead byte whose trail byte was cut away.
        size_t i = 0;
        size_t lastWhole = 0;
        while (i < cut.size()) {
            size_t len = text_is_cp932_lead(uint8_t(cut[i])) ? 2 : 1;
            // With 41 82 A0 cut to 2 bytes, lead 82 has lost its trail and lastWhole stays 1. The
            // scan starts at the front because a trail byte can look like a lead.
            if (i + len > cut.size()) break;
            i += len;
            lastWhole = i;
        }
        cut = cut.substr(0, lastWhole);
    }
    return std::string(cut);
}
