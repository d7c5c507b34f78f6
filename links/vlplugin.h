/* vlplugin.h: the interface between velmor and its plug-in modules.
 *
 * A module is a shared object in velmor's program folder, named by its family and slot:
 * vlread.so, vlread1.so ... vlread3.so (path readers), vlsim*.so (simulation engines),
 * vlload*.so (work-model readers), vlmod*.so (work-model modifiers), vlsave*.so (work-model
 * writers), and the single modules vlnccom.so (tools from NC comments), vleditor.so (editor
 * driver) and vlsync.so (offset-memory exchange). Only the program folder is searched.
 *
 * Every entry is an extern "C" function returning void whose arguments are pointers (the
 * module reads or writes the value pointed to), except where a parameter is declared by value.
 * A module exports all its entries either by their plain names or all with a leading
 * underscore; the two forms are never mixed.
 *
 * Texts are UTF-8 and zero-terminated. An out-buffer has the size given by the constants
 * below; the host zeroes it before the call and cuts whatever the module leaves there at its
 * last byte. Colours are 0x00BBGGRR. All entries are called on the main thread, one at a time.
 */
#ifndef VELMOR_VLPLUGIN_H
#define VELMOR_VLPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VL_ENDINGS_SIZE = 10,   /* file endings list, e.g. "abc;xyz", compared without case */
    VL_NAME_SIZE = 50,      /* kind names and menu texts */
    VL_TOOLNAME_SIZE = 256, /* tool names, editor program and option */
    VL_TEXT_SIZE = 800,     /* the text of a READ record */
    VL_COLOURS = 10,        /* path colours of a READ module, holder rows */
    VL_SYNC_ENTRIES = 999,  /* D and H offset entries 1 to 999 */
    VL_SYNC_WORK = 200      /* work offsets 1 to 200, three floats each */
};

/* ---- READ: NC path readers ---- */
typedef void (*VLREADSUFFIX_fn)(char endings[VL_ENDINGS_SIZE]);            /* probe */
typedef void (*VLREADINIT_fn)(int32_t* ok);                               /* 0 unloads */
typedef void (*VLREADKIND_fn)(const int32_t* english, char name[VL_NAME_SIZE]); /* required */
typedef void (*VLREADPATHCOLOR_fn)(int32_t* count, uint32_t colours[VL_COLOURS]);
typedef void (*VLREADTOTALBLOCK_fn)(const char* ncPath, int32_t* total);
typedef void (*VLREADOPEN_fn)(const char* ncPath);
/* The tool entries' pairA is followed by pair B (size 5, then size 6 of the drill codes 1000 and
 * 1100): a module may write four floats there. Size 5 is taken from the size5 argument. */
typedef void (*VLREADTOOL_fn)(int32_t* code, float* diameter, float pairA[2], float* size3, float* size4,
                              float* size5, float pairC[2], float pairD[2], float* size12,
                              char name[VL_TOOLNAME_SIZE], float* shift, int32_t* pen);
typedef void (*VLREADTOOLLEN_fn)(int32_t* type, float* value0, float* value1, float* value2, float lengthParams[3]);
typedef void (*VLREADARBOR_fn)(int32_t* defined, int32_t* kind, int32_t* rows, float* first,
                               float column2[VL_COLOURS], float column3[VL_COLOURS]);
typedef void (*VLREADSTARTPOINT_fn)(double xyz[3]);
/* required; motion 0 rapid, 1 line, 2 clockwise, 3 counter-clockwise arc, 1000 + n tool n;
 * more 0 ends the program; line 0 counts lines on by one. */
typedef void (*VLREADPATH_fn)(int32_t* line, int32_t* motion, double vector[3], double end[3], double centre[3],
                              int32_t* plane, double* feed, char text[VL_TEXT_SIZE], int32_t* colourIndex,
                              int32_t* more);
typedef void (*VLREADCLOSE_fn)(void);
typedef void (*VLREADFREE_fn)(void);

/* ---- SIM: simulation engines ---- */
typedef void (*VLSIMMENUITEM_fn)(const int32_t* english, char text[VL_NAME_SIZE]); /* probe */
typedef void (*VLSIMINIT_fn)(int32_t* ok);
typedef void (*VLSIMPARAMETER_fn)(int32_t* ok);
typedef void (*VLSIMPATHTYPE_fn)(int32_t* wholeArcs, int32_t* wholeOtherPlanes, int32_t* wholeHelices);
/* required; the heights, paint and line numbers are the work itself, lent until VLSIMEND;
 * max, origin, pitch, nx and ny are copies. lineNumbers may be null. */
typedef void (*VLSIMGETWORK_fn)(double max[3], double origin[3], double* pitch, int32_t* nx, int32_t* ny,
                                float* heights, uint8_t* paint, int32_t* lineNumbers, int32_t* ok);
typedef void (*VLSIMSTART_fn)(int32_t* ok);
typedef void (*VLSIMGETTOOL_fn)(const int32_t* code, const float* diameter, const float pairA[2], const float* size3,
                                const float* size4, const float* size5, const float pairC[2], const float pairD[2],
                                const float* size12, const float* shift, const int32_t* pen);
typedef void (*VLSIMGETTOOLLEN_fn)(const int32_t* type, const float* value0, const float* value1,
                                   const float* value2, const float lengthParams[3]);
typedef void (*VLSIMGETARBOR_fn)(const int32_t* defined, const int32_t* kind, const int32_t* rows,
                                 const float* first, const float column2[VL_COLOURS], const float column3[VL_COLOURS]);
/* required; result above 0 continues, 0 ends the run, below 0 ends it with alarm -result. */
typedef void (*VLSIMCUTWORK_fn)(const int32_t* line, const int32_t* motion, const double start[3],
                                const double end[3], const double centre[3], const int32_t* plane,
                                const double* feed, const char* text, int32_t* result);
typedef void (*VLSIMEND_fn)(void);
typedef void (*VLSIMFREE_fn)(void);

/* ---- LOAD: work-model readers ---- */
typedef void (*VLLOADSUFFIX_fn)(char endings[VL_ENDINGS_SIZE]); /* probe */
typedef void (*VLLOADINIT_fn)(int32_t* ok);
typedef void (*VLLOADKIND_fn)(const int32_t* english, char name[VL_NAME_SIZE]); /* required */
typedef void (*VLLOADPARAMETER_fn)(int32_t* ok);
typedef void (*VLLOADSTARTPOINT_fn)(int32_t* given, double xyz[3]);
typedef void (*VLLOADGETWORKSIZE_fn)(const char* path, double max[3], double min[3], double* pitch); /* required */
typedef void (*VLLOADLOADWORK_fn)(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights,
                                  uint8_t* paint, int32_t* lineNumbers); /* required */
typedef void (*VLLOADFREE_fn)(void);

/* ---- MOD: work-model modifiers ---- */
typedef void (*VLMODMENUITEM_fn)(const int32_t* english, char text[VL_NAME_SIZE]); /* probe */
typedef void (*VLMODINIT_fn)(int32_t* ok);
typedef void (*VLMODPARAMETER_fn)(int32_t* ok);
typedef void (*VLMODGETBASICMODEL_fn)(const float* basicModel);
/* required; nx * ny may shrink, never grow above the cells the work had. */
typedef void (*VLMODMODWORK_fn)(double max[3], double origin[3], double* pitch, int32_t* nx, int32_t* ny,
                                float* heights, uint8_t* paint, int32_t* lineNumbers, int32_t* ok);
typedef void (*VLMODFREE_fn)(void);

/* ---- SAVE: work-model writers ---- */
typedef void (*VLSAVESUFFIX_fn)(char endings[VL_ENDINGS_SIZE]); /* probe */
typedef void (*VLSAVEINIT_fn)(int32_t* ok);
typedef void (*VLSAVEKIND_fn)(const int32_t* english, char name[VL_NAME_SIZE]); /* required */
typedef void (*VLSAVEPARAMETER_fn)(int32_t* ok);
typedef void (*VLSAVEGETBASICMODEL_fn)(const float* basicModel);
typedef void (*VLSAVEGETSAVELEVEL_fn)(const int32_t* level);
typedef void (*VLSAVESAVEWORK_fn)(const char* path, const double max[3], const double origin[3], const double* pitch,
                                  const int32_t* nx, const int32_t* ny, const float* heights, const uint8_t* paint,
                                  const int32_t* lineNumbers); /* required */
typedef void (*VLSAVEFREE_fn)(void);

/* ---- vlnccom: tools from NC comments or the whole NC file ---- */
/* status 2: not handled (not asked again until the interpreter is reset); above 0: changed. */
typedef void (*VLNCCOMTOOL_fn)(const char* block, int32_t* code, float* diameter, float pairA[2], float* size3,
                               float* size4, float* size5, float pairC[2], float pairD[2], float* size12,
                               char name[VL_TOOLNAME_SIZE], float* shift, int32_t* pen, int32_t* status);
typedef VLNCCOMTOOL_fn VLNCCOMTOOLF_fn; /* the NC file path in place of the block */
typedef void (*VLNCCOMINIT_fn)(int32_t* ok);
typedef void (*VLNCCOMTOOLLEN_fn)(const char* block, int32_t* type, float* value0, float* value1, float* value2,
                                  float lengthParams[3], int32_t* status);
typedef VLNCCOMTOOLLEN_fn VLNCCOMTOOLLENF_fn;
typedef void (*VLNCCOMARBOR_fn)(const char* block, int32_t* defined, int32_t* kind, int32_t* rows, float* first,
                                float column2[VL_COLOURS], float column3[VL_COLOURS], int32_t* status);
typedef VLNCCOMARBOR_fn VLNCCOMARBORF_fn;
typedef void (*VLNCCOMFREE_fn)(void);

/* ---- vleditor: editor driver ---- */
typedef void (*VLEDITORFINDWINDOW_fn)(const char* ncPath, int32_t* connected); /* probe */
typedef void (*VLEDITOREXECPROGRAM_fn)(char program[VL_TOOLNAME_SIZE]);
typedef void (*VLEDITOREXECOPTION_fn)(char option[VL_TOOLNAME_SIZE]);
typedef void (*VLEDITORTOP_fn)(void);
typedef void (*VLEDITORDOWN_fn)(int32_t* line);
typedef void (*VLEDITORDOWN2_fn)(int32_t* count);
typedef void (*VLEDITORJUMP_fn)(int32_t* line);
typedef void (*VLEDITORJUMP2_fn)(int32_t* count);
typedef void (*VLEDITOREXIT_fn)(int32_t editorKind);

/* ---- vlsync: offset-memory exchange ---- */
typedef void (*VLSYNCGET_fn)(float dGeometry[VL_SYNC_ENTRIES], float dWear[VL_SYNC_ENTRIES],
                             float hGeometry[VL_SYNC_ENTRIES], float hWear[VL_SYNC_ENTRIES],
                             float workOffsets[VL_SYNC_WORK][3], int32_t* changed); /* probe, or PUT */
typedef VLSYNCGET_fn VLSYNCPUT_fn;
typedef void (*VLSYNCINIT_fn)(int32_t* ok);
typedef void (*VLSYNCGETNAME_fn)(const char* machineName, int32_t* enable);
typedef void (*VLSYNCFREE_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
