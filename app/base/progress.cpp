// Progress display: totals, the per-mille value, the progress window and the batch title.
#include "app/base/progress.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// An empty path, a missing or irregular file and a failed size query all give 0, without an
// exception; dlg_progress_open raises that to 1.
uint64_t file_size_of(const std::string& path)
{
    if (path.empty()) return 0;
    std::error_code ec;
    const std::filesystem::path p(path_find_case_insensitive(path));
    if (!std::filesystem::is_regular_file(p, ec)) return 0;
    const uintmax_t size = std::filesystem::file_size(p, ec);
    return ec ? 0 : uint64_t(size);
}

uint64_t total_for(const ProgressLinks& links, int32_t kind, uint64_t count, const std::string& path)
{
    // Only ProgressCount uses the caller's count and only the plug-in total and the file size use
    // the path; without sources the two middle kinds give 0.
    switch (kind) {
    case ProgressCount: return count;
    case ProgressPluginBlocks: return links.sources ? links.sources->read_plugin_total(path) : 0;
    case ProgressMemoryLines: return links.sources ? links.sources->program_line_count() : 0;
    default: return file_size_of(path);
    }
}

bool plugin_without_total(const ProgressLinks& links)
{
    return links.sources && links.sources->read_plugin_active() && !links.sources->read_plugin_has_total();
}

// One unit is a tenth of a percent: 456 gives " 45.6%" and 1000 gives "100.0%", the width of five
// keeping the text steady.
std::string percent_text(int32_t per_mille) { return num_format("%5.1f%%", per_mille * 0.1); }

void set_title(ProgressState& p, int32_t per_mille)
{
    if (p.links.platform) p.links.platform->window_set_title(p.caption + ":" + percent_text(per_mille));
}

uint32_t clock_ms(const ProgressState& p) { return p.links.platform ? p.links.platform->tick_ms() : 0; }

// The batch form of one update: the title changes at the first display, then after `interval`
// growths, on a jump of more than 20 % and at the end; the interval adapts so that a change
// comes about every 700 ms whatever the calling rate.
void batch_tick(ProgressState& p)
{
    const int32_t per_mille = dlg_progress_per_mille(p);
    // Zero is never greater than last_shown, so the first display needs its own branch; p.shown
    // lets it happen once.
    if (per_mille == 0 && !p.shown) {
        set_title(p, 0);
        p.shown = 1;
        return;
    }
    if (per_mille <= p.last_shown) return;
    ++p.calls;
    // The counter holds growths of the per-mille value, not calls, because ticks without growth
    // have already returned.
    if (p.calls >= p.interval || per_mille - p.last_shown > 200 || per_mille >= 1000) {
        set_title(p, per_mille);
        p.calls = 0;
        const uint32_t now = clock_ms(p);
        // Unsigned difference: a clock that wrapped still gives the time passed.
        const int64_t elapsed = std::max<int64_t>(1, int64_t(uint32_t(now - p.last_time)));
        // The interval is scaled by 700 over the time passed: 4 growths in 1400 ms give 2, and in
        // 350 ms give 8. Integer division may give 0, which the lower bound lifts to 1; without
        // that bound the interval would stay 0 for good, since it is multiplied by itself each
        // time.
        p.interval = std::clamp<int64_t>(p.interval * 700 / elapsed, 1, kProgressMaxInterval);
        p.last_time = now;
    }
    // This is stored even when the title was left alone, so the test for a large jump compares two
    // successive growths and not the value last written to the title.
    p.last_shown = per_mille;
}

}  // namespace

Point dlg_progress_corner(const ProgressLinks& links)
{
    Point at{links.view_rect.left, links.view_rect.top};
    if (links.composition_on) {
        at.x += links.frame_border / 2;
        at.y += links.frame_border / 2;
    }
    return at;
}

int32_t dlg_progress_per_mille(const ProgressState& p)
{
    // A counter beyond the total shows as the whole; the cap also keeps the conversion defined.
    const double value = double(p.progress_counter) * p.scale + 0.5;
    // Adding 0.5 before the cut rounds to the nearest: 1 of 2000 makes 0.5 + 0.5 and shows as 1
    // per mille. The negated comparison also sends a value that is not a number to 1000.
    if (!(value < 1000.0)) return 1000;
    return int32_t(value);
}

void dlg_progress_open(ProgressState& p, int32_t kind, uint64_t count, const std::string& path,
                       std::string_view caption_ja, std::string_view caption_en)
{
    if (p.open) dlg_progress_close(p);
    // At least 1, so that an empty or unknown source cannot make the scale divide by zero.
    p.progress_total = std::max<uint64_t>(1, total_for(p.links, kind, count, path));
    p.progress_counter = 0;
    p.shown = 0;
    p.scale = 1000.0 / double(p.progress_total);
    const std::string caption(ui_english() ? caption_en : caption_ja);
    if (p.links.batch_mode) {
        p.caption = p.links.progress_name.empty() ? caption : p.links.progress_name;
        if (p.links.platform) p.links.platform->window_set_title(p.caption);
        p.interval = 1;
        p.calls = 0;
        p.last_shown = 0;
        p.last_time = clock_ms(p);
        p.open = 1;
        return;
    }
    p.caption = caption;
    // Without a window, or when it cannot be created, p.open stays 0 and dlg_progress_tick does
    // nothing; the counter can still be advanced.
    if (!p.links.window) return;
    const Point at = dlg_progress_corner(p.links);
    if (!p.links.window->create(at.x, at.y)) return;
    p.open = 1;
    // This must follow the setting of progress_total, from which it takes the scale, and it sets
    // the range before the window is shown.
    dlg_progress_proc(p, ProgressMsg::InitDialog);
    p.links.window->set_caption(p.caption);
    p.links.window->show();
}

void dlg_progress_open_for_plugin(ProgressState& p, const std::string& path, std::string_view caption_ja,
                                  std::string_view caption_en)
{
    ProgressSources* s = p.links.sources;
    // An active plug-in that knows no total opens no window, since there is nothing to measure
    // against; batch mode opens on the file size instead, which gives the title its caption.
    if (s && s->read_plugin_active()) {
        if (s->read_plugin_has_total())
            dlg_progress_open(p, ProgressPluginBlocks, 0, path, caption_ja, caption_en);
        else if (p.links.batch_mode)
            dlg_progress_open(p, ProgressFileSize, 0, path, caption_ja, caption_en);
        return;
    }
    // A program in memory with no lines is measured by its file size instead.
    if (s && s->program_in_memory() && s->program_line_count() > 0)
        dlg_progress_open(p, ProgressMemoryLines, 0, path, caption_ja, caption_en);
    else
        dlg_progress_open(p, ProgressFileSize, 0, path, caption_ja, caption_en);
}

void dlg_progress_add(ProgressState& p, uint64_t n) { p.progress_counter += n; }
void dlg_progress_step(ProgressState& p) { ++p.progress_counter; }
uint64_t dlg_progress_count(const ProgressState& p) { return p.progress_counter; }

void dlg_progress_proc(ProgressState& p, ProgressMsg msg)
{
    ProgressWindow* w = p.links.window;
    if (!w) return;
    if (msg == ProgressMsg::InitDialog) {
        // The range ends one above the largest position ever set, 1000, so the bar stops just
        // short of its end.
        w->set_range(0, 1001);
        p.last_shown = 0;
        p.scale = 1000.0 / double(p.progress_total);
        return;
    }
    const int32_t per_mille = dlg_progress_per_mille(p);
    if (per_mille == 0 && !p.shown) {
        w->set_text(percent_text(0));
        // Moving the bar away and back makes it repaint at its start.
        w->set_position(10);
        w->set_position(0);
        p.shown = 1;
    } else if (per_mille > p.last_shown) {
        // Bar and text move only upwards; a counter that falls back leaves the last display
        // standing.
        w->set_position(per_mille);
        w->set_text(percent_text(per_mille));
        p.last_shown = per_mille;
    }
}

void dlg_progress_tick(ProgressState& p)
{
    if (!p.open) return;
    if (p.links.batch_mode)
        batch_tick(p);
    else
        dlg_progress_proc(p, ProgressMsg::Tick);
}

void dlg_progress_update(ProgressState& p)
{
    // A plug-in read without a total is skipped here, as its counter has no meaningful share;
    // dlg_progress_tick called directly has no such test.
    if (!plugin_without_total(p.links)) dlg_progress_tick(p);
}

void dlg_progress_place(ProgressState& p)
{
    // Used when the view has moved: the corner is worked out again from the current links, and an
    // absent window is left alone.
    if (p.links.batch_mode || !p.open || !p.links.window || !p.links.window->exists()) return;
    const Point at = dlg_progress_corner(p.links);
    p.links.window->move(at.x, at.y);
    p.links.window->show();
}

void dlg_progress_close(ProgressState& p)
{
    // The window is destroyed even when p.open is 0; counter, total and caption keep their values
    // until the next opening.
    if (!p.links.batch_mode && p.links.window) p.links.window->destroy();
    p.open = 0;
}

void dlg_progress_close_for_plugin(ProgressState& p)
{
    // Matches dlg_progress_update: for a plug-in read without a total, the display is left as it
    // is.
    if (!plugin_without_total(p.links)) dlg_progress_close(p);
}
