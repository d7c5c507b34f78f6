// The program's built-in resources as data: main menu 109, the right-button palette,
// accelerator table 109, the window class name, the default labels of the command-menu window
// and the tool window, and the dialog templates. Every text has its Japanese form and its English
// twin.
#pragma once
#include <cstdint>
#include <span>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

// String 109: the window class name.
inline constexpr const char* kResClassName = "VELMOR";

// Main menu 109. Positions that the shell addresses by number: the drop-downs are NC data 0,
// work 1, run 2, definition files 3, display 4, options 5, output 6, help 7; the data-retention
// sub-menu is entry 5 of the options; the tool-radius offsets entry ToolRadiusOffsets is entry 19 of the run
// drop-down; the work drop-down's thinning entry ThinOut is entry 13.
std::span<const MenuTemplateItem> res_main_menu();

// The right-button palette: picture items (bitmap numbers), a separator after each but the
// last, the second column starting at 261.
std::span<const MenuTemplateItem> res_palette_menu();

// Accelerator table 109: Alt with '?' and Alt with '/' give command 104.
std::span<const Accelerator> res_accelerators();

struct ResText {
    const char* japanese;
    const char* english;
};

// The command-menu window's title and its 20 button labels, in button order.
inline constexpr const char* kResCommandMenuTitle = "メニュー";
std::span<const char* const> res_command_menu_labels();

// The 19 tool-information labels of the tool window: the Japanese text and the English one
// (the same text where English mode keeps it).
std::span<const ResText> res_tool_info_labels();

// The dialog template with that resource number, or null.
const DialogTemplate* res_dialog(int32_t id);
// Every dialog template.
std::span<const DialogTemplate> res_dialogs();
// The templates of the work editing commands (223, 224, 201, 216) and the model loads (235,
// 159), also in res_dialogs().
std::span<const DialogTemplate> res_work_dialogs();
