// The program's instance synchronisation; see app_sync.h.
#include "app/app_sync.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/app.h"
#include "core/lang.h"

#include <utility>

namespace {

// The text of the language in use.
std::string say(std::string japanese, std::string english)
{
    return ui_english() ? std::move(english) : std::move(japanese);
}

// The address is good only while the block is mapped, so callers first test the mode and the
// mapping, or have just mapped it.
uint8_t* block_of(App& app) { return static_cast<uint8_t*>(app.state.sync_map_view.data); }

// Both tests ask for the mapping as well as the mode, so that after app_sync_close the functions
// below do nothing although the mode setting still stands.
bool lockstep(const App& app) { return app.settings.sync.sync_mode == 1 && app.state.sync_map_view.data; }
bool publishing(const App& app) { return app.settings.sync.sync_mode == 2 && app.state.sync_map_view.data; }

// Setting the mode to 0 makes lockstep() and publishing() false from here on, so the run goes on
// alone instead of touching a block it does not have.
void warn_off(App& app, const std::string& japanese, const std::string& english)
{
    app.settings.sync.sync_mode = 0;
    app.messages.message_box(say(japanese, english), "Warning");
}

// While the barrier waits: the key table is read at the pump's rate (input is recorded, not
// dispatched) for the escape key, and an end signal ends the wait.
struct AppSyncWait : SyncWaitHooks {
    explicit AppSyncWait(App& a) : app(a) {}
    bool escape_pressed() override
    {
        // An unattended run ignores the key, since a key held for another program must not end it.
        return !app_unattended(app) && app.platform.key_is_down(uint32_t(app.settings.define.escape_key));
    }
    bool end_requested() override { return app.platform.end_requested(); }
    App& app;
};

void log_abort_line(App& app)
{
    if (!app_unattended(app)) return;
    const std::string n = std::to_string(app.nc.nc_line_count);
    app.messages.log_entry(say("同期中の他のインスタンスが終了または中止したため、" + n + "行目で中断しました。",
                                   "The synchronised run was interrupted at line " + n +
                                       ": another instance ended or aborted."));
}

// Waits without a limit while `keep` holds: sleeps of 1 ms, an end signal ends it (false).
template <class Keep>
bool wait_while(App& app, Keep keep)
{
    // The condition is tested before the end signal, so a wait that is already over returns true
    // without sleeping.
    while (keep()) {
        if (app.platform.end_requested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

void app_sync_open(App& app)
{
    SyncSettings& sync = app.settings.sync;
    if (sync.sync_mode != 1 && sync.sync_mode != 2) return;
    const std::string& name = sync.sync_share_name;
    if (name.empty() || name.size() > 35 || name.find('/') != std::string::npos) {
        warn_off(app, "同期用の共有メモリの名前「" + name + "」は使えません（35文字以内、「/」なし）。同期なしで動作します。",
                 "The synchronisation name \"" + name +
                     "\" cannot be used (at most 35 characters, no '/'): the program runs without synchronisation.");
        return;
    }
    // The index counts from 0 and the message adds 1: with a total of 3, index 2 is accepted as
    // SYNC NO 3, while index 3 is refused and told as SYNC NO 4. Mode 2 uses neither value, so it
    // is not checked for them.
    if (sync.sync_mode == 1 && !(sync.sync_total >= 1 && sync.sync_total <= kSyncMaxInstances &&
                                 int32_t(sync.sync_index) < int32_t(sync.sync_total))) {
        const std::string total = std::to_string(sync.sync_total), no = std::to_string(int32_t(sync.sync_index) + 1);
        warn_off(app,
                 "SYNC TOTAL " + total + "、SYNC NO " + no +
                     " では同期できません（1 ≤ SYNC NO ≤ SYNC TOTAL ≤ 8）。同期なしで動作します。",
                 "SYNC TOTAL " + total + " and SYNC NO " + no +
                     " cannot synchronise (1 <= SYNC NO <= SYNC TOTAL <= 8): the program runs without synchronisation.");
        return;
    }
    const size_t bytes = sync.sync_mode == 1 ? kSyncLockStepBytes : kSyncPublishBytes;
    if (shm_map(app.state.sync_map_view, name, bytes) != kShmOk) {
        warn_off(app, "同期用の共有メモリ「" + name + "」を開けません。同期なしで動作します。",
                 "The synchronisation block \"" + name + "\" cannot be opened: the program runs without synchronisation.");
        return;
    }
    // Publishing needs only the mapped block; the state filled in below belongs to lock-step
    // alone.
    if (sync.sync_mode != 1) return;
    SyncLockStep& s = app.state.sync_lockstep;
    // Starting from a fresh state drops whatever an earlier opening left. Block, own index and
    // total must be set before sync_clear_block and sync_presence_take, which both work from this
    // state.
    s = SyncLockStep{};
    s.block = block_of(app);
    s.own = sync.sync_index;
    s.total = sync.sync_total;
    sync_clear_block(s);
    // Without the lock a dead peer cannot be told from a slow one; the others then wait for
    // this instance until their join limit.
    sync_presence_take(s, app.state.sync_map_view.name);
}

void app_sync_close(App& app)
{
    // The order matters: the presence is dropped while the state still describes it, then the
    // state is emptied so that no pointer to the block outlives the mapping, and only then is the
    // mapping released.
    sync_presence_drop(app.state.sync_lockstep);
    app.state.sync_lockstep = SyncLockStep{};
    shm_release(app.state.sync_map_view);
}

void app_sync_clear(App& app)
{
    // The escape mark is cleared in every mode; one left from an earlier run would make
    // app_sync_barrier take a peer's abort for the operator's own stop.
    app.state.sync_escape = 0;
    if (lockstep(app)) sync_clear_block(app.state.sync_lockstep);
}

int32_t app_sync_barrier(App& app)
{
    if (!lockstep(app)) return kSyncGo;
    SyncLockStep& s = app.state.sync_lockstep;
    AppSyncWait hooks(app);
    for (;;) {
        // The loop comes round again only after an unattended pause has been waited through; every
        // other result leaves the function. Callers see just kSyncGo, kSyncPause or kSyncAbort,
        // since escape and a silent peer are both turned into an abort after they have been
        // recorded or told.
        const int32_t r = sync_barrier(s, hooks);
        if (r == kSyncPause && app_unattended(app)) {
            // Nobody can press GO here: the stop request is waited through.
            if (!wait_while(app, [&] { return sync_control(s) == kSyncControlStop; })) return kSyncAbort;
            continue;
        }
        if (r == kSyncGo || r == kSyncPause) return r;
        RunState& run = app.run.sim.run;
        // An abort counts as the operator's stop when app_sync_escape set the mark beforehand;
        // without the mark it falls to the log line below.
        if (r == kSyncEscape || (r == kSyncAbort && app.state.sync_escape)) {
            run.stoppedByOperator = 1;
        } else if (r == kSyncPeerGone) {
            const std::string n = std::to_string(s.silent_peer);
            app.messages.message_box(say("同期中のインスタンス" + n + "が応答しません。",
                                             "The synchronised instance " + n + " does not answer."),
                                     "Warning");
        } else {
            log_abort_line(app);
        }
        return kSyncAbort;
    }
}

int32_t app_sync_publish(App& app, int32_t line, const double point[3])
{
    // The result tells the caller what to do: 0 goes on (not publishing, or the peer has already
    // answered an unattended run), 1 leaves the pause to an attended run, and kSyncAbort means an
    // end signal broke the wait.
    if (!publishing(app)) return 0;
    uint8_t* block = block_of(app);
    sync_publish_block(block, line, point);
    if (!app_unattended(app)) return 1;
    // A run nobody can resume waits for the peer here instead of pausing.
    return wait_while(app, [&] { return sync_published_state(block) != 0; }) ? 0 : kSyncAbort;
}

int32_t app_sync_published_state(App& app) { return publishing(app) ? sync_published_state(block_of(app)) : 0; }

int32_t app_sync_control(App& app) { return lockstep(app) ? sync_control(app.state.sync_lockstep) : 0; }

void app_sync_end_lockstep(App& app)
{
    if (lockstep(app)) sync_end_lockstep(app.state.sync_lockstep);
}

void app_sync_publish_end(App& app)
{
    if (publishing(app)) sync_publish_end(block_of(app));
}

bool app_sync_go(App& app)
{
    if (!lockstep(app)) return false;
    SyncLockStep& s = app.state.sync_lockstep;
    // GO is taken only while this instance's own state is stopping; otherwise false tells the
    // caller that there was no synchronised stop to release.
    if (sync_state(s, s.own) != kSyncStopping) return false;
    sync_set_control(s, kSyncControlNone);
    return true;
}

bool app_sync_escape(App& app)
{
    if (!lockstep(app)) return false;
    // The abort request goes to the lock-step control, while the local mark lets app_sync_barrier
    // tell this operator's escape from an abort that came from elsewhere.
    sync_set_control(app.state.sync_lockstep, kSyncControlAbort);
    app.state.sync_escape = 1;
    return true;
}
