// Machine definition and colour file readers.
#include "core/machine.h"

#include <algorithm>
#include <cstdio>

#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/scan.h"
#include "platform/numtext.h"

namespace {

// Reads two kinds of text definition file line by line: one fills a MachineDef, the other
// overwrites entries of a ColourTable. The keyword at the start of a line selects what it sets,
// the first match decides, and a line with no known keyword changes nothing. Attachments are
// stored in two parts, their numbers in file order and their outlines by number;
// mtl_mounted_attachment joins the two through the ordinal from the INI line, so the machine file
// is read before it is asked.
constexpr size_t kLineBytes = 1024;
constexpr size_t kColourLineBytes = 256;
constexpr size_t kMaxNameBytes = 255;

// Gives an empty view for a position outside the line, because substr throws once the position
// passes the end. A bare "INI" has 3 characters while its value is sought from 4, so short lines
// do get here.
std::string_view from(std::string_view line, int32_t pos)
{
    return pos >= 0 && size_t(pos) < line.size() ? line.substr(size_t(pos)) : std::string_view();
}

// The first number behind the keyword, with txt_read_float.
float number_after(std::string_view line, size_t keywordLength)
{
    int32_t pos = int32_t(keywordLength);
    float v = 0.0f;
    txt_read_float(pos, line, v);
    return v;
}

// An unknown type leaves atcKind at the direct kind that mtl_read_machine_file sets beforehand.
// For "ATC TYPE=DIRECT,T4,2" the T is found one separator behind DIRECT, tSplitA becomes 4 and
// tSplitB, behind the comma, 2.
void read_atc_type(MachineDef& m, std::string_view line)
{
    int32_t pos = 9;  // "ATC TYPE" and one character
    txt_skip_blank_equal(pos, line);
    if (txt_keyword_at(line, pos, "DIRECT")) {
        m.atcKind = kAtcDirect;
        int32_t t = pos + 7;  // behind DIRECT and one separator
        if (txt_keyword_at(line, t, "T")) {
            m.tWordMode = 4;
            m.tSplitA = num_parse_int(from(line, t + 1));
            size_t comma = line.find(',', size_t(t));
            if (comma != std::string_view::npos) {
                int32_t number = int32_t(comma);
                float ignored = 0.0f;
                txt_read_float(number, line, ignored);  // moves to the first number start
                m.tSplitB = num_parse_int(from(line, number));
            }
        }
    } else if (txt_keyword_at(line, pos, "WAIT2")) {
        // WAIT2 is tested before WAIT, which is its prefix and would otherwise claim the line.
        m.atcKind = kAtcWait2;
    } else if (txt_keyword_at(line, pos, "WAIT")) {
        m.atcKind = kAtcWait;
    }
}

// ATTACHMENT n SQUARE w0, h0, w1, h1, ...
void read_attachment(MachineDef& m, std::string_view line)
{
    // Lines beyond the table's ten are dropped whole, so they get neither an ordinal nor an
    // outline.
    if (m.attachmentCount >= kMaxAttachments) return;
    int32_t numberPos = 11;  // "ATTACHMENT" and one separator
    int32_t n = num_parse_int(from(line, numberPos));
    m.attachmentNumber[size_t(m.attachmentCount)] = n;
    // Counted before the outline is looked at: a line without SQUARE still takes up an ordinal,
    // and the INI value counts it too.
    ++m.attachmentCount;
    // Steps over a one-digit number and one separator: in "ATTACHMENT 3 SQUARE" the 3 is at 11 and
    // SQUARE at 13.
    int32_t pos = numberPos + 2;
    txt_skip_blank_equal(pos, line);
    if (!txt_keyword_at(line, pos, "SQUARE")) return;
    AttachmentDef a;
    a.shape = kAttachmentSquare;
    pos += 6;
    for (int32_t k = 0; k < kMaxAttachmentRows; ++k) {
        float w = 0.0f, h = 0.0f;
        if (k == 0) txt_read_float(pos, line, w);
        else txt_read_float_after_comma(pos, line, w);
        // A zero width ends the list. "SQUARE 50,30,40,60" gives two rows, 50 by 30 and 40 by 60.
        if (w == 0.0f) break;
        txt_read_float_after_comma(pos, line, h);
        a.width[size_t(k)] = w;
        a.height[size_t(k)] = h;
        a.rows = k + 1;
    }
    // A number outside the table has no outline.
    if (n >= 0 && n < kMaxAttachments) m.attachments[size_t(n)] = a;
}

struct AxisKeyword {
    const char* keyword;
    int axis;  // 0 X, 1 Y, 2 Z, 3 all
    // Null stands for the tool change time, which is a single value and not an array per axis.
    std::array<float, 3> MachineDef::*field;
};

// The first match wins, so plain MAXIMUM FEEDRATE has to stay behind its (X), (Y) and (Z) forms;
// ahead of them it would set all three axes from a line meant for one. ACCELERATION and MAXIMUM
// ACCELERATION fill the same field, so whichever comes later in the file holds.
const AxisKeyword kAxisKeywords[] = {
    {"TOOL CHANGE TIME", -1, nullptr},
    {"RAPID(X)", 0, &MachineDef::rapid},
    {"RAPID(Y)", 1, &MachineDef::rapid},
    {"RAPID(Z)", 2, &MachineDef::rapid},
    {"RAPID ACCELERATION(X)", 0, &MachineDef::rapidAcceleration},
    {"RAPID ACCELERATION(Y)", 1, &MachineDef::rapidAcceleration},
    {"RAPID ACCELERATION(Z)", 2, &MachineDef::rapidAcceleration},
    {"MAXIMUM FEEDRATE(X)", 0, &MachineDef::maxFeed},
    {"MAXIMUM FEEDRATE(Y)", 1, &MachineDef::maxFeed},
    {"MAXIMUM FEEDRATE(Z)", 2, &MachineDef::maxFeed},
    {"MAXIMUM FEEDRATE", 3, &MachineDef::maxFeed},
    {"ACCELERATION(X)", 0, &MachineDef::acceleration},
    {"ACCELERATION(Y)", 1, &MachineDef::acceleration},
    {"ACCELERATION(Z)", 2, &MachineDef::acceleration},
    {"MAXIMUM ACCELERATION(X)", 0, &MachineDef::acceleration},
    {"MAXIMUM ACCELERATION(Y)", 1, &MachineDef::acceleration},
    {"MAXIMUM ACCELERATION(Z)", 2, &MachineDef::acceleration},
};

// One line of the machine file; keywords in the order that lets longer ones win.
void read_machine_line(MachineDef& m, std::string_view line, DefinitionHost& host)
{
    if (txt_keyword_at(line, 0, "NAME")) {
        int32_t pos = 4;
        txt_skip_blank_equal(pos, line);
        std::string_view rest = from(line, pos);
        // The explicit length 3 makes the NUL one of the characters searched for; without it the
        // literal would end before the NUL.
        rest = rest.substr(0, rest.find_first_of(std::string_view("\r\n\0", 3)));
        if (rest.size() > kMaxNameBytes) rest = rest.substr(0, kMaxNameBytes);
        m.name = std::string(rest);
        m.nameLength = int32_t(m.name.size());
        host.vlsync_get_name(m.name);
        return;
    }
    if (txt_keyword_at(line, 0, "ATC TYPE")) return read_atc_type(m, line);
    for (const AxisKeyword& k : kAxisKeywords) {
        std::string_view keyword = k.keyword;
        if (!txt_keyword_at(line, 0, keyword)) continue;
        float v = number_after(line, keyword.size());
        if (!k.field) m.toolChangeTime = v;
        else if (k.axis == 3) (m.*k.field) = {v, v, v};
        else (m.*k.field)[size_t(k.axis)] = v;
        return;
    }
    if (txt_keyword_at(line, 0, "INI")) {
        int32_t pos = 4;
        txt_skip_blank_equal(pos, line);
        // Kept unchecked, since the ATTACHMENT lines may follow later in the file;
        // mtl_mounted_attachment checks the range.
        m.mountedAttachment = num_parse_int(from(line, pos));
        return;
    }
    if (txt_keyword_at(line, 0, "ATTACHMENT")) read_attachment(m, line);
}

struct ColourFileKey {
    const char* key;
    // Index into ColourTable::colours. No key names slot 14, so a colour file leaves that entry as
    // it was.
    int slot;
};

// Longer keys before the keys that are their prefixes.
const ColourFileKey kColourFileKeys[] = {
    {"WORK COLOR2", 12}, {"WORK COLOR", 0}, {"UP-CUT COLOR", 9}, {"DOWN-CUT COLOR", 10},
    {"VERTICAL-CUT COLOR", 8}, {"PENKI COLOR", 11}, {"TOOL-TOP COLOR", 13}, {"TOOL-SIDE COLOR", 15},
    {"ARBOR COLOR", 16}, {"ATTACHMENT COLOR", 17}, {"TOP-PATH COLOR", 18}, {"CUT-PATH COLOR", 20},
    {"CONTROL-PATH COLOR", 19}, {"CONSTRUCTION COLOR", 21}, {"PLUS COLOR", 22}, {"MINUS COLOR", 23},
    {"BACKGROUND COLOR", 24}, {"PEN7 COLOR", 7}, {"PEN6 COLOR", 6}, {"PEN5 COLOR", 5},
    {"PEN4 COLOR", 4}, {"PEN3 COLOR", 3}, {"PEN2 COLOR", 2}, {"PEN1 COLOR", 1},
};

} // namespace

void mtl_read_machine_file(MachineDef& m, CurrentTool& tool, DefFileState& files, std::string_view path,
                           DefinitionHost& host)
{
    // These two are reset before the file is opened, so they change even when the open fails; the
    // rest of the machine then keeps its values.
    m.tWordMode = 0;
    m.atcKind = kAtcDirect;
    FILE* f = txt_open_def_file(path);
    if (!f) {
        files.def_file_status[kDefFileMachine] = -1;
        return;
    }
    txt_file_write_time(f, files.def_file_time[kDefFileMachine], &files.def_file_size[kDefFileMachine]);
    files.def_file_status[kDefFileMachine] = 1;
    tool.attachment.shape = kAttachmentNone;
    m.attachmentCount = 0;
    m.mountedAttachment = 0;
    // Outlines start afresh too, so that an attachment line without an outline cannot mount
    // the outline of an earlier file.
    m.attachmentNumber = {};
    m.attachments = {};

    std::string line;
    while (txt_read_def_line(f, line, kLineBytes)) read_machine_line(m, line, host);
    std::fclose(f);
}

// With lines for attachments 3 and 7 and an INI value of 2, attachmentNumber[1] gives 7 and
// attachments[7] is copied. True means only that a line was found: if it had no SQUARE, the
// outline has shape 0 and no rows.
bool mtl_mounted_attachment(const MachineDef& m, AttachmentDef& out)
{
    out = AttachmentDef{};
    int32_t ordinal = m.mountedAttachment;
    if (ordinal < 1 || ordinal > m.attachmentCount || ordinal > kMaxAttachments) return false;
    int32_t n = m.attachmentNumber[size_t(ordinal - 1)];
    if (n < 0 || n >= kMaxAttachments) return false;
    out = m.attachments[size_t(n)];
    out.rows = std::min(std::max(out.rows, 0), kMaxAttachmentRows);
    return true;
}

int cfg_read_colour_file(ColourTable& colours, std::string_view path, DefinitionHost& host)
{
    FILE* f = txt_open_def_file(path);
    if (!f) return 0;
    host.dlg_colours_save_copy(colours);
    std::string line;
    while (txt_read_def_line(f, line, kColourLineBytes)) {
        for (const ColourFileKey& k : kColourFileKeys) {
            std::string_view key = k.key;
            if (!txt_keyword_at(line, 0, key)) continue;
            // The value begins one character behind the key; blanks, an equals sign and the
            // line end around it are no part of it (BLACK and WHITE are whole values).
            int32_t pos = int32_t(key.size()) + 1;
            // In "WORK COLOR = BLACK" the key takes 10 characters and pos starts at 11, on the
            // equals sign, which is skipped here together with the blank behind it.
            txt_skip_blank_equal(pos, line);
            std::string value = txt_rest_of_line(line, pos);
            colours.colours[size_t(k.slot)] = cfg_parse_colour(value);
            break;
        }
    }
    std::fclose(f);
    return 1;
}
