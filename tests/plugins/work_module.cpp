/* Test modules of the work-model families: a work modifier (WORK_FAMILY 3), a work reader (2)
 * and a work writer (4), with WITH_BASIC adding the GETBASICMODEL entry. The logging and the
 * script rules are those of test_module.cpp; the rules read here:
 *   param=N           PARAMETER answers N
 *   mod=ACTION        MODWORK: lower (every height down by 1), shrink (every second point in X
 *                     and Y at twice the pitch), move (origin X up by 5), grow (one column more
 *                     than the work had points), wide (all points in one row pair), nan (a NaN
 *                     height), pitch0 (pitch 0)
 *   endings=LIST      SUFFIX answers LIST (default "vld" for the reader, "vsv" for the writer)
 *   write=0           SAVEWORK writes nothing
 *   start=M:X,Y,Z     STARTPOINT answers given = M and the point
 *   load=ACTION       LOADWORK: grow (one point more in X), nan (a NaN height)
 * The reader's files are text: "minX minY bottom maxX maxY top pitch", then heights row by row
 * (missing ones are the top). The writer writes "nx ny pitch originX originY" and the heights. */
#define MODULE_FAMILY 99
#include "test_module.cpp"

#include <math.h>

/* Numbers read and written with a decimal point whatever the host's locale. */
struct CNumbers {
    CNumbers() : before(uselocale(c_locale())) {}
    ~CNumbers() { uselocale(before); }
    static locale_t c_locale()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }
    locale_t before;
};

[[maybe_unused]] static const char* file_name(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

[[maybe_unused]] static void basic_model(const char* entry, const float* basic)
{
    if (basic) log_line("%s %.3f", entry, (double)basic[0]);
    else log_line("%s null", entry);
}

extern "C" {

#if WORK_FAMILY == 3 /* MOD */
ENTRY(VLMODMENUITEM)(const int32_t* english, char text[VL_NAME_SIZE]) { menu_text("VLMODMENUITEM", english, text); }
ENTRY(VLMODINIT)(int32_t* ok) { answer("VLMODINIT", "init", ok); }
ENTRY(VLMODPARAMETER)(int32_t* ok) { answer("VLMODPARAMETER", "param", ok); }
#ifdef WITH_BASIC
ENTRY(VLMODGETBASICMODEL)(const float* basic) { basic_model("VLMODGETBASICMODEL", basic); }
#endif
ENTRY(VLMODMODWORK)(double max[3], double origin[3], double* pitch, int32_t* nx, int32_t* ny, float* heights,
                    uint8_t* paint, int32_t* lineNumbers, int32_t* ok)
{
    log_line("VLMODMODWORK %.3f %.3f %.3f %.3f %.3f %d %d %.3f %s", max[0], max[1], origin[0], origin[1], *pitch,
             (int)*nx, (int)*ny, (double)heights[0], lineNumbers ? "lines" : "nolines");
    char action[32] = "lower";
    rule("mod", action, sizeof action);
    const int32_t n = *nx * *ny;
    if (strcmp(action, "lower") == 0) {
        for (int32_t i = 0; i < n; ++i) heights[i] -= 1.0f;
    } else if (strcmp(action, "shrink") == 0) {
        const int32_t sx = (*nx + 1) / 2, sy = (*ny + 1) / 2;
        for (int32_t iy = 0; iy < sy; ++iy)
            for (int32_t ix = 0; ix < sx; ++ix) {
                heights[iy * sx + ix] = heights[2 * iy * *nx + 2 * ix] - 2.0f;
                paint[iy * sx + ix] = paint[2 * iy * *nx + 2 * ix];
            }
        *nx = sx;
        *ny = sy;
        *pitch *= 2;
        max[0] = origin[0] + (sx - 1) * *pitch;
        max[1] = origin[1] + (sy - 1) * *pitch;
    } else if (strcmp(action, "move") == 0) {
        origin[0] += 5;
        max[0] += 5;
    } else if (strcmp(action, "grow") == 0) {
        *nx += 1;
    } else if (strcmp(action, "wide") == 0) {
        *nx = n / 2;
        *ny = 2;
    } else if (strcmp(action, "nan") == 0) {
        heights[0] = NAN;
        heights[1] -= 1.0f;
    } else if (strcmp(action, "pitch0") == 0) {
        *pitch = 0;
    }
    *ok = 1;
}
ENTRY(VLMODFREE)(void) { log_line("VLMODFREE"); }
#endif

#if WORK_FAMILY == 4 /* SAVE */
ENTRY(VLSAVESUFFIX)(char endings[VL_ENDINGS_SIZE])
{
    char v[VL_ENDINGS_SIZE];
    if (!rule("endings", v, sizeof v)) snprintf(v, sizeof v, "%s", "vsv");
    snprintf(endings, VL_ENDINGS_SIZE, "%s", v);
    log_line("VLSAVESUFFIX");
}
ENTRY(VLSAVEINIT)(int32_t* ok) { answer("VLSAVEINIT", "init", ok); }
ENTRY(VLSAVEKIND)(const int32_t* english, char name[VL_NAME_SIZE]) { menu_text("VLSAVEKIND", english, name); }
ENTRY(VLSAVEPARAMETER)(int32_t* ok) { answer("VLSAVEPARAMETER", "param", ok); }
#ifdef WITH_BASIC
ENTRY(VLSAVEGETBASICMODEL)(const float* basic) { basic_model("VLSAVEGETBASICMODEL", basic); }
#endif
ENTRY(VLSAVEGETSAVELEVEL)(const int32_t* level) { log_line("VLSAVEGETSAVELEVEL %d", (int)*level); }
ENTRY(VLSAVESAVEWORK)(const char* path, const double max[3], const double origin[3], const double* pitch,
                      const int32_t* nx, const int32_t* ny, const float* heights, const uint8_t* paint,
                      const int32_t* lineNumbers)
{
    (void)max, (void)paint, (void)lineNumbers;
    log_line("VLSAVESAVEWORK %d %d %.3f", (int)*nx, (int)*ny, *pitch);
    if (rule_int("write", 1) == 0) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    CNumbers c;
    fprintf(f, "%d %d %.3f %.3f %.3f\n", (int)*nx, (int)*ny, *pitch, origin[0], origin[1]);
    for (int32_t i = 0; i < *nx * *ny; ++i) fprintf(f, "%.3f\n", (double)heights[i]);
    fclose(f);
}
ENTRY(VLSAVEFREE)(void) { log_line("VLSAVEFREE"); }
#endif

#if WORK_FAMILY == 2 /* LOAD */
ENTRY(VLLOADSUFFIX)(char endings[VL_ENDINGS_SIZE])
{
    char v[VL_ENDINGS_SIZE];
    if (!rule("endings", v, sizeof v)) snprintf(v, sizeof v, "%s", "vld");
    snprintf(endings, VL_ENDINGS_SIZE, "%s", v);
    log_line("VLLOADSUFFIX");
}
ENTRY(VLLOADINIT)(int32_t* ok) { answer("VLLOADINIT", "init", ok); }
ENTRY(VLLOADKIND)(const int32_t* english, char name[VL_NAME_SIZE]) { menu_text("VLLOADKIND", english, name); }
ENTRY(VLLOADPARAMETER)(int32_t* ok) { answer("VLLOADPARAMETER", "param", ok); }
ENTRY(VLLOADSTARTPOINT)(int32_t* given, double xyz[3])
{
    char v[64];
    *given = 0;
    if (rule("start", v, sizeof v)) {
        CNumbers c;
        int mode = 0;
        double x = 0, y = 0, z = 0;
        if (sscanf(v, "%d:%lf,%lf,%lf", &mode, &x, &y, &z) >= 1) {
            *given = mode;
            xyz[0] = x, xyz[1] = y, xyz[2] = z;
        }
    }
    log_line("VLLOADSTARTPOINT %d", (int)*given);
}
/* The header of a reader's file: min X, min Y, bottom, max X, max Y, top, pitch. */
static FILE* open_work(const char* path, double v[7])
{
    FILE* f = fopen(path, "r");
    if (!f) return NULL;
    CNumbers c;
    if (fscanf(f, "%lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7) {
        fclose(f);
        return NULL;
    }
    return f;
}
ENTRY(VLLOADGETWORKSIZE)(const char* path, double max[3], double min[3], double* pitch)
{
    double v[7] = {0};
    FILE* f = open_work(path, v);
    log_line("VLLOADGETWORKSIZE %s %.3f %s", file_name(path), *pitch, f ? "read" : "unread");
    if (!f) {
        *pitch = -1;
        return;
    }
    fclose(f);
    min[0] = v[0], min[1] = v[1], min[2] = v[2];
    max[0] = v[3], max[1] = v[4], max[2] = v[5];
    *pitch = v[6];
}
ENTRY(VLLOADLOADWORK)(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights, uint8_t* paint,
                      int32_t* lineNumbers)
{
    log_line("VLLOADLOADWORK %s %.3f %d %d %s", file_name(path), *pitch, (int)*nx, (int)*ny,
             lineNumbers ? "lines" : "nolines");
    double v[7] = {0};
    FILE* f = open_work(path, v);
    if (!f) return;
    CNumbers c;
    for (int32_t i = 0; i < *nx * *ny; ++i) {
        double h = v[5];
        if (fscanf(f, "%lf", &h) != 1) h = v[5];
        heights[i] = (float)h;
        paint[i] = 0;
    }
    fclose(f);
    char action[16] = "";
    rule("load", action, sizeof action);
    if (strcmp(action, "grow") == 0) *nx += 1;
    if (strcmp(action, "nan") == 0) heights[0] = NAN;
}
ENTRY(VLLOADFREE)(void) { log_line("VLLOADFREE"); }
#endif

}  // extern "C"
