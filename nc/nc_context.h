// The NC interpreter's state in one object: the modal state and the current move, the
// program-level values beside them, and the controller definition and offset memories they
// use. A run or a test starts from a fresh context or from nc_reset_state.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/controller.h"
#include "core/offsets.h"
#include "nc/nc_host.h"
#include "nc/nc_nurbs.h"
#include "nc/nc_state.h"

// What the reset clears on the run side: the run drivers, the cutting kernel, the tool table
// and the reports implement it; without one those values are left alone.
struct NcRunHost {
    virtual ~NcRunHost() = default;
    // Tool slot 0 made empty: kind and pen -1, the no-value shift, no holder, no length definition.
    virtual void nc_empty_tool_slot_zero() = 0;
    // The watched-cell hit flag of the work grid cleared.
    virtual void nc_clear_watch_hit() = 0;
    // The cutting side's copy of the origin: the work origin a run returns to at its end.
    virtual void nc_set_cutting_origin(const NcVec& origin) = 0;
    // The interference and alarm report handles forgotten (set to none, not closed) and the
    // interference state cleared.
    virtual void nc_forget_reports() = 0;
};

// What the NC comment hook answers; the plug-in host fills it.
struct NcCommentHookState {
    std::array<int32_t, 3> nccom_status{};  // tool, length and holder answers; 0 asks again
    int32_t nccom_tool_defined = 0;         // the hook defined tool slot 0 since the program was selected
    int32_t keep_comment_tool = 0;          // the file hook's tool stays in use; a tool-table read clears it
    int32_t plugin_tool_active = 0;         // the comment tool is in use
    int32_t nccom_enabled = 1;              // the NC-comment module's hooks run (command 32931)
};

struct NcAlarmReport;

struct NcContext : CtlInterpreterHost {
    NcContext(ControllerDef& controller, const OffsetMemories& offsets, NcHost& interpreterHost,
              NcRunHost* runHost = nullptr)
        : ctl(controller), loadedOffsets(offsets), runOffsets(offsets), toolOffsets(runOffsets.toolOffsets),
          workOffsets(runOffsets.workOffsets), feedTable(runOffsets.feedTable), host(interpreterHost), run(runHost)
    {
    }
    NcContext(const NcContext&) = delete;
    NcContext& operator=(const NcContext&) = delete;

    ControllerDef& ctl;
    // The offset memories as the controller definition holds them, and the run's own copy,
    // taken by nc_reset_state: what a program writes (G10, G52, G92, D-CODE and H-CODE VALUE
    // AUTO) changes only the copy, so every run starts alike and no program value reaches the
    // controller file.
    const OffsetMemories& loadedOffsets;
    OffsetMemories runOffsets;
    ToolOffsetMemory& toolOffsets;
    WorkOffsetTable& workOffsets;
    std::array<float, 1000>& feedTable;
    NcHost& host;                  // what the interpreter calls outside itself
    NcRunHost* run;

    NcState state;
    NcMove move;

    // Program-level values beside the state.
    int32_t nc_alarm = 0;          // NC alarm code, 0 none (16: the run asked for a tool not in the table)
    int32_t nc_end_state = 0;      // 0 running, 1 end seen with moves pending, 2 ended
    int32_t nc_start_seen = 0;     // the program start character has been passed
    int32_t nc_skip_move = 0;      // this call consumed a start line and made no move
    int32_t nc_sub_depth = 0;      // 0 the main program, at most 4
    int32_t nc_sub_line = 0;       // line number inside the current subprogram
    int32_t nc_sub_start_line = 0; // start line of the called O section, 0 for files
    int32_t nc_decimal_state = 0;  // 3 every value as written; else 1 or 2 after an integer or decimal length word
    int32_t nc_held_line = 0;      // the next read hands out the current line again
    int32_t nc_line_count = 0;     // physical lines read from the main program
    std::string nc_path;           // the NC program's full path
    std::string nc_line;           // the current line as read, with its line end
    int32_t read_plugin_slot = -1; // the selected reader plug-in, -1 none
    int32_t read_plugin_start = 0; // the selected reader supplies the program's start point
    int32_t run_kind = 0;          // RunKind of the run in progress, set by the run drivers; 0 none
    int32_t nc_checking = 0;       // the data check is taking the program apart: rapids are not split

    NcCommentHookState comment_hook;
    SubprogramStack sub;
    ProgramMemory program;
    LineQueue line_queue;
    NcPendingStores pending;
    NurbsCurve nurbs;              // the last NURBS curve read; its buffers outlive a reset

    // Line input (nc/nc_input.h) and the block interpreter (nc/nc_block.h).
    std::unique_ptr<FILE, SubprogramLevel::Closer> nc_file;  // the main program
    int32_t nc_plugin_line = 0;    // line number of the reader plug-in's last record
    PluginMove plugin_move;        // the reader plug-in's last record
    int32_t nc_alarm_column = 0;   // alarms 4 and 5: the 1-based column of the fault
    char nc_alarm_char = 0;        // alarm 4: the character found there
    int32_t nc_check_mode = 0;     // a data check runs: the G and M codes used are marked
    std::array<uint8_t, 200> nc_used_g{}, nc_used_m{};
    NcWarnings warnings;           // cleared by nc_reset_state
    int32_t progress_bar = 0;      // PROGRESS BAR is on: the input tells the host the bytes it read
    int32_t read_plugin_total = 0; // the selected reader gives a total block count (progress per record)
    // Where cutter compensation reports its interferences (alarm.txt); none: not written.
    NcAlarmReport* alarm_report = nullptr;
    std::string nc_alarm_name;     // alarms 9 and 12: the subprogram named

    // Machine values of the split tool word (ATC TYPE DIRECT T a,b): tWordMode 4 splits a T word
    // into the tool and tSplitB digits of H number. Set by the program from the machine
    // definition.
    int32_t tWordMode = 0, tSplitB = 0;
    // The run's peck depths of G83 and G73, taken from the controller at every reset; OSP K words
    // of a cycle change them for the rest of the run.
    float g83Peck = 1.0f, g73Peck = 1.0f;

    // What the controller reader sets here.
    void ctl_reset_interpreter_values() override;
    void ctl_free_program_buffers() override;
    void ctl_set_work_index(int32_t workIndex) override;
    void ctl_set_initial_plane(int32_t plane) override;
    void ctl_set_scale_axis_factor(int32_t axis, double factor) override;
    void ctl_alloc_program_index() override;
    void ctl_finish_read(const ControllerDef& def, const WorkOffsetTable& work) override;
};

// Brings the state and the move to the start of a program. Called before every run and data
// check and when the run set-up reloads the program. The control point stays where it is and
// every position starts from it.
void nc_reset_state(NcContext& nc);

// Maps the programmed plane in NcMove.plane (17, 18, or 19 for any other value) through the
// controller's plane map into the signed internal plane and its three axis indices.
void nc_set_plane_axes(NcContext& nc);

// Sets the origin and the work index for the start of a program: common + G54 offset in the
// common dialect, the common offset alone in every other. Returns the dialect.
Dialect nc_init_work_origin(NcContext& nc);

// Applies the scaling to one coordinate in place; an axis that the controller excludes from
// scaling is left as it is.
void nc_scale_axis_value(const NcContext& nc, int32_t axis, double& value);

// The coordinates of `point` in the order of the axis triple, the first two scaled (while
// scaling is on and the G code is not 92), the third not. Returns the third axis index.
int32_t nc_scale_point(const NcContext& nc, const std::array<int32_t, 3>& axes, const NcVec& point, NcVec& out);

// 1 when exactly one of the two axes of the move's plane is mirrored (the arc turns the other
// way), else 0.
int32_t nc_arc_mirrored(const NcContext& nc);
