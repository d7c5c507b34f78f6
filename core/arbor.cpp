// Holder outlines and holder files.
#include "core/arbor.h"

#include <cstdio>

#include "core/scan.h"
#include "platform/paths.h"

namespace {

constexpr size_t kLineBytes = 1024;

// ARBOR: pairs (diameter, height); the list ends at the first zero diameter.
int32_t read_pairs(int32_t pos, std::string_view line, ArborDef& h)
{
    float p = 0.0f;
    txt_read_float(pos, line, p);
    h.firstValue = p;
    for (int32_t k = 0;; ++k) {
        if (h.entry(k) == 0.0f) {
            h.rows = k;
            break;
        }
        txt_read_float_after_comma(pos, line, h.column2[size_t(k)]);
        h.rows = k + 1;
        if (h.rows >= kArborMaxRows) break;
        txt_read_float_after_comma(pos, line, p);
        h.set_entry(k + 1, p);
    }
    return pos;
}

// ARBOR2: pairs that may have a zero diameter inside; the list ends at a pair whose height is
// zero and whose next diameter is zero or missing, and that pair is not counted.
int32_t read_pairs2(int32_t pos, std::string_view line, ArborDef& h)
{
    float p = 0.0f;
    txt_read_float(pos, line, p);
    h.firstValue = p;
    for (int32_t k = 0;; ++k) {
        txt_read_float_after_comma(pos, line, h.column2[size_t(k)]);
        h.rows = k + 1;
        if (h.rows >= kArborMaxRows) break;
        txt_read_float_after_comma(pos, line, p);
        h.set_entry(k + 1, p);
        if (h.column2[size_t(k)] == 0.0f && p == 0.0f) {
            h.rows = k;
            break;
        }
    }
    return pos;
}

// ARBOR3: a leading diameter, then triples (height, a whole number, diameter), at most ten;
// the list ends at a triple whose height and diameter are both zero.
int32_t read_triples(int32_t pos, std::string_view line, ArborDef& h)
{
    txt_read_float(pos, line, h.firstValue);
    h.rows = 0;
    for (int32_t k = 0; k < kArborMaxRows; ++k) {
        float a = 0.0f, b = 0.0f, c = 0.0f;
        txt_read_float_after_comma(pos, line, a);
        txt_read_float_after_comma(pos, line, b);
        txt_read_float_after_comma(pos, line, c);
        if (a == 0.0f && c == 0.0f) break;
        h.column2[size_t(k)] = a;
        h.column3[size_t(k)] = txt_trunc_int(b);
        h.column1[size_t(k)] = c;
        h.rows = k + 1;
    }
    return pos;
}

// The folder of the tool table, up to and including its last separator.
std::string folder_of(std::string_view path)
{
    for (size_t i = path.size(); i-- > 0;)
        if (path_is_separator(path[i])) return std::string(path.substr(0, i + 1));
    return {};
}

} // namespace

int32_t atl_arbor_keyword_at(std::string_view line, int32_t pos, int32_t& length)
{
    if (txt_keyword_at(line, pos, "ARBOR3")) return length = 6, kArborTriples;
    if (txt_keyword_at(line, pos, "ARBOR2")) return length = 6, kArborPairs2;
    if (txt_keyword_at(line, pos, "ARBOR")) return length = 5, kArborPairs;
    length = 0;
    return -1;
}

int32_t atl_read_arbor_rows(int32_t form, int32_t pos, std::string_view line, ArborDef& holder, bool setDefined)
{
    if (setDefined) holder.defined = 1;
    switch (form) {
    case kArborTriples: holder.form = kArborTriples; return read_triples(pos, line, holder);
    case kArborPairs2: holder.form = kArborPairs2; return read_pairs2(pos, line, holder);
    default: holder.form = kArborPairs; return read_pairs(pos, line, holder);
    }
}

void atl_read_arbor_file(std::string& name, ArborDef& holder, std::string_view toolTablePath, DefFileState* status)
{
    holder = ArborDef{};
    if (!path_has_separator(name)) name = folder_of(toolTablePath) + name;

    FILE* f = txt_open_def_file(name);
    if (!f) {
        if (status) status->def_file_status[kDefFileHolder] = -1;
        return;
    }
    if (status) {
        txt_file_write_time(f, status->def_file_time[kDefFileHolder], &status->def_file_size[kDefFileHolder]);
        status->def_file_status[kDefFileHolder] = 1;
    }
    std::string line;
    while (txt_read_def_line(f, line, kLineBytes)) {
        if (line[0] == '#') continue;
        int32_t length = 0;
        int32_t form = atl_arbor_keyword_at(line, 0, length);
        if (form < 0) continue;
        atl_read_arbor_rows(form, length + 1, line, holder, true);
        break;  // only the first holder line of a file counts
    }
    std::fclose(f);
}

void atl_read_atl_line(std::string_view line, int32_t pos, std::string& name, ArborDef& holder,
                       std::string_view toolTablePath, DefFileState* status)
{
    pos += 3;
    txt_skip_separators(pos, line);
    // Trailing blanks and a CR of a CR LF file are no part of a file name.
    name = txt_rest_of_line(line, pos);
    atl_read_arbor_file(name, holder, toolTablePath, status);
}
