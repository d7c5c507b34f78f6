// The command identifiers of the main window, named from the command table (core/commands.def).
#pragma once
#include <cstdint>

enum class CommandId : uint32_t {
#define VELMOR_COMMAND(name, id, ...) name = id,
#include "core/commands.def"
};

// The number a command travels by in a message, a menu item and the batch.
constexpr uint32_t cmd_id(CommandId c) { return static_cast<uint32_t>(c); }

// Commands that enter the normal run. A paused run is resumed by the command
// kCmdRunResumeBase + its RunKind; the same identifier, sent with lParam 1 or 0, is the data
// check and report command.
constexpr uint32_t kCmdRunResumeBase = cmd_id(CommandId::VerificationReport);
constexpr uint32_t kCmdReport = cmd_id(CommandId::VerificationReport);
constexpr uint32_t kCmdRealCut = cmd_id(CommandId::RealCut);
constexpr uint32_t kCmdSkipCut = cmd_id(CommandId::SkipCut);
constexpr uint32_t kCmdCutResult = cmd_id(CommandId::CutAndShowResult);
constexpr uint32_t kCmdPathPoints = cmd_id(CommandId::ToolTipPath);
constexpr uint32_t kCmdPathTip = cmd_id(CommandId::ProgrammedPointPath);
constexpr uint32_t kCmdOptimise = cmd_id(CommandId::CutAndWriteOptimisedNc);
// Commands that enter the high-speed run (skip cut and cut and show the result). A paused one is
// resumed by kCmdHighSpeedResumeBase + its RunKind, which is its own command again.
constexpr uint32_t kCmdFastSkipCut = cmd_id(CommandId::HighSpeedSkipCut);
constexpr uint32_t kCmdFastCutResult = cmd_id(CommandId::HighSpeedCutAndShowResult);
// The stop-mode commands set RunMode to command - kCmdRunModeBase (0 to 4).
constexpr uint32_t kCmdRunModeBase = cmd_id(CommandId::NonStop);
// Opens the NC program in the external editor.
constexpr uint32_t kCmdOpenInEditor = cmd_id(CommandId::EditInEditor);
