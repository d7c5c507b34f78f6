// The walk over one block, shared by the G-code and coordinate words (nc_block.cpp) and the
// tool, spindle, offset, call and dialect words (nc_block_words.cpp). Not for use outside nc/.
#pragma once
#include <cstdint>
#include <string>

#include "nc/nc_context.h"

struct NcBlockWalk {
    std::string text;        // the line, cut at a NUL byte, ending in "\n"
    int32_t pos = 0;         // at the address letter of the word being handled
    bool end = false;        // a word ended the walk; the end-of-block steps still run
    int32_t g10Number = 0;   // the G10 offset number: the P read before in the block
    bool radiusWord = false; // an R was read as an arc radius
    bool lowerCase = false;  // a lower-case letter was skipped
    bool rotationIgnored = false;  // a G68 with two levels stacked
};

// Each handler is entered with pos at its letter and leaves pos where the walk goes on: behind
// the value, or behind the letter when its reader leaves the position (the walk then steps
// over the value, which holds no letter).
void nc_word_t(NcContext& nc, NcBlockWalk& w);
void nc_word_m(NcContext& nc, NcBlockWalk& w);
void nc_word_cycle_k(NcContext& nc, NcBlockWalk& w);   // K while a cycle is active
void nc_word_osp_call(NcContext& nc, NcBlockWalk& w);  // OSP "CALL"
void nc_word_other(NcContext& nc, NcBlockWalk& w);     // P, Q, L, D, H, F, O, S, N
void nc_word_comment(NcContext& nc, NcBlockWalk& w);   // "("

// The R word's forms that belong to the words above: a G10 offset value, and the OSP return
// "RTS" inside a subprogram. The latter returns false when the text at pos is no return.
void nc_word_g10_value(NcContext& nc, NcBlockWalk& w);
bool nc_word_osp_return(NcContext& nc, NcBlockWalk& w);
