// The instance synchronisation as the program and its runs use it (the App's side; the shared
// block and its records are links/sync.h): the named block opened at start-up, the lock-step
// barrier and the published record of a run, the GO and ESC of a paused lock-step run.
#pragma once
#include <cstdint>

#include "links/sync.h"

struct App;

// Start-up: opens the block of SYNC MODE (9 bytes cleared, or 120 kept) and, in lock-step,
// takes this instance's presence lock and lets the shared work be cut together with the peers.
// A synchronisation that cannot be joined (SYNC TOTAL not 1 to 8, SYNC NO above it or taken by
// another instance, a SHARE NAME that is no plain name, a block that cannot be had) is told with
// its reason. With a window the program then runs without synchronisation; a program that ends
// itself fails (kBatchExitRunStopped) before its first step. Where the block could be had it is
// marked as not joined, so that the partners waiting for this instance end their wait at once;
// a failing program waits until they have gone.
void app_sync_open(App& app);
void app_sync_close(App& app);

// The run's parts (see RunServices and RunEndHooks).
void app_sync_clear(App& app);
int32_t app_sync_barrier(App& app);
int32_t app_sync_publish(App& app, int32_t line, const double point[3]);
int32_t app_sync_published_state(App& app);
int32_t app_sync_control(App& app);
void app_sync_end_lockstep(App& app);
void app_sync_publish_end(App& app);

// GO of a paused lock-step run whose own state is 3: writes control 0 and returns true (every
// paused instance's timer then resumes its run). False when GO resumes as without SYNC.
bool app_sync_go(App& app);
// ESC of a paused lock-step run: writes control 2 and returns true; the run then ends through
// its barrier, as an operator's stop.
bool app_sync_escape(App& app);
