// The pitch of a new work: the setting, the AUTO choice by cell count, the minimum pitch and
// the move pitch that follows it.
#include <gtest/gtest.h>

#include "work/work_pitch.h"

namespace {

TEST(WorkPitch, SettingOrTheFirstCandidateThatFits)
{
    struct Case {
        const char* name;
        int32_t automatic, cells;
        double setting, minimum;
        std::array<double, 3> lo, hi;
        double want;
    };
    // The points on a side include both ends, and the product is compared with the limit: 101 x 81
    // = 8181 fits a limit of 8181 but not 8180. Even an empty box counts 2 x 2 = 4 points, so a
    // limit of 3 fits nothing and the setting is returned.
    const Case cases[] = {
        {"the setting without AUTO", 0, 20000, 0.25, 0.001, {0, 0, 0}, {100, 80, 30}, 0.25},
        // 0.5 gives 201 x 161 = 32361 points, 1.0 gives 101 x 81.
        {"AUTO takes the first that fits", 1, 20000, 0.25, 0.001, {0, 0, 0}, {100, 80, 30}, 1.0},
        {"AUTO with the limit met exactly", 1, 8181, 0.25, 0.001, {0, 0, 0}, {100, 80, 30}, 1.0},
        {"AUTO one point short", 1, 8180, 0.25, 0.001, {0, 0, 0}, {100, 80, 30}, 1.5},
        {"AUTO raised to the minimum", 1, 20000, 0.25, 2.0, {0, 0, 0}, {100, 80, 30}, 2.0},
        {"AUTO at the minimum is the minimum", 1, 4, 0.25, 0.001, {0, 0, 0}, {0, 0, 0}, 0.001},
        {"nothing fits: the setting stays", 1, 10, 0.25, 0.001, {0, 0, 0}, {1e6, 1e6, 1}, 0.25},
        {"two points a side are the least", 1, 3, 0.25, 0.001, {0, 0, 0}, {0, 0, 0}, 0.25},
        {"a reversed box never fits", 1, 20000, 0.25, 0.001, {100, 80, 0}, {0, 0, 30}, 0.25},
    };
    for (const Case& c : cases) {
        DefineSettings d;
        d.work_pitch_auto = c.automatic;
        d.auto_pitch_cells = c.cells;
        d.work_pitch_setting = c.setting;
        d.min_work_pitch = c.minimum;
        EXPECT_DOUBLE_EQ(work_choose_pitch(d, c.lo, c.hi), c.want) << c.name;
        // The chosen pitch is also written back to the settings, so the caller's structure and the
        // result agree.
        EXPECT_DOUBLE_EQ(d.work_pitch_setting, c.want) << c.name;
    }
}

TEST(WorkPitch, MovePitchFollowsOnlyWithAuto)
{
    for (int32_t automatic : {0, 1}) {
        DefineSettings d;
        d.work_pitch_setting = 0.5;
        d.move_pitch = 7.0;
        d.move_pitch_auto = automatic;
        d.move_pitch_factor = 3.0;
        work_choose_pitch(d, {0, 0, 0}, {10, 10, 10});
        // With AUTO the move pitch is the chosen pitch times the factor, 0.5 * 3 = 1.5; without it
        // the 7.0 given before must survive the call.
        EXPECT_DOUBLE_EQ(d.move_pitch, automatic ? 1.5 : 7.0);
    }
}

}  // namespace
