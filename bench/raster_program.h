// The ball-end raster finishing program of the raster benchmark: 200 passes along X over a
// 100 x 100 mm field, 0.5 mm apart, each of 200 G01 segments of 0.5 mm following a gently waved
// surface, zigzag. 40,000 cutting segments and 199 step-overs.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/numtext.h"

// Height of the finished surface at (x, y): waves of 3 mm about Z 20, rising towards +X.
inline double raster_surface(double x, double y)
{
    const double kPi = 3.14159265358979323846;
    return 20.0 + 1.5 * std::sin(2 * kPi * x / 45.0) * std::cos(2 * kPi * y / 60.0) + 0.01 * x;
}

// Writes the program to `path` for tool T1 (tip on the surface). Returns the number of moves.
inline int64_t write_raster_program(const std::string& path)
{
    std::string text = "%\nG90 G54 G17 G40 G49 G80\nT1 M06\nS10000 M03\nG00 X0. Y0.\nZ30.\n";
    text += num_format("G01 Z%.4f F500.\nF2000.\n", raster_surface(0, 0));
    int64_t moves = 1;
    const int passes = 200, segments = 200;
    const double stepOver = 0.5, segment = 0.5;
    for (int pass = 0; pass < passes; ++pass) {
        const bool forward = pass % 2 == 0;
        const double y = pass * stepOver;
        if (pass > 0) {
            const double x = forward ? 0.0 : segments * segment;
            text += num_format("Y%.3f Z%.4f\n", y, raster_surface(x, y));
            ++moves;
        }
        for (int k = 1; k <= segments; ++k) {
            const double x = (forward ? k : segments - k) * segment;
            text += num_format("X%.3f Z%.4f\n", x, raster_surface(x, y));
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
