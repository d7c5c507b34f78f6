// The work definition dialogs: 148 takes the block's two corners, 275 its size and place relative
// to the origin of the work coordinates with a margin on each side. Both take the work pitch (its
// field disabled while the pitch is chosen automatically) and the control-point rule of a new
// work, which its radio buttons set at once, Cancel or not. They only collect values: OK stores
// the numbers as typed (no field is checked here) and returns 1; Cancel, and batch mode where
// nobody answers, return 0 with no number stored.
#pragma once
#include <cstdint>

struct App;

// 148: DmfSettings::block_min and block_max, DefineSettings::work_pitch_setting.
int dlg_work_corners(App& app);

// 275: DmfSettings::initial_size2 (the positions from a working copy that OK commits) and
// DefineSettings::work_pitch_setting.
int dlg_work_origin(App& app);
