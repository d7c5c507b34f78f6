// Block interpreter: the tool, spindle, offset, feed, call and dialect words. For now each word
// is stepped over without effect; they act from the next step on.
#include "nc/nc_block_walk.h"
#include "nc/nc_words.h"

namespace {

void step_over_int(NcBlockWalk& w)
{
    int32_t p = w.pos + 1;
    nc_scan_int_to_letter(p, w.text);
    w.pos = p;
}

void step_over_value(NcBlockWalk& w)
{
    int32_t p = w.pos + 1;
    nc_read_value_plain(p, w.text);
    w.pos = p;
}

} // namespace

void nc_word_t(NcContext&, NcBlockWalk& w) { step_over_int(w); }
void nc_word_m(NcContext&, NcBlockWalk& w) { step_over_int(w); }
void nc_word_cycle_k(NcContext&, NcBlockWalk& w) { step_over_value(w); }
void nc_word_osp_call(NcContext&, NcBlockWalk& w) { w.end = true; }

void nc_word_other(NcContext&, NcBlockWalk& w)
{
    const char c = w.text[size_t(w.pos)];
    if (c == 'P' || c == 'Q' || c == 'F') step_over_value(w);
    else step_over_int(w);
}

void nc_word_comment(NcContext&, NcBlockWalk& w) { nc_skip_comment(w.pos, w.text); }
void nc_word_g10_value(NcContext&, NcBlockWalk& w) { step_over_value(w); }
bool nc_word_osp_return(NcContext&, NcBlockWalk&) { return false; }
