// The outputs of the optimising run: the optimised NC program (the moves regrouped into blocks,
// cutting stretches at feeds chosen from the tool's feed table by the load of their steps, air
// stretches replaced by escapes) and the cut data (one record per step, as text lines or as
// delta-coded binary records). Both are written beside their targets and renamed over them at
// the end, so a run that fails leaves the previous files whole.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "core/report_paths.h"
#include "core/settings.h"
#include "core/tooltable.h"
#include "platform/file_io.h"

struct ControllerDef;
struct MachineDef;

using OptVec = std::array<double, 3>;

// What the outputs take from the settings, the controller and the machine, fixed at opening.
struct OptOutputConfig {
    int32_t optNc = 0;        // OPT-NC: 0 none, 1 write, 2 write and open at the end
    int32_t cutData = 0;      // CUT-DATA: 0 none, 1-2 text, 3-4 binary (2 and 4 opened at the end)
    int32_t optCut = 1;       // OPT-CUT: 0 NO, 1 OPTIMIZE, 2 ESCAPE
    int32_t optAircut = 1;    // OPT-AIRCUT: 0 NO, 1 ESCAPE, 2 MAXOPTF, 3 other
    int32_t torque = 0;       // V-VALUE TORQUE: the binary load field is the moment per length
    double escapeHeight = 3;  // clearance of an escape above the work under it
    double mergeThreshold = 0;  // ESCAPE-WIDTH, or 3 x the work pitch when that is 0
    int32_t machineFactor = 1;  // 2 for MACHINE TYPE LATHE: X words doubled
    char startChar = ' ';       // start and end mark of the program; blank none
    int32_t units = 1000;       // NC units per millimetre
    int32_t decimalMode = 0;    // 1 and 3 write decimal numbers
    double machineMaxFeed = 0;  // the largest of the machine's maximum feeds X, Y, Z
};

OptOutputConfig out_config(const Settings& s, const ControllerDef& ctl, const MachineDef& machine, double workPitch);

// The current tool as the outputs read it.
struct OptTool {
    int32_t number = 0;
    const ToolFeedTable* table = nullptr;  // none: no table
    double approachFeed = 50;  // first feed of row A, 50 without a table
    double maxOptFeed = 0;     // last used feed of row A, the machine's largest without a table
    double length = 0;         // tool length
};

// The highest work point under a move, for the retract of an escape.
struct OptWorkQuery {
    virtual ~OptWorkQuery() = default;
    // The height (work frame) the tool tip must stay above from start to end (control points).
    virtual double max_height_under_move(const OptVec& start, const OptVec& end) = 0;
};

// Where the run stands when the outputs are called.
struct OptEnv {
    OptTool tool;
    OptWorkQuery* work = nullptr;
    double originZ = 0;     // work origin Z: control-point Z + originZ - tool length is the tip
    double workTop = 0;     // the work's top, in the tip's frame
    int32_t lineCount = 0;  // physical NC line count now
    OptVec point{};         // the control point now
};

// One step of a move.
struct OptStep {
    int32_t motion = 1;     // 0 rapid, 1 line, 2 clockwise, 3 counter-clockwise, 132 NURBS
    int32_t plane = 17;     // signed plane of the move
    double feed = 0;        // programmed feed
    int32_t blockLine = 0;  // block line number of the move
    OptVec point{};         // control point after the step
    OptVec centre{};        // arc centre of the move
    int32_t cutClass = -1;  // cut-direction class 0-3, -1 no cut
    double area = 0;        // removed area per step length
    double moment = 0;      // moment per step length
};

struct OptNcWriterState {
    int32_t pendingClass = -1;   // -1 none, 0 escape block, 1 normal block
    int32_t pendingCut = -1;     // 1 the block's steps cut, 0 in air, -1 unknown
    int32_t pendingMotion = -1;  // 0 rapid, 1 line (also NURBS), 2, 3 arcs; -1 unknown
    int32_t pendingPlane = 17;
    int32_t pendingFeed = 0;
    int32_t pendingLine = 0;     // NC line count when the block was started
    OptVec pendingCentre{};
    OptVec start{}, end{};       // end of the last written block; control point of the last step
    int32_t lastClass = -1, lastCut = -1, lastMotion = -1, lastFeed = -1;
    int32_t lastPlane = 17;
    int64_t lastX = 0, lastY = 0, lastZ = 0;  // NC units
    int32_t lastLine = 0;
    int32_t firstRecord = 1;     // the binary head is still to be written
    double mergeThreshold = 0;
};

// The previous record of the binary cut data, against which the next one is delta-coded.
struct CutDataRecord {
    uint16_t tool = 0;
    int32_t line = 0;
    uint8_t motion = 92;
    float x = 0, y = 0, z = 0;
    int32_t feed = 0;
    uint8_t cutClass = 255;
    float load = 0;
    int32_t outputFeed = 0;
};

// One output file: written to a new file beside the target, renamed over it at the close.
struct OptOutputFile {
    std::string path;  // the target
    FileReplace file;
    bool open = false;
};

struct OptOutputs {
    OptOutputConfig cfg;
    OptNcWriterState w;
    CutDataRecord prev;
    OptOutputFile nc, cut;
    std::string line;              // the NC line being assembled
    ReportErrors* errors = nullptr;  // where failures are told; none: not told
    int32_t failed = 0;            // an output could not be made or written in this run
};

// Names of the outputs: the folder (Target_OPT-NCdir or Target_CUT-DATAdir, else `ncDir`) and
// "OPTNC.NC", "CUTDATA.TXT", "CUTDATA.BIN", or in AUTO naming the NC file's title cut after its
// first '.' with the suffix appended, joined with '/'. Empty for CUT-DATA 0.
std::string out_optnc_file_name(const OptimizeSettings& s, std::string_view ncPath, std::string_view ncDir);
std::string out_cutdata_file_name(const OptimizeSettings& s, std::string_view ncPath, std::string_view ncDir);

// Refuses outputs that would replace the NC program being read (the same device and inode) or
// that are not plain names inside their folder. Returns an empty text, or the message to show.
std::string out_check_output_names(const OptOutputConfig& cfg, const std::string& ncTarget,
                                   const std::string& cutTarget, std::string_view ncPath);

// Opens the outputs the settings ask for (new files beside the targets), writes their start
// lines and resets the writer at the program's start point. Returns 1, or 0 when an output
// could not be made (told; nothing is replaced).
int out_open_outputs(OptOutputs& o, const OptOutputConfig& cfg, const std::string& ncTarget,
                     const std::string& cutTarget, const OptTool& tool, const OptVec& startPoint);

void out_reset_writer_state(OptOutputs& o);

// A G92 block: the pending block is written first, then the G92 head at `start`.
void out_write_start_position(OptOutputs& o, const OptEnv& env, const OptVec& start);

// Every step: cut 1 when the step cut or touched the work; step is its number within the move.
void out_step(OptOutputs& o, const OptEnv& env, int32_t cut, int32_t step, const OptStep& s);

// Writes the pending block as final and forgets the modal words, so that the next block writes
// its motion and feed again.
void out_flush_block(OptOutputs& o, const OptEnv& env);

// A block with a T word, an M word (-1 none) or an S value: flush, then one "T%02d", "M%02d",
// "S%d" line. M98 and M99 are left out: the output is a flat program.
void out_write_block_words(OptOutputs& o, const OptEnv& env, int32_t tWord, int32_t mWord, int32_t sValue);

// A tool change: "T%02d" into text cut data.
void out_cut_data_tool(OptOutputs& o, int32_t tool);

// The end of the run: the pending block as final, the end lines; then each output is renamed
// over its target when `keep` and every write succeeded, else removed. Returns 1, or 0 after a
// failure (told).
int out_close_outputs(OptOutputs& o, const OptEnv& env, bool keep);

// ---- helpers, exposed for their tests ----

// A value in NC units: units x value rounded half away from zero.
int64_t out_nc_units(const OptOutputConfig& cfg, double value);
// letter and value (NC units) as the decimal-point mode writes it.
std::string out_format_nc_number(const OptOutputConfig& cfg, std::string_view letter, int64_t value);
// The feed of a step of class `cls` (0 escape, 1 normal).
int32_t out_choose_output_feed(const OptOutputs& o, const OptTool& tool, const OptStep& s, int32_t cls);
// The optimised feed for the step's load and class; the programmed feed without a row.
int32_t out_lookup_optimised_feed(const ToolFeedTable* table, int32_t cutClass, double area, double programmedFeed);
// The bytes of one binary record against `prev` (which becomes the record).
std::string out_encode_cutdata_record(CutDataRecord& prev, const CutDataRecord& next);
// Reads binary cut data: the head point and every record in full. Returns false when the bytes
// end inside the head or a record, or a flag byte has bits no field belongs to.
bool out_read_cutdata(std::string_view bytes, OptVec& head, std::vector<CutDataRecord>& records);
// The text cut-data line of one step.
std::string out_cutdata_text_line(const OptStep& s, int32_t step, int32_t outputFeed);
