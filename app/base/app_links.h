// What the information panel, the picks and a paused run ask of the links that come with their
// own subsystems: the external editor, the sound player and the offset-exchange module (vlsync).
// The App holds the program's links; a test hands in a fake that watches or replaces a call.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "links/editor_link.h"

struct App;

// The tables the offset-exchange module takes and gives: D geometry, D wear, H geometry and H
// wear from entry 1 (999 each), the work offsets 1 to 200 as float triples, and the changed
// flag the module sets on GET.
struct OffsetExchangeTables {
    std::span<float, 999> dGeometry, dWear, hGeometry, hWear;
    std::span<std::array<float, 3>, 200> workOffsets;
    int32_t* changed;
};

// The offset-exchange module's two entries.
struct OffsetExchange {
    virtual ~OffsetExchange() = default;
    virtual bool offers_get() = 0;  // the module has VLSYNCGET
    virtual bool offers_put() = 0;  // the module has VLSYNCPUT
    virtual void get(const OffsetExchangeTables& tables) = 0;
    virtual void put(const OffsetExchangeTables& tables) = 0;
};

struct AppLinks {
    virtual ~AppLinks() = default;

    // ---- the external editor ----
    // An editor window shows the NC program and follows the run.
    virtual bool editor_connected() = 0;
    // The editor jumps by byte offset (VLEDITORJUMP2) rather than by line.
    virtual bool editor_offers_jump2() = 0;
    // The editor can be made to show lines (jumps into subprograms and back).
    virtual bool editor_follows_lines() = 0;
    // Shows line `line`; `argument` is its byte offset for an editor that jumps by offset.
    virtual void ext_jump_to_line(int32_t line, int64_t argument) = 0;
    virtual void ext_follow_line(int32_t line) = 0;
    // Opens `path` with the configured program (an EXEC_..._EDITOR of the settings). Returns
    // false when the program could not be started (which has been told).
    virtual bool ext_shell_open(const std::string& program, const std::string& path) = 0;
    // Opens the current NC program in EXEC_PROGRAM at the picked line (else the line counter).
    virtual void ext_open_nc_in_editor() = 0;
    // Closes the file in the connected editor.
    virtual void ext_close_editor() = 0;

    // ---- sounds ----
    // Plays a sound held in memory ("pi.wav", "touch.wav", ...), with `wait` to its end.
    // Returns 1 when it played, 0 when there is nothing to play it with.
    virtual int snd_play(std::string_view name, bool wait) = 0;
    virtual void snd_stop_all() = 0;

    // ---- the offset-exchange module ----
    virtual OffsetExchange* offset_exchange() = 0;  // null: none loaded
};

// The links of this build: the editor is started by argument list and, with an editor module,
// follows the run; the sounds play on the App's player (nothing when SOUND is off or the image
// is missing); the offset exchange is the plug-in host's module when one is loaded.
struct CoreLinks : AppLinks {
    explicit CoreLinks(App& a);
    bool editor_connected() override { return editor.connected != 0; }
    bool editor_offers_jump2() override { return editor.module.jump2 != nullptr; }
    bool editor_follows_lines() override { return editor.can_follow != 0; }
    void ext_jump_to_line(int32_t line, int64_t argument) override;
    void ext_follow_line(int32_t line) override;
    bool ext_shell_open(const std::string& program, const std::string& path) override;
    void ext_open_nc_in_editor() override;
    void ext_close_editor() override;
    int snd_play(std::string_view name, bool wait) override;
    void snd_stop_all() override;
    OffsetExchange* offset_exchange() override { return exchange ? exchange() : nullptr; }
    App& app;
    std::function<OffsetExchange*()> exchange;  // the plug-in host's module, null while none is loaded
    EditorLink editor;  // the editor's connection; the plug-in host fills its module entries
};
