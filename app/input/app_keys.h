// The keyboard of the main window: the key table tested in its order (the function keys open
// the definition files in their editors and start the runs, G and the escape key resume or end
// a paused run, letters post menu commands, and the view keys turn, zoom, fit and re-centre the
// view, keep or restore a backup of the work, save or copy a picture and start another
// instance), and the Ctrl key, whose holding makes a turning drag zoom.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

struct App;

void app_key_down(App& app, const Msg& msg);
void app_key_up(App& app, const Msg& msg);

// When a key of the keyboard table acts.
enum class KeyWhen : int32_t {
    Idle,           // with a work and a selected NC program, no run going on
    PausedRun,      // while a run is paused
    DuringRun,      // polled while a run goes on
    WithModule,     // with a simulation module in the key's slot
    AfterStop,      // once a run has stopped before its end
    AfterOverload,  // once a run has overloaded a tool
};

// One key the main window acts on, under the name the users' manual gives it.
struct KeyRow {
    const char* name;  // "F5", "Ctrl+P", "@"
    uint32_t code;     // its virtual-key code
    uint32_t ch;       // the character it types, 0 none
    uint32_t mods;     // the mods:: bits held with it
    KeyWhen when;
};

// The keyboard table: every key app_key_down and a run's polls act on, in the order they are
// tested (the accelerators of the menu are in resources/). A key that needs another key held is
// its own row.
std::span<const KeyRow> app_key_rows();

// A command-line text split into words at blanks and tabs; double quotes keep blanks inside a
// word and are dropped.
std::vector<std::string> app_split_words(std::string_view text);
