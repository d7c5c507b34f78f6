// The command table as the shell dispatches it: every row of core/commands.def is found by its
// identifier with its own group, gate, enable and handler, and the handlers that serve several
// rows carry out each of them in the program.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/shell/command_handlers.h"
#include "app/shell/menus.h"
#include "core/command_ids.h"
#include "panel_program.h"

namespace {

struct DefRow {
    const char* name;
    uint32_t id;
    CommandGroup group;
    GateClass gate;
    bool needs_work;
    CommandEnable enabled;
    CommandHandler handler;
};

const DefRow kDefRows[] = {
#define VELMOR_COMMAND(name, number, group, gate, needs_work, enable, handler, ...) \
    {#name, number, CommandGroup::group, GateClass::gate, needs_work, &menu_enable_##enable, &handler},
#include "core/commands.def"
};

TEST(CommandDispatch, EveryRowIsFoundWithItsOwnHandler)
{
    EXPECT_EQ(app_command_table().size(), std::size(kDefRows));
    std::set<CommandHandler> handlers;
    for (const DefRow& d : kDefRows) {
        const CommandRow* row = app_find_command(d.id);
        ASSERT_NE(row, nullptr) << d.name;
        EXPECT_EQ(row->id, d.id) << d.name;
        EXPECT_EQ(row->handler, d.handler) << d.name;
        EXPECT_EQ(row->enabled, d.enabled) << d.name;
        EXPECT_EQ(row->group, d.group) << d.name;
        EXPECT_EQ(row->gate, d.gate) << d.name;
        EXPECT_EQ(row->needs_work, d.needs_work) << d.name;
        handlers.insert(row->handler);
    }
    // The identifiers around the rows reach no handler.
    for (const DefRow& d : kDefRows)
        for (const uint32_t near : {d.id - 1, d.id + 1}) {
            bool taken = false;
            for (const DefRow& other : kDefRows) taken = taken || other.id == near;
            if (!taken) {
                EXPECT_EQ(app_find_command(near), nullptr) << near;
            }
        }
    EXPECT_GT(handlers.size(), 40u);
}

// The option handler serves many rows and tells by the identifier what each sets: each row that
// names it must be one it carries out, not one it turns away as not available.
TEST(CommandDispatch, TheOptionHandlerCarriesOutEachOfItsRows)
{
    std::vector<const DefRow*> shared;
    for (const DefRow& d : kDefRows)
        if (d.handler == &handle_option) shared.push_back(&d);
    ASSERT_GT(shared.size(), 30u);
    PanelProgram program({"-D(100,80,30,0,0,0)", "-P(1,1)"});
    bool ran = false;
    program.core.after_steps = [&](App& a) {
        for (const DefRow* d : shared) {
            a.state.batch_failure = 0;
            const size_t boxes = program.platform.boxes.size();
            app_on_command(a, msg_command(d->id, 0));
            EXPECT_EQ(a.state.batch_failure, 0) << d->name;
            EXPECT_EQ(program.platform.boxes.size(), boxes) << d->name << " was told not available";
        }
        ran = true;
    };
    program.run();
    EXPECT_TRUE(ran);
}

}  // namespace
