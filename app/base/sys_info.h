// What the program knows of the system it runs on: the version code that the shell's tests of
// the system read, fixed here as named predicates; the description the version box shows (the
// distribution's name and the kernel release); the processor count; this program's other
// windows; and the memory status.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class Platform;

// The version code of this platform: that of the newest class of systems the program knows, so
// that every test of it takes the branch of a current system.
constexpr int32_t kSysVersionCode = 75;
// There is no build number to ask for.
constexpr int32_t kSysBuild = 0;

// The tests of the system's version, as they come out on this platform:
// long work's pump dispatches the posted message it takes (the newer systems' input method);
constexpr bool sys_pump_takes_posted() { return true; }
// dropped file names are not expanded to their long forms (there are no short forms);
constexpr bool sys_expands_dropped_names() { return false; }
// the file dialogs are those of the current systems (the user's pattern is the first filter);
constexpr bool sys_vista_class() { return true; }
// the toolkit places windows by their frames: no frame corrections are added;
constexpr bool sys_frame_corrections() { return false; }
// MOVE SWITCH defaults to "RBUTTONCLICK" (right clicks switch turning and panning).
constexpr bool sys_move_on_rbutton_down_default() { return false; }

// The description from the texts of an os-release file and the kernel release: PRETTY_NAME
// (unquoted; "Linux" when the file has none), a blank and the release. Either part may be
// missing.
std::string sys_os_text(std::string_view os_release, std::string_view kernel_release);

// Fills the version code, the build, the description (from /etc/os-release, else
// /usr/lib/os-release, and the kernel release) and the service-pack text (five blanks).
void sys_os_description(int32_t& code, int32_t& build, std::string& description, std::string& service_pack);

// The number of processors, at least 1.
int32_t sys_processor_count();

// The number of this program's top-level windows other than the main window, visible or not
// (other programs' windows cannot be listed on this platform).
int32_t sys_list_other_windows(Platform& platform);

// The memory figures, in kilobytes (64-bit: right above 4 GB too): physical memory, physical
// memory and swap together (the page file's figures), and the user address space of the process.
struct MemoryStatus {
    uint64_t total_physical = 0, available_physical = 0;
    uint64_t total_page_file = 0, available_page_file = 0;
    uint64_t total_virtual = 0, available_virtual = 0;
};

// The figures from the texts of /proc/meminfo and /proc/self/status and the size of the user
// address space in kilobytes: MemTotal, MemAvailable (MemFree without it), these two plus
// SwapTotal and SwapFree, the address space and the address space less VmSize (0 when it is
// larger). A missing line counts 0.
MemoryStatus sys_memory_from_text(std::string_view meminfo, std::string_view self_status, uint64_t address_space_kb);

// The figures of this machine and process.
MemoryStatus sys_memory_status();
