// The program as it ships, started in a private folder: the production subsystems of the App on
// the headless platform, with the NC program, the normal run and the end of the start-up steps
// scripted where a test says so.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"

// The production subsystems; the NC program, the normal run and the end of the start-up steps
// are scripted where a test says so.
struct ScriptedCore : CoreSubsystems {
    std::function<void(App&)> on_nc;                   // null: the production entry
    std::function<RunOutcome(App&, uint32_t)> on_run;  // null: the production entry
    std::function<void(App&)> after_steps;             // runs after the start-up steps
    bool steps_always = false;  // the start-up steps run with nothing named on the command line too
    std::vector<uint32_t> runs;
    int stops = 0;
    int64_t cmd_nc_program(App& app, uint32_t id, int64_t param) override
    {
        if (!on_nc) return CoreSubsystems::cmd_nc_program(app, id, param);
        on_nc(app);
        return 0;
    }
    RunOutcome run_normal(App& app, uint32_t id) override
    {
        runs.push_back(id);
        return on_run ? on_run(app, id) : CoreSubsystems::run_normal(app, id);
    }
    RunOutcome run_high_speed(App& app, uint32_t id) override
    {
        runs.push_back(id);
        return CoreSubsystems::run_high_speed(app, id);
    }
    void run_stop_paused(App& app) override
    {
        ++stops;
        CoreSubsystems::run_stop_paused(app);
    }
    void cfg_parse_command_line(App& app) override
    {
        CoreSubsystems::cfg_parse_command_line(app);
        if (steps_always) app.state.startup_work_pending = 1;
    }
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
    }
};

// Settings of a 1 mm grid with the samples' tool and machine tables, the log in the program's
// folder, a 10 x 8 x 5 initial work and a 640 x 480 window.
inline constexpr const char* kCoarseIni =
    "[Table]\nTOOL_TABLE=atc.ttl\nMACHINE_TABLE=velmor.mtl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[DMFdata]\nINITIAL SIZE=(0,0,0,10,8,5)\nSAVE_LEVEL=2\n"
    "[Define]\nPITCH(WORK)=1.0\nPITCH(MOVE)=AUTO2\nNEW CONTROL POINTD=BOX-TOP\nCONTROL POINT=(1,2,50)\n"
    "[Save]\nDISPLAY=1\nX=11\nY=22\nWIDE=640\nHEIGHT=480\nSHOW=1\n";

// The program started in a private folder with a command line; "$D/" in an argument stands
// for that folder.
struct Program : ProgramFixture<ScriptedCore> {
    explicit Program(const std::vector<std::string>& args, const std::string& ini, int32_t force_batch = 0)
    {
        write_file(dir.file("velmor.ini"), expand(ini));
        start(args, force_batch);
    }
    bool exists(const char* name) const { return std::filesystem::exists(dir.file(name)); }
};
