// Command identifiers of the main window that more than one subsystem sends or reads.
#pragma once
#include <cstdint>

// Commands that enter the normal run. A paused run is resumed by the command
// kCmdRunResumeBase + its RunKind; the same identifier, sent with lParam 1 or 0, is the data
// check and report command.
constexpr uint32_t kCmdRunResumeBase = 32773;
constexpr uint32_t kCmdReport = 32773;
constexpr uint32_t kCmdRealCut = 32774;
constexpr uint32_t kCmdSkipCut = 32775;
constexpr uint32_t kCmdCutResult = 32776;
constexpr uint32_t kCmdPathPoints = 32777;
constexpr uint32_t kCmdPathTip = 32778;
constexpr uint32_t kCmdOptimise = 32831;
// Commands that enter the high-speed run (skip cut and cut and show the result). A paused one is
// resumed by kCmdHighSpeedResumeBase + its RunKind, which is its own command again.
constexpr uint32_t kCmdFastSkipCut = 32881;
constexpr uint32_t kCmdFastCutResult = 32882;
// The stop-mode commands set RunMode to command - kCmdRunModeBase (0 to 4).
constexpr uint32_t kCmdRunModeBase = 32853;
// Opens the NC program in the external editor.
constexpr uint32_t kCmdOpenInEditor = 32813;
