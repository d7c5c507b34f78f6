/* A test module for the plug-in host. One source builds every test module: MODULE_FAMILY picks
 * the family, MODULE_PREFIX "" or "_" the export form, and NO_REQUIRED leaves out a required
 * entry. Each call is appended to the file named by VLTEST_LOG as one line "ENTRY args".
 * VLTEST_SCRIPT holds '|'-separated rules "[base:]key=value":
 *   init=N          INIT answers N
 *   param=N         PARAMETER answers N
 *   getwork=N       GETWORK answers N
 *   start=N         START answers N
 *   pathtype=A,B,C  PATHTYPE answers the three switches (absent: the entry answers 1,1,1)
 *   cut=N@K         the K-th CUTWORK call answers N (the others answer 1)
 *   menu=TEXT       MENUITEM text (default: the module's base name)
 *   menunul=1       MENUITEM fills the whole buffer without a NUL
 *   colours=N       PATHCOLOR count
 * A rule with a base applies only to the module whose file name starts with that base
 * (the module finds its own file with dladdr). */
#include <dlfcn.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "links/vlplugin.h"

#include <stdarg.h>

#define CAT2(a, b) a##b
#define CAT(a, b) CAT2(a, b)
#ifdef UNDERSCORE
#define ENTRY(name) __attribute__((visibility("default"))) void CAT(_, name)
#else
#define ENTRY(name) __attribute__((visibility("default"))) void name
#endif

[[maybe_unused]] static int cut_calls = 0;

/* The module's file base name ("vlsim2"), from its own file. */
static const char* self_base(void)
{
    static char base[64];
    if (base[0]) return base;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&self_base), &info) && info.dli_fname) {
        const char* slash = strrchr(info.dli_fname, '/');
        const char* name = slash ? slash + 1 : info.dli_fname;
        size_t n = strcspn(name, ".");
        if (n >= sizeof base) n = sizeof base - 1;
        memcpy(base, name, n);
        base[n] = 0;
    }
    return base;
}

/* The value of `key` from the script, or NULL. */
static const char* rule(const char* key, char* out, size_t size)
{
    const char* script = getenv("VLTEST_SCRIPT");
    if (!script) return NULL;
    const char* p = script;
    const char* found = NULL;
    while (*p) {
        const char* end = strchr(p, '|');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        char item[256];
        if (len >= sizeof item) len = sizeof item - 1;
        memcpy(item, p, len);
        item[len] = 0;
        char* body = item;
        char* colon = strchr(item, ':');
        char* eq = strchr(item, '=');
        int applies = 1;
        if (colon && eq && colon < eq) {
            *colon = 0;
            applies = strcmp(item, self_base()) == 0;
            body = colon + 1;
        }
        eq = strchr(body, '=');
        if (applies && eq) {
            *eq = 0;
            if (strcmp(body, key) == 0) {
                snprintf(out, size, "%s", eq + 1);
                found = out;
            }
        }
        if (!end) break;
        p = end + 1;
    }
    return found;
}

static int rule_int(const char* key, int fallback)
{
    char v[64];
    return rule(key, v, sizeof v) ? atoi(v) : fallback;
}

static void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void log_line(const char* fmt, ...)
{
    const char* path = getenv("VLTEST_LOG");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    // Numbers with a decimal point whatever the host's locale.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t before = uselocale(c_locale);
    fprintf(f, "%s ", self_base());
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    uselocale(before);
    fputc('\n', f);
    fclose(f);
}

static void menu_text(const char* entry, const int32_t* english, char text[VL_NAME_SIZE])
{
    log_line("%s %d", entry, (int)*english);
    if (rule_int("menunul", 0)) {
        memset(text, 'M', VL_NAME_SIZE);
        return;
    }
    char v[VL_NAME_SIZE];
    if (!rule("menu", v, sizeof v)) {
        // The module's own name, cut to the field as the host cuts every name.
        const char* base = self_base();
        const size_t n = strnlen(base, sizeof v - 1);
        memcpy(v, base, n);
        v[n] = 0;
    }
    snprintf(text, VL_NAME_SIZE, "%s", v);
}

static void answer(const char* entry, const char* key, int32_t* ok)
{
    *ok = rule_int(key, 1);
    log_line("%s", entry);
}

extern "C" {

#if MODULE_FAMILY == 1 /* SIM */
ENTRY(VLSIMMENUITEM)(const int32_t* english, char text[VL_NAME_SIZE]) { menu_text("VLSIMMENUITEM", english, text); }
ENTRY(VLSIMINIT)(int32_t* ok) { answer("VLSIMINIT", "init", ok); }
ENTRY(VLSIMPARAMETER)(int32_t* ok) { answer("VLSIMPARAMETER", "param", ok); }
ENTRY(VLSIMPATHTYPE)(int32_t* a, int32_t* b, int32_t* c)
{
    char v[64];
    *a = *b = *c = 1;
    if (rule("pathtype", v, sizeof v)) {
        int x = 1, y = 1, z = 1;
        sscanf(v, "%d,%d,%d", &x, &y, &z);
        *a = x, *b = y, *c = z;
    }
    log_line("VLSIMPATHTYPE");
}
ENTRY(VLSIMGETWORK)(double max[3], double origin[3], double* pitch, int32_t* nx, int32_t* ny, float* heights,
                    uint8_t* paint, int32_t* lineNumbers, int32_t* ok)
{
    (void)paint;
    (void)lineNumbers;
    cut_calls = 0;
    *ok = rule_int("getwork", 1);
    log_line("VLSIMGETWORK %.3f %.3f %.3f %.3f %.3f %d %d %.3f", max[0], max[1], max[2], origin[0], *pitch, (int)*nx,
             (int)*ny, heights ? (double)heights[0] : -1.0);
    /* A module that writes its copies changes nothing of the work. */
    max[0] = origin[0] = *pitch = -1;
    *nx = *ny = -1;
}
ENTRY(VLSIMSTART)(int32_t* ok) { answer("VLSIMSTART", "start", ok); }
ENTRY(VLSIMGETTOOL)(const int32_t* code, const float* diameter, const float pairA[2], const float* size3,
                    const float* size4, const float* size5, const float pairC[2], const float pairD[2],
                    const float* size12, const float* shift, const int32_t* pen)
{
    (void)size5, (void)pairC, (void)pairD, (void)size12, (void)shift, (void)pen;
    log_line("VLSIMGETTOOL %d %.3f %.3f %.3f %.3f", (int)*code, (double)*diameter, (double)pairA[0], (double)*size3,
             (double)*size4);
}
ENTRY(VLSIMGETTOOLLEN)(const int32_t* type, const float* v0, const float* v1, const float* v2, const float lp[3])
{
    (void)v1, (void)v2, (void)lp;
    log_line("VLSIMGETTOOLLEN %d %.3f", (int)*type, (double)*v0);
}
ENTRY(VLSIMGETARBOR)(const int32_t* defined, const int32_t* kind, const int32_t* rows, const float* first,
                     const float column2[VL_COLOURS], const float column3[VL_COLOURS])
{
    (void)kind, (void)first, (void)column2, (void)column3;
    log_line("VLSIMGETARBOR %d %d", (int)*defined, (int)*rows);
}
#ifndef NO_REQUIRED
ENTRY(VLSIMCUTWORK)(const int32_t* line, const int32_t* motion, const double start[3], const double end[3],
                    const double centre[3], const int32_t* plane, const double* feed, const char* text,
                    int32_t* result)
{
    ++cut_calls;
    char v[64];
    *result = 1;
    if (rule("cut", v, sizeof v)) {
        int value = 1, at = 0;
        if (sscanf(v, "%d@%d", &value, &at) == 2 && at == cut_calls) *result = value;
    }
    log_line("VLSIMCUTWORK %d %d %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %d %.1f [%s]", (int)*line, (int)*motion,
             start[0], start[1], start[2], end[0], end[1], end[2], centre[0], centre[1], centre[2], (int)*plane, *feed,
             text);
}
#endif
ENTRY(VLSIMEND)(void) { log_line("VLSIMEND"); }
ENTRY(VLSIMFREE)(void) { log_line("VLSIMFREE"); }
#endif

#if MODULE_FAMILY == 3 /* MOD */
ENTRY(VLMODMENUITEM)(const int32_t* english, char text[VL_NAME_SIZE]) { menu_text("VLMODMENUITEM", english, text); }
ENTRY(VLMODINIT)(int32_t* ok) { answer("VLMODINIT", "init", ok); }
ENTRY(VLMODPARAMETER)(int32_t* ok) { answer("VLMODPARAMETER", "param", ok); }
#ifndef NO_REQUIRED
ENTRY(VLMODMODWORK)(double max[3], double origin[3], double* pitch, int32_t* nx, int32_t* ny, float* heights,
                    uint8_t* paint, int32_t* lineNumbers, int32_t* ok)
{
    (void)max, (void)origin, (void)pitch, (void)paint, (void)lineNumbers;
    for (int32_t i = 0; i < *nx * *ny; ++i) heights[i] -= 1.0f;
    *ok = 1;
    log_line("VLMODMODWORK %d %d", (int)*nx, (int)*ny);
}
#endif
ENTRY(VLMODFREE)(void) { log_line("VLMODFREE"); }
#endif

#if MODULE_FAMILY == 0 /* READ */
ENTRY(VLREADSUFFIX)(char endings[VL_ENDINGS_SIZE])
{
    char v[VL_ENDINGS_SIZE];
    if (!rule("endings", v, sizeof v)) snprintf(v, sizeof v, "%s", "rdp");
    snprintf(endings, VL_ENDINGS_SIZE, "%s", v);
    log_line("VLREADSUFFIX");
}
ENTRY(VLREADINIT)(int32_t* ok) { answer("VLREADINIT", "init", ok); }
ENTRY(VLREADKIND)(const int32_t* english, char name[VL_NAME_SIZE]) { menu_text("VLREADKIND", english, name); }
ENTRY(VLREADPATHCOLOR)(int32_t* count, uint32_t colours[VL_COLOURS])
{
    *count = rule_int("colours", 2);
    for (int i = 0; i < VL_COLOURS; ++i) colours[i] = 0x000000FFu << (8 * (i % 3));
    log_line("VLREADPATHCOLOR");
}
static int path_calls = 0;
ENTRY(VLREADTOTALBLOCK)(const char* ncPath, int32_t* total)
{
    *total = 3;
    log_line("VLREADTOTALBLOCK %s", strrchr(ncPath, '/') ? strrchr(ncPath, '/') + 1 : ncPath);
}
ENTRY(VLREADOPEN)(const char* ncPath)
{
    path_calls = 0;
    log_line("VLREADOPEN %s", strrchr(ncPath, '/') ? strrchr(ncPath, '/') + 1 : ncPath);
}
ENTRY(VLREADCLOSE)(void) { log_line("VLREADCLOSE"); }
#ifndef NO_REQUIRED
/* Three records: a rapid to (10, 10, 20), lines to (50, 10, 20) and (50, 40, 20); then the end. */
ENTRY(VLREADPATH)(int32_t* line, int32_t* motion, double vector[3], double end[3], double centre[3], int32_t* plane,
                  double* feed, char text[VL_TEXT_SIZE], int32_t* colourIndex, int32_t* more)
{
    static const double ends[3][3] = {{10, 10, 20}, {50, 10, 20}, {50, 40, 20}};
    static const char* const texts[3] = {"G00 X10 Y10 Z20", "G01 X50", "Y40"};
    (void)vector, (void)centre;
    const int k = path_calls++;
    *more = k < 3 ? 1 : 0;
    if (k < 3) {
        *line = 10 * (k + 1);
        *motion = k == 0 ? 0 : 1;
        memcpy(end, ends[k], sizeof ends[k]);
        *plane = 17;
        *feed = 400;
        snprintf(text, VL_TEXT_SIZE, "%s", texts[k]);
        *colourIndex = k;
    }
    log_line("VLREADPATH %d", k);
}
#endif
ENTRY(VLREADFREE)(void) { log_line("VLREADFREE"); }
#endif

}  // extern "C"
