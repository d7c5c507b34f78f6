// The traced path as an NC program; see trace_nc.h.
#include "view/trace_nc.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/file_io.h"

namespace {

// Truncation toward zero, the ends of the 64-bit range kept; not a number gives 0.
int64_t trunc64(double v)
{
    // NaN is the one value unequal to itself. The two bounds below lie just inside the 64-bit
    // range, because converting a double outside it is undefined.
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return int64_t(v);
}

void put(std::string& out, int64_t v)
{
    // The longest value, INT64_MIN, takes 20 characters, so the conversion can't run out of room
    // and its error code isn't checked.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_word(std::string& out, char letter, int64_t v)
{
    out += letter;
    put(out, v);
}

}  // namespace

std::string view_trace_nc_text(std::span<const TracePoint> points, std::span<const uint8_t> pens, char startChar,
                               int32_t unitsPerMm, double controlZ)
{
    std::string out;
    const size_t count = std::min(points.size(), pens.size());
    if (count == 0) return out;
    const bool marked = startChar != ' ';
    if (marked) (out += startChar) += '\n';
    const float u = float(unitsPerMm);
    const int64_t zs = trunc64(double(unitsPerMm) * controlZ);
    out += "G92X0Y0";
    put_word(out, 'Z', zs);
    out += '\n';
    for (size_t i = 0; i < count; ++i) {
        const TracePoint& p = points[i];
        // Each product in single precision.
        const int64_t x = trunc64(double(p.x * u)), y = trunc64(double(p.y * u)), z = trunc64(double(p.z * u));
        // Five millimetres above the point: with 1000 units a millimetre and p.z 2.5, z is 2500
        // and zc 7500.
        const int64_t zc = trunc64(double(unitsPerMm) * 5.0 + double(z));
        // A zero pen byte ends the stroke at its own point, so the next point needs a new
        // approach; the last byte has no effect.
        const bool approach = i == 0 || pens[i - 1] == 0;
        if (approach) {
            if (i == 0) out += "G00";
            else {
                out += "G00";
                // Lifts before the X and Y move; the first point needs no lift, as G92 has just
                // declared this height.
                put_word(out, 'Z', zs);
                out += '\n';
            }
            put_word(out, 'X', x);
            put_word(out, 'Y', y);
            out += '\n';
            put_word(out, 'Z', zc);
            out += "\nG01";
        }
        // After an approach X and Y repeat unchanged, so the G01 feed goes straight down. Later
        // points rely on G01 staying in force.
        put_word(out, 'X', x);
        put_word(out, 'Y', y);
        put_word(out, 'Z', z);
        out += '\n';
    }
    out += "G00";
    put_word(out, 'Z', zs);
    out += "\nX0Y0\n";
    if (marked) (out += startChar) += '\n';
    return out;
}

int view_write_trace_nc(const std::string& path, std::span<const TracePoint> points, std::span<const uint8_t> pens,
                        char startChar, int32_t unitsPerMm, double controlZ)
{
    const std::string text = view_trace_nc_text(points, pens, startChar, unitsPerMm, controlZ);
    if (text.empty()) return 0;
    return file_replace_all(path, text.data(), text.size());
}
