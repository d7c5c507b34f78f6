// The program with test plug-in modules in its program folder, on the headless platform: the
// modules copied under the host's names, their calls logged to a file and their answers
// scripted (tests/plugins).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/app_program.h"

inline const std::string kPluginIni = "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n"
                                      "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
                                      "[Define]\nPITCH(WORK)=1.0\nPITCH(MOVE)=1.0\nINTERFERENCE=NO\nARBOR CHECK=NO\n"
                                      "HEIGHT CHECK=NO\nCHIP-W CHECK=NO\nSPINDLE CHECK=NO\n";
inline constexpr const char* kPluginController =
    "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\nSTOP OPTION=NONE\n";
inline constexpr const char* kPluginBall = "I1\nMAGAZINE 1\nBALL 10, 20\nLENGTH 50\n";

struct Module {
    const char* file;  // test module
    const char* name;  // the host's name for it
};

// The program on a 100 x 80 x 30 work with the control point at (0, 0, 10), `nc` as its NC
// program (named `name`), `table` as its tool table and the modules in its program folder.
struct PluginProgram : Program {
    PluginProgram(const std::string& nc, const std::vector<Module>& modules, const std::string& script,
                  const std::string& name = "job.nc", const std::string& table = kPluginBall)
        : Program({"-D(100,80,30,0,0,0)", "-S(0,0,10)", "$D/" + name}, kPluginIni)
    {
        write_file(dir.file("atc.ttl"), table);
        write_file(dir.file("run.ctl"), kPluginController);
        write_file(dir.file(name), nc);
        for (const Module& m : modules)
            std::filesystem::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/" + m.file + ".so",
                                       dir.file(std::string(m.name) + ".so"));
        setenv("VLTEST_LOG", dir.file("calls.log").c_str(), 1);
        setenv("VLTEST_SCRIPT", script.c_str(), 1);
    }
    // The logged calls of `entry` (the words after the module's name), in order.
    std::vector<std::string> calls(const std::string& entry) const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(dir.file("calls.log")));
        for (std::string line; std::getline(in, line);) {
            const size_t blank = line.find(' ');
            if (blank == std::string::npos) continue;
            const std::string call = line.substr(blank + 1);
            if (call.compare(0, entry.size(), entry) == 0 && (call.size() == entry.size() || call[entry.size()] == ' '))
                out.push_back(call);
        }
        return out;
    }
    // Runs the program: `steps` after the start-up steps.
    void run_with(std::function<void(App&)> steps)
    {
        core.after_steps = std::move(steps);
        run();
    }
    // Runs the program, sending `command` after the start-up steps, with `after` after it.
    void run_command(uint32_t command, std::function<void(App&)> after = {})
    {
        run_with([=](App& a) {
            a.platform.send_command(command);
            if (after) after(a);
        });
    }
};
