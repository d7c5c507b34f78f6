// A window procedure for tests: it writes every message it gets into a log as a short line and
// lets each test add its own handling.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

struct LogProc : WindowProc {
    explicit LogProc(HeadlessPlatform& p) : platform(p) {}

    HeadlessPlatform& platform;
    std::vector<std::string> log;
    // Returns true when it handled the message; otherwise the default procedure runs.
    std::function<bool(const Msg&)> handle;

    static std::string line(const Msg& m)
    {
        std::string s = msg_kind_name(m.kind);
        switch (m.kind) {
        case MsgKind::Command:
            s += " " + std::to_string(m.id);
            if (m.param) s += " p" + std::to_string(m.param);
            if (m.state) s += " accel";
            break;
        case MsgKind::Timer: s += " " + std::to_string(m.id); break;
        case MsgKind::KeyDown:
        case MsgKind::KeyUp: s += " " + std::to_string(m.id); break;
        case MsgKind::Size:
            s += " " + std::to_string(m.state) + " " + std::to_string(m.width) + "x" +
                 std::to_string(m.height);
            break;
        case MsgKind::Paint:
            s += " " + std::to_string(m.rect.left) + "," + std::to_string(m.rect.top) + "-" +
                 std::to_string(m.rect.right) + "," + std::to_string(m.rect.bottom);
            break;
        case MsgKind::Activate: s += " " + std::to_string(m.state); break;
        case MsgKind::DropFiles:
            for (const std::string& p : m.paths) s += " " + p;
            break;
        default: break;
        }
        return s;
    }

    int64_t window_proc(const Msg& m) override
    {
        log.push_back(line(m));
        if (handle && handle(m)) return 0;
        if (m.kind == MsgKind::Destroy) platform.post_quit(0);
        return platform.default_proc(m);
    }

    // The lines logged since `from`.
    std::vector<std::string> since(size_t from) const
    {
        return std::vector<std::string>(log.begin() + static_cast<long>(std::min(from, log.size())), log.end());
    }
};

// A platform with its window made at 800 x 600 and the start-up messages taken out of the log.
struct WindowFixture {
    HeadlessPlatform platform;
    LogProc proc{platform};
    WindowFixture()
    {
        WindowPlacement at;
        at.use_rect = true;
        at.width = 800;
        at.height = 600;
        platform.window_create(proc, at);
        proc.log.clear();
    }
};
