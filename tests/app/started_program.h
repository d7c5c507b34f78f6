// The program started on the headless platform, with a test's body run inside its message loop
// once the start-up steps are done; the program then ends.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"

struct AfterStartCore : CoreSubsystems {
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        app_request_exit(app);
    }
};

// Runs the program with `body` after its start-up steps (the command line needs one, such as a
// work box); fails when the body never ran.
inline void run_after_start(App& app, AfterStartCore& core, const std::function<void(App&)>& body)
{
    bool ran = false;
    core.after_steps = [&](App& a) {
        ran = true;
        body(a);
    };
    app_winmain(app);
    ASSERT_TRUE(ran) << "the program ran its start-up steps";
}
