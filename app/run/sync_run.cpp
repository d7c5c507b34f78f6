// The instance synchronisation as the program and its runs use it; see sync_run.h.
#include "app/run/sync_run.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "core/lang.h"

#include <utility>

namespace {

// The text of the language in use.
std::string say(std::string japanese, std::string english)
{
    return ui_english() ? std::move(english) : std::move(japanese);
}

uint8_t* block_of(App& app) { return static_cast<uint8_t*>(app.state.sync_map_view.data); }

bool lockstep(const App& app) { return app.settings.sync.sync_mode == 1 && app.state.sync_map_view.data; }
bool publishing(const App& app) { return app.settings.sync.sync_mode == 2 && app.state.sync_map_view.data; }

// While the barrier waits: the key table is read at the pump's rate (input is recorded, not
// dispatched) for the escape key, and an end signal ends the wait.
struct AppSyncWait : SyncWaitHooks {
    explicit AppSyncWait(App& a) : app(a) {}
    bool escape_pressed() override
    {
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
    while (keep()) {
        if (app.platform.end_requested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

namespace {

// Why the block of the synchronisation cannot be had.
std::pair<std::string, std::string> block_refusal(int rc)
{
    switch (rc) {
    case kShmNotOwner: return {"別のユーザーのものです", "it belongs to another user"};
    case kShmTooSmall: return {"必要な大きさより小さいです", "it is smaller than the synchronisation needs"};
    case kShmNotRegular: return {"共有メモリではありません（リンクまたはフォルダ）", "it is no plain shared memory (a link or a folder)"};
    case kShmBadName: return {"名前が使えません", "its name cannot be used"};
    default: return {"システムが拒否しました", "the system refused it"};
    }
}

// A synchronisation asked for that cannot be joined. With a window the program runs without
// it; a program that ends itself fails, since its run would not be the synchronised one asked
// for. With `mark`, the block is marked for the partners first, and a failing program waits
// until the partners it meets there have ended their wait and gone.
void refuse(App& app, const std::string& japanese, const std::string& english, bool mark)
{
    SyncSettings& sync = app.settings.sync;
    const bool unattended = app_unattended(app);
    const bool marked = mark && sync_refusal_mark(app.state.sync_map_view.fd, int32_t(sync.sync_index) + 1);
    if (!marked) shm_release(app.state.sync_map_view);
    sync.sync_mode = 0;
    app_tell(app,
             unattended ? say(japanese + "同期できないため、実行しません。",
                              english + ": the synchronisation cannot be joined, nothing is run.")
                        : say(japanese + "同期なしで動作します。", english + ": the program runs without synchronisation."),
             "Warning");
    if (!unattended) return;
    app_step_failed(app, kBatchExitRunStopped);
    if (!marked) return;
    AppSyncWait hooks(app);
    sync_refusal_wait(app.state.sync_map_view.fd, SyncLimits{}.never_joined_ms, hooks);
}

}  // namespace

void app_sync_open(App& app)
{
    SyncSettings& sync = app.settings.sync;
    if (sync.sync_mode != 1 && sync.sync_mode != 2) return;
    const std::string& name = sync.sync_share_name;
    if (name.empty() || name.size() > 35 || name.find('/') != std::string::npos) {
        refuse(app, "同期用の共有メモリの名前「" + name + "」は使えません（35文字以内、「/」なし）。",
               "The synchronisation name \"" + name + "\" cannot be used (at most 35 characters, no '/')", false);
        return;
    }
    const size_t bytes = sync.sync_mode == 1 ? kSyncLockStepBytes : kSyncPublishBytes;
    const int rc = shm_map(app.state.sync_map_view, name, bytes);
    if (rc != kShmOk) {
        const auto [japanese, english] = block_refusal(rc);
        refuse(app, "同期用の共有メモリ「" + name + "」を開けません（" + japanese + "）。",
               "The synchronisation block \"" + name + "\" cannot be opened (" + english + ")", false);
        return;
    }
    if (sync.sync_mode != 1) return;
    if (!(sync.sync_total >= 1 && sync.sync_total <= kSyncMaxInstances &&
          int32_t(sync.sync_index) < int32_t(sync.sync_total))) {
        const std::string total = std::to_string(sync.sync_total), no = std::to_string(int32_t(sync.sync_index) + 1);
        refuse(app, "SYNC TOTAL " + total + "、SYNC NO " + no + " では同期できません（1 ≤ SYNC NO ≤ SYNC TOTAL ≤ 8）。",
               "SYNC TOTAL " + total + " and SYNC NO " + no +
                   " cannot synchronise (1 <= SYNC NO <= SYNC TOTAL <= 8)",
               true);
        return;
    }
    SyncLockStep& s = app.state.sync_lockstep;
    s = SyncLockStep{};
    s.block = block_of(app);
    s.own = sync.sync_index;
    s.total = sync.sync_total;
    // The presence lock tells a dead peer from a slow one; an instance that holds this number
    // already is another one of the same number, which must not clear its block.
    if (!sync_presence_take(s, app.state.sync_map_view.name)) {
        s = SyncLockStep{};
        const std::string no = std::to_string(int32_t(sync.sync_index) + 1);
        refuse(app, "同期用の共有メモリ「" + name + "」の SYNC NO " + no + " は別のインスタンスが使用中です。",
               "SYNC NO " + no + " of the synchronisation block \"" + name + "\" is taken by another instance", true);
        return;
    }
    sync_clear_block(s);
    // The peers cut the shared work together.
    app.work.config.shareTogether = 1;
}

void app_sync_close(App& app)
{
    sync_presence_drop(app.state.sync_lockstep);
    app.state.sync_lockstep = SyncLockStep{};
    shm_release(app.state.sync_map_view);
}

void app_sync_clear(App& app)
{
    app.state.sync_escape = 0;
    if (lockstep(app)) sync_clear_block(app.state.sync_lockstep);
}

int32_t app_sync_barrier(App& app)
{
    if (!lockstep(app)) return kSyncGo;
    SyncLockStep& s = app.state.sync_lockstep;
    AppSyncWait hooks(app);
    for (;;) {
        const int32_t r = sync_barrier(s, hooks);
        if (r == kSyncPause && app_unattended(app)) {
            // Nobody can press GO here: the stop request is waited through.
            if (!wait_while(app, [&] { return sync_control(s) == kSyncControlStop; })) return kSyncAbort;
            continue;
        }
        if (r == kSyncGo || r == kSyncPause) return r;
        RunState& run = app.run.sim.run;
        if (r == kSyncEscape || (r == kSyncAbort && app.state.sync_escape)) {
            run.stoppedByOperator = 1;
        } else if (r == kSyncPeerRefused) {
            const std::string who = s.silent_peer > 0 ? std::to_string(s.silent_peer) : std::string();
            app_tell(app,
                     say("同期中のインスタンス" + who + "が参加できませんでした。同期した実行を中断します。",
                         "The synchronised instance " + (who.empty() ? std::string("of another number") : who) +
                             " could not join: the synchronised run is interrupted."),
                     "Warning");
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
    if (sync_state(s, s.own) != kSyncStopping) return false;
    sync_set_control(s, kSyncControlNone);
    return true;
}

bool app_sync_escape(App& app)
{
    if (!lockstep(app)) return false;
    sync_set_control(app.state.sync_lockstep, kSyncControlAbort);
    app.state.sync_escape = 1;
    return true;
}
