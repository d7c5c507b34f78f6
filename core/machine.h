// Machine definition (.MTL): tool change, rapid rates, feed limits and accelerations per axis,
// and the attachments (spindle heads) with their outlines; and the colour file (.CTC).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/colours.h"
#include "core/deffile.h"

struct CurrentTool;
struct DefinitionHost;

constexpr int32_t kMaxAttachments = 10;
constexpr int32_t kMaxAttachmentRows = 5;

enum AttachmentShape : int32_t {
    kAttachmentNone = 0,
    kAttachmentSquare = 1,
};

// An attachment's outline: up to five (width, height) steps above the holder.
struct AttachmentDef {
    int32_t shape = 0;     // AttachmentShape
    int32_t reserved = 0;  // always 0
    int32_t rows = 0;      // at most kMaxAttachmentRows
    std::array<float, 6> width{};
    std::array<float, 6> height{};
};

enum AtcKind : int32_t {
    kAtcDirect = 1,
    kAtcWait = 2,
    kAtcWait2 = 3,
};

struct MachineDef {
    std::string name;        // at most 255 bytes
    int32_t nameLength = 0;
    int32_t atcKind = kAtcDirect;
    int32_t tWordMode = 0;   // 4: the T word is split by tSplitA and tSplitB
    int32_t tSplitA = 0, tSplitB = 0;
    float toolChangeTime = 1.0f;  // seconds
    std::array<float, 3> rapid{10000.0f, 10000.0f, 10000.0f};  // mm/min per axis X, Y, Z
    std::array<float, 3> rapidAcceleration{0.1f, 0.1f, 0.1f};  // g
    std::array<float, 3> maxFeed{10000.0f, 10000.0f, 10000.0f};
    std::array<float, 3> acceleration{0.3f, 0.3f, 0.3f};
    int32_t mountedAttachment = 0;  // ordinal (from 1) of the ATTACHMENT line mounted
    int32_t attachmentCount = 0;    // ATTACHMENT lines read, at most kMaxAttachments
    std::array<int32_t, kMaxAttachments> attachmentNumber{};
    std::array<AttachmentDef, kMaxAttachments> attachments{};  // by attachment number 0 to 9
};

// Reads the machine definition at `path`. Numeric values the file does not name keep their
// values; the tool-change kind, T-word mode, attachment lines and outlines start afresh. The
// outcome is the machine entry of `files` (1 read, -1 not opened). A read also clears the
// current tool's attachment copy.
void mtl_read_machine_file(MachineDef& machine, CurrentTool& tool, DefFileState& files, std::string_view path,
                           DefinitionHost& host);

// The mounted attachment's outline into `out`; false (and `out` with shape 0) when the machine
// has no attachment lines, the INI ordinal names none of them, or the line's number is
// outside 0 to 9.
bool mtl_mounted_attachment(const MachineDef& machine, AttachmentDef& out);

// Reads a colour file into `colours`; only the colours it names change. Returns 1 when the
// file was read, 0 when it does not open (nothing changed). The working colours are first
// handed to the shell's twin copy.
int cfg_read_colour_file(ColourTable& colours, std::string_view path, DefinitionHost& host);
