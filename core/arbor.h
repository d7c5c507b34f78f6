// Holder outlines: the holder record, the three row grammars ARBOR, ARBOR2 and ARBOR3 shared
// by the tool table and the holder files (.ATL), and the holder-file reader.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/deffile.h"

constexpr int32_t kArborMaxRows = 10;

// Row forms.
enum ArborForm : int32_t {
    kArborPairs = 0,    // ARBOR: pairs, ending at the first zero diameter
    kArborPairs2 = 1,   // ARBOR2: pairs, ending at a zero height followed by a zero diameter
    kArborTriples = 2,  // ARBOR3: a leading diameter, then triples
};

struct ArborDef {
    int32_t defined = 0;  // 1 when the holder is in use
    int32_t form = 0;     // ArborForm
    int32_t rows = 0;     // at most kArborMaxRows
    // Entry 0 of the eleven-entry diameter column; entry k > 0 is column1[k - 1].
    float firstValue = 0.0f;
    std::array<float, kArborMaxRows> column1{};
    std::array<float, kArborMaxRows> column2{};   // heights
    std::array<int32_t, kArborMaxRows> column3{}; // ARBOR3: the middle value, truncated

    // Entry k (0..10) of the eleven-entry column.
    float entry(int32_t k) const { return k <= 0 ? firstValue : column1[size_t(k - 1)]; }
    void set_entry(int32_t k, float v)
    {
        if (k <= 0) firstValue = v;
        else column1[size_t(k - 1)] = v;
    }
    // Number of entries of the eleven-entry column in use: rows + 1 for ARBOR3, else rows.
    int32_t diameter_count() const { return form == kArborTriples ? rows + 1 : rows; }
};

// The holder form whose keyword (ARBOR3, ARBOR2, ARBOR, any case) stands at `pos`, or -1;
// `length` receives the keyword's length.
int32_t atl_arbor_keyword_at(std::string_view line, int32_t pos, int32_t& length);

// Reads the rows of one holder line of the given form into `holder`, starting at `pos` (just
// behind the keyword and its separator). `setDefined` false leaves the defined flag as it is
// (the holder of a scribing tool). Returns the position where reading ended.
int32_t atl_read_arbor_rows(int32_t form, int32_t pos, std::string_view line, ArborDef& holder, bool setDefined);

// An ATL word at `pos`: the rest of the line behind the three letters and separators, without
// its line end, is a holder file name, stored in `name` and read with atl_read_arbor_file.
void atl_read_atl_line(std::string_view line, int32_t pos, std::string& name, ArborDef& holder,
                       std::string_view toolTablePath, DefFileState* status);

// Reads a holder file into `holder`: only its first holder line counts. A name without a
// folder is taken from the tool table's folder and `name` is rewritten to that path. With
// `status` given (the tool table's own holder), the file's time and status (1 read, -1 not
// opened) are recorded in its holder-file entry. A file that does not open leaves the holder
// cleared and undefined.
void atl_read_arbor_file(std::string& name, ArborDef& holder, std::string_view toolTablePath, DefFileState* status);
