// The ball-end finishing program of the run benchmarks: the crown of samples/ball_finish.nc as
// 0.1 mm G01 segments.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/numtext.h"

// The tip on a cylinder of R105 about X50 Z-75, zigzag along X in 0.1 segments, passes 2 apart
// in Y, written to `path`. Returns the number of moves.
inline int64_t write_crown_program(const std::string& path)
{
    std::string text = "%\nG90 G54 G17 G40 G49 G80\nT1 M06\nS8000 M03\nG00 X0. Y0.\nG43 Z50. H01\nZ32.\n";
    const auto z = [](double x) { return -75.0 + std::sqrt(105.0 * 105.0 - (x - 50.0) * (x - 50.0)); };
    text += num_format("G01 Z%.4f F300.\nF1500.\n", z(0));
    int64_t moves = 1;
    const int segments = 1000;
    for (int pass = 0; pass <= 40; ++pass) {
        const bool forward = pass % 2 == 0;
        if (pass > 0) {
            text += num_format("Y%.1f\n", pass * 2.0);
            ++moves;
        }
        for (int k = 1; k <= segments; ++k) {
            const double x = (forward ? k : segments - k) * 0.1;
            text += num_format("X%.4f Z%.4f\n", x, z(x));
            ++moves;
        }
    }
    text += "G00 Z50.\nM05\nM30\n%\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return moves;
}
