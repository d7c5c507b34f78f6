/* Test modules for the tool exchange and the single modules, built on the scripted test module
 * (its script rules, call log and export form). LINK_MODULE picks what is added:
 *   1  a READ module (MODULE_FAMILY 0) with the tool entries VLREADTOOL, VLREADTOOLLEN,
 *      VLREADARBOR and VLREADSTARTPOINT
 *   2  vlnccom: the comment and file hooks
 *   3  vleditor: the editor driver
 *   4  vlsync: the offset-memory exchange
 * Further VLTEST_SCRIPT rules:
 *   tool=code,diameter,a0,a1,b0,b1,c0,c1,d0,d1,size12   the tool the entries answer; b0 goes
 *                                  through size5, b1 as the fourth float at pair A
 *   toolname=TEXT  shift=F  pen=N  the tool's name, SHIFT[0] and PEN[0]
 *   len=type,v0,v1,v2,p0,p1,p2     the length record
 *   arbor=defined,kind,rows,first0,first1,col2,col3   a holder of one row
 *   startpoint=x,y,z               VLREADSTARTPOINT's answer
 *   toolstatus=N lenstatus=N arborstatus=N   the comment hooks' statuses (default 1)
 *   filestatus=N                   the file hooks' status (default 0)
 *   connected=N program=TEXT option=TEXT     the editor module's answers
 *   enable=N changed=N             the exchange module's answers */
#include "test_module.cpp"

/* Not every module built here answers menus or INIT. */
[[maybe_unused]] static void (*const kMenuText)(const char*, const int32_t*, char*) = &menu_text;
[[maybe_unused]] static void (*const kAnswer)(const char*, const char*, int32_t*) = &answer;

/* The floats of a comma-separated rule into `out` (at most n); the count read. */
[[maybe_unused]] static int rule_floats(const char* key, float* out, int n)
{
    char v[256];
    if (!rule(key, v, sizeof v)) return 0;
    /* Numbers with a decimal point whatever the host's locale. */
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    int count = 0;
    const char* p = v;
    while (count < n && *p) {
        char* end = NULL;
        const float f = strtof_l(p, &end, c_locale);
        if (end == p) break;
        out[count++] = f;
        p = *end == ',' ? end + 1 : end;
        if (!*end) break;
    }
    return count;
}

#if LINK_MODULE == 1 || LINK_MODULE == 2
/* The scripted tool into the entry's arguments. */
static void answer_tool(int32_t* code, float* diameter, float pairA[2], float* size3, float* size4, float* size5,
                        float pairC[2], float pairD[2], float* size12, char name[VL_TOOLNAME_SIZE], float* shift,
                        int32_t* pen)
{
    (void)size3, (void)size4;
    float t[11];
    if (rule_floats("tool", t, 11) == 11) {
        *code = (int32_t)t[0];
        *diameter = t[1];
        pairA[0] = t[2];
        pairA[1] = t[3];
        *size5 = t[4];
        pairA[3] = t[5]; /* pair B follows pair A */
        pairC[0] = t[6];
        pairC[1] = t[7];
        pairD[0] = t[8];
        pairD[1] = t[9];
        *size12 = t[10];
    }
    char v[VL_TOOLNAME_SIZE];
    if (rule("toolname", v, sizeof v)) snprintf(name, VL_TOOLNAME_SIZE, "%s", v);
    float f;
    if (rule_floats("shift", &f, 1) == 1) *shift = f;
    *pen = rule_int("pen", *pen);
}

static void answer_length(int32_t* type, float* v0, float* v1, float* v2, float params[3])
{
    float l[7];
    if (rule_floats("len", l, 7) != 7) return;
    *type = (int32_t)l[0];
    *v0 = l[1], *v1 = l[2], *v2 = l[3];
    params[0] = l[4], params[1] = l[5], params[2] = l[6];
}

static void answer_arbor(int32_t* defined, int32_t* kind, int32_t* rows, float* first, float column2[VL_COLOURS],
                         float column3[VL_COLOURS])
{
    float a[7];
    if (rule_floats("arbor", a, 7) != 7) return;
    *defined = (int32_t)a[0];
    *kind = (int32_t)a[1];
    *rows = (int32_t)a[2];
    first[0] = a[3];
    first[1] = a[4];
    column2[0] = a[5];
    column3[0] = a[6];
}
#endif

extern "C" {

#if LINK_MODULE == 1 /* READ with tools */
ENTRY(VLREADTOOL)(int32_t* code, float* diameter, float pairA[2], float* size3, float* size4, float* size5,
                  float pairC[2], float pairD[2], float* size12, char name[VL_TOOLNAME_SIZE], float* shift,
                  int32_t* pen)
{
    log_line("VLREADTOOL %d %.3f %.4f %d [%s]", (int)*code, (double)*diameter, (double)shift[0], (int)pen[0], name);
    answer_tool(code, diameter, pairA, size3, size4, size5, pairC, pairD, size12, name, shift, pen);
}
ENTRY(VLREADTOOLLEN)(int32_t* type, float* v0, float* v1, float* v2, float lengthParams[3])
{
    log_line("VLREADTOOLLEN %d", (int)*type);
    answer_length(type, v0, v1, v2, lengthParams);
}
ENTRY(VLREADARBOR)(int32_t* defined, int32_t* kind, int32_t* rows, float* first, float column2[VL_COLOURS],
                   float column3[VL_COLOURS])
{
    log_line("VLREADARBOR %d %d", (int)*defined, (int)*rows);
    answer_arbor(defined, kind, rows, first, column2, column3);
}
ENTRY(VLREADSTARTPOINT)(double xyz[3])
{
    float p[3];
    if (rule_floats("startpoint", p, 3) == 3) xyz[0] = p[0], xyz[1] = p[1], xyz[2] = p[2];
    log_line("VLREADSTARTPOINT");
}
#endif

#if LINK_MODULE == 2 /* vlnccom */
static void comment_tool(const char* entry, int file, const char* text, int32_t* code,
                         float* diameter, float pairA[2], float* size3, float* size4, float* size5, float pairC[2],
                         float pairD[2], float* size12, char name[VL_TOOLNAME_SIZE], float* shift, int32_t* pen,
                         int32_t* status)
{
    /* A block as it is, a path by its file name. */
    const char* slash = file ? strrchr(text, '/') : NULL;
    const char* shown = slash ? slash + 1 : text;
    log_line("%s [%.*s]", entry, (int)strcspn(shown, "\r\n"), shown);
    *status = file ? rule_int("filestatus", 0) : rule_int("toolstatus", 1);
    if (*status > 0) answer_tool(code, diameter, pairA, size3, size4, size5, pairC, pairD, size12, name, shift, pen);
}
ENTRY(VLNCCOMINIT)(int32_t* ok) { answer("VLNCCOMINIT", "init", ok); }
ENTRY(VLNCCOMTOOL)(const char* block, int32_t* code, float* diameter, float pairA[2], float* size3, float* size4,
                   float* size5, float pairC[2], float pairD[2], float* size12, char name[VL_TOOLNAME_SIZE],
                   float* shift, int32_t* pen, int32_t* status)
{
    comment_tool("VLNCCOMTOOL", 0, block, code, diameter, pairA, size3, size4, size5, pairC, pairD,
                 size12, name, shift, pen, status);
}
ENTRY(VLNCCOMTOOLF)(const char* path, int32_t* code, float* diameter, float pairA[2], float* size3, float* size4,
                    float* size5, float pairC[2], float pairD[2], float* size12, char name[VL_TOOLNAME_SIZE],
                    float* shift, int32_t* pen, int32_t* status)
{
    comment_tool("VLNCCOMTOOLF", 1, path, code, diameter, pairA, size3, size4, size5, pairC, pairD,
                 size12, name, shift, pen, status);
}
ENTRY(VLNCCOMTOOLLEN)(const char* block, int32_t* type, float* v0, float* v1, float* v2, float params[3],
                      int32_t* status)
{
    log_line("VLNCCOMTOOLLEN [%.*s]", (int)strcspn(block, "\r\n"), block);
    *status = rule_int("lenstatus", 1);
    if (*status > 0) answer_length(type, v0, v1, v2, params);
}
ENTRY(VLNCCOMTOOLLENF)(const char* path, int32_t* type, float* v0, float* v1, float* v2, float params[3],
                       int32_t* status)
{
    (void)path;
    log_line("VLNCCOMTOOLLENF");
    *status = rule_int("filestatus", 0);
    if (*status > 0) answer_length(type, v0, v1, v2, params);
}
ENTRY(VLNCCOMARBOR)(const char* block, int32_t* defined, int32_t* kind, int32_t* rows, float* first,
                    float column2[VL_COLOURS], float column3[VL_COLOURS], int32_t* status)
{
    log_line("VLNCCOMARBOR [%.*s]", (int)strcspn(block, "\r\n"), block);
    *status = rule_int("arborstatus", 1);
    if (*status > 0) answer_arbor(defined, kind, rows, first, column2, column3);
}
ENTRY(VLNCCOMARBORF)(const char* path, int32_t* defined, int32_t* kind, int32_t* rows, float* first,
                     float column2[VL_COLOURS], float column3[VL_COLOURS], int32_t* status)
{
    (void)path;
    log_line("VLNCCOMARBORF");
    *status = rule_int("filestatus", 0);
    if (*status > 0) answer_arbor(defined, kind, rows, first, column2, column3);
}
ENTRY(VLNCCOMFREE)(void) { log_line("VLNCCOMFREE"); }
#endif

#if LINK_MODULE == 3 /* vleditor */
ENTRY(VLEDITORFINDWINDOW)(const char* ncPath, int32_t* connected)
{
    *connected = rule_int("connected", 1);
    log_line("VLEDITORFINDWINDOW %s", strrchr(ncPath, '/') ? strrchr(ncPath, '/') + 1 : ncPath);
}
ENTRY(VLEDITOREXECPROGRAM)(char program[VL_TOOLNAME_SIZE])
{
    log_line("VLEDITOREXECPROGRAM [%s]", program);
    char v[VL_TOOLNAME_SIZE];
    if (rule("program", v, sizeof v)) snprintf(program, VL_TOOLNAME_SIZE, "%s", v);
}
ENTRY(VLEDITOREXECOPTION)(char option[VL_TOOLNAME_SIZE])
{
    log_line("VLEDITOREXECOPTION [%s]", option);
    char v[VL_TOOLNAME_SIZE];
    if (rule("option", v, sizeof v)) snprintf(option, VL_TOOLNAME_SIZE, "%s", v);
}
ENTRY(VLEDITORTOP)(void) { log_line("VLEDITORTOP"); }
ENTRY(VLEDITORDOWN)(int32_t* line) { log_line("VLEDITORDOWN %d", (int)*line); }
ENTRY(VLEDITORJUMP)(int32_t* line) { log_line("VLEDITORJUMP %d", (int)*line); }
ENTRY(VLEDITOREXIT)(int32_t kind) { log_line("VLEDITOREXIT %d", (int)kind); }
#endif

#if LINK_MODULE == 4 /* vlsync */
ENTRY(VLSYNCINIT)(int32_t* ok) { answer("VLSYNCINIT", "init", ok); }
ENTRY(VLSYNCGETNAME)(const char* machineName, int32_t* enable)
{
    *enable = rule_int("enable", 1);
    log_line("VLSYNCGETNAME [%s]", machineName);
}
/* GET gives D1 geometry 1.5, H2 wear 0.25 and work offset 1 as (10, 20, 30). */
ENTRY(VLSYNCGET)(float dGeometry[VL_SYNC_ENTRIES], float dWear[VL_SYNC_ENTRIES], float hGeometry[VL_SYNC_ENTRIES],
                 float hWear[VL_SYNC_ENTRIES], float workOffsets[VL_SYNC_WORK][3], int32_t* changed)
{
    (void)dWear, (void)hGeometry;
    dGeometry[0] = 1.5f;
    hWear[1] = 0.25f;
    workOffsets[0][0] = 10, workOffsets[0][1] = 20, workOffsets[0][2] = 30;
    *changed = rule_int("changed", 1);
    log_line("VLSYNCGET");
}
ENTRY(VLSYNCPUT)(float dGeometry[VL_SYNC_ENTRIES], float dWear[VL_SYNC_ENTRIES], float hGeometry[VL_SYNC_ENTRIES],
                 float hWear[VL_SYNC_ENTRIES], float workOffsets[VL_SYNC_WORK][3], int32_t* changed)
{
    (void)dWear, (void)hGeometry, (void)changed;
    log_line("VLSYNCPUT %.3f %.3f %.3f %.3f", (double)dGeometry[0], (double)hWear[1], (double)workOffsets[1][0],
             (double)workOffsets[1][2]);
}
ENTRY(VLSYNCFREE)(void) { log_line("VLSYNCFREE"); }
#endif

}  // extern "C"
