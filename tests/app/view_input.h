// Mouse and key input for the program on the headless platform, as the toolkit layer hands it
// over: the held buttons and Ctrl go with every mouse message, a held key repeats its downs.
#pragma once
#include <vector>

#include "panel_program.h"

struct ViewInput {
    HeadlessPlatform& platform;
    uint32_t held = 0;  // mods:: bits of the buttons and Ctrl held now

    void send(const Msg& m)
    {
        platform.user_input(m);
        platform.run_until_idle();
    }
    void left_down(int32_t x, int32_t y)
    {
        held |= mods::lbutton;
        send(msg_mouse(MsgKind::LButtonDown, x, y, held));
    }
    void move(int32_t x, int32_t y) { send(msg_mouse(MsgKind::MouseMove, x, y, held)); }
    void left_up(int32_t x, int32_t y)
    {
        held &= ~mods::lbutton;
        send(msg_mouse(MsgKind::LButtonUp, x, y, held));
    }
    void right_down(int32_t x, int32_t y)
    {
        held |= mods::rbutton;
        send(msg_mouse(MsgKind::RButtonDown, x, y, held));
    }
    void right_up(int32_t x, int32_t y)
    {
        held &= ~mods::rbutton;
        send(msg_mouse(MsgKind::RButtonUp, x, y, held));
    }
    void ctrl_down()
    {
        held |= mods::control;
        send(msg_key(MsgKind::KeyDown, vk::control, 0, held));
    }
    void ctrl_up()
    {
        held &= ~mods::control;
        send(msg_key(MsgKind::KeyUp, vk::control, 0, held));
    }
    void wheel(int32_t distance, int32_t x = 400, int32_t y = 300) { send(msg_wheel(distance, x, y, held)); }
    // A key pressed and released; `repeats` more downs while it is held.
    void key(uint32_t code, uint32_t ch = 0, int repeats = 0)
    {
        send(msg_key(MsgKind::KeyDown, code, ch, held));
        for (int k = 0; k < repeats; ++k) {
            Msg again = msg_key(MsgKind::KeyDown, code, ch, held);
            again.state = 1;
            send(again);
        }
        send(msg_key(MsgKind::KeyUp, code, ch, held));
    }
    void letter(char c, int repeats = 0) { key(uint32_t(c), uint32_t(c), repeats); }
    // A key with Ctrl held around it.
    void ctrl_key(uint32_t code, uint32_t ch = 0)
    {
        ctrl_down();
        key(code, ch);
        ctrl_up();
    }
};

// Replaces the first line `from` of the program's velmor.ini by `to`.
inline void ini_line(const TempDir& dir, const std::string& from, const std::string& to)
{
    std::string ini = read_file(dir.file("velmor.ini"));
    const size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
    write_file(dir.file("velmor.ini"), ini);
}

// The heights of the work as they are now.
inline std::vector<float> heights_of(const App& a)
{
    return a.work.heights ? std::vector<float>(a.work.heights, a.work.heights + a.work.cellCount) : std::vector<float>{};
}

// The program file `from` of the folder with `line` inserted after its line `after`, as `to`.
inline void insert_line(const TempDir& dir, const char* from, int after, const std::string& line, const char* to)
{
    std::string text = read_file(dir.file(from));
    size_t at = 0;
    for (int k = 0; k < after; ++k) at = text.find('\n', at) + 1;
    text.insert(at, line + "\n");
    write_file(dir.file(to), text);
}
