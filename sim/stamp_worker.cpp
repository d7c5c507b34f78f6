// The row worker of a stamp: distance of each grid point from the tool axis, the tool's radial
// profile there, the cut, and what the cut means (paint byte, line number, volume, engagement,
// the ARBOR, HEIGHT and CHIP-W checks, the required values, the watched point, the screen).
#include <cmath>
#include <limits>

#include "sim/kernel.h"

float sim_cutter_height(const CurrentTool& t, double tipZ, double C, double q)
{
    double z;
    if (q <= t.zone0R2) {
        if (t.bottomSlope == 0) z = tipZ;
        else if (t.kind == kToolOval) z = q >= t.ovalA2 ? tipZ + t.ovalB : tipZ + t.ovalB * (1.0 - std::sqrt(1.0 - q / t.ovalA2));
        else if (t.tipFlatR == 0) z = tipZ + t.bottomSlope * std::sqrt(q);
        else if (q > t.tipFlatR2) z = tipZ + t.bottomSlope * (std::sqrt(q) - t.tipFlatR);
        else z = tipZ;
    } else if (q <= t.zone1R2) {
        if (t.arcCentreR == 0) {
            z = q >= t.cornerR2 ? C : C - std::sqrt(t.cornerR2 - q);
        } else if (t.cornerRadius > 0) {
            const double u = std::sqrt(q) - t.arcCentreR;
            z = u >= t.cornerR ? C : C - std::sqrt(t.cornerR2 - u * u);
        } else {
            const double u = t.arcCentreR + t.cornerR - std::sqrt(q);
            z = u >= t.cornerR ? C - t.cornerR : C - t.cornerR + std::sqrt(t.cornerR2 - u * u);
        }
    } else {
        z = tipZ + t.sideOffset + std::sqrt(q) * t.sideSlope;
    }
    return float(z);
}

float sim_radius_mill_height(const CurrentTool& t, double tipZ, double C, double q)
{
    if (q <= t.radiusMillR2) return float(tipZ + double(t.cornerHeight));
    const double u = t.arcCentreR - std::sqrt(q);
    const double v = t.cornerR2 - u * u;
    return float(C - std::sqrt(v > 0 ? v : 0.0));
}

float sim_radius_mill_band_height(const CurrentTool& t, double tipZ, double C, double r)
{
    const double clearance = t.clearance;
    double v;
    if (r < t.arcCentreR) {
        if (r + clearance <= double(t.flatRadius)) return float(tipZ + double(t.cornerHeight));
        v = t.arcCentreR - clearance - r;
    } else {
        v = r - (clearance + t.arcCentreR);
    }
    if (v < 0) v = 0;
    // A ring narrower than the flat leaves, or a clearance that reaches past the arc, would put
    // v beyond the corner radius; the arc then ends at its centre height, never at a NaN that
    // fails every compare.
    const double w = t.cornerR2 - v * v;
    return float(C - std::sqrt(w > 0 ? w : 0.0));
}

int32_t sim_profile_height(const CurrentTool& t, const StampJob& job, double q, double ex, double ey, float& z)
{
    const double tipZ = job.tip[2];
    if (q <= t.cutterR2) {
        z = sim_cutter_height(t, tipZ, tipZ + t.centreRise, q);
        return q <= t.zone0R2 ? 1 : (q <= t.zone1R2 ? 2 : 3);
    }
    if (q <= t.shankR2) {
        const double r = std::sqrt(q);
        if (!job.twoSectionNeck) z = float(tipZ + job.L2 + t.neckSlope2 * (r - t.cutterR));
        else if (q <= t.neck2R2) z = float(tipZ + job.L2 + t.neckSlope1 * (r - t.cutterR));
        else z = float(tipZ + job.L2 + job.L3 + t.neckSlope2 * (r - t.neck2R));
        return 4;
    }
    if (t.holderOn && q <= t.reachR2) {
        const auto& H = t.holderStepHeight;
        const auto& R = t.holderStepR;
        const auto& R2 = t.holderStepR2;
        const int32_t rows = t.holder.rows;
        if (t.holder.form == kArborTriples) {
            if (q <= R2[1]) {
                z = float(tipZ + H[0]);
                return 5;
            }
            for (int32_t k = 2; k <= rows + 1; ++k) {
                if (q > R2[size_t(k)]) continue;
                if (t.holder.column3[size_t(k - 2)] == 0) {
                    z = float(tipZ + H[size_t(k - 1)]);
                } else {
                    const double r = std::sqrt(q);
                    z = float(tipZ + H[size_t(k - 2)] +
                              (H[size_t(k - 1)] - H[size_t(k - 2)]) * (r - R[size_t(k - 1)]) /
                                  (R[size_t(k)] - R[size_t(k - 1)]));
                }
                return 5;
            }
            return 0;
        }
        if (t.holder.form == kArborPairs2) {
            if (q <= R2[0]) {
                z = float(tipZ + H[0]);
                return 5;
            }
            for (int32_t k = 1; k <= rows; ++k) {
                if (q > R2[size_t(k)]) continue;
                const double r = std::sqrt(q);
                z = float(tipZ + H[size_t(k - 1)] +
                          (H[size_t(k)] - H[size_t(k - 1)]) * (r - R[size_t(k - 1)]) / (R[size_t(k)] - R[size_t(k - 1)]));
                return 5;
            }
            return 0;
        }
        for (int32_t k = 1; k <= rows; ++k) {
            if (q > R2[size_t(k)]) continue;
            z = float(tipZ + H[size_t(k - 1)]);
            return 5;
        }
        return 0;
    }
    if (t.attachOn) {
        // The attachment is square.
        const double ax = std::fabs(ex), ay = std::fabs(ey);
        if (ax > t.attachOuterR || ay > t.attachOuterR) return 0;
        for (int32_t k = 1; k <= t.attachCount; ++k) {
            if (ax <= t.attachR[size_t(k)] && ay <= t.attachR[size_t(k)]) {
                z = float(tipZ + t.attachHeight[size_t(k - 1)]);
                return 5;
            }
        }
    }
    return 0;
}

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

void reset_band(BandResult& b, int32_t rows, int32_t cols)
{
    b.cut = b.hitArbor = b.hitTaper = b.hitLength = b.hitBottom = b.hitAttachment = 0;
    b.contact = 0;
    b.localClass = -1;
    b.sawSide0 = b.sawSide2 = b.sawSide3 = 0;
    b.lastSide = -1;
    b.beforeContact.reset();
    b.engagement.reset();
    b.seq = 0;
    b.tipWidth = b.height = b.centerHeight = kNone;
    b.paintMixed = b.watchHit = 0;
    b.dirty.reset();
    b.rowVolume.assign(size_t(rows), 0.0);
    b.rowMoment.assign(size_t(rows), 0.0);
    b.marks.clear();
    b.firstRowCut.assign(size_t(cols), 0);
}

// The band's walk: everything one band needs, in locals.
struct RowWalk {
    const StampJob& job;
    const KernelState& ks;
    const KernelInputs& in;
    const CurrentTool& t;
    const KernelGridParams& g;
    BandResult& b;
    int32_t bandFirst, bandLast;

    // Bit 0 of a point and its neighbours; a neighbour on another band's row is left for the merge.
    void mark(int32_t ix, int32_t iy)
    {
        for (int32_t y = iy - 1; y <= iy + 1; ++y) {
            if (y < 0 || y > g.lastRow) continue;
            const bool own = y >= bandFirst && y <= bandLast;
            for (int32_t x = ix - 1; x <= ix + 1; ++x) {
                if (x < 0 || x > g.lastCol) continue;
                if (own) g.paint[size_t(y) * size_t(g.nx) + size_t(x)] |= PaintBits::mark;
                else b.marks.push_back(PendingMark{x, y});
            }
        }
    }

    void engage(double r, double z)
    {
        b.engagement.add(r, z - job.tip[2], b.seq++);
    }

    // ARBOR CHECK mode 1: how far the tool must stick out, and the neck it needs, so that the
    // neck and holder would not touch this point. Returns the new reject height.
    float estimate(int32_t zone, double q, double r, float h, float z)
    {
        RequiredValues& rv = *job.required;
        const double tipZ = job.tip[2];
        const double u = r - t.cutterR;
        if (zone == 5) {
            if (t.holderOn) {
                const double zr = (rv.length - t.stickOut) + double(z);
                if (zr < double(h)) rv.length += double(h) - zr;
            }
            return z;
        }
        float prevZ = z;
        if (!job.twoSectionNeck) {
            prevZ = float((rv.neckLength - job.L2) + double(z));
            double zn = tipZ + rv.neckLength;
            if (q > t.marginR2) zn += (u - t.margin) * t.neckSlope2;
            if (double(h) > zn) rv.neckLength += double(h) - zn;
            if (rv.taperLength >= 0) {
                const double zt = double(float(tipZ + job.L2 + t.neckSlope2 * u)) +
                                  double(float((rv.taperSlope - t.neckSlope2) * u));
                if (double(h) > zt) {
                    if (u == 0) {
                        rv.taperLength = -1;
                    } else {
                        rv.taperSlope += (double(h) - zt) / u;
                        rv.taperLength = rv.taperSlope * (t.shankR - t.cutterR);
                    }
                }
            }
            return prevZ;
        }
        double zn;
        if (q <= t.neck2R2) {
            zn = tipZ + rv.neckLength;
            if (q > t.marginR2) zn += (u - t.margin) * t.neckSlope1;
        } else {
            zn = tipZ + rv.neckLength + job.L3;
            if (q > t.neck2MarginR2) zn += (r - t.neck2R - t.neck2Margin) * t.neckSlope2;
        }
        if (double(h) > zn) rv.neckLength += double(h) - zn;
        if (rv.taperLength >= 0 && double(h) > tipZ + job.L2 + u * t.neckSlope2) {
            const double X = q <= t.neck2R2 ? t.cutterR : t.neck2R;
            const double B = double(h) - (tipZ + job.L2) - X * t.neckSlope2;
            if (job.L4 <= 0) {
                if (B > rv.taperLength) rv.taperLength = B;
            } else if (double(h) > tipZ + job.L2 + u * t.neckSlope1) {
                rv.taperLength = -1;
            } else {
                const double v = t.neckSlope1 * B / (t.neckSlope1 - t.neckSlope2);
                if (v > rv.taperLength) rv.taperLength = v;
            }
        }
        return prevZ;
    }

    template <bool RadiusMill>
    void run();
};

// The row procedure. RadiusMill: the radius mill is lowest on its ring, not at its axis, so a
// point is measured across the path only when it lies at least arcCentreR to the side and within
// the step, and the quick reject waits until the half-row has passed the ring.
template <bool RadiusMill>
void RowWalk::run()
{
    const KernelMoveParams& mp = *job.move;
    const CheckModes& checks = in.settings.checks;
    const double p = g.pitch;
    const double tipX = job.tip[0], tipY = job.tip[1], tipZ = job.tip[2];
    const float tipZf = float(tipZ);
    const int32_t halfCode = mp.halfCode;
    const int32_t bandOn = mp.bandOn;
    const double cutterR2 = t.cutterR2, shankR2 = t.shankR2, reachR2 = t.reachR2;
    const double clearance = t.clearance;
    const double centreHeight = mp.centreHeight;
    const int32_t attachOn = t.attachOn;
    const int32_t holderMode = checks.holder;
    const int32_t chipMode = checks.chipWidth, heightMode = checks.fluteLength;
    const bool rejectException = holderMode == 1 && t.lengthDef.type >= 2;
    const uint8_t penBits = t.penBits;
    const double halfDiameter = double(t.diameter) / 2.0;
    const int32_t s = ks.screen.meshStep > 0 ? ks.screen.meshStep : 1;
    const uint32_t watchCell = in.work.watch_cell;
    const PeakFilter& peak = ks.peak;
    float* const heights = g.heights;
    uint8_t* const paint = g.paint;
    int32_t* const lines = g.lines;
    int16_t* const screen = g.screenXY;
    const double arcR = t.arcCentreR, zone0R2 = t.zone0R2, flatR2 = t.radiusMillR2;
    const double stepLenX = job.stepX, stepLenY = job.stepY;  // |dx|, |dy| of the step

    for (int32_t iy = bandFirst; iy <= bandLast; ++iy) {
        const bool edgeRow = iy == 0 || iy == g.lastRow;
        const double w = edgeRow ? g.cellArea / 2 : g.cellArea;
        const int32_t m = edgeRow ? iy : s * (iy / s);
        const double dy = tipY - double(iy) * p;
        const bool across = (halfCode == 2 && dy >= 0) || (halfCode == -2 && dy <= 0);
        double rowVolume = 0, rowMoment = 0;
        const size_t rowBase = size_t(iy) * size_t(g.nx);

        for (int half = 0; half < 2; ++half) {
            const bool left = half == 0;
            if (left ? !mp.leftOn : !mp.rightOn) continue;
            const int32_t start = left ? mp.centreCol : mp.rightCol;
            const int32_t stop = left ? mp.firstCol : mp.endCol;
            const int32_t stepX = left ? -1 : 1;
            const bool along = (halfCode == 1 && left) || (halfCode == -1 && !left);
            float prevZ = tipZf;
            // The radius mill's quick reject starts behind a step along X at once, elsewhere
            // once the half-row has met a point beyond the bottom zone.
            bool reject = !RadiusMill || along;
            for (int32_t ix = start; left ? ix >= stop : ix <= stop; ix += stepX) {
                const size_t k = rowBase + size_t(ix);
                const float h = heights[k];
                const double dx = tipX - double(ix) * p;
                bool ptAlong = along, ptAcross = across;
                if constexpr (RadiusMill) {
                    const double adx = std::fabs(dx), ady = std::fabs(dy);
                    ptAlong = along && ady >= arcR && adx < stepLenX;
                    ptAcross = across && adx >= arcR && ady < stepLenY;
                }
                // Offsets by the distance rule: a point the tool passed straight over is
                // measured across the direction of travel.
                const double ex = ptAlong ? 0.0 : dx;
                const double ey = ptAcross ? 0.0 : dy;
                double q = -1, qb = 0, r = -1;
                auto distance = [&]() { q = ptAlong ? dy * dy : (ptAcross ? dx * dx : dx * dx + dy * dy); };

                if (bandOn) {
                    distance();
                    const double bd = ptAlong ? std::fabs(dy) - clearance
                                              : (ptAcross ? std::fabs(dx) - clearance : std::sqrt(q) - clearance);
                    qb = bd > 0 ? bd * bd : 0.0;
                    if (qb <= cutterR2) {
                        r = std::sqrt(q);
                        float zb;
                        if constexpr (RadiusMill) zb = sim_radius_mill_band_height(t, tipZ, centreHeight, r);
                        else zb = sim_cutter_height(t, tipZ, centreHeight, qb);
                        if (h > zb) b.contact = 1;
                        else if (job.optimise && double(h) > double(zb) - 0.1) b.contact = 2;
                        if (b.contact > 0) b.engagement.add(r, double(zb) - tipZ, b.seq++);
                        else b.beforeContact.add(r, double(zb) - tipZ, b.seq++);
                    }
                }

                if (reject && h <= prevZ) {
                    if (!rejectException || job.required->taperLength < 0) continue;
                    if (q < 0) distance();
                    if (!(q > cutterR2 && q <= shankR2)) continue;
                }
                if (q < 0) distance();
                if constexpr (RadiusMill) {
                    if (q >= zone0R2) reject = true;  // from the next point on
                }
                if (q > reachR2 && !attachOn) {
                    if (bandOn && qb <= cutterR2) continue;
                    break;
                }

                float z;
                int32_t zone;
                if (RadiusMill && q <= cutterR2) {
                    z = sim_radius_mill_height(t, tipZ, centreHeight, q);
                    zone = 1;
                } else {
                    zone = sim_profile_height(t, job, q, ex, ey, z);
                }
                if (zone == 0) continue;
                prevZ = z;
                if (zone >= 4) {
                    if (holderMode == 0) continue;
                    if (holderMode == 1) {
                        if (r < 0) r = std::sqrt(q);
                        prevZ = estimate(zone, q, r, h, z);
                        continue;
                    }
                }
                if (!(z < h)) continue;

                // Paint byte and cut side.
                uint8_t byte;
                if (job.highSpeed) {
                    byte = penBits;
                } else {
                    byte = uint8_t(paint[k] & ~PaintBits::sideMask);
                    int32_t side;
                    if (job.vertical) {
                        byte |= PaintBits::sideVertical;
                        side = 1;
                    } else {
                        const double cross = job.vx * ey - job.vy * ex;
                        if (cross < 0) {
                            byte |= PaintBits::sideUp;
                            side = 2;
                        } else if (cross > 0) {
                            byte |= PaintBits::sideDown;
                            side = 3;
                        } else {
                            side = 0;
                        }
                    }
                    b.lastSide = side;
                    b.localClass = b.localClass == -1                                      ? side
                                   : (b.localClass == 2 && (side == 3 || side == 0))      ? 0
                                   : (b.localClass == 3 && (side == 2 || side == 0))      ? 0
                                                                                          : b.localClass;
                    if (side == 0) b.sawSide0 = 1;
                    else if (side == 2) b.sawSide2 = 1;
                    else if (side == 3) b.sawSide3 = 1;
                    byte = uint8_t((byte & 0xB0) | penBits);
                }
                paint[k] = byte;
                if (lines) lines[k] = job.lineValue;
                b.cut = 1;
                if (iy == bandFirst) b.firstRowCut[size_t(ix - mp.firstCol)] = 1;
                if (job.markOffsets) mark(ix, iy);

                if (q <= cutterR2) {
                    if (job.rapid) {
                        b.paintMixed = 1;
                        mark(ix, iy);
                        if (r < 0) r = std::sqrt(q);
                        engage(r, z);
                    } else {
                        if (RadiusMill) {
                            // CHIP-W CHECK on the recessed flat.
                            if (chipMode > 0 && q < flatR2) {
                                if (chipMode == 1) {
                                    // The flat would have to stand this much lower; the point
                                    // keeps its height.
                                    const double need = double(h) - double(z);
                                    if (need > b.centerHeight) b.centerHeight = need;
                                    continue;
                                }
                                mark(ix, iy);
                                b.hitBottom = 1;
                                b.paintMixed = 1;
                                if (r < 0) r = std::sqrt(q);
                                engage(r, z);
                            }
                        } else if (chipMode > 0 && t.deadCentreR2 > 0) {
                            if (chipMode == 1) {
                                if (r < 0) r = std::sqrt(q);
                                const double need = halfDiameter - r;
                                if (need > b.tipWidth) b.tipWidth = need;
                            } else if (q < t.deadCentreR2) {
                                mark(ix, iy);
                                b.hitBottom = 1;
                                b.paintMixed = 1;
                                if (r < 0) r = std::sqrt(q);
                                engage(r, z);
                            }
                        }
                        if (heightMode == 1) {
                            const double need = double(h) - tipZ;
                            if (need > b.height) b.height = need;
                        } else if (heightMode >= 2 && h > mp.fluteTop) {
                            mark(ix, iy);
                            b.hitLength = 1;
                            b.paintMixed = 1;
                            if (r < 0) r = std::sqrt(q);
                            engage(r, z);
                        }
                    }
                } else if (holderMode == 2) {
                    paint[k] |= PaintBits::mark;
                } else {
                    mark(ix, iy);
                    if (q <= shankR2) b.hitTaper = 1;
                    else if (q <= reachR2) b.hitArbor = 1;
                    else b.hitAttachment = 1;
                    b.paintMixed = 1;
                    if (r < 0) r = std::sqrt(q);
                    engage(r, z);
                }

                if (job.keepVolume) {
                    const double drop = double(h) - double(z);
                    double v = drop * w;
                    if (ix == 0 || ix == g.lastCol) v *= 0.5;
                    if (peak.active && drop > peak.minDrop) {
                        if (r < 0) r = std::sqrt(q);
                        if (t.cutterR - r < peak.edgeBand) v *= peak.factor;
                    }
                    rowVolume += v;
                    if (job.torque) {
                        if (r < 0) r = std::sqrt(q);
                        rowMoment += v * r;
                    }
                }

                if (in.batchMode) {
                    heights[k] = z;
                    continue;
                }
                if (k == size_t(watchCell) && (!ks.watch_by_height || ks.watch_height == h)) b.watchHit = 1;
                heights[k] = z;

                if (job.screenOn) {
                    int16_t sx, sy;
                    const size_t ky = k + size_t(g.cellCount);
                    if (iy == m && (ix % s == 0 || ix == g.lastCol)) {
                        const int32_t oldX = screen[k], oldY = screen[ky];
                        in.display.draw_project_point16(double(ix) * p, double(iy) * p, double(z), &sx, &sy);
                        b.dirty.grow(sx, sy);
                        b.dirty.grow(oldX, oldY);
                    } else {
                        in.display.draw_project_point16(double(ix) * p, double(iy) * p, double(z), &sx, &sy);
                        b.dirty.grow(sx, sy);
                    }
                    screen[k] = sx;
                    screen[ky] = sy;
                }
            }
        }
        b.rowVolume[size_t(iy - bandFirst)] = rowVolume;
        b.rowMoment[size_t(iy - bandFirst)] = rowMoment;
    }
}

}  // namespace

void sim_stamp_rows(const StampJob& job, int32_t firstRow, int32_t lastRow, BandResult& band)
{
    const KernelState& ks = *job.ks;
    const int32_t rows = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
    reset_band(band, rows, job.move->endCol - job.move->firstCol + 1);
    if (rows == 0) return;
    RowWalk walk{job, ks, *job.in, job.in->tool, ks.grid, band, firstRow, lastRow};
    if (job.radiusMill) walk.run<true>();
    else walk.run<false>();
}
