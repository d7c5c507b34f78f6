// Records of the cutting kernel: the grid and stamp parameters its workers read, the results
// of one stamp, the required values of the current tool use, and what one band of rows
// collects before the bands are merged.
#pragma once
#include <array>
#include <cstdint>
#include <new>
#include <vector>

// The kernel's copy of the grid description, set once per run by sim_set_grid_params and again
// whenever the grid is reallocated.
struct KernelGridParams {
    double cellArea = 0;        // area of one grid cell
    float* heights = nullptr;   // the current height layer
    uint8_t* paint = nullptr;   // the current paint layer
    int32_t* lines = nullptr;   // the NC line layer; null without one
    int16_t* screenXY = nullptr;  // screen x of every point, then screen y; null without one
    int32_t nx = 0, ny = 0;
    int32_t lastCol = 0, lastRow = 0;  // nx - 1, ny - 1
    uint32_t cellCount = 0;            // nx * ny
    double pitch = 0;                  // spacing of the points
    double originX = 0, originY = 0;   // machine position of point (0, 0)
};

// The parameters of one tool position, set by sim_stamp_tool and read by every band.
struct KernelMoveParams {
    const double* tip = nullptr;  // tool tip (x, y, z) in grid coordinates, on the stamp's stack
    double centreHeight = 0;      // tip z + centreRise
    float fluteTop = 0;           // tip z + fluteLength with HEIGHT CHECK on, else 0
    int32_t halfCode = 0;         // 0 full footprint; +1, -1 along X; +2, -2 along Y
    int32_t runKind = 0;
    int32_t leftOn = 0, rightOn = 0;  // the left half (centre column and below), the right half
    int32_t firstCol = 0, endCol = 0; // the cell window's columns, inclusive
    int32_t centreCol = 0, rightCol = 0;
    int32_t bandOn = 0;           // the clearance band is evaluated
};

// What one tool position produced.
struct StampResult {
    int32_t cut = 0;            // some point was lowered
    int32_t contact = 0;        // clearance band: 1 above the enlarged profile, 2 within 0.1 below it
    int32_t hitArbor = 0;       // a holder step cut the work
    int32_t hitTaper = 0;       // the neck or shank cut the work
    int32_t hitLength = 0;      // the cutting part cut above the effective flute length
    int32_t hitBottom = 0;      // a point inside the dead-centre radius was cut
    int32_t hitAttachment = 0;  // an attachment cut the work
    double volume = 0;          // removed volume (border points weighted)
    double moment = 0;          // removed volume times radius (V-VALUE TORQUE)
    int32_t cutClass = -1;      // -1 nothing cut; 0 general, 1 vertical, 2 up-cut, 3 down-cut
    int32_t lastSide = 0;       // side of the last point cut: 0 parallel, 1 vertical, 2 up, 3 down
};

// Smallest and largest radius at which the tool met the work in the current stamp.
struct EngagementStats {
    int32_t tool = 0;
    double minRadius = 100000.0, minRise = 0;
    double maxRadius = 0, maxRise = 0;
    std::array<double, 3> position{};  // the control point at the last update
};

// What the tool would need, accumulated over one tool use.
struct RequiredValues {
    double length = 0;        // stick-out from the holder
    double neckLength = 0;    // neck length (Lu)
    double taperLength = 0;   // neck-taper height (Lt); negative: cannot be met (NG)
    double taperSlope = 0;    // slope taperLength is derived from
    double height = 0;        // effective flute length
    double tipWidth = 0;      // chip width of a vertical mill
    double centerHeight = 0;  // centre height of a radius mill
    int32_t pending = 0;      // a line is due for the current tool
};

// The run loop's weighting of removed volume for short single-step moves.
struct PeakFilter {
    int32_t active = 0;
    double edgeBand = 0;  // radial band inside the cutter edge where the filter acts
    double minDrop = 0;   // it acts only where a point drops by more than this
    double factor = 1;    // weight of such a point's removed volume
};

// The dirty rectangle of the partial redraw, in screen pixels.
struct DirtyRect {
    int32_t xmax = -999999, ymax = -999999, xmin = 999999, ymin = 999999;
    void reset() { *this = DirtyRect{}; }
    // Selects rather than branches: along a row the points' order decides nothing.
    void grow(int32_t x, int32_t y)
    {
        xmax = x > xmax ? x : xmax;
        xmin = x < xmin ? x : xmin;
        ymax = y > ymax ? y : ymax;
        ymin = y < ymin ? y : ymin;
    }
    bool operator==(const DirtyRect&) const = default;
};

// Grid cells whose screen points a run moved, columns and rows inclusive; empty while a minimum
// exceeds its maximum.
struct CellBox {
    int32_t colMin = 2147483647, colMax = -2147483647, rowMin = 2147483647, rowMax = -2147483647;
    bool empty() const { return colMin > colMax || rowMin > rowMax; }
    void reset() { *this = CellBox{}; }
    void grow(int32_t c0, int32_t c1, int32_t r0, int32_t r1)
    {
        if (c0 < colMin) colMin = c0;
        if (c1 > colMax) colMax = c1;
        if (r0 < rowMin) rowMin = r0;
        if (r1 > rowMax) rowMax = r1;
    }
};

// What the cutting code keeps of the display's screen grid: the mesh step (rows and columns
// that are multiples of it, and the last ones, are drawn), the dirty rectangle, and the cells
// whose points the stamps projected since the view last redrew them (the view resets it).
struct KernelScreen {
    int32_t meshStep = 1;
    DirtyRect dirty;
    CellBox changed;
};

// Extremes of the engagement calls of one band. seq orders the calls inside the band, so that
// two accumulators of one band merge as if their calls had been made in walk order.
struct EngagementAcc {
    double minR = 0, minRise = 0, maxR = 0, maxRise = 0;
    int64_t minSeq = 0, maxSeq = 0;
    int32_t any = 0;
    void reset();
    void add(double r, double rise, int64_t seq);
};

// A mark (bit 0 of a point and its neighbours) that falls on a row outside the band; it is
// applied after every band is done.
struct PendingMark {
    int32_t ix = 0, iy = 0;
};

// Allocates whole cache lines: what one thread writes into a vector of its band never shares
// a line with another band's storage that another thread writes at the same time.
template <class T>
struct LineAllocator {
    using value_type = T;
    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > (SIZE_MAX - 63) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = (n * sizeof(T) + 63) & ~size_t(63);  // whole lines
        return static_cast<T*>(::operator new(bytes, std::align_val_t(64)));
    }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p, std::align_val_t(64)); }
    template <class U>
    bool operator==(const LineAllocator<U>&) const noexcept { return true; }
};
template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

// What one band of rows collects. The bands are merged in row order after the join, which
// gives the same bits as one band over every row.
struct alignas(128) BandResult {
    int32_t cut = 0;
    int32_t hitArbor = 0, hitTaper = 0, hitLength = 0, hitBottom = 0, hitAttachment = 0;
    int32_t contact = 0;             // the last contact state this band set; 0 none
    int32_t localClass = -1;         // cutClass as if the stamp had started with this band
    int32_t sawSide0 = 0, sawSide2 = 0, sawSide3 = 0;
    int32_t lastSide = -1;           // -1: no point cut
    EngagementAcc beforeContact;     // band-point calls before this band's first contact
    EngagementAcc engagement;        // every other call
    int64_t seq = 0;
    double tipWidth = 0, height = 0; // largest required values seen; -infinity none
    double centerHeight = 0;         // the radius mill's; -infinity none
    int64_t passedOver = 0;          // points of its walked half-rows the last stamp left covered
    int32_t paintMixed = 0;          // WorkGrid.paintState becomes 2
    int32_t watchHit = 0;
    DirtyRect dirty;
    LineVector<double> rowVolume, rowMoment;  // one sum per row of the band
    LineVector<PendingMark> marks;
    LineVector<uint8_t> firstRowCut;          // per window column: the band's first row was cut there
    LineVector<double> qScratch;              // the walk's squared distances of one half-row
    LineVector<float> zScratch;               // and the profile heights there
};
