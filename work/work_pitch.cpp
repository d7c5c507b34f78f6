// The grid pitch of a new work; see work_pitch.h.
#include "work/work_pitch.h"

#include "core/deffile.h"

namespace {

// A side's point count as the candidate test counts it: truncated, then raised to 2 as an
// unsigned count, so that a reversed box (a negative count) never fits.
uint32_t candidate_points(double extent, double pitch)
{
    const uint32_t n = uint32_t(txt_trunc_int(extent * (1.0 / pitch) + 1.5));
    return n < 2 ? 2 : n;
}

}  // namespace

double work_choose_pitch(DefineSettings& define, const std::array<double, 3>& boxMin,
                         const std::array<double, 3>& boxMax)
{
    if (define.work_pitch_auto) {
        const double dx = boxMax[0] - boxMin[0];
        const double dy = boxMax[1] - boxMin[1];
        for (double c : kWorkPitchCandidates) {
            const uint32_t cx = candidate_points(dx, c);
            const uint32_t cy = candidate_points(dy, c);
            if (float(cx) * float(cy) <= float(define.auto_pitch_cells)) {
                define.work_pitch_setting = c;
                break;
            }
        }
        if (define.min_work_pitch > 0.0 && define.work_pitch_setting <= define.min_work_pitch)
            define.work_pitch_setting = define.min_work_pitch;
    }
    const double pitch = define.work_pitch_setting;
    if (define.move_pitch_auto) define.move_pitch = pitch * define.move_pitch_factor;
    return pitch;
}
