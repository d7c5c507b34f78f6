// Controller definition (.CTL): the dialect of the NC programs and how the controller behaves,
// read by ctl_read_controller_file. The same file stores the offset memories (core/offsets.h)
// and the text lists of core/controller_text.h.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deffile.h"

struct OffsetMemories;
struct WorkOffsetTable;

// Limits of the text lists; a line that would pass them is ignored.
constexpr int32_t kCtlMaxName = 512;         // bytes of the controller's display name
constexpr int32_t kCtlMaxReplace = 30;       // substitution pairs
constexpr int32_t kCtlMaxStopPatterns = 22;
constexpr int32_t kCtlMaxStopPatternLength = 9;
constexpr int32_t kCtlMaxWaitCodes = 10;
constexpr int32_t kCtlMaxWaitFileName = 14;  // bytes of a wait file's name
constexpr const char* kCtlDefaultWaitFile = "waitfile";

// The dialect the NC programs are written in, as PRODUCT names it: the common one, OSP or HEIDENHAIN.
enum Dialect : int32_t { kDialectCommon = 0, kDialectOsp = 1, kDialectHeidenhain = 11 };

struct ControllerDef {
    // Display name and its colours: red, green, blue of the text, then of the background; each
    // value is used as its low byte. The name is kept over a read that does not give one.
    std::string name;
    int32_t nameLength = 0;
    std::array<int32_t, 6> nameColour{255, 0, 0, 255, 255, 0};

    // Units: NC units per millimetre of length words and the half of one unit, the units of
    // G68 angles and of G51 factors, and the decimal-point rule (0 NO, 1 YES, 2 other, 3 NORMAL).
    int32_t unitsPerMm = 1000;
    double halfIncrement = 0.0005;
    int32_t angleUnits = 1000;
    int32_t scaleUnits = 1000;
    int32_t decimalPoint = 0;

    // The dialect and the product flags beside it.
    Dialect dialect = kDialectCommon;
    int32_t productDefault = 1, productOsp = 0, productMazak = 0, productSiemens = 0, productHeidenhain = 0;

    int32_t preRead = 0;        // lines read ahead; 0 off
    int32_t onlyG40 = 1;        // 1 OFFSET, 2 RESET
    int32_t initialPlane = 17;  // 17, 18, 19
    int32_t returnLevel = 1;    // 1 initial level (G98), 0 R level (G99)
    int32_t checkF0 = 0;
    float rTolerance = 1000000.0f;  // kept over a read that does not give it
    int32_t codeCheck = 0;
    int32_t radiusOffsetCheck = 0, radiusOffsetStop = 0, radiusOffsetList = 0, radiusOffsetPaint = 0;
    int32_t checkReverseArc = 0;
    float smoothAngle = 2.0f;   // kept
    int32_t feedMode = 0;       // 0 DIRECT, 1 INDIRECT, 2 AUTO1, 3 AUTO2
    int32_t toolOffsetLayout = 3;  // 1 A (geometry only), 2 B, 3 C (geometry and wear)
    int32_t g92Mode = 0;        // 0 NORMAL, 1 MOVE
    int32_t g49Mode = 0;        // 0 NORMAL, 1 KEEP
    int32_t g00Mode = 0;        // 0 LINE, 1 ASYNC1, 2 ASYNC2, 9 UNKNOWN
    int32_t g00PathLine = 0;
    int32_t concaveArcFeed = 1;
    int32_t RunMode = 0;        // the run mode a run starts with: 0 none, 1 M00, 2 M01, 3 single, 4 stop lines

    // Canned cycles.
    float g83Peck = 1.0f;       // kept
    float g73Peck = 1.0f;       // kept
    std::array<double, 20> cycleClearance{};  // G70 to G89, indexed by cycle number - 70
    int32_t ignoreCycleK0 = 0, ignoreCycleL0 = 0;

    std::array<int32_t, 3> scaleAxisOn{1, 1, 1};
    double rotationAngle = 0.0;

    // Axes. axisWord[m] is the NC letter that drives machine axis m, arcWord[m] its centre
    // letter, axisName[m] the letter shown; axisReversed[l] is 1 when NC letter X, Y, Z (l = 0,
    // 1, 2) runs reversed.
    std::array<char, 3> axisWord{'X', 'Y', 'Z'};
    std::array<char, 3> arcWord{'I', 'J', 'K'};
    std::array<char, 3> axisName{'X', 'Y', 'Z'};
    std::array<int32_t, 3> axisReversed{0, 0, 0};
    // Derived at the end of a read and kept when the file is missing: the signed plane code of
    // the machine planes XY, ZX, YZ and the axis indices of the plane shown as the display's XY.
    std::array<int32_t, 3> planeMap{17, 18, 19};
    int32_t machineAxis1 = 0, machineAxis2 = 1, toolAxis = 2;
    std::array<std::string, 3> axisLabels{"\tX", "\tY", "\tZ"};  // a tab and the axisName letter

    int32_t dCodeAuto = 0, hCodeAuto = 0;
    int32_t runFromMemory = 0;

    // Text lists (core/controller_text.h).
    int32_t replaceCount = 0;
    std::vector<std::string> replaceFrom, replaceTo;  // replaceCount pairs; a find-text is never empty
    std::optional<std::string> checkChars;            // characters a program may contain; none: no check
    int32_t checkCharsLength = 0;
    std::array<uint8_t, 10> blockSkipLevel{};         // levels 1 to 9; entry 0 is the plain "/" switch
    uint8_t blockSkip = 0;                            // some level is active
    std::array<std::string, 22> stopPatterns;
    std::array<int32_t, 22> stopPatternLength{};
    int32_t stopPatternCount = 0;
    std::array<int32_t, 10> waitCodes{};
    std::array<std::string, 10> waitFiles;
    int32_t waitCount = 0;
    // Wait-file names of the last read that were not plain names (ctl_wait_file_deletable_name):
    // each with its M code, which was dropped with it; the reader's caller tells them.
    struct RefusedWaitFile {
        int32_t code = 0;
        std::string name;
    };
    std::vector<RefusedWaitFile> refusedWaitFiles;
    char startChar = ' ';                             // start and end mark of a program; blank none
};

// What the controller reader sets in the NC interpreter's state. The interpreter implements it
// and hands it to the reader; without one those values are left alone.
struct CtlInterpreterHost {
    virtual ~CtlInterpreterHost() = default;
    // Before a read: workIndex := 1 (G54), scaleAxisFactor := 1 and scaleCentre := 0 on every axis.
    virtual void ctl_reset_interpreter_values() = 0;
    // Frees the memory-resident NC program and its section index, clears the subprogram stack.
    virtual void ctl_free_program_buffers() = 0;
    virtual void ctl_set_work_index(int32_t workIndex) = 0;     // PRODUCT OSP
    virtual void ctl_set_initial_plane(int32_t plane) = 0;      // NcMove.plane
    virtual void ctl_set_scale_axis_factor(int32_t axis, double factor) = 0;
    virtual void ctl_alloc_program_index() = 0;                 // RUN TYPE MEMORY
    // After a read: the plane axes from the new plane map, and the origin from the work offsets.
    virtual void ctl_finish_read(const ControllerDef& ctl, const WorkOffsetTable& work) = 0;
};

// Reads the controller definition at `controller_path` into `ctl` and `mem`. Every field with a
// default is reset first, so a missing file leaves the defaults and empty offset memories, while
// the derived plane map and axis indices keep their values. The outcome goes to the controller
// entry of `files` (1 read, -1 not opened) with the file's last-write time. Wait files that the
// definition names are deleted at the end when they are empty regular files in `wait_dir` (the
// current folder when empty).
void ctl_read_controller_file(const std::string& controller_path, ControllerDef& ctl, OffsetMemories& mem,
                              DefFileState& files, CtlInterpreterHost* nc, std::string_view wait_dir = {});

// Derives planeMap and the three axis indices from axisWord, axisName and axisReversed.
void ctl_axis_orientation(ControllerDef& ctl);

// Frees every text of the substitution table and sets its count to 0.
void ctl_free_macro_vars(ControllerDef& ctl);

// The definition, the offset memories that are set and the text lists, one line per keyword,
// for checking a controller file by eye.
std::string ctl_dump_controller(const ControllerDef& ctl, const OffsetMemories& mem, const DefFileState& files);
