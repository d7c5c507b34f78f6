// Loading a work or a model: the kinds of work files, the turn of a swung load, what a long load
// reports to (progress and the message pump), and a new work built beside the held one, which
// replaces the held work only once it is complete.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/display.h"
#include "core/settings.h"
#include "work/work_files.h"
#include "work/work_grid.h"

// The kind of a work or model file (WorkFileKind).
enum WorkFileKind : int32_t {
    kFileKindNone = 0,         // not recognised
    kFileKindDmf = 1,          // .DMF, or .DMFZ
    kFileKindStlText = 2,      // ASCII STL (also an STL not yet classified by its content)
    kFileKindStlIntel = 3,     // binary STL, Intel byte order
    kFileKindStlMotorola = 4,  // binary STL, every 32-bit word in Motorola byte order
    kFileKindPluginFirst = 6,  // 6, 7, 8: the formats of LOAD plug-in slots 0, 1, 2
    kFileKindPluginLast = 8,
    kFileKindDme = 101,        // .DME: the binary STL layout, count not checked by the detection
};

inline bool work_kind_is_stl(int kind)
{
    return (kind >= kFileKindStlText && kind <= kFileKindStlMotorola) || kind == kFileKindDme;
}

// The kind of a work file by its name: ".DMF" or ".DMFZ" 1; the format of the LOAD plug-in
// slot `pluginSlot` (0 to 2, -1 when no plug-in takes the name) 6 to 8; ".DME" 101; anything
// else 2, an STL whose content decides (stl_detect_type).
int work_file_kind_by_name(std::string_view path, int pluginSlot);

// The kind of a model file: a name ending in "DMF" or ".DMFZ" 1; in "STL" the content's kind
// (0 when it is no STL); the LOAD plug-in slot's format 6 to 8; else 0.
int work_model_kind(std::string_view path, int pluginSlot);

// A load turned about an axis (the swing).
struct SwingParams {
    int32_t on = 0;
    int32_t axis = 0;                // 0 X, 1 Y, 2 Z
    std::array<double, 3> centre{};  // the point the axis passes through
    double angle = 90.0;             // degrees
    double sine = 1.0, cosine = 0.0; // of the angle
};

// Turns a point in place about the swing axis through the centre by the angle.
void work_rotate_load_point(const SwingParams& swing, std::array<double, 3>& p);

// What a long load reports to: its progress and the window's message pump. The application
// decides whether a progress display is shown and whether the window may handle messages.
struct WorkLoadHost {
    virtual ~WorkLoadHost() = default;
    // A display over `total` units captioned in the active language.
    virtual void progress_open(uint64_t total, std::string_view japanese, std::string_view english) = 0;
    virtual void progress_add(uint64_t units) = 0;
    virtual void progress_refresh() = 0;
    virtual void progress_close() = 0;
    // Lets the window handle a queued message.
    virtual void pump() = 0;
};

// A progress display of a load that is closed on every way out of its pass.
struct WorkProgressScope {
    WorkProgressScope(WorkLoadHost& h, uint64_t total, std::string_view japanese, std::string_view english) : host(h)
    {
        host.progress_open(total, japanese, english);
    }
    ~WorkProgressScope() { host.progress_close(); }
    WorkProgressScope(const WorkProgressScope&) = delete;
    WorkProgressScope& operator=(const WorkProgressScope&) = delete;
    WorkLoadHost& host;
};

// A new work built beside the held one: its geometry and heights.
struct WorkBuild {
    int32_t nx = 0, ny = 0;
    double pitch = 0;
    double originX = 0, originY = 0;
    double bottomZ = 0, topZ = 0, baseZ = 0;
    std::array<double, 3> blockMin{}, blockMax{};  // blockMax[0], [1] are the X and Y extents
    std::vector<float> heights;                    // nx * ny, row-major
};

// Makes room for the build's heights after checking nx and ny against the held grid's limits
// (work_check_size). Returns 1, or -9 when the grid is too big or the memory cannot be had.
int work_build_alloc(const WorkGrid& grid, WorkBuild& build);

// Makes the build the held work: its geometry, the layers (with the coordinate table), its
// heights in the first pair, shape 2, the block initialisation, the line and paint layers
// cleared, allocated 1 and paintState 0. Returns 1, or 0 when the layers could not be had: no
// work is held then, as after any failed allocation.
int work_adopt_build(WorkGrid& grid, WorkBuild& build, WorkState& state, DisplayHost& display, DefineSettings& define);
