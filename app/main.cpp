// velmor: the main window with its menus on the display. The commands come with the shell's
// command handlers; for now Exit and the window's close button end the program.
#include "core/lang.h"
#include "platform/qt/qt_platform.h"
#include "resources/resources.h"

namespace {

constexpr uint32_t kBackground = 0xFF000000u;  // the view's background until the drawing comes
constexpr uint32_t kCommandExit = 105;

struct MainProc : WindowProc {
    explicit MainProc(Platform& p) : platform(p) {}
    Platform& platform;

    int64_t window_proc(const Msg& msg) override
    {
        switch (msg.kind) {
        case MsgKind::Paint: {
            SurfaceView s = platform.window_surface();
            Rect r = rect_intersect(msg.rect, Rect{0, 0, s.width, s.height});
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + static_cast<size_t>(x)] = kBackground;
            return 0;
        }
        case MsgKind::Command:
            if (msg.id == kCommandExit) {
                platform.window_destroy();
                return 0;
            }
            break;
        case MsgKind::Destroy:
            platform.post_quit(0);
            return 0;
        default: break;
        }
        return platform.default_proc(msg);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QtPlatform platform(argc, argv);
    if (!menu_build(platform.menu(), res_main_menu(), ui_english())) return 1;
    auto accelerators = res_accelerators();
    platform.set_accelerators(std::vector<Accelerator>(accelerators.begin(), accelerators.end()));
    platform.window_set_title(kResClassName);
    MainProc proc(platform);
    if (!platform.window_create(proc, WindowPlacement{})) return 0;
    return platform.message_loop();
}
