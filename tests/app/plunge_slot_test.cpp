// A tool plunged inside the work and then led along X leaves exactly its swept envelope: the
// program's own run of a plunge and a slot, against the envelope on the same grid and, for the
// radius mill, against the analytic volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "app/shell/app.h"
#include "app/run/run_commands.h"
#include "platform/numtext.h"
#include "sim/kernel.h"
#include "tests/app/app_program.h"

namespace {

constexpr double kTop = 10.0, kTip = 8.0;  // the block's top, the tip after the plunge

// Where the tool plunges and where the slot ends.
struct Slot {
    const char* name;
    double x0, y0, x1, y1;
};

const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[DMFdata]\nINITIAL SIZE=(0,0,0,100,50,10)\nSAVE_LEVEL=2\n"
    "[Define]\nPITCH(WORK)=0.1\nPITCH(MOVE)=AUTO1\nthreadnc=4\nARBOR CHECK=NO\nHEIGHT CHECK=NO\nCHIP-W CHECK=NO\n"
    "NEW CONTROL POINTD=BOX-TOP\nCONTROL POINT=(0,0,50)\n"
    "[Save]\nDISPLAY=1\nX=11\nY=22\nWIDE=640\nHEIGHT=480\nSHOW=1\n";

// Plunged 2 mm below the top, then slotted along an axis at F500.
std::string program(const Slot& s)
{
    return num_format("%%\nT1 M06\nS3000 M03\nG00 X%.2f Y%.2f Z20.\nG01 Z8. F200.\nX%.2f Y%.2f F500.\nG00 Z30.\nM30\n%%\n",
                      s.x0, s.y0, s.x1, s.y1);
}

struct Cut {
    std::vector<float> heights;
    CurrentTool tool;
    int32_t nx = 0, ny = 0;
    double pitch = 0, cellArea = 0;
};

Cut cut(const std::string& tool, const Slot& slot)
{
    Program p({"-D(100,50,10,0,0,0)", "$D/job.nc"}, kIni);
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\n" + tool + "\n");
    write_file(p.dir.file("job.nc"), program(slot));
    Cut c;
    p.core.after_steps = [&](App& a) {
        a.platform.send_command(kCmdCutResult);
        const WorkGrid& g = a.work;
        c.heights.assign(g.heights, g.heights + g.cellCount);
        c.tool = a.current_tool;
        c.nx = g.nx;
        c.ny = g.ny;
        c.pitch = g.pitch;
        c.cellArea = g.cellArea;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    return c;
}

// The lowest the tool reaches at a point whose distance from the slot's axis segment lies in
// [near, far]. A profile rises with the radius beyond its ring (0 for one that rises from the
// axis); inside it the lowest height is looked for.
double envelope(const CurrentTool& t, double ring, double near, double far)
{
    const double C = kTip + t.centreRise;
    auto at = [&](double r) {
        const double q = r * r;
        if (q > t.cutterR2) return kTop;
        return double(t.kind == kToolRadius ? sim_radius_mill_height(t, kTip, C, q) : sim_cutter_height(t, kTip, C, q));
    };
    // Inside the ring the profile does not rise: the lowest point is at the ring or just past it.
    double z = std::min(at(near), at(far));
    if (near < ring && ring <= far) z = std::min({z, at(ring), at(std::nextafter(ring, far))});
    return std::min(kTop, z);
}

// The removed volume of the radius mill D20, corner R3, flat 1 above the tip, over its swept
// solid: the cross-section across the slot times its length, and the two ends, which together
// make one turn of the cross-section about the axis (the ring passes over everything inside it).
double radius_mill_volume(double length)
{
    const double flat = 10.0 - 3.0 - std::sqrt(9.0 - 4.0);
    auto depth = [&](double r) {
        if (r <= 7.0) return kTop - kTip;  // the ring passes over it
        const double v = 9.0 - (r - 7.0) * (r - 7.0);
        const double z = r <= flat ? kTip + 1.0 : kTip + 3.0 - std::sqrt(std::max(v, 0.0));
        return std::max(kTop - z, 0.0);
    };
    const int n = 200000;
    double section = 0, turn = 0;
    for (int i = 0; i < n; ++i) {
        const double r = (i + 0.5) * 10.0 / n;
        section += 2.0 * depth(r) * 10.0 / n;
        turn += 2.0 * std::numbers::pi * depth(r) * r * 10.0 / n;
    }
    return section * length + turn;
}

TEST(PlungeSlot, EveryToolLeavesItsSweptEnvelope)
{
    struct Case {
        const char* name;
        const char* table;
        bool volume;      // compare with the analytic volume too
        Slot slot;
        double ring = 0;  // the profile rises beyond this radius; the steps leave scallops inside it
        double scallop = 0.01;  // how far the scallops may stand above the envelope
    };
    // The case of the report, then the other directions of an axis.
    const Slot plusX{"+X", 20.05, 25.05, 70.05, 25.05}, minusX{"-X", 70.05, 24.95, 30.05, 24.95};
    const Slot plusY{"+Y", 40.05, 12.05, 40.05, 37.05}, minusY{"-Y", 60.05, 38.05, 60.05, 15.05};
    const Case cases[] = {
        {"radius mill D20 R3 c1", "RADIUS 20, 3, 1 \"R\"\nLENGTH 40", true, plusX, 7},
        {"radius mill D20 R3 c1", "RADIUS 20, 3, 1 \"R\"\nLENGTH 40", true, minusX, 7},
        {"radius mill D20 R3 c1", "RADIUS 20, 3, 1 \"R\"\nLENGTH 40", true, plusY, 7},
        {"radius mill D20 R3 c1", "RADIUS 20, 3, 1 \"R\"\nLENGTH 40", true, minusY, 7},
        {"radius mill D16 R4 c2", "RADIUS 16, 4, 2 \"R2\"\nLENGTH 40", false, plusX, 4},
        {"ball D10", "BALL 10, 30 \"B\"\nLENGTH 40", false, plusX},
        {"ball D10", "BALL 10, 30 \"B\"\nLENGTH 40", false, minusY},
        {"flat D10", "FLAT 10, 25 \"F\"\nLENGTH 40", false, plusX},
        {"flat D10", "FLAT 10, 25 \"F\"\nLENGTH 40", false, minusY},
        {"bull D12 R2", "BULL 12, 2, 30 \"BN\"\nLENGTH 40", false, plusX},
        {"bull D12 R2", "BULL 12, 2, 30 \"BN\"\nLENGTH 40", false, minusY},
        {"concave D12 R-2", "BULL 12, -2, 30 \"CV\"\nLENGTH 40", false, plusX},
        {"concave D12 R-2", "BULL 12, -2, 30 \"CV\"\nLENGTH 40", false, minusY},
        {"drill D8 31 deg", "DRILL 8, 31, 30 \"DR\"\nLENGTH 40", false, plusX},
        {"drill D8 31 deg", "DRILL 8, 31, 30 \"DR\"\nLENGTH 40", false, minusY},
        {"taper ball R3 5 deg", "TAPERBALL 3, 5; 10, 30 \"TB\"\nLENGTH 40", false, plusX},
        {"taper ball R3 5 deg", "TAPERBALL 3, 5; 10, 30 \"TB\"\nLENGTH 40", false, minusY},
        {"vertical D10", "VERTICAL 10, 3, 20 \"V\"\nLENGTH 40", false, plusX},
        {"vertical D10", "VERTICAL 10, 3, 20 \"V\"\nLENGTH 40", false, minusY},
        {"oval D10", "OVAL 10, 2, 4, 20 \"O\"\nLENGTH 40", false, plusX},
        {"oval D10", "OVAL 10, 2, 4, 20 \"O\"\nLENGTH 40", false, minusY},
        {"cone 45 deg tip D1", "CUTTER 8, 0, 0, 0, 45; 1, 0, 20 \"C\"\nLENGTH 40", false, plusX},
        // A concave corner that starts 1 below the bottom: its ring is lowest, and the steps'
        // scallops there are steep; none stands at the bottom's height, 1 above the ring.
        {"concave R-2 c1 below the bottom", "CUTTER 12, -2, 0, 1, 0, 0, 30 \"CC\"\nLENGTH 40", false, plusX, 4, 0.9},
        {"concave R-2 c1 below the bottom", "CUTTER 12, -2, 0, 1, 0, 0, 30 \"CC\"\nLENGTH 40", false, minusY, 4, 0.9},
    };
    for (const Case& row : cases) {
        const Slot& s = row.slot;
        const std::string name = std::string(row.name) + " " + s.name;
        const Cut got = cut(row.table, s);
        ASSERT_EQ(got.heights.size(), size_t(got.nx) * size_t(got.ny)) << name;
        const CurrentTool& t = got.tool;
        double volume = 0;
        int32_t wrong = 0, scallop = 0;
        double worst = 0;
        for (int32_t iy = 0; iy < got.ny; ++iy)
            for (int32_t ix = 0; ix < got.nx; ++ix) {
                const double x = ix * got.pitch, y = iy * got.pitch;
                // The nearest and the farthest point of the slot's axis.
                const double ax = std::clamp(x, std::min(s.x0, s.x1), std::max(s.x0, s.x1));
                const double ay = std::clamp(y, std::min(s.y0, s.y1), std::max(s.y0, s.y1));
                const double near = std::hypot(x - ax, y - ay);
                const double far = std::max(std::hypot(x - s.x0, y - s.y0), std::hypot(x - s.x1, y - s.y1));
                const double want = envelope(t, row.ring, near, far);
                const float h = got.heights[size_t(iy) * size_t(got.nx) + size_t(ix)];
                double w = got.cellArea;
                if (iy == 0 || iy == got.ny - 1) w /= 2;
                if (ix == 0 || ix == got.nx - 1) w /= 2;
                volume += (kTop - double(h)) * w;
                // Inside the ring the steps leave scallops between them.
                const bool inScallop = near < row.ring + 1e-6;
                const double off = std::fabs(double(h) - want);
                if (inScallop) {
                    ++scallop;
                    worst = std::max(worst, off);
                } else if (off > 2e-5) {
                    if (wrong < 5)
                        ADD_FAILURE() << name << ": point (" << x << ", " << y << ") at " << h << ", envelope "
                                      << want;
                    ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0) << name << ": points off the envelope";
        EXPECT_LT(worst, row.scallop) << name << ": the scallops inside the ring";
        if (row.volume) {
            const double analytic = radius_mill_volume(std::hypot(s.x1 - s.x0, s.y1 - s.y0));
            EXPECT_NEAR(volume, analytic, analytic * 0.005) << name;
            EXPECT_GT(scallop, 10000) << name;
        }
        EXPECT_LT(*std::min_element(got.heights.begin(), got.heights.end()), kTop - 1.0) << name << ": it cut";
    }
}

}  // namespace
