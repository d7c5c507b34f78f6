// The optimised NC and cut-data outputs; see opt_output.h.
#include "links/opt_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/controller.h"
#include "core/lang.h"
#include "core/machine.h"
#include "core/textio.h"
#include "platform/numtext.h"

namespace {

constexpr int32_t kRapid = 0;
constexpr int32_t kNurbs = 132;

bool is_arc(int32_t motion) { return motion == 2 || motion == 3; }

// A feed truncated to an integer; values beyond int32 are clamped, non-finite ones are 0.
int32_t feed_int(double v)
{
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// The NC file's title: its name without the folder (either separator), at most 63 characters.
std::string_view file_title(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.substr(0, std::min<size_t>(name.size(), 63));
}

std::string auto_name(std::string_view ncPath, std::string_view suffix)
{
    const std::string_view title = file_title(ncPath);
    const size_t dot = title.find('.');
    std::string name(dot == std::string_view::npos ? title : title.substr(0, dot));
    name += '.';
    name += suffix;
    return name;
}

std::string in_folder(const std::string& dir, std::string_view ncDir, const std::string& name)
{
    return txt_path_join(dir.empty() ? ncDir : std::string_view(dir), name);
}

// ---- writing ----

void put(OptOutputFile& f, std::string_view text)
{
    if (f.open) file_replace_puts(f.file, text);
}

void nc_word(OptOutputs& o, std::string_view letter, int64_t value)
{
    o.line += out_format_nc_number(o.cfg, letter, value);
}

// Ends the NC line being assembled; an empty one writes nothing.
void nc_end_line(OptOutputs& o)
{
    if (o.line.empty()) return;
    o.line += '\n';
    put(o.nc, o.line);
    o.line.clear();
}

void nc_feed_word(OptOutputs& o, int32_t feed)
{
    if (feed == o.w.lastFeed) return;
    o.line += num_format("F%d", feed);
    o.w.lastFeed = feed;
}

// The X (with the machine factor) and Y words of `p` that differ from the last written ones.
bool write_xy_words(OptOutputs& o, const OptVec& p)
{
    OptNcWriterState& w = o.w;
    bool wrote = false;
    const int64_t x = out_nc_units(o.cfg, p[0]), y = out_nc_units(o.cfg, p[1]);
    if (x != w.lastX) {
        nc_word(o, "X", x * o.cfg.machineFactor);
        w.lastX = x;
        wrote = true;
    }
    if (y != w.lastY) {
        nc_word(o, "Y", y);
        w.lastY = y;
        wrote = true;
    }
    return wrote;
}

bool write_z_word(OptOutputs& o, double zValue)
{
    const int64_t z = out_nc_units(o.cfg, zValue);
    if (z == o.w.lastZ) return false;
    nc_word(o, "Z", z);
    o.w.lastZ = z;
    return true;
}

bool out_write_xyz_words(OptOutputs& o, const OptVec& p)
{
    const bool xy = write_xy_words(o, p);
    const bool z = write_z_word(o, p[2]);
    return xy || z;
}

// Arc offsets centre - start in NC units, zero ones left out, without the machine factor.
void out_write_ijk_words(OptOutputs& o, int32_t plane, const OptVec& centre, const OptVec& start)
{
    const auto word = [&](const char* letter, size_t axis) {
        const int64_t v = out_nc_units(o.cfg, centre[axis] - start[axis]);
        if (v != 0) nc_word(o, letter, v);
    };
    switch (std::abs(plane)) {
    case 18: word("K", 2); word("I", 0); break;
    case 19: word("J", 1); word("K", 2); break;
    default: word("I", 0); word("J", 1); break;
    }
}

void write_g00_unless_rapid(OptOutputs& o)
{
    if (o.w.lastMotion != kRapid) o.line += "G00";
}

void take_pending_as_last(OptNcWriterState& w)
{
    w.lastCut = w.pendingCut;
    w.lastClass = w.pendingClass;
    w.lastMotion = w.pendingMotion;
    w.lastLine = w.pendingLine;
}

void write_normal_block(OptOutputs& o)
{
    OptNcWriterState& w = o.w;
    const OptOutputConfig& c = o.cfg;
    // Back from an escape: across to the block's start at rapid, then down to it.
    if (w.lastMotion == kRapid &&
        ((w.pendingCut == 1 && c.optAircut == 1) || (w.pendingCut == 0 && c.optCut == 2))) {
        if (write_xy_words(o, w.start)) {
            nc_end_line(o);
            if (out_nc_units(c, w.start[2]) != w.lastZ) {
                write_z_word(o, w.start[2] + 2.0);
                nc_end_line(o);
                o.line += "G01";
                write_z_word(o, w.start[2]);
                nc_feed_word(o, w.pendingFeed);
                nc_end_line(o);
                w.lastMotion = w.lastCut = w.lastClass = 1;
            }
        }
    }
    // A rapid in a normal block is written, and remembered, as a line.
    const int32_t motion = w.pendingMotion == kRapid ? 1 : w.pendingMotion;
    // An arc in another plane writes its plane word even when nothing else changed.
    const bool planeChanged = is_arc(motion) && std::abs(w.pendingPlane) != w.lastPlane;
    if (planeChanged || !(w.pendingClass == w.lastClass && motion == w.lastMotion && w.pendingFeed == w.lastFeed)) {
        w.lastCut = w.pendingCut;
        w.lastClass = w.pendingClass;
        if (planeChanged) {
            w.lastPlane = std::abs(w.pendingPlane);
            o.line += num_format("G%d", w.lastPlane);
        }
        if (motion != w.lastMotion) o.line += motion == 2 ? "G02" : motion == 3 ? "G03" : "G01";
        w.lastMotion = motion;
        w.lastLine = w.pendingLine;
    }
    out_write_xyz_words(o, w.end);
    if (is_arc(motion)) out_write_ijk_words(o, w.pendingPlane, w.pendingCentre, w.start);
    nc_feed_word(o, w.pendingFeed);
    nc_end_line(o);
    w.start = w.end;
}

void write_escape_block(OptOutputs& o, const OptEnv& env)
{
    OptNcWriterState& w = o.w;
    const OptOutputConfig& c = o.cfg;
    // A short escape within one NC line becomes part of the next block.
    if (w.pendingLine == env.lineCount && w.pendingLine == w.lastLine &&
        std::fabs(w.end[0] - w.start[0]) <= w.mergeThreshold && std::fabs(w.end[1] - w.start[1]) <= w.mergeThreshold)
        return;
    write_g00_unless_rapid(o);
    // The tip and the retract in one frame: control-point Z + origin Z - tool length.
    const double tip = double(w.lastZ) / double(c.units) + env.originZ - env.tool.length;
    take_pending_as_last(w);
    if (tip <= env.workTop) {
        const bool across =
            out_nc_units(c, w.end[0]) != w.lastX || out_nc_units(c, w.end[1]) != w.lastY;
        if (across) {
            const double h = env.work ? env.work->max_height_under_move(w.start, w.end) : env.workTop;
            const int64_t z = out_nc_units(c, h + env.tool.length + c.escapeHeight - env.originZ);
            nc_word(o, "Z", z);
            w.lastZ = z;
        } else {
            const int64_t z = out_nc_units(c, w.start[2]);
            nc_word(o, "Z", z);
            w.lastZ = z;
        }
        nc_end_line(o);
    }
    if (write_xy_words(o, w.end)) nc_end_line(o);
    // Down at rapid to the end: V-APPROACH gives no clearance to slow down in.
    if (write_z_word(o, w.end[2])) nc_end_line(o);
    w.lastMotion = w.lastCut = w.lastClass = 0;
    nc_end_line(o);  // a lone "G00"
    w.start = w.end;
}

// The last escape of a stretch: up before across, across before down.
void write_final_escape(OptOutputs& o, const OptEnv& env)
{
    OptNcWriterState& w = o.w;
    write_g00_unless_rapid(o);
    w.end = env.point;
    take_pending_as_last(w);
    const bool up = out_nc_units(o.cfg, w.end[2]) > w.lastZ;
    if (up && write_z_word(o, w.end[2])) nc_end_line(o);
    if (write_xy_words(o, w.end)) nc_end_line(o);
    if (!up && write_z_word(o, w.end[2])) nc_end_line(o);
    nc_end_line(o);
    w.start = w.end;
}

void out_write_nc_block(OptOutputs& o, const OptEnv& env, bool final)
{
    OptNcWriterState& w = o.w;
    if (w.pendingClass < 0) {
        w.start = w.end;
        return;
    }
    if (w.pendingClass == 1) write_normal_block(o);
    else if (final) write_final_escape(o, env);
    else write_escape_block(o, env);
}

void start_block(OptNcWriterState& w, const OptEnv& env, int32_t cls, int32_t cut, const OptStep& s, int32_t feed)
{
    w.pendingClass = cls;
    w.pendingCut = cut;
    w.pendingMotion = s.motion == kNurbs ? 1 : s.motion;
    w.pendingPlane = s.plane;
    w.pendingFeed = feed;
    w.pendingLine = env.lineCount;
    w.pendingCentre = s.centre;
}

void put_le(std::string& out, const void* value, size_t size)
{
    // The records are little-endian whatever the host is.
    const auto* b = static_cast<const uint8_t*>(value);
    if constexpr (std::endian::native == std::endian::little) {
        out.append(reinterpret_cast<const char*>(b), size);
    } else {
        for (size_t i = size; i-- > 0;) out += char(b[i]);
    }
}

bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void out_write_cutdata_record(OptOutputs& o, const OptTool& tool, int32_t step, const OptStep& s, int32_t outputFeed)
{
    if (o.cfg.cutData <= 2) {
        put(o.cut, out_cutdata_text_line(s, step, outputFeed));
        return;
    }
    std::string bytes;
    if (o.w.firstRecord) {
        put_le(bytes, &o.prev.x, 4);
        put_le(bytes, &o.prev.y, 4);
        put_le(bytes, &o.prev.z, 4);
        o.w.firstRecord = 0;
    }
    CutDataRecord r;
    r.tool = uint16_t(std::clamp(tool.number, 0, 65535));
    r.line = s.blockLine;
    r.motion = uint8_t(s.motion == kNurbs ? kNurbs : std::clamp(s.motion, 0, 3));
    r.x = num_to_float(s.point[0]);
    r.y = num_to_float(s.point[1]);
    r.z = num_to_float(s.point[2]);
    r.feed = feed_int(s.feed);
    r.cutClass = s.cutClass >= 0 && s.cutClass <= 3 ? uint8_t(s.cutClass) : 255;
    r.load = num_to_float(o.cfg.torque ? s.moment : s.area);
    r.outputFeed = outputFeed;
    bytes += out_encode_cutdata_record(o.prev, r);
    put(o.cut, bytes);
}

bool commit(OptOutputs& o, OptOutputFile& f, bool keep)
{
    if (!f.open) return true;
    f.open = false;
    if (!keep) {
        file_replace_abandon(f.file);
        return true;
    }
    if (file_replace_commit(f.file) == kFileOk) return true;
    report_write_failed(o.errors, f.path);
    o.failed = 1;
    return false;
}

bool open_file(OptOutputs& o, OptOutputFile& f, const std::string& target)
{
    f.path = target;
    if (file_replace_open(f.file, target) != kFileOk) {
        report_cannot_create(o.errors, target);
        o.failed = 1;
        return false;
    }
    f.open = true;
    return true;
}

std::string start_line(char c) { return c == ' ' ? std::string() : std::string(1, c) + "\n"; }

}  // namespace

OptOutputConfig out_config(const Settings& s, const ControllerDef& ctl, const MachineDef& machine, double workPitch)
{
    const OptimizeSettings& p = s.optimize;
    OptOutputConfig c;
    c.optNc = p.opt_nc_mode;
    c.cutData = p.cut_data_mode;
    c.optCut = p.opt_cut;
    c.optAircut = p.opt_aircut;
    c.torque = p.opt_torque;
    c.escapeHeight = double(p.opt_escape_height);
    c.mergeThreshold = p.opt_escape_width == 0.0f ? 3.0 * workPitch : double(p.opt_escape_width);
    c.machineFactor = s.output.machine_type == 2 ? 2 : 1;
    c.startChar = ctl.startChar;
    c.units = ctl.unitsPerMm > 0 ? ctl.unitsPerMm : 1000;
    c.decimalMode = ctl.decimalPoint;
    c.machineMaxFeed = double(std::max({machine.maxFeed[0], machine.maxFeed[1], machine.maxFeed[2]}));
    return c;
}

std::string out_optnc_file_name(const OptimizeSettings& s, std::string_view ncPath, std::string_view ncDir)
{
    const std::string name = s.opt_nc_auto_name ? auto_name(ncPath, s.opt_nc_suffix) : "OPTNC.NC";
    return in_folder(s.opt_nc_dir, ncDir, name);
}

std::string out_cutdata_file_name(const OptimizeSettings& s, std::string_view ncPath, std::string_view ncDir)
{
    if (s.cut_data_mode <= 0) return {};
    const bool binary = s.cut_data_mode >= 3;
    std::string name;
    if (s.cut_data_auto_name) name = auto_name(ncPath, binary ? s.cut_data_suffix_bin : s.cut_data_suffix_txt);
    else name = binary ? "CUTDATA.BIN" : "CUTDATA.TXT";
    return in_folder(s.cut_data_dir, ncDir, name);
}

std::string out_check_output_names(const OptOutputConfig& cfg, const std::string& ncTarget,
                                   const std::string& cutTarget, std::string_view ncPath)
{
    struct stat in{};
    const bool inputKnown = ::stat(std::string(ncPath).c_str(), &in) == 0;
    const auto check = [&](bool wanted, const std::string& target) -> std::string {
        if (!wanted) return {};
        // The suffix comes from the settings: the name must stay a plain name in its folder.
        const size_t slash = target.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
            return ui_text("出力ファイル名が不正です: ", "The output file name is not valid: ") + target;
        struct stat out{};
        if (inputKnown && ::stat(target.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
            return ui_text("出力ファイルが読み込み中のNCデータと同じです: ",
                           "The output file is the NC program being read: ") +
                   target;
        return {};
    };
    std::string m = check(cfg.optNc > 0, ncTarget);
    if (m.empty()) m = check(cfg.cutData > 0, cutTarget);
    return m;
}

int out_open_outputs(OptOutputs& o, const OptOutputConfig& cfg, const std::string& ncTarget,
                     const std::string& cutTarget, const OptTool& tool, const OptVec& startPoint)
{
    // Files a previous run left open are dropped, never renamed.
    if (o.nc.open) file_replace_abandon(o.nc.file);
    if (o.cut.open) file_replace_abandon(o.cut.file);
    o.nc = OptOutputFile{};
    o.cut = OptOutputFile{};
    o.cfg = cfg;
    o.line.clear();
    o.failed = 0;
    bool ok = true;
    if (cfg.optNc > 0 && open_file(o, o.nc, ncTarget)) put(o.nc, start_line(cfg.startChar));
    else if (cfg.optNc > 0) ok = false;
    if (cfg.cutData > 0 && open_file(o, o.cut, cutTarget)) {
        if (cfg.cutData <= 2) put(o.cut, start_line(cfg.startChar));
    } else if (cfg.cutData > 0) {
        ok = false;
    }
    o.prev = CutDataRecord{};
    o.prev.tool = uint16_t(std::clamp(tool.number, 0, 65535));
    o.prev.x = num_to_float(startPoint[0]);
    o.prev.y = num_to_float(startPoint[1]);
    o.prev.z = num_to_float(startPoint[2]);
    o.w.start = o.w.end = startPoint;
    out_reset_writer_state(o);
    if (!ok) {
        // Nothing of a run whose outputs are incomplete replaces anything.
        if (o.nc.open) file_replace_abandon(o.nc.file);
        if (o.cut.open) file_replace_abandon(o.cut.file);
        o.nc.open = o.cut.open = false;
    }
    return ok ? 1 : 0;
}

void out_reset_writer_state(OptOutputs& o)
{
    OptNcWriterState& w = o.w;
    w.lastPlane = 17;
    w.pendingClass = w.pendingCut = w.pendingMotion = -1;
    w.lastClass = w.lastCut = w.lastMotion = w.lastFeed = -1;
    w.lastX = w.lastY = w.lastZ = 0;
    w.pendingFeed = 0;
    w.firstRecord = 1;
    w.mergeThreshold = o.cfg.mergeThreshold;
}

void out_write_start_position(OptOutputs& o, const OptEnv& env, const OptVec& start)
{
    OptNcWriterState& w = o.w;
    // The block pending before the G92 belongs to the old frame: it goes out first.
    if (o.cfg.optNc > 0 && w.pendingClass >= 0) out_flush_block(o, env);
    w.pendingClass = w.lastClass = -1;
    w.pendingCut = w.lastCut = -1;
    if (o.cfg.optNc > 0) {
        w.lastX = out_nc_units(o.cfg, start[0]);
        w.lastY = out_nc_units(o.cfg, start[1]);
        w.lastZ = out_nc_units(o.cfg, start[2]);
        o.line += "G92";
        nc_word(o, "X", w.lastX * o.cfg.machineFactor);
        nc_word(o, "Y", w.lastY);
        nc_word(o, "Z", w.lastZ);
        nc_end_line(o);
    }
    if (o.cfg.cutData >= 3) {
        o.prev.x = num_to_float(start[0]);
        o.prev.y = num_to_float(start[1]);
        o.prev.z = num_to_float(start[2]);
    } else if (o.cfg.cutData > 0) {
        put(o.cut, num_format("G92X%fY%fZ%f\n", start[0] * o.cfg.machineFactor, start[1], start[2]));
    }
    w.start = w.end = start;
}

void out_step(OptOutputs& o, const OptEnv& env, int32_t cut, int32_t step, const OptStep& s)
{
    OptNcWriterState& w = o.w;
    const bool escape = (cut == 0 && o.cfg.optAircut == 1) || (cut == 1 && o.cfg.optCut == 2);
    const int32_t cls = escape ? 0 : 1;
    const int32_t feed = out_choose_output_feed(o, env.tool, s, cls);
    if (o.cfg.cutData > 0) out_write_cutdata_record(o, env.tool, step, s, feed);
    if (o.cfg.optNc > 0) {
        bool fresh = w.pendingClass < 0;
        if (!fresh) {
            fresh = cls != w.pendingClass ||
                    (cls == 1 && (step == 1 || (is_arc(s.motion) && s.plane != w.pendingPlane) || feed != w.pendingFeed));
            if (fresh) out_write_nc_block(o, env, false);
        }
        if (fresh) start_block(w, env, cls, cut, s, feed);
    }
    w.end = s.point;
}

void out_flush_block(OptOutputs& o, const OptEnv& env)
{
    out_write_nc_block(o, env, true);
    OptNcWriterState& w = o.w;
    w.lastFeed = w.lastCut = w.pendingCut = w.lastMotion = w.pendingMotion = w.lastClass = w.pendingClass = -1;
}

void out_write_block_words(OptOutputs& o, const OptEnv& env, int32_t tWord, int32_t mWord, int32_t sValue)
{
    if (o.cfg.optNc <= 0) return;
    out_flush_block(o, env);
    if (tWord != 0) o.line += num_format("T%02d", tWord);
    // A subprogram call or return would run again, or loop, in the flat program.
    if (mWord >= 0 && mWord != 98 && mWord != 99) o.line += num_format("M%02d", mWord);
    if (sValue != 0) o.line += num_format("S%d", sValue);
    nc_end_line(o);
}

void out_cut_data_tool(OptOutputs& o, int32_t tool)
{
    if (o.cfg.cutData == 1 || o.cfg.cutData == 2) put(o.cut, num_format("T%02d\n", tool));
}

int out_close_outputs(OptOutputs& o, const OptEnv& env, bool keep)
{
    if (o.cfg.optNc > 0) {
        out_write_nc_block(o, env, true);
        o.w.pendingClass = -1;
        nc_end_line(o);
        put(o.nc, start_line(o.cfg.startChar));
    }
    if (o.cfg.cutData > 0 && o.cfg.cutData <= 2) put(o.cut, start_line(o.cfg.startChar));
    // Both or neither: a cut-data file that failed also keeps the NC output from replacing its
    // target, so the two files on disk always belong to one run.
    const bool written = (!o.nc.open || o.nc.file.error == 0) && (!o.cut.open || o.cut.file.error == 0);
    if (!written) {
        if (o.nc.open && o.nc.file.error) report_write_failed(o.errors, o.nc.path);
        if (o.cut.open && o.cut.file.error) report_write_failed(o.errors, o.cut.path);
        o.failed = 1;
        keep = false;
    }
    const bool a = commit(o, o.nc, keep);
    const bool b = commit(o, o.cut, keep);
    return a && b && written ? 1 : 0;
}

int64_t out_nc_units(const OptOutputConfig& cfg, double value)
{
    const double v = double(cfg.units) * value;
    if (!std::isfinite(v)) return 0;
    return std::llround(std::clamp(v, -9.0e15, 9.0e15));
}

std::string out_format_nc_number(const OptOutputConfig& cfg, std::string_view letter, int64_t value)
{
    std::string out(letter);
    if (cfg.decimalMode != 1 && cfg.decimalMode != 3) return out + num_format("%lld", static_cast<long long>(value));
    if (value == 0) return out + "0.0";
    const int64_t a = value < 0 ? -value : value;
    const auto digit = [a](int n) {
        int64_t v = a;
        for (int i = 0; i < n; ++i) v /= 10;
        return v % 10;
    };
    int decimals = 1;
    if (cfg.units == 1000) decimals = digit(0) ? 3 : digit(1) ? 2 : 1;
    else if (cfg.units == 100) decimals = digit(0) ? 2 : 1;
    else decimals = digit(0) ? 4 : digit(1) ? 3 : digit(2) ? 2 : 1;
    return out + num_format("%.*f", decimals, double(value) / double(cfg.units));
}

int32_t out_lookup_optimised_feed(const ToolFeedTable* table, int32_t cutClass, double area, double programmedFeed)
{
    if (!table) return feed_int(programmedFeed);
    const size_t m = cutClass >= 0 && cutClass <= 3 && table->defined[size_t(cutClass)] ? size_t(cutClass) : 0;
    if (table->defined[m] != 1) return feed_int(programmedFeed);
    const int32_t c = std::clamp(table->count[m], 0, 19);
    if (c == 0) return feed_int(table->feed[m][0]);
    for (int32_t i = 0; i < c; ++i)
        if (area > double(table->threshold[m][size_t(i)])) return feed_int(table->feed[m][size_t(i)]);
    return feed_int(table->feed[m][size_t(c)]);
}

int32_t out_choose_output_feed(const OptOutputs& o, const OptTool& tool, const OptStep& s, int32_t cls)
{
    const OptOutputConfig& c = o.cfg;
    const bool escapePending = o.w.pendingClass == 0;
    const auto lookup = [&] { return out_lookup_optimised_feed(tool.table, s.cutClass, s.area, s.feed); };
    if (s.motion == kRapid) {
        if (cls == 0) return feed_int(s.feed);
        if (c.optCut == 0 || escapePending) return feed_int(tool.approachFeed);
        return lookup();
    }
    if (cls == 0) {
        if (c.optAircut == 2)
            return feed_int(tool.table && tool.table->defined[0] ? tool.maxOptFeed : c.machineMaxFeed);
        if (c.optAircut == 3) return feed_int(c.machineMaxFeed);
        return feed_int(s.feed);
    }
    if (c.optCut == 0 || c.optCut == 2) return feed_int(s.feed);
    return escapePending ? feed_int(tool.approachFeed) : lookup();
}

std::string out_encode_cutdata_record(CutDataRecord& prev, const CutDataRecord& r)
{
    uint8_t f0 = 0, f1 = 0;
    if (r.tool != prev.tool) f0 |= 1;
    if (r.line != prev.line) f0 |= 2;
    if (r.motion != prev.motion) f0 |= 4;
    if (!same_float(r.x, prev.x)) f0 |= 8;
    if (!same_float(r.y, prev.y)) f0 |= 16;
    if (!same_float(r.z, prev.z)) f0 |= 32;
    if (r.feed != prev.feed) f0 |= 64;
    if (r.cutClass != prev.cutClass) f0 |= 128;
    if (!same_float(r.load, prev.load)) f1 |= 1;
    if (r.outputFeed != prev.outputFeed) f1 |= 2;
    std::string out;
    out += char(f0);
    out += char(f1);
    if (f0 & 1) put_le(out, &r.tool, 2);
    if (f0 & 2) put_le(out, &r.line, 4);
    if (f0 & 4) put_le(out, &r.motion, 1);
    if (f0 & 8) put_le(out, &r.x, 4);
    if (f0 & 16) put_le(out, &r.y, 4);
    if (f0 & 32) put_le(out, &r.z, 4);
    if (f0 & 64) put_le(out, &r.feed, 4);
    if (f0 & 128) put_le(out, &r.cutClass, 1);
    if (f1 & 1) put_le(out, &r.load, 4);
    if (f1 & 2) put_le(out, &r.outputFeed, 4);
    prev = r;
    return out;
}

namespace {

// Reads `size` little-endian bytes at `at` into `value`; false when they are not there.
bool get_le(std::string_view bytes, size_t& at, void* value, size_t size)
{
    if (bytes.size() - at < size) return false;
    auto* out = static_cast<uint8_t*>(value);
    for (size_t i = 0; i < size; ++i)
        out[std::endian::native == std::endian::little ? i : size - 1 - i] = uint8_t(bytes[at + i]);
    at += size;
    return true;
}

}  // namespace

bool out_read_cutdata(std::string_view bytes, OptVec& head, std::vector<CutDataRecord>& records)
{
    records.clear();
    size_t at = 0;
    float h[3];
    for (float& v : h)
        if (!get_le(bytes, at, &v, 4)) return false;
    head = {double(h[0]), double(h[1]), double(h[2])};
    CutDataRecord r;
    r.x = h[0];
    r.y = h[1];
    r.z = h[2];
    while (at < bytes.size()) {
        uint8_t f0 = 0, f1 = 0;
        if (!get_le(bytes, at, &f0, 1) || !get_le(bytes, at, &f1, 1) || (f1 & ~3u)) return false;
        const bool ok = (!(f0 & 1) || get_le(bytes, at, &r.tool, 2)) && (!(f0 & 2) || get_le(bytes, at, &r.line, 4)) &&
                        (!(f0 & 4) || get_le(bytes, at, &r.motion, 1)) && (!(f0 & 8) || get_le(bytes, at, &r.x, 4)) &&
                        (!(f0 & 16) || get_le(bytes, at, &r.y, 4)) && (!(f0 & 32) || get_le(bytes, at, &r.z, 4)) &&
                        (!(f0 & 64) || get_le(bytes, at, &r.feed, 4)) &&
                        (!(f0 & 128) || get_le(bytes, at, &r.cutClass, 1)) && (!(f1 & 1) || get_le(bytes, at, &r.load, 4)) &&
                        (!(f1 & 2) || get_le(bytes, at, &r.outputFeed, 4));
        if (!ok) return false;
        records.push_back(r);
    }
    return true;
}

std::string out_cutdata_text_line(const OptStep& s, int32_t step, int32_t outputFeed)
{
    std::string out = s.motion == kNurbs
                          ? num_format("N%d(%04d)NURBSX%fY%fZ%f", s.blockLine, step, s.point[0], s.point[1], s.point[2])
                          : num_format("N%d(%04d)G%02dX%fY%fZ%f", s.blockLine, step, s.motion, s.point[0], s.point[1],
                                       s.point[2]);
    static constexpr char kClass[] = {'A', 'V', 'U', 'D'};
    if (s.cutClass >= 0 && s.cutClass <= 3)
        out += num_format("F%d(%c%fF%d)\n", feed_int(s.feed), kClass[s.cutClass], s.area, outputFeed);
    else
        out += "(N)\n";
    return out;
}
