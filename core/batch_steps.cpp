// The command-line batch steps; see batch_steps.h.
#include "core/batch_steps.h"

#include "core/command_line.h"

namespace {

using namespace batch_cmd;

// Sends one command; false (after ending the program) when it failed so that the steps end.
bool send(BatchStepHost& host, uint32_t id, int64_t param = 0)
{
    host.send_command(id, param);
    if (!host.step_failed()) return true;
    host.send_destroy();
    return false;
}

bool work_step_requested(const CommandLine& cl)
{
    return cl.step_offset != 0 || cl.step_merge != 0 || cl.step_move != 0 || cl.step_rotate != 0 ||
           cl.step_paint != 0 || cl.step_strip_pen != 0 || cl.step_mod_plugin != 0 || cl.step_difference != 0;
}

// The one work operation of a work step: the first request set, cleared once it is sent.
bool send_work_operation(CommandLine& cl, BatchStepHost& host)
{
    if (cl.step_offset != 0) {
        const int32_t code = cl.step_offset;
        cl.step_offset = 0;
        return send(host, kOffset, code);
    }
    if (cl.step_merge != 0) {
        const int32_t rule = cl.step_merge;
        cl.step_merge = 0;
        return send(host, kMerge, rule);
    }
    if (cl.step_move != 0) {
        const int32_t mode = cl.step_move;
        cl.step_move = 0;
        return send(host, kMove, mode);
    }
    if (cl.step_rotate != 0) {
        const int32_t mode = cl.step_rotate;
        cl.step_rotate = 0;
        return send(host, kRotate, mode);
    }
    if (cl.step_paint != 0) {
        const int32_t paint = cl.step_paint;
        cl.step_paint = 0;
        if (paint == 1) return send(host, kPaintAll);
        if (paint == 2) return send(host, kStripPaint);
        return true;
    }
    if (cl.step_strip_pen != 0) {
        const int32_t pen = cl.step_strip_pen;
        cl.step_strip_pen = 0;
        return send(host, kStripPen, pen);
    }
    if (cl.step_mod_plugin != 0) {
        const int32_t slot = cl.step_mod_plugin;
        cl.step_mod_plugin = 0;
        // lParam -1: the module named is not loaded, the step cannot be carried out.
        if (slot < 0) return send(host, kModPluginBase + 1, -1);
        return send(host, kModPluginBase + uint32_t(slot));
    }
    if (cl.step_difference != 0) {
        cl.step_difference = 0;
        return send(host, kDifference);
    }
    return true;
}

// Load, repaint, one operation, the save, the end.
void run_work_step(CommandLine& cl, BatchStepHost& host)
{
    if (!send(host, kLoadWork)) return;
    if (!host.work_file_path().empty() && host.work_loaded() == 0) {
        host.send_destroy();
        return;
    }
    host.send_paint();
    cl.cl_work_given = 0;
    if (!send_work_operation(cl, host)) return;
    if (cl.output_kind > 0) {
        const int32_t kind = cl.output_kind;
        cl.output_kind = 0;
        if (!send(host, kSaveWork, kind)) return;
    }
    host.send_destroy();
}

// The run command of the run level; false when the level asks for no run.
bool run_command(CommandLine& cl, uint32_t& id)
{
    const int32_t level = cl.run_request;
    if (level == 2) {
        id = kRunReal;
    } else if (level == 3) {
        id = cl.high_speed_request ? kCmdFastSkipCut : kRunSkip;
        cl.high_speed_request = 0;
    } else if (level >= 4 && level <= 6) {
        if (cl.high_speed_request) {
            cl.high_speed_request = 0;
            id = kCmdFastCutResult;
        } else if (cl.sim_plugin_request > 0) {
            id = kRunPluginBase + uint32_t(cl.sim_plugin_request);
            cl.sim_plugin_request = 0;
        } else {
            id = kRunShow;
        }
    } else if (level >= 7) {
        id = kRunOptimise;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool cfg_post_report_output(CommandLine& cl, BatchStepHost& host, int32_t runKind)
{
    bool ok = true;
    if (host.nc_alarm() <= 0) ok = send(host, kReport, runKind >= 5 || cl.cl_no_open_results ? 1 : 0);
    cl.report_after_run = 0;
    cl.report_request = 0;
    return ok;
}

void cfg_run_command_line_steps(CommandLine& cl, BatchStepHost& host)
{
    // 1. A work step excludes everything else.
    if (work_step_requested(cl)) {
        run_work_step(cl, host);
        return;
    }

    // 2. The work; an unattended run needs the work it names.
    if (cl.cl_work_given) {
        if (!send(host, kLoadWork)) return;
        if (cl.run_request > 4 && !host.work_file_path().empty() && host.work_loaded() == 0) {
            host.send_destroy();
            return;
        }
    }

    // 3. The NC program; its alarm stops the unattended modes (the open command told it).
    if (cl.nc_given) {
        if (!send(host, kOpenNc)) return;
        if ((cl.run_request > 4 || cl.report_request > 4) && host.nc_alarm() > 0) return;
    }

    // 4.
    cl.cl_work_given = 0;
    cl.nc_given = 0;

    // 5. The report before the run.
    if (cl.report_request > 0 && cl.report_after_run == 0) {
        if (host.nc_alarm() <= 0) {
            const bool quiet = cl.run_request >= 5 || cl.report_request >= 5 || cl.cl_no_open_results;
            if (!send(host, kReport, quiet ? 1 : 0)) return;
        }
        if (cl.run_request <= 0 && cl.report_request >= 5) {
            host.send_destroy();
            return;
        }
        if (cl.run_request > 4 && host.nc_alarm() > 0) {
            host.send_destroy();
            return;
        }
        cl.report_request = 0;
    }

    // 7. The run.
    uint32_t id = 0;
    if (!run_command(cl, id)) {
        if (cl.output_kind > 0) {
            if (!send(host, kSaveWork, cl.output_kind)) return;
            host.send_destroy();
            return;
        }
        cl.cl_no_open_results = 0;
        return;
    }
    // The run's set-up clears the run request, so its level is taken before the run.
    const int32_t kind = cl.run_request >= 5 ? 5 : cl.run_request;
    if (!send(host, id)) return;

    // 8. After the run: the report, the save.
    if (cl.report_request > 0 && cl.report_after_run) {
        if (!cfg_post_report_output(cl, host, kind)) return;
    }
    if (cl.output_kind > 0) {
        const int32_t output = cl.output_kind;
        cl.output_kind = 0;
        if (!send(host, kSaveWork, output)) return;
    }

    // 9. The interactive levels stay open; the unattended ones end the log line and the program.
    if (kind < 5) {
        cl.cl_no_open_results = 0;
        return;
    }
    host.log_end_line();
    host.send_destroy();
}
